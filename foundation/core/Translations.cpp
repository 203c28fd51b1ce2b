// Language files: the items, reading and writing, lookups, sorting and the
// font texts. The walk over a form's widgets is in TranslationsForms.cpp.
#include "Translations.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "Component.h"
#include "FormatSettings.h"
#include "Letters.h"
#include "SafeFile.h"
#include "StringList.h"
#include "WideUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Does not own the object: it mirrors g_languageFile, is set by CreateLanguageFile and is null
// again after FreeLanguageFile.
TLanguageFile* LanguageFile = nullptr;
// While true, the item getters return the original texts even where a translation exists.
bool ForceOriginalTexts = false;

namespace {

// The scrambler's seed and multiplier: our own constants, shared by every
// reader and writer of language files (the program and tools/langtool).
constexpr unsigned kSeed = 0xA5;
// Changing the seed or the multiplier changes the key bytes, and files scrambled with the old
// values would no longer read back.
constexpr unsigned kMultiplier = 29;

std::unique_ptr<TLanguageFile> g_languageFile;

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
// The blanks around the brackets are part of the marker, since lines are compared with it whole
// after their leading ":" is removed.
const QByteArray kSettingsMarker = QByteArrayLiteral(" [SETTINGS] ");

// Lines of a text split at CR LF, CR or LF; a final line break makes no
// line, an empty text has none.
QList<QByteArray> splitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            // Steps over the LF of a CR LF pair, which would otherwise count as a second break and
            // add an empty line.
            if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Upper-cases a to z only; equality of two texts compared that way.
bool sameIgnoringCase(const QByteArray& a, const QByteArray& b) { return plat::sameTextAZ(a, b); }

// Number of CR characters of a text without its last two characters.
int crCount(const QByteArray& text)
{
    // Leaving out the last two characters makes a closing CR LF irrelevant: "a\r\nb" and
    // "a\r\nb\r\n" both count 1.
    const QByteArray head = text.left(std::max<qsizetype>(0, text.size() - 2));
    return int(head.count('\r'));
}

bool hasTxtExtension(const QString& fileName)
{
    // This test decides the format: .txt files are plain text, files with other extensions are
    // scrambled.
    return QFileInfo(fileName).suffix().toLower() == QLatin1String("txt");
}

// Raises ForceOriginalTexts for the life of the object when asked.
class ForceOriginals {
public:
    // Passing false leaves the flag as it is and never lowers it. The destructor restores the
    // saved value, so nested objects work as long as they end in reverse order.
    explicit ForceOriginals(bool on) : saved_(ForceOriginalTexts)
    {
        if (on)
            ForceOriginalTexts = true;
    }
    ~ForceOriginals() { ForceOriginalTexts = saved_; }

private:
    bool saved_;
};

// Entry n - 1 names field n of TTranslateItem::Field, so the two orders must change together; the
// names appear in error messages.
const char* const kFieldNames[] = {"FormKey", "ParentName", "Name", "Kind", "FormCaption", "Caption",
                                   "Hint", "Items", "TranslatedCaption", "TranslatedHint", "TranslatedItems"};

} // namespace

// ---- TTranslateItem -------------------------------------------------------

QByteArray& TTranslateItem::Field(int number)
{
    // Casting const away is sound because this overload runs only on a non-const item; the
    // numbering thus exists once.
    return const_cast<QByteArray&>(static_cast<const TTranslateItem*>(this)->Field(number));
}

// The numbers, from 1, are also the order in which fields are stored in a language file, so
// renumbering would break existing files. A number outside 1 to 10 gives TranslatedItems.
const QByteArray& TTranslateItem::Field(int number) const
{
    switch (number) {
    case 1: return FormKey;
    case 2: return ParentName;
    case 3: return Name;
    case 4: return Kind;
    case 5: return FormCaption;
    case 6: return Caption;
    case 7: return Hint;
    case 8: return Items;
    case 9: return TranslatedCaption;
    case 10: return TranslatedHint;
    default: return TranslatedItems;
    }
}

QByteArray TTranslateItem::GetCaptionText() const
{
    if (ForceOriginalTexts || TranslatedCaption.isEmpty())
        return Caption;
    return TranslatedCaption;
}

QByteArray TTranslateItem::GetHintText() const
{
    if (ForceOriginalTexts || TranslatedHint.isEmpty())
        return Hint;
    return TranslatedHint;
}

