/*
 * Finds the client's tnsnames.ora and gathers the alias names defined in it and in the files it
 * includes. The folder search yields the path, the sqlnet.ora beside it yields the default domain,
 * and parseFile uses that domain while it walks the text and adds names to a list. Path, domain
 * and list are kept between calls under ClientLock and dropped together when the client is
 * unloaded. The public functions call one another with the lock held, so it has to stay
 * re-entrant.
 */
#include "OracleTNSNames.h"

#include "OracleCI.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <memory>
#include <mutex>

namespace {

// Guarded by ClientLock, which the unload handler runs under as well.
QString TNSNamesPath;
QString DefaultDomain;
// Null means not loaded yet, which GetTNSAliases tells apart from a loaded but empty list.
std::unique_ptr<TStringList> TNSAliases;
// Files read during the current load, by canonical path.
QSet<QString>* VisitedFiles = nullptr;

const QString kOracleRoot = QStringLiteral("SOFTWARE\\ORACLE");

// Destroys the alias list too, so a pointer obtained from GetTNSAliases must not be kept across an
// unload of the client.
void forgetClientFacts()
{
    TNSNamesPath.clear();
    DefaultDomain.clear();
    TNSAliases.reset();
}

void registerUnloadHandler()
{
    static std::once_flag registered;
    std::call_once(registered, [] { AddClientUnloadHandler(forgetClientFacts); });
}

// Registry values were written for Windows; their folders are local paths.
QString localPath(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return value;
}

QString appendPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString readMachineValue(const QString& key, const QString& name)
{
    if (key.isEmpty())
        return {};
    return localPath(ReadRegistryString(TRegRoot::LocalMachine, key, name));
}

// The first source with a value wins: the environment, the home's registry key, the root key, the
// NET80 or NET20 folder, then the home folder itself. An empty result means no source had one.
QString tnsAdminFolder()
{
    QString folder = qEnvironmentVariable("TNS_ADMIN").left(1000);
    if (!folder.isEmpty())
        return folder;
    const QString homeKey = GetOracleHomeKey();
    folder = readMachineValue(homeKey, QStringLiteral("TNS_ADMIN"));
    if (!folder.isEmpty())
        return folder;
    // When the home key is the root key itself, its value was already read above.
    if (homeKey.compare(kOracleRoot, Qt::CaseInsensitive) != 0) {
        folder = readMachineValue(kOracleRoot, QStringLiteral("TNS_ADMIN"));
        if (!folder.isEmpty())
            return folder;
    }
    folder = readMachineValue(homeKey, ClientLevel80 ? QStringLiteral("NET80") : QStringLiteral("NET20"));
    if (!folder.isEmpty())
        return appendPath(folder, QStringLiteral("admin"));
    const QString home = GetOracleHomeDir();
    // Without a home there is no folder to look in; a relative name would
    // read whatever lies in the current folder.
    if (home.isEmpty())
        return {};
    return appendPath(home, ClientLevel80 && !ClientLevel81 ? QStringLiteral("net80/admin")
                                                            : QStringLiteral("network/admin"));
}

// A file that cannot be read gives an empty list, so callers cannot tell it from an empty file.
QStringList readLines(const QString& fileName)
{
    // A regular file within the bound only: a pipe put in its place would
    // stop every logon.
    QByteArray bytes;
    if (!plat::readRegularFile(fileName, plat::kMostTextFileBytes, bytes))
        return {};
    TStringList lines;
    lines.SetText(QString::fromUtf8(bytes));
    QStringList out;
    out.reserve(lines.Count());
    for (int i = 0; i < lines.Count(); ++i)
        out.append(lines[i]);
    return out;
}

TStringList* aliasList()
{
    if (!TNSAliases) {
        TNSAliases = std::make_unique<TStringList>();
        // Sorted with dupIgnore, so an alias defined in two files is listed once.
        TNSAliases->SetSorted(true);
        TNSAliases->SetDuplicates(dupIgnore);
    }
    return TNSAliases.get();
}

void parseFile(QString fileName, const QString& includedFrom, const QString& domain, QSet<QString>& visited,
               TStringList& aliases)
{
    // A UNC-style name keeps two leading separators.
    while (fileName.startsWith(QLatin1String("///")))
        fileName.remove(0, 1);
    if (fileName.isEmpty())
        return;
    // An included file named relative to nothing is taken from the folder of
    // the file that names it, never from the current folder.
    if (QDir::isRelativePath(fileName) && !includedFrom.isEmpty())
        fileName = QFileInfo(includedFrom).absoluteDir().filePath(fileName);
    const QFileInfo info(fileName);
    if (!info.isFile())
        return;
    const QString canonical = info.canonicalFilePath();
    if (visited.contains(canonical))
        return;
    // Entered before the lines are read, so files that include each other end the recursion. The
    // canonical path makes two spellings of one file count as the same.
    visited.insert(canonical);

    const bool stripDomain = domain.compare(QLatin1String("WORLD"), Qt::CaseInsensitive) == 0;
    const QString domainEnd = QLatin1Char('.') + domain;
    // Carried from line to line: the continuation lines of a description still inside parentheses
    // collect nothing and are skipped.
    int depth = 0;
    bool includeExpected = false;
    for (const QString& line : readLines(fileName)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        QString collected;
        // Keeps the text outside parentheses. "(" counts before the test and ")" after it, so
        // neither is collected: "SALES.WORLD = (DESCRIPTION =" leaves "SALES.WORLD =", and with
        // the domain WORLD the alias becomes "SALES".
        for (const QChar c : line) {
            if (c == QLatin1Char('('))
                ++depth;
            if (depth == 0 && c.unicode() > 31)
                collected += c;
            if (c == QLatin1Char(')'))
                --depth;
        }
        collected = collected.trimmed();
        if (collected.isEmpty())
            continue;
        const qsizetype eq = collected.indexOf(QLatin1Char('='));
        if (eq < 0) {
            if (includeExpected) {
                parseFile(collected.trimmed(), fileName, domain, visited, aliases);
                includeExpected = false;
            }
            continue;
        }
        QString name = collected.left(eq).trimmed();
        const QString value = collected.mid(eq + 1).trimmed();
        if (stripDomain && name.endsWith(domainEnd, Qt::CaseInsensitive))
            name.chop(domainEnd.size());
        if (name.compare(QLatin1String("ifile"), Qt::CaseInsensitive) == 0) {
            // "ifile =" with nothing after it takes the file name from the next collected line
            // that has no equals sign.
            includeExpected = value.isEmpty();
            if (!value.isEmpty())
                parseFile(value, fileName, domain, visited, aliases);
            continue;
        }
        TStringList names;
        // One definition may name several aliases: "A, B = (...)" adds both A and B.
        names.SetCommaText(name);
        for (int i = 0; i < names.Count(); ++i)
            aliases.Add(names[i]);
    }
}

} // namespace

