#pragma once
// What the database file system's open and save dialog knows without its
// window: the place it shows (a location and the folders below it), the way
// back, the listing of that place, the file types of its filter, the items
// cut or copied for a paste, and the full paths that typed names stand for.
// The dialog (VornDialog.h) drives it and shows what it reads; nothing here
// needs a widget.
//
// A name that could reach another place once joined into a path (empty,
// "." or "..", a separator in it) is never used: the listing leaves it out,
// and navigating or choosing with it raises "Bad path [...]" or "Path [...]
// at location [...] not found", leaving the place as it was.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TOracleLogon;
class TVORNManager;
class TVornLocation;

// The kinds of the listing's items.
enum TVornItemKind { vkLocation = 1, vkFolder = 2, vkFile = 3 };

// One row of the listing.
struct TVornListEntry {
    QString Name;
    TVornItemKind Kind = vkFile;
    // 0 a location, 1 a folder, 3 and up a known file type (KnownFileTypes).
    int Picture = 0;
    // The texts after the name, in the order of the listing's columns: for a
    // location its type, database, schema and user; for a folder or a file
    // its type, creator, creation date, modifier, modification date,
    // read-only, compressed, size, locker and lock date.
    QStringList Cells;
    bool ReadOnly = false;
    // Who holds a file's lock; empty when nobody does.
    QString LockedBy;
};

// A file type the listing met, by extension; the picture of type i is 3 + i.
struct TVornFileType {
    QString Extension; // with its dot; empty for files without one
    QString TypeName;
    QString IconName;        // the desktop's icon names for it
    QString GenericIconName;
};

// An entry of the look-in box: My Locations, the locations, and the folders
// on the way to the current one under its location.
struct TVornLookInEntry {
    QString Text;
    int Picture = 0; // 2 My Locations, 0 a location, 1 a folder
    int Indent = 0;
};

// The root of the database file system's paths: the list of locations.
extern const QString VornRoot;
// Names compare as the server compares them: ignoring case.
bool SameVornName(const QString& a, const QString& b);
// A path up to and including its last backslash, and the name after it.
QString VornFolderPart(const QString& path);
QString VornNamePart(const QString& path);

// The name in double quotes when it holds a blank.
QString QuoteIfBlank(const QString& name);
// A file-name box's text as names: separated by blanks, double quotes
// enclosing names that hold blanks.
QStringList SplitQuotedNames(const QString& text);
// A file's size as the listing shows it: bytes below 512, else kilobytes to
// one decimal (halves to even).
QString VornListSizeText(int64_t bytes);

class TVornBrowser {
public:
    TVORNManager* Manager = nullptr;
    // Asks for the passwords of locations that need one (not owned).
    TOracleLogon* Logon = nullptr;

    // ---- the place
    QString CurrentFullPath() const;
    // The folders below the location, joined; empty at a location's root.
    QString CurrentItemPath() const;
    QString CurrentLocation() const;
    // The location and the folders below it; empty at the list of locations.
    const QStringList& Path() const { return path_; }
    // Goes to a full path ("vorn:\location\folder"), to "vorn:" or "vorn:\"
    // (the list of locations), or to a path inside the current folder (".."
    // goes up); with recordHistory the place left is remembered for Back.
    void Navigate(const QString& target, bool recordHistory);
    // The list of locations; the way back is forgotten.
    void GoToLocations();
    // Back to the place left last, which is forgotten also when going there
    // fails; false when there is none.
    bool GoBack();
    // One folder up, remembered for Back; false at the list of locations.
    bool GoUp();
    const QStringList& History() const { return history_; }
    // The item path of a name listed in the current folder.
    QString ItemPath(const QString& name) const;
    // Forgets the place, the way back and the clipboard.
    void Reset();

    // ---- the filter: "description|mask|description|mask"
    // Takes the filter and shows its type at filterIndex (from 1); a type it
    // does not have shows every file.
    void SetFilter(const QString& filter, int filterIndex);
    QStringList FilterDescriptions() const;
    // The type shown (from 0); -1 when none is.
    int FilterTypeIndex() const { return filterType_; }
    void ChooseFilterType(int index);
    QString Mask() const { return mask_; }
    void SetMask(const QString& mask) { mask_ = mask; }

    // ---- the listing
    // The location, connected (its password asked for when it needs one).
    TVornLocation* Location(const QString& name);
    TVornLocation* CurrentLocationObject() { return Location(CurrentLocation()); }
    // The current folder's items that match the mask, or the locations; a
    // folder's read ends its transaction, so that the next one sees what
    // others changed since.
    std::vector<TVornListEntry> List();
    // The picture number and type name of a file by its extension; a type
    // met for the first time joins KnownFileTypes.
    int FilePicture(const QString& fileName, QString& typeName);
    const QList<TVornFileType>& KnownFileTypes() const { return fileTypes_; }
    // The look-in entries; current is the one of the place shown.
    QList<TVornLookInEntry> LookIn(int* current) const;
    // The full path of a look-in entry: its location and the folders of
    // smaller indent before it.
    static QString LookInTarget(const QList<TVornLookInEntry>& entries, int index);
    // Whether an item may not be renamed, cut or deleted here: a location,
    // a read-only item, a file locked by another user.
    bool IsProtected(TVornItemKind kind, bool readOnly, const QString& lockedBy) const;

    // ---- the clipboard
    void Copy(const QStringList& itemPaths, bool cut);
    // Items wait to be pasted into this location.
    bool CanPaste() const;
    // Copies or moves the items into the current folder and ends the
    // location's transaction however far it came; cut items are pasted once.
    void Paste();

    // ---- names typed in
    // The full path a typed name stands for: a full path as it is, else the
    // name inside the current folder, with defaultExt added to a name
    // without an extension; its location and item path too.
    QString TypedPath(const QString& typed, const QString& defaultExt, QString& location, QString& itemPath) const;

private:
    void navigateTo(const QString& target);
    void applyItemPath(const QString& itemPath, const QString& locationName);

    QStringList path_;
    QStringList history_;
    QStringList filterParts_;
    int filterType_ = -1;
    QString mask_ = QStringLiteral("*");
    QList<TVornFileType> fileTypes_;
    QStringList clipboard_;
    QString clipboardLocation_;
    bool cut_ = false;
};