QByteArray TTranslateItem::GetItemsText() const
{
    // A translated list is used only when it has as many CR characters as the original, apart from
    // a closing break. Three original lines against two translated ones count 2 and 1, so the
    // original is returned and list positions keep their meaning.
    if (ForceOriginalTexts || TranslatedItems.isEmpty() || crCount(TranslatedItems) != crCount(Items))
        return Items;
    return TranslatedItems;
}

// ---- TLanguageFile: items -------------------------------------------------

TLanguageFile::TLanguageFile() = default;
TLanguageFile::~TLanguageFile() = default;

void TLanguageFile::ClearAll()
{
    ClearItems();
    Description.clear();
    Author.clear();
    ExtraText.clear();
    ExtraFlag = false;
    HelpFile.clear();
    MainFont.clear();
    BrowserFont.clear();
    EditorFont.clear();
    GridFont.clear();
    ManualFile.clear();
    FreeText.clear();
    Settings.clear();
    FileName.clear();
    LookupOriginals = false;
}

void TLanguageFile::ClearItems() { items_.clear(); }

// An index out of range gives null. The list keeps ownership of the item, so callers must not
// delete it.
TTranslateItem* TLanguageFile::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[size_t(index)].get();
}

// Items are held by unique_ptr, so the returned pointer survives further additions and sorting,
// until the item itself is deleted or the list is cleared.
TTranslateItem* TLanguageFile::Add()
{
    items_.push_back(std::make_unique<TTranslateItem>());
    return items_.back().get();
}

void TLanguageFile::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

// Compares byte for byte, unlike LookupMessage, which ignores the case of a to z; the first match
// wins.
TTranslateItem* TLanguageFile::FindItem(const QByteArray& formKey, const QByteArray& name) const
{
    for (const auto& item : items_)
        if (item->FormKey == formKey && item->Name == name)
            return item.get();
    return nullptr;
}

// An id without a point is searched among the items of kind "Message" only. Otherwise the first
// point divides it: "FormA.Box.Left" looks for form key "FormA" and name "Box.Left", whatever the
// kind. The first matching item decides, even if its text is empty.
QByteArray TLanguageFile::LookupMessage(const QByteArray& id) const
{
    if (id.isEmpty())
        return QByteArray();
    // Must stay a named object: it holds the global flag up until the function returns, which
    // covers the getter calls below.
    ForceOriginals force(LookupOriginals);
    const qsizetype dot = id.indexOf('.');
    if (dot < 0) {
        for (const auto& item : items_)
            if (item->Kind == "Message" && sameIgnoringCase(item->Name, id))
                return item->GetCaptionText();
        return QByteArray();
    }
    const QByteArray form = id.left(dot);
    const QByteArray name = id.mid(dot + 1, 255);
    for (const auto& item : items_)
        if (sameIgnoringCase(item->FormKey, form) && sameIgnoringCase(item->Name, name)) {
            const QByteArray caption = item->GetCaptionText();
            // An item without a caption answers with its hint.
            return caption.isEmpty() ? item->GetHintText() : caption;
        }
    return QByteArray();
}

QByteArray TLanguageFile::GetSetting(const QByteArray& name) const
{
    // Setting lines have the form "#name=value"; callers pass the name without the "#".
    const QByteArray wanted = "#" + UpperCaseAZ(name);
    for (const QByteArray& line : splitLines(Settings)) {
        const qsizetype eq = line.indexOf('=');
        // Skips lines without "=" and lines that begin with it.
        if (eq < 1)
            continue;
        // The part before "=" is not trimmed, so a blank there prevents a match, while blanks
        // around the value are removed. The first matching line wins.
        if (UpperCaseAZ(line.left(eq)) == wanted)
            return AnsiTrim(line.mid(eq + 1));
    }
    return QByteArray();
}

void TLanguageFile::SetUsedFlags(bool value)
{
    for (auto& item : items_)
        item->Used = value;
}

int TLanguageFile::CountUsed(bool value) const
{
    return int(std::count_if(items_.begin(), items_.end(), [value](const auto& it) { return it->Used == value; }));
}

// Destroys the removed items, so pointers to them from Add, GetItem or FindItem become invalid;
// the rest keep their order.
void TLanguageFile::DeleteByUsedFlag(bool value)
{
    items_.erase(std::remove_if(items_.begin(), items_.end(), [value](const auto& it) { return it->Used == value; }),
                 items_.end());
}