QString GetTNSNamesPath()
{
    registerUnloadHandler();
    TOracleLockGuard guard(ClientLock);
    if (!TNSNamesPath.isEmpty())
        return TNSNamesPath;
    // Must precede the folder search, which chooses between folders by client level.
    InitOCI();
    const QString folder = tnsAdminFolder();
    // An empty path is not remembered as a result; the next call searches again. Whether the file
    // exists is not checked here.
    TNSNamesPath = folder.isEmpty() ? QString() : appendPath(folder, QStringLiteral("tnsnames.ora"));
    return TNSNamesPath;
}

QString GetDefaultDomain()
{
    registerUnloadHandler();
    TOracleLockGuard guard(ClientLock);
    if (!DefaultDomain.isEmpty())
        return DefaultDomain;
    const QString path = GetTNSNamesPath();
    if (path.isEmpty())
        return {};
    const QString sqlnet = QFileInfo(path).absoluteDir().filePath(QStringLiteral("sqlnet.ora"));
    for (const QString& line : readLines(sqlnet)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The first matching line decides, whatever the case of its key; later ones are not read.
        if (line.left(eq).trimmed().toLower() == QLatin1String("names.default_domain")) {
            DefaultDomain = line.mid(eq + 1).trimmed();
            break;
        }
    }
    return DefaultDomain;
}

// Adds to the aliases already held without clearing them. While LoadTNSAliases runs, its set of
// visited files is shared; otherwise each call starts with an empty one.
void ParseTNSFile(const QString& fileName)
{
    registerUnloadHandler();
    TOracleLockGuard guard(ClientLock);
    aliasList();
    const QString domain = GetDefaultDomain();
    if (VisitedFiles) {
        parseFile(fileName, QString(), domain, *VisitedFiles, *aliasList());
        return;
    }
    QSet<QString> visited;
    parseFile(fileName, QString(), domain, visited, *aliasList());
}

// Touches none of the kept state, so it takes no lock. The caller's list is not cleared, and its
// own settings decide order and duplicates.
void ParseTNSFileInDomain(const QString& fileName, const QString& domain, TStringList& aliases)
{
    QSet<QString> visited;
    parseFile(fileName, QString(), domain, visited, aliases);
}

void LoadTNSAliases()
{
    registerUnloadHandler();
    TOracleLockGuard guard(ClientLock);
    aliasList()->Clear();
    const QString path = GetTNSNamesPath();
    if (path.isEmpty())
        return;
    QSet<QString> visited;
    VisitedFiles = &visited;
    // Clears the pointer on every way out, exceptions included, before the local set it points to
    // is destroyed.
    struct Reset {
        ~Reset() { VisitedFiles = nullptr; }
    } reset;
    ParseTNSFile(path);
}

TStringList* GetTNSAliases()
{
    registerUnloadHandler();
    TOracleLockGuard guard(ClientLock);
    // A failed load still leaves a list behind, so later calls return that one without trying
    // again; LoadTNSAliases reads the files afresh.
    if (!TNSAliases) {
        try {
            LoadTNSAliases();
        } catch (const std::exception&) {
            // An unloadable client or an unreadable file offers fewer
            // aliases, never an error.
        }
    }
    // Never null, and still owned here: the caller must not delete it.
    return aliasList();
}
