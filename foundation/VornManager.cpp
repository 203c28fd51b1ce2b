/*
 * Keeps the list of database file system locations and carries out file operations on "vorn:"
 * paths. Each path routine goes through locate, which creates and opens the shared manager if
 * needed, splits the path, finds the location by name and connects it; the rest of the path then
 * goes to the location's package. The manager and the logon object are shared by all callers. The
 * main session and the registered folder are picked up only when the manager is created, so the
 * program must set them before the first path is used.
 */
#include "VornManager.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "OracleLOB.h"
#include "OracleLogon.h"
#include "OracleSession.h"
#include "OracleVisual.h"
#include "SafeFile.h"
#include "Vorn.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Ignores case, and two empty texts count as equal. Connect relies on this when it compares user,
// schema and database names that may be blank.
bool sameText(const QString& a, const QString& b) { return QString::localeAwareCompare(a.toLower(), b.toLower()) == 0; }

std::unique_ptr<TVORNManager>& managerSlot()
{
    static std::unique_ptr<TVORNManager> m;
    return m;
}

std::unique_ptr<TOracleLogon>& logonSlot()
{
    static std::unique_ptr<TOracleLogon> l;
    return l;
}

// The location of a path, connected; the item path goes to the server.
TVornLocation& locate(const QString& path, QString& item)
{
    TVORNManager* m = CreateVornManager();
    QString prefix, location;
    // The result needs no test here: a path of another form leaves the location empty, and
    // LocationByName raises on an empty name. "C:\x" therefore ends in the "not found" exception,
    // not in a connection.
    TVORNManager::SplitPath(path, prefix, item, location);
    TVornLocation* l = m->LocationByName(location);
    l->Connect(GetVornLogon());
    return *l;
}

QString decode(const QByteArray& line, bool utf8)
{
    return utf8 ? QString::fromUtf8(line) : plat::ansi::decode(line);
}

} // namespace

// ---- locations -----------------------------------------------------------------------------

TVornLocation::TVornLocation(TVORNManager* manager) : Manager(manager) {}

TVornLocation::~TVornLocation() { dropConnection(); }

void TVornLocation::dropConnection()
{
    // The package works through the session, so it goes first. A session that is not owned is only
    // forgotten, never deleted.
    delete Package;
    Package = nullptr;
    if (OwnsSession)
        delete Session;
    Session = nullptr;
}

// Reuses a live session when its database and user still fit, and otherwise logs on again. After
// any failure the package and session are dropped before the exception goes on, so no
// half-connected location remains.
TVorn* TVornLocation::Connect(TOracleLogon* logon)
{
    try {
        if (!Session) {
            Session = new TOracleSession();
            OwnsSession = true;
        }
        // An empty User accepts whatever user the session has; only a different database or a
        // different named user forces a new logon with the location's own data.
        const bool otherDatabase = !sameText(Session->LogonDatabase(), Database);
        if (otherDatabase || (!User.isEmpty() && !sameText(User, Session->LogonUsername()))) {
            Session->LogOff();
            Session->SetLogonDatabase(Database);
            Session->SetLogonUsername(User);
            Session->SetLogonPassword(Password);
        }
        // Taken before the logon, because the schema and OsUser steps further down run only for a
        // newly made connection.
        const bool fresh = !Session->Connected();
        if (fresh) {
            TOracleSession* main = Manager ? Manager->MainSession : nullptr;
            // The main session's logon is borrowed only when the database matches and no user name
            // is set yet, so a User given for the location takes precedence.
            if (main && sameText(main->LogonDatabase(), Database) && Session->LogonUsername().isEmpty()) {
                Session->SetLogonUsername(main->LogonUsername());
                Session->SetLogonPassword(main->LogonPassword());
                Session->SetLogonDatabase(main->LogonDatabase());
            }
            if (logon) {
                // The logon object is shared and outlives this call. The guard takes the session
                // away from it on every way out, and during an exception it does so before the
                // catch block deletes that session.
                struct Detach {
                    TOracleLogon* l;
                    ~Detach() { l->SetSession(nullptr); }
                } detach{logon};
                logon->SetSession(Session);
                logon->Options |= ldAuto | ldConnectAs;
                logon->Caption = TranslateMessageFmt(QStringLiteral("S-VORN-LOGONFOR"), QStringLiteral("VORN Logon for %1"),
                                                     {Variant(Name)});
                if (!logon->Execute() || !Session->Connected())
                    throw EAbort();
            } else {
                Session->SetConnected(true);
            }
        }
        if (!Package)
            Package = new TVorn();
        if (Package->Session() != Session)
            Package->SetSession(Session);
        if (fresh) {
            // With a logon as the schema's owner no schema name has to be set. User "files" with
            // Schema "FILES" skips the call; an empty User with Schema "FILES" makes it.
            if (!sameText(User, Schema))
                Package->SetSchemaName(Schema);
            OsUser = Package->OsUser();
        }
        return Package;
    } catch (...) {
        // The next call starts from a new session.
        dropConnection();
        throw;
    }
}