// Orders by form key, then by name. The sort is stable, so among duplicates the same item stays
// first and FindItem still returns it.
void TLanguageFile::Sort()
{
    // Byte order: the comparison of 8-bit texts by character code.
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        const int c = a->FormKey.compare(b->FormKey);
        if (c != 0)
            return c < 0;
        return a->Name.compare(b->Name) < 0;
    });
}

// ---- choosing the file ----------------------------------------------------

QString TLanguageFile::FindLanguageFile(const QString& pattern, const QString& language)
{
    // The LANGUAGE switch goes before the caller's language, and "DEFAULT" serves when both are
    // empty.
    QString text = GetSwitchValue(QStringLiteral("LANGUAGE"));
    if (text.isEmpty())
        text = language;
    if (text.isEmpty())
        text = QStringLiteral("DEFAULT");
    return FindLanguageFileIn(GetProgramFolder(), pattern, text);
}

QString TLanguageFile::FindLanguageFileIn(const QString& folder, const QString& pattern, const QString& languageText)
{
    QDir dir(folder);
    dir.setNameFilters({pattern});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    QStringList names = dir.entryList();
    // Sorting makes the choice independent of the order the folder is listed in; names that differ
    // only in case are ordered by the exact comparison.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    const QString wanted = UpperCaseAZ(languageText);
    for (const QString& name : names)
        if (UpperCaseAZ(name).contains(wanted))
            return dir.filePath(name);
    // A single file that fits the pattern is used even if its name does not contain the language.
    if (names.size() == 1)
        return dir.filePath(names.first());
    return QString();
}

// ---- reading --------------------------------------------------------------

bool TLanguageFile::LoadFromFile(const QString& fileName)
{
    // The name is stored and the items are dropped before reading, so after a failure FileName is
    // the new one, the list is empty and the header fields keep their former values.
    FileName = fileName;
    ClearItems();
    QByteArray bytes;
    if (!plat::readRegularFile(fileName, plat::kMostTextFileBytes, bytes))
        return false;
    // Scrambling is its own inverse, so the call used for saving also restores the text here.
    if (!hasTxtExtension(fileName))
        ScrambleLanguageBytes(bytes);
    LoadFromText(bytes);
    return true;
}

// Reads ten header lines at fixed positions, then further ":" lines as free text up to the
// settings marker and as settings after it, and last the items. Each item is a "||" line of
// two-digit line counts followed by the lines of its fields.
void TLanguageFile::LoadFromText(const QByteArray& text)
{
    ClearItems();
    const QList<QByteArray> lines = splitLines(text);
    const qsizetype n = lines.size();
    // The null entry stands for ExtraFlag, which is no text and is set apart in the loop.
    QByteArray* header[10] = {&Description, &Author, &ExtraText, nullptr, &HelpFile,
                              &MainFont, &BrowserFont, &EditorFont, &GridFont, &ManualFile};
    qsizetype position = 0;
    // A line without ":" among the first ten empties its field but does not shift the others.
    for (int i = 0; i < 10; ++i) {
        const bool isHeader = i < n && lines[i].startsWith(':');
        const QByteArray value = isHeader ? lines[i].mid(1) : QByteArray();
        if (isHeader)
            position = i;
        if (header[i])
            *header[i] = value;
        else
            ExtraFlag = value == "1";
    }

    FreeText.clear();
    Settings.clear();
    bool inSettings = false;
    // The block ends at the first line without ":", so colon lines further down are not taken as
    // free text or settings.
    for (qsizetype i = 10; i < n && lines[i].startsWith(':'); ++i) {
        position = i;
        const QByteArray rest = lines[i].mid(1);
        if (rest == kSettingsMarker) {
            inSettings = true;
            continue;
        }
        (inSettings ? Settings : FreeText) += rest + kCrLf;
    }
    // Also removes the line break that the loop put after the last line.
    FreeText = AnsiTrim(FreeText);
    Settings = AnsiTrim(Settings);

    // Starts at the last header line found, which cannot begin with "||" and is skipped, or at the
    // first line when there was no header.
    for (qsizetype i = position; i < n; ++i) {
        const QByteArray& countLine = lines[i];
        if (!countLine.startsWith("||"))
            continue;
        TTranslateItem* item = Add();
        for (int f = 1; f <= TTranslateItem::FieldCount; ++f) {
            int32_t count = 0;
            // A count that is not a number leaves this field and the later
            // ones empty and takes no lines.
            if (!TryStrToInt(QString::fromLatin1(countLine.mid(2 * f, 2)), count))
                break;
            QByteArray& field = item->Field(f);
            for (int k = 0; k < count && i + 1 < n; ++k) {
                // Advancing the outer index consumes the line, so a field line that itself begins
                // with "||" is not mistaken for a new item. If the text ends early, the field
                // keeps the lines it got.
                const QByteArray& line = lines[++i];
                if (field.isEmpty())
                    field = line;
                else
                    field += kCrLf + line;
            }
            // Works because field 1, the form key, is read before field 2.
            if (f == 2 && item->ParentName == item->FormKey)
                item->ParentName.clear();
        }
    }
}

