#pragma once
// Language files and the translation of forms.
//
// A language file holds, for one language, the translated texts of the forms
// (per form key and component name) and of the messages (per message id), a
// header with fonts, help file and manual, a free text and a settings block.
// All its texts are 8-bit (the ANSI code page); the forms get them converted
// to wide text.
//
// File layout (lines end CR LF; the reader accepts CR or LF alone too):
//   ten header lines ":" + value (Description, Author, ExtraText, ExtraFlag
//   "1"/"0", HelpFile, MainFont, BrowserFont, EditorFont, GridFont,
//   ManualFile); the free text, each line prefixed ":"; the line
//   ": [SETTINGS] "; the settings, each line prefixed ":"; then per item a
//   count line "||" + fifteen two-digit line counts (fields 1 to 11, then
//   "00" four times) and the lines of its non-empty fields.
// On disk the whole file is scrambled byte by byte (ScrambleLanguageBytes)
// unless its extension is ".txt". Saving to ".txt" writes the review export
// for translators instead, which is not read back.
//
// Qt forms: the component name is objectName(), the Tag the dynamic
// property "tag", the form key plat::formKey (the class name, or the dynamic
// property "formClass", after the class prefix rule). Tag 990: the
// object is neither harvested nor translated (its children still are); Tag
// 991: a drop-down list keeps its items; Tag 99: a label is not centred on
// its buddy by ApplyFormFont. Objects whose name begins with "_" or "qt_"
// (Qt's own inner widgets) are skipped, their children are not.
//
// What is translated, by class (descendants included, checked in order):
//   QDockWidget (window title), QLabel, a page of a QTabWidget (its tab
//   text), QPushButton, QToolButton, QCheckBox, QRadioButton, QGroupBox
//   (title), a QGroupBox with a QStringList property "items" (a radio group:
//   title and items), QTabBar (tab texts), a non-editable QComboBox (items,
//   unless Tag 991), and the QActions of a QMenuBar or popup QMenu with
//   their submenus (text). Every widget's hint is its tool tip. A menu item's
//   name is the dotted path of its named ancestor items and its own name.
//
// GUI thread only; nothing is locked.

#include <QByteArray>
#include <QFont>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

// One translatable text.
class TTranslateItem {
public:
    // The fields stored in the file, in file order.
    QByteArray FormKey;     // 1: form key; "Messages" for message items
    QByteArray ParentName;  // 2: informative: the parent control or menu
    QByteArray Name;        // 3: component name, menu path or message id
    QByteArray Kind;        // 4: "Form", "Message" or the component's kind
    QByteArray FormCaption; // 5: the form's caption (form item only)
    QByteArray Caption;     // 6: English caption
    QByteArray Hint;        // 7: English hint
    QByteArray Items;       // 8: English item list, one item a line
    QByteArray TranslatedCaption;
    QByteArray TranslatedHint;
    QByteArray TranslatedItems;
    // In memory only: the translation tool's mark of items still in use.
    bool Used = false;

    static constexpr int FieldCount = 11;
    // Field 1 to 11 in file order.
    QByteArray& Field(int number);
    const QByteArray& Field(int number) const;

    // The translation when there is one, else the English text; always the
    // English text while ForceOriginalTexts is on.
    QByteArray GetCaptionText() const;
    QByteArray GetHintText() const;
    // The translated list only when it has as many lines as the English one.
    QByteArray GetItemsText() const;
};

class TLanguageFile {
public:
    TLanguageFile();
    ~TLanguageFile();
    TLanguageFile(const TLanguageFile&) = delete;
    TLanguageFile& operator=(const TLanguageFile&) = delete;

    // Header lines 0 to 9.
    QByteArray Description;
    QByteArray Author;
    QByteArray ExtraText;
    bool ExtraFlag = false;
    QByteArray HelpFile;
    QByteArray MainFont;
    QByteArray BrowserFont;
    QByteArray EditorFont;
    QByteArray GridFont;
    QByteArray ManualFile;
    // The free text lines after the header, and the settings block
    // ("#" + name + "=" + value lines), joined with CR LF.
    QByteArray FreeText;
    QByteArray Settings;
    // The file last loaded (set even when loading fails).
    QString FileName;
    // While set, LookupMessage answers with the English texts.
    bool LookupOriginals = false;

    // Empties the items, the header, free text, settings and file name;
    // LookupOriginals off.
    void ClearAll();
    void ClearItems();
    int Count() const { return int(items_.size()); }
    // 0-based; nullptr outside the list.
    TTranslateItem* GetItem(int index) const;
    // Appends a new empty item and returns it (the list owns it).
    TTranslateItem* Add();
    void Delete(int index);

    // The file to load: the LANGUAGE parameter, else Language, else
    // "DEFAULT", upper-cased, is looked for in the names of the program
    // folder's files matching Pattern ("vl-*.lang"); the first name that
    // contains it wins, else the only file that matched; else empty. The
    // pattern ignores case, as on the original file system; the names are
    // taken in sorted order (case ignored), so that the choice
    // never depends on the order of the folder.
    static QString FindLanguageFile(const QString& pattern, const QString& language);
    // The same in a given folder with the language text given.
    static QString FindLanguageFileIn(const QString& folder, const QString& pattern, const QString& languageText);

