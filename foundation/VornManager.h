#pragma once
// Database file system locations: named connections whose schema holds a
// file system, listed in the location file "vorn.ldf" (an INI file: one
// section per location with Database, Schema, User and Password), and the
// manager that reads them and connects them on demand.
//
// A path of the file system is "vorn:\location\item path" (the prefix in any
// case). The file routines below take such paths; each connects the
// location first (borrowing the program's logon when it is on the same
// database, else through the logon dialog) and commits after a change.
//
// GUI thread only.

#include "DateTime.h"
#include "Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TOracleLogon;
class TOracleSession;
class TVorn;
class TVORNManager;

// The silent exception: a cancelled logon ends the operation without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

class TVornLocation {
public:
    explicit TVornLocation(TVORNManager* manager);
    ~TVornLocation();
    TVornLocation(const TVornLocation&) = delete;
    TVornLocation& operator=(const TVornLocation&) = delete;

    // Makes the location usable; the package object stays the location's.
    TVorn* Connect(TOracleLogon* logon);

    TVorn* Package = nullptr;
    TVORNManager* Manager = nullptr;
    TOracleSession* Session = nullptr;
    QString Name;
    QString Database;
    QString Schema;
    QString User;
    QString Password;
    bool OwnsSession = true;
    QString OsUser;
    // Whether the location file keeps the password (only when the user asked).
    bool SavePassword = false;

private:
    void dropConnection();
};

class TVORNManager {
public:
    TVORNManager();
    ~TVORNManager();
    TVORNManager(const TVORNManager&) = delete;
    TVORNManager& operator=(const TVORNManager&) = delete;

    bool IsOpen() const { return Locations != nullptr; }
    void Open();
    void Close();
    void CheckOpen() const;
    int Count() const;
    TVornLocation* Items(int index) const;
    // Splits "vorn:\location\rest"; false when the path is not of that form.
    static bool SplitPath(const QString& path, QString& prefix, QString& rest, QString& location);
    TVornLocation* FindLocation(const QString& name) const;
    TVornLocation* LocationByName(const QString& name) const;
    void CommitAll();

    std::unique_ptr<std::vector<std::unique_ptr<TVornLocation>>> Locations;
    QString FileName;
    TOracleSession* MainSession = nullptr;
};

// One section of a location file as read.
struct VornLocationEntry {
    QString Name, Database, Schema, User, Password;
    bool PasswordStored = false;
};

// The sections of a location file in file order (CR LF or LF lines, ";"
// comments, keys in any case, the first of a repeated key wins, the bytes
// in the ANSI code page or UTF-8 after its byte-order mark). A Password
// starting with "!" is unscrambled.
std::vector<VornLocationEntry> ParseVornLocationFile(const QByteArray& bytes);
// The location file for these locations, replacing the old one atomically
// with mode 0600. A password is written (scrambled) only for a location
// whose SavePassword is set. Raises EFileError when it cannot be written.
void SaveVornLocationFile(const QString& fileName, const std::vector<std::unique_ptr<TVornLocation>>& locations);

// The program's session that locations on the same database borrow the
// logon of; set by the program, not owned.
TOracleSession*& VornMainSession();
// The folder of the program registered for the document type, where the
// location file may be; set by the program, empty when there is none.
QString& VornRegisteredFolder();
TOracleLogon* GetVornLogon();
// The manager, created and opened on the first call.
TVORNManager* CreateVornManager();
TVORNManager* VornManager();
// Frees the manager (its locations' sessions committed) and the logon.
void FreeVornManager();
// The first existing of: the user file "vorn.ldf", the program folder's
// "VORN/vorn.ldf", the registered folder's "vorn.ldf" and "VORN/vorn.ldf"
// (never the current folder's); else the empty text.
QString FindVornLocationFile(const QString& registeredFolder = QString());

QByteArray ReadVornFile(const QString& path);
void WriteVornFile(const QString& path, const QByteArray& bytes);
void DeleteVornFile(const QString& path);
bool VornFileExists(const QString& path);
void ForceVornDirectories(const QString& path);
TDateTime VornFileDate(const QString& path);
