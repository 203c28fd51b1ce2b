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

void ReadIdeRegistryPreferences(TRegistry& registry, TIdePreferences& p, const TLanguageFile* language)
{
    IdeProductScope scope(registry);
    const QString ext = QStringLiteral("Preferences\\Extensions");
    readString(registry, ext, "Default Report file", p.ReportExtensions);
    readString(registry, ext, "Other Report files", p.OtherReportExtensions);

    if (language)
        applyFontText(language->GridFont, p.GridFontName, p.GridFontCharset, p.GridFontSize);
    const QString grid = QStringLiteral("Preferences\\Grid");
    readString(registry, grid, "FontName", p.GridFontName);
    readInt(registry, grid, "FontCharset", p.GridFontCharset);
    readInt(registry, grid, "FontColor", p.GridFontColor);
    readInt(registry, grid, "FontBkg", p.GridBkg);
    readInt(registry, grid, "FontSize", p.GridFontSize);
    readBool(registry, grid, "Bold", p.GridFontBold);
    readBool(registry, grid, "Italic", p.GridFontItalic);

    if (language)
        applyFontText(language->EditorFont, p.EditorFontName, p.EditorFontCharset, p.EditorFontSize);
    const QString editor = QStringLiteral("Preferences\\Editor");
    readString(registry, editor, "FontName", p.EditorFontName);
    readInt(registry, editor, "FontCharset", p.EditorFontCharset);
    readInt(registry, editor, "FontColor", p.EditorFontColor);
    readInt(registry, editor, "FontSize", p.EditorFontSize);
    readBool(registry, editor, "KeywordsEnabled", p.KeywordsEnabled);
    readInt(registry, editor, "KeywordsColor", p.KeywordsColor);
    readInt(registry, editor, "KeywordsBkg", p.KeywordsBkg);
    readInt(registry, editor, "KeywordsCase", p.KeywordsCase);
    readBool(registry, editor, "StringsEnabled", p.StringsEnabled);
    readInt(registry, editor, "StringsColor", p.StringsColor);
    readInt(registry, editor, "StringsBkg", p.StringsBkg);
    readBool(registry, editor, "NumbersEnabled", p.NumbersEnabled);
    readInt(registry, editor, "NumbersColor", p.NumbersColor);
    readInt(registry, editor, "NumbersBkg", p.NumbersBkg);
    readBool(registry, editor, "SymbolsEnabled", p.SymbolsEnabled);
    readInt(registry, editor, "SymbolsColor", p.SymbolsColor);
    readInt(registry, editor, "SymbolsBkg", p.SymbolsBkg);
    readBool(registry, editor, "CommentEnabled", p.CommentEnabled);
    readInt(registry, editor, "CommentColor", p.CommentColor);
    readInt(registry, editor, "CommentBkg", p.CommentBkg);

    readInt(registry, QStringLiteral("Preferences\\MainFont"), "FontBkg", p.EditorBkg);

    const QString prefs = QStringLiteral("Preferences");
    readBool(registry, prefs, "InternalHTML", p.InternalHTML);
    readInt(registry, prefs, "NumberLayoutStyle", p.NumberLayoutStyle);
    readBool(registry, prefs, "AutoIndent", p.AutoIndent);
    readBool(registry, prefs, "SmartTab", p.SmartTab);
    readBool(registry, prefs, "SmartFill", p.SmartFill);
    readBool(registry, prefs, "UseTab", p.UseTab);
    readBool(registry, prefs, "Highlighting", p.Highlighting);
    readInt(registry, prefs, "RightMargin", p.RightMargin);
    readInt(registry, prefs, "TabPosition", p.TabPosition);
}
