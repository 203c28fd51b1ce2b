#include "ReportCommon.h"

#include "Ansi.h"
#include "DravikCommonText.h"
#include "Exception.h"
#include "INIStringListUnit.h"
#include "Letters.h"
#include "MessageText.h"
#include "OracleQuery.h"
#include "OracleScrambler.h"
#include "OracleSession.h"
#include "OracleText.h"

#include <QRandomGenerator>

#include <sodium.h>

namespace {

QString translatedFixedName(const QString& name)
{
    if (name.isEmpty())
        return name;
    QString id = name.toUpper();
    id.remove(QLatin1Char(' '));
    return TranslateMessageFmt(QStringLiteral("GH-") + id, name, {});
}

// First line whose name equals the key ignoring case.
QString valueOf(const TStringList& lines, const QString& key)
{
    for (int i = 0; i < lines.Count(); ++i) {
        const QString& s = lines[i];
        const auto p = s.indexOf(QLatin1Char('='));
        if (p >= 0 && s.left(p).compare(key, Qt::CaseInsensitive) == 0)
            return s.mid(p + 1);
    }
    return QString();
}

const char* const kAlignTexts[] = {"Default", "None", "Left", "Center", "Right"};
const char* const kBreakTexts[] = {"None", "Master/Detail", "Break", "Break + Header"};
const char* const kFunctionTexts[] = {"None", "Sum per Break", "Sum per Report", "Sum per Break & Report"};

template <size_t N> QString valueText(const char* const (&table)[N], int32_t value, bool forGrid)
{
    if (value < 0 || size_t(value) >= N || (forGrid && value == 0))
        return QString();
    return QString::fromLatin1(table[value]);
}

template <size_t N> int32_t valueFromText(const char* const (&table)[N], const QString& text)
{
    const QString t = text.trimmed();
    for (size_t i = 0; i < N; ++i)
        if (t.compare(QLatin1String(table[i]), Qt::CaseInsensitive) == 0)
            return int32_t(i);
    return 0;
}

// The scrambler's key change after the byte at a position (from 1).
constexpr unsigned kScrambleMultiplier = 0x2B;

unsigned char nextKey(unsigned char key, int position)
{
    return static_cast<unsigned char>(key ^ ((kScrambleMultiplier * unsigned(position)) & 0xFF));
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

struct BlockKey {
    const char* block;
    std::unique_ptr<TReportItemStyle> TReport::*style;
};
const BlockKey kBlocks[] = {
    {"Title", &TReport::Title},         {"Param", &TReport::Variables}, {"Table", &TReport::TabularTables},
    {"Form", &TReport::FormTables},     {"Field", &TReport::DefaultField},
};

} // namespace

// --- TReportItemStyle ---

TReportItemStyle::TReportItemStyle(TReport* report, const QString& name)
    : Report(report), Name(translatedFixedName(name)), Fixed(!name.isEmpty())
{
    Clear();
}

void TReportItemStyle::Clear()
{
    if (!Fixed)
        Name.clear();
    Enabled = true;
    Description.clear();
    Style.clear();
    HeaderStyle.clear();
    Format.clear();
    Align = 0;
    Break = 0;
    Function = 0;
}

void TReportItemStyle::CopyFrom(const TReportItemStyle* other)
{
    if (!other) {
        Clear();
        return;
    }
    if (other == this)
        return;
    Report = other->Report;
    New = other->New;
    Enabled = other->Enabled;
    Name = other->Name;
    Description = other->Description;
    Style = other->Style;
    HeaderStyle = other->HeaderStyle;
    Align = other->Align;
    Break = other->Break;
    Function = other->Function;
    Fixed = other->Fixed;
    LastValue = other->LastValue;
    MasterLevel = other->MasterLevel;
    Format = other->Format;
}

void TReportItemStyle::ReadFromList(const TStringList& lines)
{
    Enabled = IniTextToBool(valueOf(lines, QStringLiteral("Enabled")));
    if (!Fixed)
        Name = valueOf(lines, QStringLiteral("Name"));
    Description = valueOf(lines, QStringLiteral("Description"));
    Style = valueOf(lines, QStringLiteral("Style"));
    HeaderStyle = valueOf(lines, QStringLiteral("HeaderStyle"));
    Format = valueOf(lines, QStringLiteral("Format"));
    Align = StrToIntDefault(valueOf(lines, QStringLiteral("Align")), 0);
    Break = StrToIntDefault(valueOf(lines, QStringLiteral("Break")), 0);
    Function = StrToIntDefault(valueOf(lines, QStringLiteral("Function")), 0);
}

std::unique_ptr<TStringList> TReportItemStyle::WriteToList() const
{
    auto out = std::make_unique<TStringList>();
    out->Add(QStringLiteral("Enabled=") + BoolToIniText(Enabled));
    out->Add(QStringLiteral("Name=") + Name);
    out->Add(QStringLiteral("Description=") + Description);
    out->Add(QStringLiteral("Style=") + Style);
    out->Add(QStringLiteral("HeaderStyle=") + HeaderStyle);
    out->Add(QStringLiteral("Align=") + QString::number(Align));
    out->Add(QStringLiteral("Break=") + QString::number(Break));
    out->Add(QStringLiteral("Function=") + QString::number(Function));
    out->Add(QStringLiteral("Format=") + Format);
    return out;
}

// --- TReport ---

TReport::TReport(QWidget* owner)
    : Form(owner),
      Title(std::make_unique<TReportItemStyle>(this, QStringLiteral("Report Title"))),
      Variables(std::make_unique<TReportItemStyle>(this, QStringLiteral("Variables"))),
      TabularTables(std::make_unique<TReportItemStyle>(this, QStringLiteral("Tabular Tables"))),
      FormTables(std::make_unique<TReportItemStyle>(this, QStringLiteral("Form Tables"))),
      DefaultField(std::make_unique<TReportItemStyle>(this, QStringLiteral("Default Field")))
{
}

TReport::~TReport() = default;

TReportItemStyle* TReport::AddFieldStyle()
{
    FieldStyles.push_back(std::make_unique<TReportItemStyle>(this));
    return FieldStyles.back().get();
}

TReportItemStyle* TReport::FixedStyle(const QString& blockName) const
{
    for (const BlockKey& b : kBlocks)
        if (blockName.compare(QLatin1String(b.block), Qt::CaseInsensitive) == 0)
            return (this->*b.style).get();
    return nullptr;
}

QString TReport::BlockName(const TReportItemStyle* style) const
{
    for (const BlockKey& b : kBlocks)
        if (style && (this->*b.style).get() == style)
            return QString::fromLatin1(b.block);
    return QString();
}

void TReport::LoadFromText(const TStringList& lines)
{
    FieldStyles.clear();
    for (const BlockKey& b : kBlocks)
        (this->*b.style)->Clear();

    // [Styles]
    {
        auto section = GetWideSectionLines(lines, QStringLiteral("Styles"));
        section->Add(QStringLiteral("{}"));
        QString blockName;
        bool inBlock = false;
        TStringList block;
        for (int i = 0; i < section->Count(); ++i) {
            const QString line = (*section)[i].trimmed();
            if (line.isEmpty())
                continue;
            if (!line.startsWith(QLatin1Char('{'))) {
                if (inBlock)
                    block.Add(line);
                continue;
            }
            if (inBlock && !blockName.isEmpty()) {
                TReportItemStyle* target = FixedStyle(blockName);
                if (!target)
                    target = AddFieldStyle();
                target->ReadFromList(block);
            }
            block.Clear();
            inBlock = true;
            blockName = line.mid(1);
            if (blockName.endsWith(QLatin1Char('}')))
                blockName.chop(1);
        }
    }

    // [CSS]
    StyleSheet.ParseLines(*GetWideSectionLines(lines, QStringLiteral("CSS")));
    rulePosition_ = 0;
    RenameLegacyCustomRules();

    // [Options]
    auto options = GetWideSectionLines(lines, QStringLiteral("Options"));
    auto value = [&](const char* key) { return valueOf(*options, QLatin1String(key)); };
    Connect = IniTextToBool(value("Connect"));
    FormLayout = IniTextToBool(value("FormLayout"));
    OnlyNBSP = IniTextToBool(value("OnlyNBSP"));
    AddSQL = IniTextToBool(value("AddSQL"));
    const QString tags = value("HandleTags");
    HandleTags = tags.isEmpty() || IniTextToBool(tags);
    Username = value("Username");
    Database = value("Database");
    ConnectAs = value("ConnectAs");
    BkgImage = value("BkgImage");
    Password = UnscramblePassword(value("Password"));
    const QString lockText = value("LockedPassword");
    LockedPassword = IsLockPasswordHash(lockText) ? lockText : UnscramblePassword(lockText);
    LockMode = StrToIntDefault(value("LockMode"), 0);
    LeftMargin = StrToIntDefault(value("LeftMargin"), 0);
    TopMargin = StrToIntDefault(value("TopMargin"), 0);
    PageBreak = StrToIntDefault(value("PageBreak"), 0);
    BkgColor = StrToIntDefault(value("BkgColor"), clWindow);
}

std::unique_ptr<TStringList> TReport::GetStylesText() const
{
    auto out = std::make_unique<TStringList>();
    auto addBlock = [&](const QString& name, const TReportItemStyle& style) {
        out->Add(QLatin1Char('{') + name + QLatin1Char('}'));
        const auto block = style.WriteToList();
        QString text;
        for (int i = 0; i < block->Count(); ++i)
            text += (*block)[i] + QStringLiteral("\r\n");
        out->Add(text);
    };
    for (const BlockKey& b : kBlocks)
        addBlock(QString::fromLatin1(b.block), *(this->*b.style));
    for (const auto& style : FieldStyles)
        addBlock(QStringLiteral("*"), *style);
    return out;
}

TReportItemStyle* TReport::FindStyle(const QString& name) const
{
    const QString key = name.toUpper();
    for (const auto& style : FieldStyles)
        if (style->Name.toUpper() == key)
            return style.get();
    return nullptr;
}

TFindColumnStyle TReport::ColumnStyleLookup() const
{
    return [this](const QString& name) -> std::optional<TExportColumnStyle> {
        const TReportItemStyle* style = FindStyle(name);
        if (!style)
            return std::nullopt;
        return TExportColumnStyle{style->Description, style->Function};
    };
}

bool TReport::OwnerMayEdit() const
{
    const TOracleSession* session = GlobalSession();
    return LockMode == 1 && Connect && !OwnConnectionUsed && session && session->Connected()
           && session->LogonUsername().toUpper() == Username.toUpper()
           && session->LogonDatabase().toUpper() == Database.toUpper();
}

bool IsLockPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

QString HashLockPassword(const QString& password)
{
    if (password.isEmpty())
        return QString();
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("The password hashing library could not be started"));
    const QByteArray bytes = plat::upperCaseAZ(password).toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), bytes.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw Exception(QStringLiteral("Not enough memory to hash the lock password"));
    return QString::fromLatin1(out);
}

