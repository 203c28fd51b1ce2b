/*
 * Decides where the program's own files are read and written, and builds names, backup paths and a
 * debug log on top of that. The path functions combine three answers kept in one cache: the user
 * folder, the mode and whether the program folder is writable. DebugLog asks them for its path on
 * each message, under its own lock and then the cache's. UserFilesEnvironment can replace both
 * base folders; after changing it, ResetUserFilesCache must run or the old answers stay in use.
 */
#include "DravikCommonFiles.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "OracleCI.h"
#include "SafeFile.h"
#include "Screen.h"
#include "Translations.h"
#include "WideUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace {

// The values kept for the run. The debug log reaches them from the report
// thread too, so they are read and written under their own lock.
struct Cache {
    bool haveUserFolder = false;
    QString userFolder;
    // -1 until UserFilesMode has read the switch, then 0, 1 or 2.
    int mode = -1;
    int programFolderWritable = -1; // -1 unknown, 0 no, 1 yes
};
Cache& cache()
{
    static Cache c;
    return c;
}
// The environment's folder functions are called while this lock is held; being recursive, it lets
// them call back into the functions here on the same thread.
std::recursive_mutex& cacheLock()
{
    static std::recursive_mutex m;
    return m;
}

QString programFolder()
{
    const auto& env = UserFilesEnvironment();
    return env.programFolder ? env.programFolder() : GetProgramFolder();
}

QString withSlash(const QString& path)
{
    return path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Creates a file of a new name in the folder and removes it again: the test
// never touches a file that was there before.
bool canCreateFileIn(const QString& folder)
{
    QTemporaryFile probe(withSlash(folder) + QStringLiteral(".qz-write-test-XXXXXX"));
    probe.setAutoRemove(true);
    return probe.open();
}

// ---- debug log state ----
struct DebugLogState {
    // The log's own lock: the report run thread writes trace lines too.
    TOracleCriticalSection lock;
    std::atomic<bool> enabled{false};
    QByteArray header;
};
DebugLogState& debugLog()
{
    static DebugLogState s;
    return s;
}

} // namespace

TUserFilesEnvironment& UserFilesEnvironment()
{
    static TUserFilesEnvironment env;
    return env;
}

void ResetUserFilesCache()
{
    const std::lock_guard guard(cacheLock());
    cache() = Cache();
}

QString GetAppDataFolder()
{
    const auto& env = UserFilesEnvironment();
    if (env.appDataFolder)
        return env.appDataFolder();
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored, as the XDG rule asks, and the home folder is used instead.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = QDir::homePath();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
}

QString GetUserFolder(bool create)
{
    const std::lock_guard guard(cacheLock());
    Cache& c = cache();
    // A call with create goes past the cache: an earlier call without it may have stored the path
    // while the folder did not exist.
    if (c.haveUserFolder && !create)
        return c.userFolder;
    QString folder = ExpandEnvironmentVariable(GetAppDataFolder());
    if (folder.isEmpty()) {
        // The temporary folder is used directly, without a "Dravik" folder inside it.
        folder = GetTempFolder();
    } else {
        // The data folder of a fresh account may not exist yet; the XDG rule
        // is to create it when it is needed.
        folder = withSlash(folder) + QStringLiteral("Dravik");
        if (create && !QFileInfo(folder).isDir())
            QDir().mkpath(folder);
    }
    c.userFolder = withSlash(folder);
    c.haveUserFolder = true;
    return c.userFolder;
}

int UserFilesMode()
{
    const std::lock_guard guard(cacheLock());
    Cache& c = cache();
    if (c.mode < 0) {
        const QString value = GetSwitchValue(QStringLiteral("APPDATA")).toUpper();
        if (value == QLatin1String("NEVER") || value == QLatin1String("NO"))
            c.mode = 0;
        else if (value == QLatin1String("ALWAYS") || value == QLatin1String("YES"))
            c.mode = 2;
        else
            c.mode = 1;
    }
    return c.mode;
}