// ---- writing --------------------------------------------------------------

bool TLanguageFile::BuildFileText(QByteArray& text)
{
    lastError_.clear();
    text.clear();
    const QByteArray flag = ExtraFlag ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    const QByteArray* header[10] = {&Description, &Author, &ExtraText, &flag, &HelpFile,
                                    &MainFont, &BrowserFont, &EditorFont, &GridFont, &ManualFile};
    static const char* const headerNames[10] = {"Description", "Author", "ExtraText", "ExtraFlag", "HelpFile",
                                                "MainFont", "BrowserFont", "EditorFont", "GridFont", "ManualFile"};
    for (int i = 0; i < 10; ++i) {
        // The reader finds these fields by line position, so a break in one would shift all that
        // follow.
        if (header[i]->contains('\r') || header[i]->contains('\n')) {
            lastError_ = QStringLiteral("The header field %1 holds a line break; a header field is one line")
                             .arg(QLatin1String(headerNames[i]));
            return false;
        }
        text += ":" + *header[i] + kCrLf;
    }
    for (const QByteArray& line : splitLines(FreeText)) {
        // The reader would take such a line for the marker and put the rest of the free text into
        // the settings.
        if (line == kSettingsMarker) {
            lastError_ = QStringLiteral("A line of the free text reads as the settings marker \"[SETTINGS]\"");
            return false;
        }
        text += ":" + line + kCrLf;
    }
    text += ":" + kSettingsMarker + kCrLf;
    for (const QByteArray& line : splitLines(Settings))
        text += ":" + line + kCrLf;

    for (int index = 0; index < Count(); ++index) {
        const TTranslateItem& item = *items_[size_t(index)];
        QByteArray countLine = "||";
        QByteArray body;
        for (int f = 1; f <= TTranslateItem::FieldCount; ++f) {
            const QList<QByteArray> lines = splitLines(item.Field(f));
            // Counts have two digits; a third would shift the counts of all later fields.
            if (lines.size() > 99) {
                lastError_ = QStringLiteral("Item %1 (%2.%3): the field %4 has %5 lines; a field holds at most 99")
                                 .arg(index)
                                 .arg(plat::ansi::decode(item.FormKey), plat::ansi::decode(item.Name),
                                      QLatin1String(kFieldNames[f - 1]))
                                 .arg(lines.size());
                return false;
            }
            // Three lines are written as "03", an empty field as "00".
            countLine += QByteArray::number(lines.size()).rightJustified(2, '0');
            for (const QByteArray& line : lines)
                body += line + kCrLf;
        }
        // The reader stops after FieldCount counts, so it does not look at these digits.
        countLine += "00000000";
        text += countLine + kCrLf;
        // An item without any lines is followed by an empty one, which the reader passes over
        // while looking for "||".
        text += body.isEmpty() ? kCrLf : body;
    }
    return true;
}

QByteArray TLanguageFile::BuildReviewText() const
{
    QByteArray out;
    for (const auto& item : items_) {
        QByteArray key;
        // Writes the upper-cased key as two hex digits per byte, so "a.b" becomes 412E42; unusual
        // characters in a name cannot disturb the ID line.
        for (char c : UpperCaseAZ(item->FormKey + "." + item->Name))
            key += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
        // Holds references into the item, so it must not outlive this pass of the loop.
        const struct {
            char letter;
            const QByteArray& english;
            const QByteArray& translated;
        } parts[] = {{'T', item->Caption, item->TranslatedCaption},
                     {'H', item->Hint, item->TranslatedHint},
                     {'S', item->Items, item->TranslatedItems}};
        for (const auto& part : parts) {
            if (part.english.isEmpty())
                continue;
            out += "#ID:" + QByteArray(1, part.letter) + "." + key + kCrLf;
            out += "#" + part.english + kCrLf;
            if (!part.translated.isEmpty())
                out += part.translated + kCrLf;
            out += kCrLf;
        }
    }
    return out;
}

