#include "IdeSettings.h"

#include "CommonRoutines.h"
#include "DravikCommonFiles.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "Translations.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

// Switches the settings component to the IDE's product for as long as it
// lives; the product name and section come back however the read ends.
class IdeProductScope {
public:
    explicit IdeProductScope(TRegistry& registry)
        : registry_(registry), product_(registry.ProductName()), section_(registry.Section())
    {
        registry_.SetProductName(QString::fromLatin1(kIdeProductName));
    }
    ~IdeProductScope()
    {
        registry_.SetProductName(product_);
        registry_.SetSection(section_);
    }
    IdeProductScope(const IdeProductScope&) = delete;
    IdeProductScope& operator=(const IdeProductScope&) = delete;

private:
    TRegistry& registry_;
    QString product_;
    QString section_;
};

Variant readValue(TRegistry& registry, const QString& section, const QString& name, const Variant& defaultValue)
{
    registry.SetSection(section);
    try {
        return registry.ReadValue(name, defaultValue);
    } catch (const Exception&) {
        // A value of another type than expected: keep the default.
        return defaultValue;
    }
}

} // namespace

Variant ReadIdeValue(TRegistry& registry, const QString& section, const QString& name, const Variant& defaultValue)
{
    IdeProductScope scope(registry);
    return readValue(registry, section, name, defaultValue);
}

QString RegisteredIdeFolder(TRegistry& registry)
{
    try {
        return registry.GetOpenCommandFolder(QString::fromLatin1(kIdeProductName));
    } catch (const Exception&) {
        return QString();
    }
}

QString IdeFolder(TRegistry& registry)
{
    const QString folder = RegisteredIdeFolder(registry);
    return folder.isEmpty() ? GetProgramFolder() : AddBackslash(folder);
}

QString DefaultPreferenceSetFolder(const QString& ideFolder)
{
    return AddBackslash(ideFolder) + QStringLiteral("Preferences/Default/");
}

QString UserPreferenceSetFolder(const QString& ideFolder)
{
    QString folder = GetSwitchValue(QStringLiteral("PREFPATH"));
    if (folder.isEmpty()) {
        folder = AddBackslash(ideFolder) + QStringLiteral("Preferences");
        // Sets kept beside the IDE are read there. A folder for them is
        // made only where the user owns the IDE folder: a program installed
        // for everyone gets no folder per user; the user's own folder
        // holds it instead.
        const QFileInfo own(AddBackslash(folder) + GetWindowsUserName());
        const QFileInfo ide(ideFolder);
        if (!own.isDir() && !(ide.isDir() && ide.ownerId() == ::geteuid() && ide.isWritable()))
            folder = GetUserFolder(false) + QStringLiteral("Preferences");
    }
    return AddBackslash(AddBackslash(folder) + GetWindowsUserName());
}

QStringList PreferenceSetFiles(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    if (!dir.exists())
        return files;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries)
        // Case is ignored in the pattern, as the IDE's own file system does.
        if (entry.isFile())
            files.append(entry.absoluteFilePath());
    return files;
}

QStringList VornLocationFileCandidates(const QString& registeredIdeFolder)
{
    const QString name = QStringLiteral("vorn.ldf");
    if (registeredIdeFolder.isEmpty())
        return {name, QStringLiteral("VORN/") + name};
    const QString folder = AddBackslash(registeredIdeFolder);
    return {folder + name, folder + QStringLiteral("VORN/") + name};
}

QList<TIdeObjectFilter> ReadIdeObjectFilters(TRegistry& registry)
{
    QList<TIdeObjectFilter> filters;
    if (!IsSwitchSet(QStringLiteral("LOADREGISTRYSETTINGS")))
        return filters;
    IdeProductScope scope(registry);
    // A bound on the numbering keeps a damaged store from running on.
    for (int n = 1; n <= 10000; ++n) {
        registry.SetSection(QStringLiteral("Filters\\") + QString::number(n));
        if (!registry.TntRegistry().KeyExists(registry.KeyPath()))
            break;
        TIdeObjectFilter filter;
        filter.Name = readValue(registry, registry.Section(), QStringLiteral("Name"), QString()).toString();
        filter.User = readValue(registry, registry.Section(), QStringLiteral("User"), QString()).toString();
        filter.WhereClause = readValue(registry, registry.Section(), QStringLiteral("WhereClause"), QString()).toString();
        filter.OrderByClause =
            readValue(registry, registry.Section(), QStringLiteral("OrderByClause"), QString()).toString();
        filter.IsDefault = readValue(registry, registry.Section(), QStringLiteral("IsDefault"), false).toBool();
        filters.append(filter);
    }
    return filters;
}

namespace {

void readString(TRegistry& r, const QString& section, const char* name, QString& value)
{
    value = readValue(r, section, QString::fromLatin1(name), value).toString();
}
void readInt(TRegistry& r, const QString& section, const char* name, int& value)
{
    value = readValue(r, section, QString::fromLatin1(name), int32_t(value)).toInt();
}
void readBool(TRegistry& r, const QString& section, const char* name, bool& value)
{
    value = readValue(r, section, QString::fromLatin1(name), value).toBool();
}

// A language file's font text over name, character set and size.
void applyFontText(const QByteArray& fontText, QString& name, int& charset, int& size)
{
    if (fontText.isEmpty())
        return;
    TFontDesc font;
    font.Name = name;
    font.Charset = charset;
    font.Size = size;
    TextToFont(font, fontText);
    name = font.Name;
    charset = font.Charset;
    size = font.Size;
}

} // namespace