bool CanWriteProgramFolder()
{
    const std::lock_guard guard(cacheLock());
    Cache& c = cache();
    // The answer holds until the cache is reset, so a later change of the folder's permissions
    // goes unnoticed.
    if (c.programFolderWritable < 0)
        c.programFolderWritable = canCreateFileIn(programFolder()) ? 1 : 0;
    return c.programFolderWritable == 1;
}

QString FindUserFile(const QString& name)
{
    // Looking for a file must not create the user folder, hence false.
    const QString user = GetUserFolder(false) + name;
    if (QFileInfo::exists(user))
        return user;
    return programFolder() + name;
}

QString GetUserFilePathForWrite(const QString& name)
{
    const int mode = UserFilesMode();
    // The mode is tested first, so the program folder is probed with a real file only in mode 1.
    if (mode != 0 && (mode == 2 || !CanWriteProgramFolder()))
        return GetUserFolder(true) + name;
    return programFolder() + name;
}

QString GetUserFilePath(const QString& subfolder, const QString& name, bool test)
{
    // The subfolder is expected without slashes at its ends: the user folder already ends in one,
    // and another is added before the name. The user folder itself is created here even when the
    // program folder's path is returned in the end.
    const QString userSub = GetUserFolder(true) + subfolder;
    if (QFileInfo(userSub).isDir())
        return userSub + QLatin1Char('/') + name;
    const QString programSub = programFolder() + subfolder;
    // Without test the program path is returned unchecked, even if its subfolder is missing or
    // read-only.
    if (test && !canCreateFileIn(programSub)) {
        if (!QDir().mkpath(userSub))
            throw EFileError(QStringLiteral("Cannot create folder %1").arg(userSub));
        return userSub + QLatin1Char('/') + name;
    }
    return programSub + QLatin1Char('/') + name;
}

TStringList& LanguageFileList()
{
    static TStringList list = [] {
        TStringList l;
        l.SetSorted(true);
        return l;
    }();
    return list;
}

void GetLanguageFileList()
{
    TStringList& list = LanguageFileList();
    list.Clear();
    const QStringList names = QDir(programFolder()).entryList({QStringLiteral("*.lang")}, QDir::Files);
    for (const QString& name : names)
        list.Add(name);
}

QString GetLanguageFolder(const QString& name)
{
    const QString program = programFolder();
    QString result = program;
    if (LanguageFile) {
        const QString file = QFileInfo(LanguageFile->FileName).fileName();
        // Cut at the first dot, not the last: "german.v2.lang" gives the folder "german/".
        const qsizetype dot = file.indexOf(QLatin1Char('.'));
        const QString base = dot >= 0 ? file.left(dot) : file;
        if (!base.isEmpty())
            result = program + base + QLatin1Char('/');
    }
    // With an empty name nothing is checked, so the language folder returned may not exist.
    if (!name.isEmpty()) {
        const QString path = result + name;
        // The search skips the first character, so "help" and ".help" must be folders, while
        // "help.htm" must be a file.
        const bool isFolder = name.indexOf(QLatin1Char('.'), 1) < 0;
        if (isFolder ? !QFileInfo(path).isDir() : !QFileInfo(path).isFile())
            return program;
    }
    return result;
}

QString TextToFileName(const QString& text, const QString& replacement)
{
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')) {
            end = i;
            break;
        }
    static const QString bad = QStringLiteral("\"*/:<>?\\|");
    QString out;
    for (qsizetype i = 0; i < end; ++i) {
        if (bad.contains(text.at(i)))
            out += replacement;
        else
            out += text.at(i);
    }
    // The finished name is tested, so a replacement outside the code page empties the result too.
    // With "_" as replacement, "a:b" followed by a line break and more text gives "a_b".
    return plat::ansi::fits(out) ? out : QString();
}