    // Replaces the items and the header by the file's. False when the file
    // is missing or unreadable (items read so far stay).
    bool LoadFromFile(const QString& fileName);
    // Reads an unscrambled language text (the loading rules after the bytes
    // are read).
    void LoadFromText(const QByteArray& text);
    // Writes the file (an empty name: FileName), atomically; for ".txt" the
    // review export. False when it cannot be written, or when a text does
    // not fit the format (a field of more than 99 lines, a header field with
    // a line break, a free-text line that reads as the settings marker):
    // then nothing is written and LastError() says why.
    bool SaveToFile(const QString& fileName = QString());
    // The unscrambled file text, or false with LastError() as above.
    bool BuildFileText(QByteArray& text);
    // The review export text.
    QByteArray BuildReviewText() const;
    // Why the last save failed; empty after a successful one.
    QString LastError() const { return lastError_; }

    // First item with exactly this FormKey and Name (case-sensitive).
    TTranslateItem* FindItem(const QByteArray& formKey, const QByteArray& name) const;
    // A plain id finds a "Message" item, "form.name" a component's caption
    // (else its hint); case ignored; empty when not found.
    QByteArray LookupMessage(const QByteArray& id) const;
    // Value of the first settings line "#" + name + "=", trimmed.
    QByteArray GetSetting(const QByteArray& name) const;

    // Puts the translations into the components of the form. The form's own
    // title is left alone (window titles go by message id "WT-").
    bool TranslateForm(QWidget* form);
    // The same for one component of the form and those below it, as the
    // form's (a part of the form built after it was translated).
    bool TranslateComponents(QWidget* form, QObject* within);
    // TranslateForm with ForceOriginalTexts on: the English texts back.
    void RestoreOriginalTexts(QWidget* form);
    // Adds or refreshes the form's items (translation tool); with
    // FreeAfterwards the form is deleted.
    bool HarvestForm(QWidget* form, bool freeAfterwards);

    void SetUsedFlags(bool value);
    int CountUsed(bool value) const;
    void DeleteByUsedFlag(bool value);
    // Orders the items by FormKey, then Name (8-bit, case-sensitive),
    // keeping the order of equal keys.
    void Sort();

private:
    std::vector<std::unique_ptr<TTranslateItem>> items_;
    QString lastError_;
};

// The program's one language file, or nullptr. Created by the program's
// first window before any form is translated; freed at exit.
extern TLanguageFile* LanguageFile;
// Creates LanguageFile when it does not exist yet and returns it.
TLanguageFile* CreateLanguageFile();
// Frees LanguageFile and sets it to nullptr.
void FreeLanguageFile();

// While on, every getter of TTranslateItem answers with the English text.
extern bool ForceOriginalTexts;

// "TReportForm" gives "ReportForm"; "TtsGrid" stays; "T" gives "".
QByteArray StripClassPrefix(const QByteArray& className);
QString StripClassPrefix(const QString& className);
// The form key of a form or frame (plat::formKey), 8-bit.
QByteArray FormKeyOf(const QWidget* form);

// XOR of every byte with S ^ (i mod 256) ^ ((i * M) mod 256) for the byte at
// offset i: the same call scrambles and unscrambles.
void ScrambleLanguageBytes(QByteArray& bytes);

// A font as the font texts of a language file give it: name, size in
// points, colour (a signed colour value), character set and style.
struct TFontDesc {
    QString Name;
    int Size = 8;
    int32_t Color = -16777208; // the window text colour
    int Charset = 1;           // the default character set
    bool Bold = false;
    bool Italic = false;

    QFont toQFont() const;
    // The platform's default font, or the given one, with the other fields
    // at their defaults.
    static TFontDesc fromQFont(const QFont& font);
};

// "\"Arial\", 10, -16777208, 0, \"B\"": name and style letters ("B", "I")
// in double quotes.
QByteArray FontToText(const TFontDesc& font);
// Reads a font text (elements separated by commas or blanks, double quotes
// grouping). An empty text leaves the font alone and gives false; size,
// colour and character set change only when they are integers; the result
// is true when the text had more than three elements.
bool TextToFont(TFontDesc& font, const QByteArray& text);

// Translates the form (through LanguageFile, when it is a window) and gives
// it the font; labels, check boxes and radio buttons placed without a
// layout are widened to their texts.
void ApplyFormFont(QWidget* form, const QFont& font);
// The same with a font text's colour and character set: a colour other than
// the window text colour becomes the form's text colour; the character set
// is kept in the kFontCharsetProperty of the form and of the controls that
// take the font's name (Qt draws every script from Unicode, so it changes
// no glyph here, but a font text written back keeps it).
void ApplyFormFont(QWidget* form, const TFontDesc& font);
inline constexpr const char* kFontCharsetProperty = "fontCharset";
// A font from the platform's defaults, TextToFont on it, then ApplyFormFont.
void ApplyFormFontText(QWidget* form, const QByteArray& fontText);