bool LockPasswordMatches(const QString& stored, const QString& answer)
{
    if (!IsLockPasswordHash(stored))
        return plat::upperCaseAZ(answer) == plat::upperCaseAZ(stored);
    if (sodium_init() < 0)
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = plat::upperCaseAZ(answer).toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), bytes.size()) == 0;
}

QString LockPasswordFileText(const QString& stored)
{
    return IsLockPasswordHash(stored) ? stored : HashLockPassword(stored);
}

bool TReport::HasBreak(int32_t value) const
{
    for (const auto& style : FieldStyles)
        if (style->Break == value)
            return true;
    return false;
}

TReportItemStyle* TReport::GetColumnStyle(int index) const
{
    if (index < 0 || size_t(index) >= ColumnStyles.size())
        return nullptr;
    return ColumnStyles[size_t(index)].get();
}

TCSSItem* TReport::FirstRule()
{
    rulePosition_ = 0;
    return NextRule();
}

TCSSItem* TReport::NextRule()
{
    TCSSItem* rule = StyleSheet.Items(rulePosition_);
    if (rule)
        ++rulePosition_;
    return rule;
}

QString TReport::CustomRuleName(const TReportItemStyle* style, bool header) const
{
    if (!style)
        return QString();
    const QString prefix = header ? QStringLiteral("*5-") : QStringLiteral("*4-");
    const QString block = BlockName(style);
    if (!block.isEmpty() && style != DefaultField.get())
        return QLatin1Char('*') + prefix + block;
    return prefix + style->Name;
}

