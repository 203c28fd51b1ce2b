#pragma once
// TINIStringList: INI-style text held in memory as an ordered list of 8-bit
// lines, with typed reads and in-place writes by section and key. Preference
// sets, the query builder's filter lists and the installer's setup.ini and
// uninstall.ini live in it.
//
// The rules of the text (they are odd in places, and callers rely on them):
// - a line that begins with ";" is a comment and an empty line is nothing;
//   both are kept by writes, as is the order of every other line;
// - a line that begins with "[" is a section header; it heads section S when
//   the whole line, trimmed and upper-cased (a to z only), is "[" + S + "]"
//   upper-cased: section names ignore case, blanks inside the brackets
//   count, anything after "]" makes another name, and a leading blank makes
//   the line no header at all;
// - a key line holds "=" at its second position or later: the key is the
//   text before the first "=", trimmed (codes 0 to 32); the value is the text
//   after it, untrimmed. Keys compare exactly, case-sensitively;
// - a line that begins with "=" continues the value of the key line before
//   it (blank and comment lines between them are passed over); one that
//   follows no key line is ignored;
// - a value whose first bytes are EF BB BF is UTF-8 text after them.
//
// Files are read and written whole, with up to IniFileAttempts attempts
// IniFileRetryPauseMs apart, so that a file another process holds open for a
// moment can still be read or written.
//
// Where we depart from the old behaviour, because it lost data:
// - a UTF-8 byte-order mark at the start of the text is set aside when the
//   text is set or loaded (an editor that adds one used to hide the first
//   section) and written back in front of the text on save;
// - floating-point numbers and dates are written locale-independently, with
//   "." and the shortest digits that read back to the same double (a date is
//   its day serial), because the reader only understands "."; a value
//   written with a decimal comma used to read back as 0.0;
// - a save writes a new file beside the old one and renames it over it, in
//   each attempt, so that a failure part-way leaves the old file whole.
//
// One thread at a time uses a list.

#include "StringList.h"
#include "Variant.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// Attempts of a load or save, and the pause between two of them.
inline constexpr int IniFileAttempts = 10;
inline constexpr int IniFileRetryPauseMs = 25;

// Set false when ReadKeyValue or RemoveEntry starts and true when it finds
// its key (also when the text found could not be converted). Per thread.
extern thread_local bool IniKeyFound;

enum class IniFileMode { Load, Save };

// Opens a file for one attempt: for Load a readable device positioned at the
// start, for Save a writable one. A QSaveFile or plat::PendingFile returned
// for Save is committed after the text was written. Raises EFileError (or any exception) when the
// file cannot be opened; the attempt then counts as failed.
using IniFileOpener = std::function<std::unique_ptr<QIODevice>(const QString& fileName, IniFileMode mode)>;
// Waits between two attempts.
using IniRetrySleeper = std::function<void(int milliseconds)>;

// The opener every list uses unless replaced: QFile read-only for Load, a
// plat::PendingFile (saved beside and renamed over the target on commit, in
// place where the folder takes no new files) for Save.
std::unique_ptr<QIODevice> DefaultIniFileOpener(const QString& fileName, IniFileMode mode);
// Replace the opener or the sleeper for every list; an empty function
// restores the default. Meant for tests, set before lists are used.
void SetIniFileOpener(IniFileOpener opener);
void SetIniRetrySleeper(IniRetrySleeper sleeper);

class TINIStringList : public TAnsiStringList {
public:
    // Index of the next line that the pair iteration and the section search
    // read.
    int Cursor = 0;
    // Index of the key line of the last pair found, or after FindSection the
    // first line after the found header.
    int FoundLine = 0;

    // Replaces the lines with the file's text; on failure after the last
    // attempt the error of that attempt is raised and the lines are kept.
    void LoadFromFile(const QString& fileName) override;
    // Writes the text to the file (atomically, see above), with retries.
    void SaveToFile(const QString& fileName) override;
    // Sets the lines; a leading UTF-8 byte-order mark is set aside.
    void SetText(const QByteArray& text) override;
    void Clear() override;
    // Whether the text last set or loaded began with a UTF-8 byte-order mark
    // (it is written back on save).
    bool HasByteOrderMark() const { return byteOrderMark_; }
    void SetByteOrderMark(bool on) { byteOrderMark_ = on; }

    // Typed read of Key in Section by the type of Default; an empty Section
    // reads from the whole list (and gives Default on any error).
    Variant ReadValue(const QByteArray& Section, const QByteArray& Key, const Variant& Default);
    // Typed read of the first pair named Key anywhere in this list; sets
    // IniKeyFound.
    Variant ReadKeyValue(const QByteArray& Key, const Variant& Default);
    // The text of Section (WithRest: everything after its header to the end),
    // every line followed by CR LF; Default when that is empty.
    QByteArray ReadSectionText(const QByteArray& Section, const QByteArray& Default, bool WithRest);
    // The lines of every section named Section without the first header
    // (WithRest: every line after the first header). The caller owns it.
    std::unique_ptr<TINIStringList> ExtractSection(const QByteArray& Section, bool WithRest) const;

    // The pair iteration: every key with its value, and every section header
    // as a pair of its own (Name = the header line, Value empty).
    bool FirstPair(QByteArray& Name, QByteArray& Value);
    bool NextPair(QByteArray& Name, QByteArray& Value);
    // The first pair after the header of Section (may be the next header).
    bool FirstPairInSection(const QByteArray& Section, QByteArray& Name, QByteArray& Value);
    // Positions Cursor and FoundLine after the first header of Section.
    bool FindSection(const QByteArray& Section);

    // Deletes Key (with the continuation lines right after it) in the first
    // Section, or the whole contents of Section when Key is empty.
    bool RemoveEntry(const QByteArray& Section, const QByteArray& Key);
    // Removes Section and its header (one empty line stays when another
    // section follows).
    void DeleteSection(const QByteArray& Section);
    // The line index at which a new first key of Section goes; appends the
    // section when missing.
    int EnsureSection(const QByteArray& Section);
    // Writes Key in Section in place of its old lines, else as the first line
    // of the section. A multi-line value becomes a key line and "=" lines.
    bool WriteValue(const QByteArray& Section, const QByteArray& Key, const Variant& Value);

    // The text a value is written as (see the class comment for numbers).
    static QByteArray ValueToIniText(const Variant& value);

private:
    // The next line that is neither empty nor a comment, advancing Cursor;
    // empty when the list ends.
    QByteArray nextSignificantLine();
    bool headsSection(int index, const QByteArray& upperHeader) const;
    static QByteArray upperHeader(const QByteArray& section);

    bool byteOrderMark_ = false;
};
