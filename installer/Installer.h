#pragma once
// The record of one installation: the uninstall entry in the machine hive
// of the registry store, the lists of installed folders, files and
// libraries under its "Setup" subkey, uninstall.ini in the install folder,
// and the install log every step writes to.

#include <QString>
#include <QStringList>

#include <cstdint>

// The uninstaller's file name, and the key below which uninstall entries
// live in HKEY_LOCAL_MACHINE.
inline constexpr const char* UninstallerName = "QzRemove";
inline constexpr const char* UninstallRootKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The checksum that names a folder's uninstall key: 8 upper-case hex digits
// over the folder's bytes without one trailing "/". Paths are
// case-sensitive here, so the text is not folded: /opt/A and /opt/a are two
// installations.
QString FolderChecksum(const QString& folder);

// The command line that removes the installation of name in folder: the
// uninstaller of the system folder, a blank, and the quoted key name.
QString UninstallCommand(const QString& folder, const QString& name);

// The part of the names of shortcuts and file-type files that tells a
// second installation of the product from the first: " [3]" gives "-3",
// no suffix none.
QString InstanceFileSuffix(const QString& instanceSuffix);

// Whether the record (uninstall.ini, the uninstall entry and its lists)
// can hold the text as one value: no control character (C0, DEL, C1) and
// no line or paragraph separator, any of which would end the value early or
// start another line of the file.
bool RecordCanHold(const QString& text);
// The text with every such character shown as \xHH (or \uHHHH), for
// messages and the log.
QString VisibleControls(const QString& text);

// The install log: every line followed by CR LF; a character the record
// cannot hold is written as VisibleControls shows it.
void InstallLog(const QString& line);
QString InstallLogText();
void ClearInstallLog();

class TInstaller {
public:
    // Reads the lists an earlier installation into the same folder left.
    TInstaller(const QString& name, const QString& folder);
    // Saves the "Setup" subkey when a list changed.
    ~TInstaller();
    TInstaller(const TInstaller&) = delete;
    TInstaller& operator=(const TInstaller&) = delete;

    QString Name;
    QString Folder;
    QString KeyName;
    QString KeyPath;
    QString InstanceSuffix;
    QString Version;
    bool Changed = false;
    QStringList Files;
    QStringList Dirs;
    QStringList Libraries;
    // What the installation changed in files or stores it shares with
    // others, one line each, so that removing the installation can undo it
    // too: "Default application: <type>=<handler> in <list>", "Class key:
    // <store's own key>" (the installation's), "Extension: <key>=<class>"
    // (undone while it still names the class), "Settings file: <file>" (the
    // user's settings file the installation was the first to write).
    QStringList Entries;
    // The installation did not complete: its entry takes no number (the
    // next installation counts as if it were not there), so that only
    // installations that were made hold numbers and the names made of them.
    bool Incomplete = false;
    uint64_t CopiedBytes = 0;
    // The report program's build writes the fuller entry (location,
    // publisher, version, size).
    bool ReportProgramBuild = false;

    // Each refuses (false, and says so in the log) a value the record
    // cannot hold (see RecordCanHold).
    bool AddFile(const QString& path);
    bool AddDir(const QString& path);
    bool AddLibrary(const QString& progId);
    bool AddEntry(const QString& entry);
    // "DIR", "FILE", "LIBRARY" or "ENTRY" (any case): the list, each entry with CR LF.
    QString GetListText(const QString& kind) const;
    bool UninstallEntry();
    // What the names of the installation's shortcuts, menu entries and
    // folders carry to tell it from the product's other installations: the
    // number (see InstanceFileSuffix), and for a record kept in the user's
    // own store, which no other user's installation counts with, "-u" and
    // the user's number too, so that no installation of another user or of
    // the machine can come to the same names.
    QString NameSuffix() const;
    // Takes the uninstaller: copies it into the system folder when that copy
    // is older or missing and writes the entry; false for any other file.
    bool CopyUninstaller(const QString& source);
    void SaveSetupKey();

    // The text of uninstall.ini for this log. It never lists uninstall.ini
    // itself; the entries follow the libraries when there are any.
    QByteArray UninstallIniText(const QString& log) const;

private:
    void FindInstanceSuffix();
    void loadSetupKey();
};

// Writes uninstall.ini (atomically) into path; false when it could not be
// written (the record in the registry store still names every file, and
// must not name an uninstall.ini that is not this installation's).
bool WriteUninstallIni(const TInstaller& installer, const QString& path);