void TReport::RenameLegacyCustomRules()
{
    for (int i = 0; i < StyleSheet.Count(); ++i) {
        TCSSItem* rule = StyleSheet.Items(i);
        for (const TReportItemStyle* style : {Title.get(), Variables.get(), TabularTables.get(), FormTables.get()}) {
            for (bool header : {false, true}) {
                const QString key = CustomRuleName(style, header);
                if (rule->Name.compare(key, Qt::CaseInsensitive) == 0)
                    continue;
                const TCSSItem* found = FindCustomRule(style, header);
                // Only the rule the item would use is renamed, and only when
                // no rule under the block key exists yet.
                if (found == rule && !StyleSheet.Find(key))
                    rule->Name = key;
            }
        }
    }
}

TCSSItem* TReport::FindCustomRule(const TReportItemStyle* style, bool header) const
{
    if (!style)
        return nullptr;
    if (TCSSItem* rule = StyleSheet.Find(CustomRuleName(style, header)))
        return rule;
    // Reports saved before the rules of the fixed items were keyed by block
    // name carry them under the item's name in the language of that time.
    const QString block = BlockName(style);
    if (block.isEmpty() || style == DefaultField.get())
        return nullptr;
    const QString prefix = header ? QStringLiteral("**5-") : QStringLiteral("**4-");
    if (TCSSItem* rule = StyleSheet.Find(prefix + style->Name))
        return rule;
    static const char* const english[] = {"Report Title", "Variables", "Tabular Tables", "Form Tables"};
    for (size_t i = 0; i < 4; ++i)
        if (block == QLatin1String(kBlocks[i].block))
            return StyleSheet.Find(prefix + QLatin1String(english[i]));
    return nullptr;
}

