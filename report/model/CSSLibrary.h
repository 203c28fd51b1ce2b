#pragma once
// Style sheets: named rules of CSS declarations. One global sheet, the style
// library, holds the styles a user picks for a report; every report keeps a
// sheet of its own (custom rules and copies of the library rules it uses) so
// that it renders the same on a machine with another library.
//
// Names and declaration lines are Unicode text: a library or report saved
// with characters outside the 8-bit code page keeps them.

#include "BlendColors.h"
#include "StringList.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TCSSLibrary;

class TCSSItem {
public:
    TCSSItem() = default;
    explicit TCSSItem(const QString& name) : Name(name) {}

    // Copies the name and the lines; from no item it does nothing.
    void Assign(const TCSSItem* other);

    // Takes a braced rule body ("{", declaration lines, "}"); false, with
    // nothing changed, for any other text.
    bool SetBodyText(const QString& text);
    // "{", each line indented by two blanks, "}", every line ended by CR LF.
    QString GetBodyText() const;
    // The class under which the rule is written into the HTML document: the
    // trimmed name, or "CUSTOM" + its place from 1 for a nameless or custom
    // ("*") rule; blanks become "-", all lower case.
    QString GetClassName() const;

    // Place in the owning library, -1 when stand-alone.
    int Index() const;

    QString Name;
    TStringList Lines;

private:
    friend class TCSSLibrary;
    const TCSSLibrary* owner_ = nullptr;
};

class TCSSLibrary {
public:
    TCSSLibrary() = default;
    TCSSLibrary(const TCSSLibrary&) = delete;
    TCSSLibrary& operator=(const TCSSLibrary&) = delete;

    // Takes the other's file name; without Append the rules are emptied
    // first; then copies of the other's rules are appended in order.
    void CopyFrom(const TCSSLibrary& other, bool Append);

    int Count() const { return int(items_.size()); }
    // The rule at an index, none outside the range.
    TCSSItem* Items(int index) const;
    int IndexOf(const TCSSItem* item) const;

    // The first rule whose upper-cased name equals the given name upper-cased
    // and trimmed; none for an empty name.
    TCSSItem* Find(const QString& name) const;

    TCSSItem* Add(const QString& name, bool AtFront = false);
    TCSSItem* AddCopy(const TCSSItem& rule, bool AtFront = false);
    // Removes and frees the rule at the index.
    void Delete(int index);
    void Clear();

    // Reads a style-sheet text (UTF-16 or UTF-8 with a byte-order mark; a
    // file without one is read as UTF-8 when it is valid UTF-8, else as
    // 8-bit text), sorts the rules; false, with the rules unchanged, on any
    // failure. The name is remembered in every case, so a later save
    // creates the file.
    bool LoadFromFile(const QString& fileName);
    // UTF-16 little-endian with its byte-order mark, lines ended by CR LF;
    // an empty name saves to the remembered file.
    bool SaveToFile(const QString& fileName = QString());

    // Replaces the rules by those of a text (one item a line).
    void ParseLines(const TStringList& lines);
    // The text form: per rule its name, "{", the indented lines, "}", and an
    // empty line.
    std::unique_ptr<TStringList> GetLines() const;

    // Ascending by upper-cased name; of equal names the later comes first.
    void Sort();

    // The style editor over this sheet. Name is the rule to show first and,
    // after OK, the rule selected. In select mode only the "Custom..." rule
    // can be changed. The editor is a window: these two are defined with it
    // in the report program's library, not in the model.
    bool Edit(QString& name, bool selectMode);
    bool EditLibrary();

    QString FileName;

private:
    TCSSItem* insert(std::unique_ptr<TCSSItem> item, int index);

    std::vector<std::unique_ptr<TCSSItem>> items_;
};

// "#RRGGBB" of the colour, system colours resolved to their current value.
QString ColorToHTML(TColor color);

// A property row of the style editor: its name and its choices as comma
// text; "C" means the colour list and "F" the font list.
struct CSSProperty {
    const char* Name;
    const char* Choices;
};
inline constexpr int kCSSPropertyCount = 12;
extern const CSSProperty CSSProperties[kCSSPropertyCount];

// A value as the editor's grid shows it, and back as a declaration value.
QString CSSValueToGrid(const QString& value);
QString GridValueToCSS(const QString& value);

// The rule name last shown in the style editor (survives between windows).
QString& LastShownCSSName();