// ---- the manager ---------------------------------------------------------------------------

TVORNManager::TVORNManager() { FileName = GetProgramFolder() + QStringLiteral("Vorn.ldf"); }

TVORNManager::~TVORNManager()
{
    if (IsOpen()) {
        try {
            Close();
        } catch (...) {
            // A destructor may not throw; the sessions end with the connection.
        }
    }
}

void TVORNManager::Open()
{
    if (IsOpen())
        throw Exception(TranslateMessage(QStringLiteral("S-VORN-MANAGERISOPEN"), QStringLiteral("Manager is already open")));
    // The list itself marks the manager as open. It is made before the file is looked for, so an
    // empty file name or a missing file gives an open manager with no locations.
    Locations = std::make_unique<std::vector<std::unique_ptr<TVornLocation>>>();
    if (FileName.isEmpty())
        return;
    try {
        QFile f(FileName);
        if (!f.exists())
            return;
        if (!f.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
        for (const VornLocationEntry& e : ParseVornLocationFile(f.readAll())) {
            // Only the settings are copied here; a session is first made in Connect.
            auto l = std::make_unique<TVornLocation>(this);
            l->Name = e.Name;
            l->Database = e.Database;
            l->Schema = e.Schema;
            l->User = e.User;
            l->Password = e.Password;
            l->SavePassword = e.PasswordStored;
            Locations->push_back(std::move(l));
        }
    } catch (...) {
        // A file that cannot be read leaves the manager closed, so Open can be called again.
        Close();
        throw;
    }
}

void TVORNManager::Close()
{
    // The guard frees the locations after the commit, which still needs their sessions, and does
    // so even when the commit throws. On a closed manager both steps do nothing.
    struct Free {
        TVORNManager* m;
        ~Free() { m->Locations.reset(); }
    } free{this};
    CommitAll();
}

void TVORNManager::CheckOpen() const
{
    if (!IsOpen())
        throw Exception(TranslateMessage(QStringLiteral("S-VORN-MANAGERNOTOPEN"), QStringLiteral("Manager is not open")));
}

int TVORNManager::Count() const
{
    CheckOpen();
    return int(Locations->size());
}

TVornLocation* TVORNManager::Items(int index) const
{
    CheckOpen();
    if (index < 0 || index >= int(Locations->size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return (*Locations)[size_t(index)].get();
}

// For "vorn:\Docs\a\b.txt" the colon is at 4 and the next backslash after position 6 is at 10,
// giving location "Docs" and rest "a\b.txt". "vorn:\Docs" and "vorn:\Docs\" both give an empty
// rest. When the result is false, prefix may still be filled, but rest and location are empty.
bool TVORNManager::SplitPath(const QString& path, QString& prefix, QString& rest, QString& location)
{
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    prefix = colon < 0 ? QString() : path.left(colon);
    rest.clear();
    location.clear();
    if (colon < 0 || prefix.compare(QLatin1String("vorn"), Qt::CaseInsensitive) != 0 || colon + 1 >= path.size() ||
        path.at(colon + 1) != QLatin1Char('\\'))
        return false;
    const qsizetype start = colon + 2;
    const qsizetype next = path.indexOf(QLatin1Char('\\'), start);
    location = next < 0 ? path.mid(start) : path.mid(start, next - start);
    rest = next < 0 ? QString() : path.mid(next + 1);
    return true;
}

// Of several locations with the same name the first in the list wins. The manager keeps ownership,
// so the pointer is good only until Close.
TVornLocation* TVORNManager::FindLocation(const QString& name) const
{
    CheckOpen();
    if (name.isEmpty())
        return nullptr;
    for (const auto& l : *Locations)
        if (sameText(l->Name, name))
            return l.get();
    return nullptr;
}

TVornLocation* TVORNManager::LocationByName(const QString& name) const
{
    TVornLocation* l = FindLocation(name);
    if (!l)
        throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-LOCATIONNOTFOUND"),
                                            QStringLiteral("VORN location [%1] is not found"), {Variant(name)}));
    return l;
}

void TVORNManager::CommitAll()
{
    if (!Locations)
        return;
    // Locations that were never connected have no session and are passed over.
    for (const auto& l : *Locations)
        if (l->Session && l->Session->Connected())
            l->Session->Commit();
}

// ---- the location file ---------------------------------------------------------------------

std::vector<VornLocationEntry> ParseVornLocationFile(const QByteArray& bytesIn)
{
    QByteArray bytes = bytesIn;
    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8)
        bytes.remove(0, 3);
    std::vector<VornLocationEntry> out;
    // Grows in step with out, so seen.back() always belongs to the section being filled.
    std::vector<std::vector<bool>> seen; // which keys each section has had
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype end = line.indexOf(']');
            if (end < 0)
                continue;
            VornLocationEntry e;
            // Blanks inside the brackets are dropped: "[ Docs ]" is read as "Docs".
            e.Name = decode(line.mid(1, end - 1).trimmed(), utf8);
            out.push_back(e);
            seen.emplace_back(4, false);
            continue;
        }
        // Only the first "=" separates, so a value may itself contain the sign. Lines before the
        // first section are ignored.
        const qsizetype eq = line.indexOf('=');
        if (out.empty() || eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QString value = decode(line.mid(eq + 1).trimmed(), utf8);
        static const char* const keys[] = {"database", "schema", "user", "password"};
        for (int k = 0; k < 4; ++k) {
            if (key != keys[k] || seen.back()[size_t(k)])
                continue;
            // Marked even when the value is empty: "User=" followed by "User=abc" leaves the user
            // empty.
            seen.back()[size_t(k)] = true;
            VornLocationEntry& e = out.back();
            switch (k) {
            case 0: e.Database = value; break;
            case 1: e.Schema = value; break;
            case 2: e.User = value; break;
            default:
                // Open copies this to SavePassword, so a location read with a password keeps it
                // when the file is saved again.
                e.PasswordStored = !value.isEmpty();
                e.Password = value.startsWith(QLatin1Char('!')) ? UnscramblePassword(value.mid(1, 200)) : value;
                break;
            }
        }
    }
    return out;
}