QString TReport::InsertAttribute(const QString& tag, const QString& attribute)
{
    if (attribute.isEmpty() || !tag.endsWith(QLatin1Char('>')))
        return tag;
    return tag.left(tag.size() - 1) + QLatin1Char(' ') + attribute + QLatin1Char('>');
}

QString TReport::InsertClass(const QString& tag, const TCSSItem* rule)
{
    if (!rule)
        return tag;
    return InsertAttribute(tag, QStringLiteral("class=\"") + rule->GetClassName() + QLatin1Char('"'));
}

void TReport::InitSums(int columnCount)
{
    sumColumns_ = std::max(0, columnCount);
    sums_.assign(size_t(sumColumns_), std::vector<std::optional<TDecimal>>(size_t(sumColumns_) + 1));
}

int32_t TReport::SumFunction(int column) const
{
    if (column == -1) {
        for (const auto& style : FieldStyles)
            if (style->Function > 0)
                return 1;
        return 0;
    }
    if (column < 0 || column >= ColumnNames.size())
        return 0;
    const TReportItemStyle* style = FindStyle(UniqueColumnName(ColumnNames, column));
    return style ? style->Function : 0;
}

void TReport::AddToSums(int column, const Variant& value)
{
    if (column < 0 || column >= sumColumns_ || value.isEmpty() || SumFunction(column) <= 0)
        return;
    TDecimal number;
    int64_t whole = 0;
    double real = 0;
    if (value.isText()) {
        if (!TDecimal::parse(value.toString(), number))
            return;
    } else if (value.isInteger() && value.tryToInt64(whole)) {
        TDecimal::parse(QString::number(whole), number);
    } else if (value.tryToDouble(real)) {
        number = TDecimal::fromDouble(real);
    } else {
        return;
    }
    for (std::optional<TDecimal>& sum : sums_[size_t(column)]) {
        if (sum)
            sum->add(number);
        else
            sum = number;
    }
}

QString TReport::SumText(int column, int level)
{
    if (column < 0 || column >= sumColumns_ || level < -1 || level >= sumColumns_)
        return QStringLiteral("0");
    std::optional<TDecimal>& sum = sums_[size_t(column)][size_t(level + 1)];
    const QString text = sum ? sum->toString() : QStringLiteral("0");
    if (level >= 0)
        sum.reset();
    return text;
}

void TReport::ClearSum(int column, int level)
{
    if (column < 0 || column >= sumColumns_ || level < -1 || level >= sumColumns_)
        return;
    sums_[size_t(column)][size_t(level + 1)].reset();
}

// --- unit routines ---

TOracleSession*& GlobalSession()
{
    static TOracleSession* session = nullptr;
    return session;
}