bool TLanguageFile::SaveToFile(const QString& fileName)
{
    // An empty argument means saving under the name last given to LoadFromFile or set in FileName.
    const QString target = fileName.isEmpty() ? FileName : fileName;
    lastError_.clear();
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("No file name to save the language file to");
        return false;
    }
    QByteArray bytes;
    // A .txt target gets the review form, which lacks the header and count lines that LoadFromText
    // works from.
    if (hasTxtExtension(target)) {
        bytes = BuildReviewText();
    } else {
        if (!BuildFileText(bytes))
            return false;
        ScrambleLanguageBytes(bytes);
    }
    QString error;
    if (!plat::tryWriteFileAtomically(target, bytes, &error)) {
        lastError_ = error;
        return false;
    }
    return true;
}

// ---- globals ----------------------------------------------------------------

TLanguageFile* CreateLanguageFile()
{
    // Further calls return the existing object with its contents, not a fresh one.
    if (!g_languageFile) {
        g_languageFile = std::make_unique<TLanguageFile>();
        LanguageFile = g_languageFile.get();
    }
    return LanguageFile;
}

void FreeLanguageFile()
{
    // Cleared before the object is destroyed, so that the global never points at freed memory.
    LanguageFile = nullptr;
    g_languageFile.reset();
}

// Combines each byte by XOR with a key that depends only on its position, so a second call
// restores the input. The bytes must therefore start at the beginning of the file, not be a piece
// from its middle. The key repeats every 256 bytes; at index 1 it is 0xA5 ^ 0x01 ^ 0x1D = 0xB9.
void ScrambleLanguageBytes(QByteArray& bytes)
{
    char* p = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned k = kSeed ^ (unsigned(i) & 0xFF) ^ ((unsigned(i & 0xFF) * kMultiplier) & 0xFF);
        p[i] = char(static_cast<unsigned char>(p[i]) ^ k);
    }
}

QByteArray StripClassPrefix(const QByteArray& className)
{
    return plat::ansi::encode(plat::stripClassPrefix(plat::ansi::decode(className)));
}

QString StripClassPrefix(const QString& className) { return plat::stripClassPrefix(className); }

// ---- font texts -------------------------------------------------------------

QFont TFontDesc::toQFont() const
{
    QFont f;
    if (!Name.isEmpty())
        f.setFamily(Name);
    if (Size > 0)
        f.setPointSize(Size);
    f.setBold(Bold);
    f.setItalic(Italic);
    return f;
}

TFontDesc TFontDesc::fromQFont(const QFont& font)
{
    TFontDesc d;
    d.Name = font.family();
    // pointSize() is -1 for a font set in pixels. Pixels are then converted at 96 per inch, with
    // 48 added for rounding: 16 pixels give (1152 + 48) / 96 = 12. With neither size, 8 is used.
    d.Size = font.pointSize() > 0 ? font.pointSize() : (font.pixelSize() > 0 ? (font.pixelSize() * 72 + 48) / 96 : 8);
    d.Bold = font.bold();
    d.Italic = font.italic();
    return d;
}

QByteArray FontToText(const TFontDesc& font)
{
    QByteArray name = plat::ansi::encode(font.Name);
    // Doubled quotes let a name that contains one stay a single quoted part.
    name.replace("\"", "\"\"");
    QByteArray style;
    if (font.Bold)
        style += 'B';
    if (font.Italic)
        style += 'I';
    return "\"" + name + "\", " + QByteArray::number(font.Size) + ", " + QByteArray::number(font.Color) + ", "
         + QByteArray::number(font.Charset) + ", \"" + style + "\"";
}

// Parts that are missing or no number leave the matching member of font unchanged, so callers can
// preset defaults. Bold and Italic are the exception: without a fifth part they are set to false.
bool TextToFont(TFontDesc& font, const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    TAnsiStringList parts;
    parts.SetCommaText(text);
    const int n = parts.Count();
    if (n > 0)
        font.Name = plat::ansi::decode(parts[0]);
    int32_t value = 0;
    if (n > 1 && TryStrToInt(QString::fromLatin1(parts[1]), value))
        font.Size = value;
    if (n > 2 && TryStrToInt(QString::fromLatin1(parts[2]), value))
        font.Color = value;
    if (n > 3 && TryStrToInt(QString::fromLatin1(parts[3]), value))
        font.Charset = value;
    font.Bold = n > 4 && parts[4].contains('B');
    font.Italic = n > 4 && parts[4].contains('I');
    // The style part is optional, the four before it are not. A false result may still have
    // changed font, except for empty text.
    return n > 3;
}
