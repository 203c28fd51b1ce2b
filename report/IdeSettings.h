#pragma once
// What the report program reads of the settings of the IDE "Dravik" when it
// is installed beside it, so that both look alike and share preference sets,
// object filters and database file system locations. The program never
// writes any of it.
//
// Registry values are read through the program's settings component with
// its product name switched to "Dravik" for the read; the component always
// ends on the product name (and section) it had, also when a read fails.
// A missing value keeps the caller's default; so does a value stored with
// another type than the default's (the component's error is not passed on:
// a foreign program's setting must never stop the report program).

#include "BlendColors.h"
#include "Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

class TLanguageFile;
class TRegistry;

inline constexpr const char* kIdeProductName = "Dravik";

// One value of the IDE's section (for example "Preferences\Editor").
Variant ReadIdeValue(TRegistry& registry, const QString& section, const QString& name, const Variant& defaultValue);

// The IDE folder (with a trailing "/"): the folder of the program registered
// as the open command of the document type "Dravik"; empty when none is.
QString RegisteredIdeFolder(TRegistry& registry);
// The registered IDE folder, else the program's own folder.
QString IdeFolder(TRegistry& registry);
// The folder of the default preference sets: IDE folder + "Preferences/Default/".
QString DefaultPreferenceSetFolder(const QString& ideFolder);
// The folder of this user's preference sets: the switch PREFPATH, else the
// IDE folder + "Preferences", then the user's login name, with "/".
QString UserPreferenceSetFolder(const QString& ideFolder);
// The preference-set files of a folder: its "*.ini" files (plain files,
// case ignored), in name order; a folder that does not exist has none.
QStringList PreferenceSetFiles(const QString& folder);
// Where the database file system location file "vorn.ldf" is looked for, in
// order: the registered IDE folder and its "VORN" subfolder; without a
// registered IDE the bare relative names.
QStringList VornLocationFileCandidates(const QString& registeredIdeFolder);

// An object-browser filter of the IDE (sections "Filters\1", "Filters\2", ...).
struct TIdeObjectFilter {
    QString Name;
    QString User;
    QString WhereClause;
    QString OrderByClause;
    bool IsDefault = false;
};
// The IDE's filters, read only with the switch LOADREGISTRYSETTINGS; the
// numbering ends at the first section that does not exist.
QList<TIdeObjectFilter> ReadIdeObjectFilters(TRegistry& registry);

// The IDE preferences the report program follows, with its own defaults.
struct TIdePreferences {
    QString ReportExtensions = QStringLiteral("rep");
    QString OtherReportExtensions;
    QString GridFontName = QStringLiteral("Microsoft Sans Serif");
    int GridFontCharset = 1;
    TColor GridFontColor = clBlack;
    TColor GridBkg = clWindow;
    int GridFontSize = 10;
    bool GridFontBold = false;
    bool GridFontItalic = false;
    QString EditorFontName = QStringLiteral("Courier New");
    int EditorFontCharset = 1;
    TColor EditorFontColor = 0x800000; // navy
    TColor EditorBkg = clWindow;
    int EditorFontSize = 10;
    bool KeywordsEnabled = true;
    TColor KeywordsColor = 0x808000; // teal
    TColor KeywordsBkg = clWindow;
    int KeywordsCase = 0;
    bool StringsEnabled = true;
    TColor StringsColor = 0xFF0000; // blue
    TColor StringsBkg = clWindow;
    bool NumbersEnabled = true;
    TColor NumbersColor = 0xFF0000;
    TColor NumbersBkg = clWindow;
    bool SymbolsEnabled = true;
    TColor SymbolsColor = 0x800000;
    TColor SymbolsBkg = clWindow;
    bool CommentEnabled = true;
    TColor CommentColor = 0x0000FF; // red
    TColor CommentBkg = clWindow;
    bool InternalHTML = true;
    int NumberLayoutStyle = 2;
    bool AutoIndent = true;
    bool SmartTab = true;
    bool SmartFill = false;
    bool UseTab = false;
    bool Highlighting = true;
    int RightMargin = 0;
    int TabPosition = 2;
};

// One preference the program follows: its key in a preference set, its
// section and value name in the IDE's registry branch, and its field.
struct TIdePreferenceField {
    const char* SetKey;
    const char* Section;
    const char* Value;
    std::variant<QString TIdePreferences::*, int TIdePreferences::*, bool TIdePreferences::*> Field;
};
// Every preference, read through this one table from either place.
const std::vector<TIdePreferenceField>& IdePreferenceFields();

// Reads the preferences from the IDE's registry sections, starting from the
// values they hold (a missing value keeps its current one). A loaded
// language file's grid and editor font texts give the font defaults first.
void ReadIdeRegistryPreferences(TRegistry& registry, TIdePreferences& prefs, const TLanguageFile* language);

// The preferences the program follows (read from the IDE's settings).
TIdePreferences& Preferences();