bool MatchesConnectionValues(bool connected, const QString& sessionUser, const QString& sessionDatabase,
                             const QString& sessionConnectAs, const QString& user, const QString& database,
                             const QString& connectAs)
{
    if (!connected)
        return false;
    if (!user.isEmpty() && user != sessionUser)
        return false;
    if (!database.isEmpty() && database != sessionDatabase)
        return false;
    if (!connectAs.isEmpty() && connectAs != QLatin1String("Normal") && connectAs != sessionConnectAs)
        return false;
    return true;
}

bool MatchesConnection(const TOracleSession* session, const QString& user, const QString& /*password*/,
                       const QString& database, const QString& connectAs)
{
    if (!session)
        return false;
    return MatchesConnectionValues(session->Connected(), session->LogonUsername(), session->LogonDatabase(),
                                   ConnectAsToString(session->ConnectAs), user, database, connectAs);
}

QString UniqueColumnName(const QStringList& fieldNames, int index)
{
    if (index < 0 || index >= fieldNames.size())
        return QString();
    const QString& name = fieldNames[index];
    int earlier = 0;
    for (int i = 0; i < index; ++i)
        if (fieldNames[i] == name)
            ++earlier;
    return earlier ? name + QString::number(earlier + 1) : name;
}

QString UniqueColumnName(const TOracleQuery* query, int index)
{
    if (!query)
        return QString();
    QStringList names;
    for (int i = 0; i <= index && i < query->FieldCount(); ++i)
        names.append(query->WideFieldName(i));
    return UniqueColumnName(names, index);
}

QString ColumnCaption(const QString& name)
{
    if (name != name.toUpper())
        return name;
    return NameToCaption(name, true);
}

QString AlignText(int32_t value, bool forGrid) { return valueText(kAlignTexts, value, forGrid); }
QString BreakText(int32_t value, bool forGrid) { return valueText(kBreakTexts, value, forGrid); }
QString FunctionText(int32_t value, bool forGrid) { return valueText(kFunctionTexts, value, forGrid); }
int32_t AlignFromText(const QString& text) { return valueFromText(kAlignTexts, text); }
int32_t BreakFromText(const QString& text) { return valueFromText(kBreakTexts, text); }
int32_t FunctionFromText(const QString& text) { return valueFromText(kFunctionTexts, text); }