QString ExpandEnvironmentVariable(const QString& text)
{
    const qsizetype first = text.indexOf(QLatin1Char('%'));
    if (first < 0)
        return text;
    const qsizetype second = text.indexOf(QLatin1Char('%'), first + 1);
    if (second < 0)
        return text;
    // Two adjacent percent signs enclose an empty name and vanish: "a%%b" gives "ab". The inserted
    // value is not searched for further variables.
    const QString name = text.mid(first + 1, second - first - 1);
    const QString value = name.isEmpty() ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
    return text.left(first) + value + text.mid(second + 1);
}

void SaveStringToFile(const QByteArray& text, const QString& fileName) { plat::writeFileAtomically(fileName, text); }

QString GetWindowsUserName()
{
    // The account of the effective user id comes first; USER is only the fallback when that
    // account has no entry.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name).left(255);
    return qEnvironmentVariable("USER").left(255);
}

// ---- backups ------------------------------------------------------------------

qsizetype FileExtensionDot(const QString& fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: in "/data.d/x" the dot is at 5 and the last slash at
    // 7, so the result is -1.
    return dot > slash ? dot : -1;
}

QString BackupFileName(const QString& fileName)
{
    const qsizetype dot = FileExtensionDot(fileName);
    if (dot < 0)
        return fileName + QStringLiteral(".~");
    QString out = fileName;
    out.insert(dot + 1, QLatin1Char('~'));
    return out;
}

// ---- debug log ------------------------------------------------------------------

void SetDebugLogEnabled(bool on)
{
    DebugLogState& s = debugLog();
    TOracleLockGuard guard(s.lock);
    s.enabled = on;
}

bool DebugLogEnabled() { return debugLog().enabled; }

void SetDebugLogHeader(const QByteArray& header)
{
    DebugLogState& s = debugLog();
    TOracleLockGuard guard(s.lock);
    s.header = header;
}

void DebugLog(const QByteArray& message)
{
    DebugLogState& s = debugLog();
    // A quick way out that takes no lock while the log is off; this is why the flag is atomic.
    if (!s.enabled)
        return;
    TOracleLockGuard guard(s.lock);
    // Tested again because another thread may have switched the log off while this one waited for
    // the lock.
    if (!s.enabled)
        return;
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    try {
        // This takes the cache lock inside the log's lock. Code that holds the cache lock must
        // therefore not log, or two threads could wait for each other.
        QFile file(GetUserFilePathForWrite(QStringLiteral("Debug.txt")));
        const QByteArray stamp = plat::ansi::encode(DateTimeToStr(Now()));
        QByteArray text;
        QIODevice::OpenMode mode = QIODevice::WriteOnly;
        if (message == "*") {
            mode |= QIODevice::Truncate;
            if (!s.header.isEmpty()) {
                TAnsiStringList lines;
                lines.SetText(s.header);
                text += lines.Text();
            } else {
                text += "Dravik " + plat::ansi::encode(GetProductVersionText()) + crlf;
                text += plat::ansi::encode(QCoreApplication::applicationFilePath()) + crlf;
            }
            text += crlf + stamp + "  Application started" + crlf;
        } else {
            mode |= QIODevice::Append;
            TAnsiStringList lines;
            lines.SetText(message);
            QByteArray entry = stamp + "  ";
            // Further lines of a message are indented to stand under the first: a stamp of 19
            // characters gives 21 blanks.
            const QByteArray indent(entry.size(), ' ');
            for (int i = 0; i < lines.Count(); ++i)
                entry += (i ? crlf + indent : QByteArray()) + lines[i];
            text += AnsiTrim(entry) + crlf;
        }
        // Writes are buffered, so a full disk may show only at the flush. After a failure the log
        // stays off until SetDebugLogEnabled switches it on again.
        if (!file.open(mode) || file.write(text) != text.size() || !file.flush())
            s.enabled = false;
    } catch (...) {
        s.enabled = false;
    }
}