void SaveVornLocationFile(const QString& fileName, const std::vector<std::unique_ptr<TVornLocation>>& locations)
{
    // Names and values are single lines: a line break would start a new key.
    auto clean = [](QString s) {
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return s;
    };
    QString text;
    for (const auto& l : locations) {
        QString name = clean(l->Name);
        // The parser ends a name at the first "]", so "A]B" is written as "A B" to be read back
        // whole.
        name.replace(QLatin1Char(']'), QLatin1Char(' '));
        text += QLatin1Char('[') + name + QStringLiteral("]\r\n");
        text += QStringLiteral("Database=") + clean(l->Database) + QStringLiteral("\r\n");
        text += QStringLiteral("Schema=") + clean(l->Schema) + QStringLiteral("\r\n");
        text += QStringLiteral("User=") + clean(l->User) + QStringLiteral("\r\n");
        if (l->SavePassword && !l->Password.isEmpty())
            text += QStringLiteral("Password=!") + ScramblePassword(l->Password) + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // Text that the ANSI code page cannot hold is written as UTF-8 instead. The byte-order mark is
    // required then, as it is the parser's only sign of the encoding.
    bool lossless = false;
    QByteArray bytes = plat::ansi::encode(text, &lossless);
    if (!lossless)
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    plat::writePrivateFile(fileName, bytes);
}

// ---- the unit routines ---------------------------------------------------------------------

TOracleSession*& VornMainSession()
{
    static TOracleSession* s = nullptr;
    return s;
}

QString& VornRegisteredFolder()
{
    static QString folder;
    return folder;
}

TOracleLogon* GetVornLogon()
{
    auto& l = logonSlot();
    if (!l)
        l = std::make_unique<TOracleLogon>();
    l->HistorySize = 1000;
    return l.get();
}

TVORNManager* CreateVornManager()
{
    auto& m = managerSlot();
    if (!m) {
        // Closed while the application still stands: closing commits through the sessions.
        static bool cleanupAdded = false;
        // The manager may be freed and created again, but the cleanup routine must be registered
        // only once.
        if (!cleanupAdded) {
            qAddPostRoutine(FreeVornManager);
            cleanupAdded = true;
        }
        m = std::make_unique<TVORNManager>();
        m->MainSession = VornMainSession();
        m->FileName = FindVornLocationFile(VornRegisteredFolder());
        m->Open();
    }
    return m.get();
}

// Unlike CreateVornManager, never creates one: the result is null before the first use and after
// FreeVornManager.
TVORNManager* VornManager() { return managerSlot().get(); }

// May be called repeatedly, so an explicit call does not disturb the one made at application exit.
// A later path call builds both objects anew.
void FreeVornManager()
{
    managerSlot().reset();
    logonSlot().reset();
}

QString FindVornLocationFile(const QString& registeredFolder)
{
    QString folder = registeredFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QStringList candidates = {FindUserFile(QStringLiteral("vorn.ldf")),
                              GetProgramFolder() + QStringLiteral("VORN/vorn.ldf")};
    // Without a registered folder there is no third place: a file in the
    // current folder must not decide which databases are offered.
    if (!folder.isEmpty())
        candidates << folder + QStringLiteral("vorn.ldf") << folder + QStringLiteral("VORN/vorn.ldf");
    // A folder of that name does not count. With no match the empty result makes Open start with
    // no locations.
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    return QString();
}

QByteArray ReadVornFile(const QString& path)
{
    QString item;
    TVornLocation& l = locate(path, item);
    std::unique_ptr<TLOBLocator> lob = l.Package->ReadFile(item);
    return lob->GetAsString();
}

void WriteVornFile(const QString& path, const QByteArray& bytes)
{
    QString item;
    TVornLocation& l = locate(path, item);
    // The temporary LOB is created in the session that the package writes through. The commit
    // comes last, so an exception in an earlier step leaves this write uncommitted.
    std::unique_ptr<TLOBLocator> lob = TLOBLocator::CreateTemporary(l.Session, 113, false);
    lob->SetAsString(bytes);
    l.Package->WriteFile(item, *lob);
    l.Session->Commit();
}

void DeleteVornFile(const QString& path)
{
    QString item;
    TVornLocation& l = locate(path, item);
    l.Package->Delete(item);
    l.Session->Commit();
}

// An unknown location or a failed logon raises; false comes only from the package's own answer.
bool VornFileExists(const QString& path)
{
    QString item;
    return locate(path, item).Package->FileExists(item);
}

void ForceVornDirectories(const QString& path)
{
    QString item;
    TVornLocation& l = locate(path, item);
    // The closing backslash makes the loop create the last level too. "a\b" becomes "a\b\", which
    // creates "a" at the first backslash and "a\b" at the second; a leading backslash creates
    // nothing because the prefix is still empty.
    item = item.left(255);
    if (!item.isEmpty() && !item.endsWith(QLatin1Char('\\')))
        item += QLatin1Char('\\');
    bool level = false;
    QString prefix;
    for (QChar c : item) {
        if (c == QLatin1Char('\\')) {
            if (!prefix.isEmpty()) {
                try {
                    l.Package->CreateDir(prefix);
                } catch (const Exception&) {
                    // The level exists already (or cannot be made): the deeper ones still get their turn.
                }
            }
            level = true;
        }
        prefix += c;
    }
    if (level)
        l.Session->Commit();
}

TDateTime VornFileDate(const QString& path)
{
    QString item;
    return locate(path, item).Package->GetDate(item);
}
