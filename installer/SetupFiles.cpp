#include "SetupFiles.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "DravikCommonFiles.h"
#include "INIStringListUnit.h"

#include <QStringDecoder>

#include <algorithm>

QString SetupText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return plat::ansi::decode(bytes);
}

bool SetupTextToBool(const QString& text, bool Default)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    int64_t number = 0;
    if (qzini::parseWholeInteger(text, number))
        return number != 0;
    return Default;
}

void TSetupIni::LoadFromFile(const QString& fileName)
{
    whole_.LoadFromFile(fileName);
    extract();
}

void TSetupIni::SetText(const QByteArray& text)
{
    whole_.SetText(text);
    extract();
}

void TSetupIni::extract()
{
    // A value longer than any folder, name or text of the installation is
    // no product's description: the file is refused with the first one, by
    // its key, and the lines go so that nothing reads them.
    refusal_.clear();
    for (int i = whole_.Count() - 1; i >= 0; --i) {
        const QByteArray& line = whole_[i];
        const int eq = line.indexOf('=');
        const QString value = SetupText(eq < 0 ? line : line.mid(eq + 1));
        if (value.size() <= MaxSetupValueLength)
            continue;
        const QString key = eq > 0 ? SetupText(line.left(std::min(eq, 64))).trimmed() : QString();
        refusal_ = key.isEmpty() ? QStringLiteral("setup.ini: line %1 is longer than %2 characters.").arg(i + 1).arg(MaxSetupValueLength)
                                 : QStringLiteral("setup.ini: the value of \"%1\" is longer than %2 characters.").arg(key).arg(MaxSetupValueLength);
        whole_.Delete(i);
    }
    // A value goes on in the lines after it that begin with "=", and a section's reader takes
    // them as one: a value within the bound on each line may not be within it as a whole.
    QByteArray name, value;
    for (bool ok = whole_.FirstPair(name, value); ok; ok = whole_.NextPair(name, value)) {
        if (name.startsWith('[') || SetupText(value).size() <= MaxSetupValueLength)
            continue;
        if (refusal_.isEmpty())
            refusal_ = QStringLiteral("setup.ini: the value of \"%1\" is longer than %2 characters.")
                           .arg(SetupText(name.left(64)).trimmed())
                           .arg(MaxSetupValueLength);
        // The key's line up to where the reader stopped: its value's lines and the comments
        // between them, so that no line of it is left to go on another key's value.
        const int first = whole_.FoundLine;
        for (int k = std::min(whole_.Cursor, whole_.Count()); k-- > first;)
            whole_.Delete(k);
        whole_.Cursor = first;
    }
    autoSetup_ = whole_.ExtractSection("autosetup", false);
    deletes_ = whole_.ExtractSection("delete", false);
    register_ = whole_.ExtractSection("register", false);
}

QString TSetupIni::ReadSetupValue(const QString& Key) const
{
    const QByteArray key = plat::ansi::encode(Key);
    for (int i = 0; i < whole_.Count(); ++i) {
        const QByteArray& line = whole_[i];
        const int eq = line.indexOf('=');
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return SetupText(line.mid(eq + 1));
    }
    return QString();
}

int32_t TSetupIni::ReadSetupInteger(const QString& Key) const
{
    QString text = ReadSetupValue(Key);
    if (text.isEmpty())
        text = QStringLiteral("0");
    return StrToIntDefault(text, 0);
}

QString TSetupIni::ReadAutoSetupString(const QString& Key, const QString& Default) const
{
    if (!autoSetup_)
        return Default;
    const Variant value = autoSetup_->ReadKeyValue(plat::ansi::encode(Key), Variant(Default));
    return ExpandEnvironmentVariable(value.toString());
}

bool TSetupIni::ReadAutoSetupBool(const QString& Key, bool Default) const
{
    if (!autoSetup_)
        return Default;
    const Variant value = autoSetup_->ReadKeyValue(plat::ansi::encode(Key), Variant(QString()));
    if (!IniKeyFound)
        return Default;
    return SetupTextToBool(value.toString(), Default);
}

QString TSetupIni::ReadSectionValue(const QString& Section, const QString& Key, const QString& Default) const
{
    std::unique_ptr<TINIStringList> section;
    TINIStringList* list = nullptr;
    if (Section.compare(QLatin1String("register"), Qt::CaseInsensitive) == 0) {
        list = register_.get();
    } else {
        section = whole_.ExtractSection(plat::ansi::encode(Section), false);
        list = section.get();
    }
    if (!list)
        return Default;
    const Variant value = list->ReadKeyValue(plat::ansi::encode(Key), Variant(Default));
    return value.toString();
}

QStringList TSetupIni::DeleteLines() const
{
    QStringList lines;
    if (deletes_)
        for (int i = 0; i < deletes_->Count(); ++i)
            lines << SetupText((*deletes_)[i]);
    return lines;
}

namespace {

QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

std::unique_ptr<TSetupIni>& processSetupIni()
{
    static std::unique_ptr<TSetupIni> ini;
    return ini;
}

} // namespace

QString SetupProgramFolder()
{
    const QString& folder = programFolderOverride();
    return folder.isEmpty() ? GetProgramFolder() : AddBackslash(folder);
}

void SetSetupProgramFolder(const QString& folder)
{
    programFolderOverride() = folder;
    FreeSetupIni();
}

TSetupIni& SetupIni()
{
    auto& ini = processSetupIni();
    if (!ini) {
        auto loaded = std::make_unique<TSetupIni>();
        loaded->LoadFromFile(SetupProgramFolder() + QStringLiteral("setup.ini"));
        ini = std::move(loaded);
    }
    return *ini;
}

void FreeSetupIni()
{
    processSetupIni().reset();
}

QString ReadSetupValue(const QString& Key)
{
    return SetupIni().ReadSetupValue(Key);
}

int32_t ReadSetupInteger(const QString& Key)
{
    return SetupIni().ReadSetupInteger(Key);
}

QString ReadAutoSetupString(const QString& Key, const QString& Default)
{
    return SetupIni().ReadAutoSetupString(Key, Default);
}

bool ReadAutoSetupBool(const QString& Key, bool Default)
{
    return SetupIni().ReadAutoSetupBool(Key, Default);
}

QString SetupSourceFolder()
{
    QString dir = ReadSetupValue(QStringLiteral("SetupDir"));
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return SetupProgramFolder() + AddBackslash(dir);
}

TStringList LoadUserInfo(const QString& fileName)
{
    TStringList list;
    try {
        TAnsiStringList raw;
        raw.LoadFromFile(fileName);
        for (int i = 0; i < raw.Count(); ++i)
            list.Add(SetupText(raw[i]));
    } catch (const std::exception&) {
        list.Clear();
    }
    return list;
}

QString UserInfoValue(const TStringList& userInfo, const QString& Name)
{
    return userInfo.Values(Name);
}