const std::vector<TIdePreferenceField>& IdePreferenceFields()
{
    using P = TIdePreferences;
    static const std::vector<TIdePreferenceField> fields = {
        {"RepDefExt", "Preferences\\Extensions", "Default Report file", &P::ReportExtensions},
        {"RepOthExt", "Preferences\\Extensions", "Other Report files", &P::OtherReportExtensions},
        {"GridFontName", "Preferences\\Grid", "FontName", &P::GridFontName},
        {"GridFontCharset", "Preferences\\Grid", "FontCharset", &P::GridFontCharset},
        {"GridFontColor", "Preferences\\Grid", "FontColor", &P::GridFontColor},
        {"GridBkg", "Preferences\\Grid", "FontBkg", &P::GridBkg},
        {"GridFontSize", "Preferences\\Grid", "FontSize", &P::GridFontSize},
        {"GridFontBold", "Preferences\\Grid", "Bold", &P::GridFontBold},
        {"GridFontItalic", "Preferences\\Grid", "Italic", &P::GridFontItalic},
        {"EditorFontName", "Preferences\\Editor", "FontName", &P::EditorFontName},
        {"EditorFontCharset", "Preferences\\Editor", "FontCharset", &P::EditorFontCharset},
        {"EditorFontColor", "Preferences\\Editor", "FontColor", &P::EditorFontColor},
        {"EditorBkg", "Preferences\\MainFont", "FontBkg", &P::EditorBkg},
        {"EditorFontSize", "Preferences\\Editor", "FontSize", &P::EditorFontSize},
        {"KeywordsEnabled", "Preferences\\Editor", "KeywordsEnabled", &P::KeywordsEnabled},
        {"KeywordsColor", "Preferences\\Editor", "KeywordsColor", &P::KeywordsColor},
        {"KeywordsBkg", "Preferences\\Editor", "KeywordsBkg", &P::KeywordsBkg},
        {"KeywordsCase", "Preferences\\Editor", "KeywordsCase", &P::KeywordsCase},
        {"StringsEnabled", "Preferences\\Editor", "StringsEnabled", &P::StringsEnabled},
        {"StringsColor", "Preferences\\Editor", "StringsColor", &P::StringsColor},
        {"StringsBkg", "Preferences\\Editor", "StringsBkg", &P::StringsBkg},
        {"NumbersEnabled", "Preferences\\Editor", "NumbersEnabled", &P::NumbersEnabled},
        {"NumbersColor", "Preferences\\Editor", "NumbersColor", &P::NumbersColor},
        {"NumbersBkg", "Preferences\\Editor", "NumbersBkg", &P::NumbersBkg},
        {"SymbolsEnabled", "Preferences\\Editor", "SymbolsEnabled", &P::SymbolsEnabled},
        {"SymbolsColor", "Preferences\\Editor", "SymbolsColor", &P::SymbolsColor},
        {"SymbolsBkg", "Preferences\\Editor", "SymbolsBkg", &P::SymbolsBkg},
        {"CommentEnabled", "Preferences\\Editor", "CommentEnabled", &P::CommentEnabled},
        {"CommentColor", "Preferences\\Editor", "CommentColor", &P::CommentColor},
        {"CommentBkg", "Preferences\\Editor", "CommentBkg", &P::CommentBkg},
        {"InternalHTML", "Preferences", "InternalHTML", &P::InternalHTML},
        {"NumberLayoutStyle", "Preferences", "NumberLayoutStyle", &P::NumberLayoutStyle},
        {"AutoIndent", "Preferences", "AutoIndent", &P::AutoIndent},
        {"SmartTab", "Preferences", "SmartTab", &P::SmartTab},
        {"SmartFill", "Preferences", "SmartFill", &P::SmartFill},
        {"UseTab", "Preferences", "UseTab", &P::UseTab},
        {"Highlighting", "Preferences", "Highlighting", &P::Highlighting},
        {"RightMargin", "Preferences", "RightMargin", &P::RightMargin},
        {"TabPosition", "Preferences", "TabPosition", &P::TabPosition},
    };
    return fields;
}

void ReadIdeRegistryPreferences(TRegistry& registry, TIdePreferences& p, const TLanguageFile* language)
{
    IdeProductScope scope(registry);
    // The language file's fonts are the defaults the stored values replace.
    if (language) {
        applyFontText(language->GridFont, p.GridFontName, p.GridFontCharset, p.GridFontSize);
        applyFontText(language->EditorFont, p.EditorFontName, p.EditorFontCharset, p.EditorFontSize);
    }
    for (const TIdePreferenceField& field : IdePreferenceFields()) {
        const QString section = QString::fromLatin1(field.Section);
        if (auto text = std::get_if<QString TIdePreferences::*>(&field.Field))
            readString(registry, section, field.Value, p.*(*text));
        else if (auto number = std::get_if<int TIdePreferences::*>(&field.Field))
            readInt(registry, section, field.Value, p.*(*number));
        else if (auto flag = std::get_if<bool TIdePreferences::*>(&field.Field))
            readBool(registry, section, field.Value, p.*(*flag));
    }
}