QString OracleToFloatFormat(const QString& format)
{
    QString out;
    out.reserve(format.size());
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '"':
        case '\'':
            quote = c;
            out += c;
            break;
        case 'D':
        case 'd':
            out += QLatin1Char('.');
            break;
        case 'G':
        case 'g':
            out += QLatin1Char(',');
            break;
        case '9':
            out += QLatin1Char('#');
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool VarSameValue(const Variant& a, const Variant& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

TCSSLibrary& StyleLibrary()
{
    static TCSSLibrary library;
    return library;
}

bool LoadStyleLibrary(const QString& fileName)
{
    return StyleLibrary().LoadFromFile(fileName);
}

QByteArray ScrambleReportBytes(const QByteArray& bytes, int pieceLength)
{
    const int piece = std::max(1, pieceLength);
    QRandomGenerator random(quint32(QRandomGenerator::system()->generate()));
    QByteArray out;
    out.reserve(bytes.size() * 2 + (bytes.size() / piece + 1) * 4);
    static const char hex[] = "0123456789ABCDEF";
    auto put = [&](unsigned char b) {
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    for (qsizetype start = 0; start < bytes.size(); start += piece) {
        auto key = static_cast<unsigned char>(random.bounded(255));
        put(key);
        const qsizetype end = std::min<qsizetype>(bytes.size(), start + piece);
        for (qsizetype i = start; i < end; ++i) {
            put(static_cast<unsigned char>(bytes[i]) ^ key);
            key = nextKey(key, int(i - start + 1));
        }
        out += "\r\n";
    }
    return out;
}

QByteArray UnscrambleReportBytes(const QByteArray& text)
{
    QByteArray bytes;
    QByteArray t = text;
    t.replace('\r', '\n');
    for (const QByteArray& line : t.split('\n')) {
        unsigned char key = 0;
        int position = 0;
        for (qsizetype i = 0; i + 1 < line.size(); i += 2) {
            // A digit outside 0-9 and A-F counts as 0: wrong bytes, no error.
            const int hi = std::max(0, hexDigit(QLatin1Char(line[i])));
            const int lo = std::max(0, hexDigit(QLatin1Char(line[i + 1])));
            const auto b = static_cast<unsigned char>(hi * 16 + lo);
            if (i == 0) {
                key = b;
                continue;
            }
            bytes.append(char(b ^ key));
            key = nextKey(key, ++position);
        }
    }
    return bytes;
}

QString LockedTextFault(const QByteArray& text, int mostPieceLength, int firstLineNumber)
{
    const QList<QByteArray> lines = text.split('\n');
    int number = firstLineNumber - 1;
    bool any = false;
    for (QByteArray line : lines) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        any = true;
        const auto where = [&](const char* what) {
            return QStringLiteral("Its locked text is damaged: line %1 %2.").arg(number).arg(QLatin1String(what));
        };
        for (const char c : line)
            if (hexDigit(QLatin1Char(c)) < 0)
                return where("holds a character that is no hexadecimal digit");
        if (line.size() % 2 != 0)
            return where("holds an odd number of digits");
        if (line.size() < 4)
            return where("holds no byte of the text");
        if (line.size() > 2 * (mostPieceLength + 1))
            return where("is longer than a line of a locked text");
    }
    if (!any)
        return QStringLiteral("Its locked text is missing.");
    return QString();
}

QString ScrambleReportBody(const QString& text, int pieceLength)
{
    return QString::fromLatin1(ScrambleReportBytes(text.toUtf8(), pieceLength));
}

QString UnscrambleReportBody(const QString& text)
{
    return QString::fromUtf8(UnscrambleReportBytes(text.toLatin1()));
}

// ---- report files ---

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
// Bytes of the body per line of a locked file: with the key, 80 digits.
constexpr int kLockedPieceLength = 39;
// The header that ends the SQL text; written by every version of the
// writer right after it.
const QString kOptionsHeader = QStringLiteral("[Options]");

// The section a header line opens ("[Name]", any case, trailing blanks
// ignored); empty for a line that is none.
QString sectionOf(const QString& line)
{
    if (!line.startsWith(QLatin1Char('[')))
        return QString();
    QString name = line;
    while (!name.isEmpty() && name.back().unicode() <= ' ')
        name.chop(1);
    name.remove(0, 1);
    if (name.endsWith(QLatin1Char(']')))
        name.chop(1);
    return name;
}

// The SQL text's lines are [first, end) of the list; -1 when the list has no
// [SQL] section. The text ends only at a line that is exactly "[Options]",
// so SQL lines that begin with "[" survive; a file without that line ends
// the text at its next header, as files were always read.
void findSqlLines(const TStringList& lines, int& first, int& end)
{
    first = end = -1;
    int header = -1;
    for (int i = 0; i < lines.Count() && header < 0; ++i)
        if (sectionOf(lines[i]).compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0)
            header = i;
    if (header < 0)
        return;
    first = header + 1;
    for (int i = first; i < lines.Count(); ++i)
        if (lines[i] == kOptionsHeader) {
            end = i;
            return;
        }
    end = lines.Count();
    for (int i = first; i < lines.Count(); ++i)
        if (lines[i].startsWith(QLatin1Char('['))) {
            end = i;
            return;
        }
}

QString trimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

} // namespace

void ReadReportFile(const TAnsiStringList& lines, const QString& eol, QString& sql, TStringList& rest)
{
    QByteArray bytes = lines.Text();
    const bool utf8 = bytes.startsWith(kUtf8Bom);
    if (lines.Count() > 2 && plat::upperCaseAZ(lines[2]) == "LOCKED") {
        TAnsiStringList scrambled;
        for (int i = 3; i < lines.Count(); ++i)
            scrambled.Add(lines[i]);
        // A damaged locked text would read as garbage without a word: an
        // empty or a broken query, or one that lost its sections.
        const QByteArray locked = scrambled.Text();
        QString fault = LockedTextFault(locked, kLockedPieceLength, 4);
        bytes = UnscrambleReportBytes(locked);
        if (fault.isEmpty() && !bytes.startsWith("[SQL]"))
            fault = QStringLiteral("Its locked text is damaged: it does not unlock to a report.");
        if (!fault.isEmpty())
            throw EFileError(fault);
    } else if (utf8) {
        bytes.remove(0, kUtf8Bom.size());
    }
    TStringList text;
    text.SetText(utf8 ? QString::fromUtf8(bytes) : plat::ansi::decode(bytes));

    int first = 0, end = 0;
    findSqlLines(text, first, end);
    QStringList sqlLines;
    // The report reads the sections after the SQL text only, so that no
    // line of the query is ever taken for a style or an option.
    rest.Clear();
    for (int i = 0; i < text.Count(); ++i) {
        if (i >= first && i < end)
            sqlLines << text[i];
        else if (i != first - 1)
            rest.Add(text[i]);
    }
    sql = trimRight(sqlLines.join(eol));
}

QByteArray WriteReportFile(const QString& sql, const TReport& report)
{
    const QString crlf = QStringLiteral("\r\n");
    QString body = QStringLiteral("[SQL]") + crlf;
    for (const QString& line : splitLines(trimRight(sql)))
        // A query line equal to the header after the text would end the text
        // when read back: a blank after it keeps it a line of the query.
        body += (line == kOptionsHeader ? line + QLatin1Char(' ') : line) + crlf;
    body += crlf + kOptionsHeader + crlf;
    const auto option = [&](const char* key, const QString& value) {
        body += QLatin1String(key) + QLatin1Char('=') + value + crlf;
    };
    option("Connect", BoolToIniText(report.Connect));
    option("Username", report.Username);
    option("Password", ScramblePassword(report.Password));
    option("Database", report.Database);
    option("ConnectAs", report.ConnectAs);
    option("LockMode", QString::number(report.LockMode));
    option("LockedPassword", LockPasswordFileText(report.LockedPassword));
    option("BkgColor", QString::number(int32_t(report.BkgColor)));
    option("BkgImage", report.BkgImage);
    option("FormLayout", BoolToIniText(report.FormLayout));
    option("OnlyNBSP", BoolToIniText(report.OnlyNBSP));
    option("LeftMargin", QString::number(report.LeftMargin));
    option("TopMargin", QString::number(report.TopMargin));
    option("PageBreak", QString::number(report.PageBreak));
    option("AddSQL", BoolToIniText(report.AddSQL));
    option("HandleTags", BoolToIniText(report.HandleTags));
    body += crlf + QStringLiteral("[Styles]") + crlf + crlf;
    const auto styles = report.GetStylesText();
    for (int i = 0; i < styles->Count(); ++i)
        body += (*styles)[i] + crlf;
    body += crlf + crlf + crlf + QStringLiteral("[CSS]") + crlf;
    const auto css = report.StyleSheet.GetLines();
    for (int i = 0; i < css->Count(); ++i)
        body += (*css)[i] + crlf;
    body += crlf;

    bool ansi = false;
    QByteArray bodyBytes = plat::ansi::encode(body, &ansi);
    if (!ansi)
        bodyBytes = body.toUtf8();
    QByteArray out = ansi ? QByteArray() : kUtf8Bom;
    out += "Dravik Report\r\n\r\n";
    if (report.LockMode > 0)
        out += "LOCKED\r\n" + ScrambleReportBytes(bodyBytes, kLockedPieceLength);
    else
        out += bodyBytes;
    return out;
}


const TCSSItem& BuiltInRule(const QString& selector)
{
    struct Rules {
        TCSSItem td{QStringLiteral("td")}, th{QStringLiteral("th")}, table{QStringLiteral("table")},
            form{QStringLiteral("form")}, pagebreak{QStringLiteral("pagebreak")}, none;
        Rules()
        {
            for (const char* l : {"Background: #F0F0F0;", "Color: #000000;", "Border-style: None;"})
                td.Lines.Add(QLatin1String(l));
            for (const char* l : {"Background: #E0E0E0;", "Color: #000000;", "Border-style: None;", "Font-weight: Bold;"})
                th.Lines.Add(QLatin1String(l));
            for (const char* l : {"Border-style: None;", "Width: 100%;"})
                table.Lines.Add(QLatin1String(l));
            for (const char* l : {"Border-style: None;", "Width: ;"})
                form.Lines.Add(QLatin1String(l));
            pagebreak.Lines.Add(QStringLiteral("page-break-before: always;"));
        }
    };
    static const Rules rules;
    for (const TCSSItem* r : {&rules.td, &rules.th, &rules.table, &rules.form, &rules.pagebreak})
        if (r->Name.compare(selector.trimmed(), Qt::CaseInsensitive) == 0)
            return *r;
    return rules.none;
}
