/*
 * Finds the folders of the user and the system, does file work as root or as the invoking user,
 * reads system facts, converts DOS time stamps and writes files and desktop entries. The path
 * taken depends on two questions asked anew at each call: is the process root, and do the
 * environment variables name another user it acts for. Reading a user's own file as root goes
 * through a forked child that gives up root first and sends its answer back through a pipe.
 * Folders root writes in are opened by a walk from "/" that stops where another user could change
 * the path. Files and links are made under a temporary name in the target folder and then renamed
 * into place.
 */
#include "Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace plat {

namespace {

// An empty path stays empty: with a slash added, an unknown folder would turn into "/".
QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// A relative folder would depend on where the program was started: it is
// ignored, as the base-directory rules of the desktop say for XDG_*.
QString envFolder(const char* name, const QString& fallback)
{
    const QString value = env(name);
    // Both outcomes get the closing slash, so callers append names directly: "/srv/cfg" gives
    // "/srv/cfg/", while "cfg" is relative and gives the fallback.
    return withSlash(value.isEmpty() || !value.startsWith(QLatin1Char('/')) ? fallback : value);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

// --- folders ---------------------------------------------------------------

namespace {

// The home of the account the run is for, when we run as root for another
// user: root's environment is root's own, and the user's folders are never
// taken from it.
QString invokingAccountHome();

} // namespace

QString homeFolder()
{
    if (actingForOtherUser())
        return invokingAccountHome();
    // HOME wins over the account database, which is asked only when HOME is unset or empty. When
    // neither knows a folder the result is empty, without a slash.
    QString home = env("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = getpwuid(getuid()))
            home = QFile::decodeName(pw->pw_dir);
    }
    return withSlash(home);
}

QString xdgConfigHome()
{
    if (actingForOtherUser())
        return homeFolder() + QStringLiteral(".config/");
    return envFolder("XDG_CONFIG_HOME", homeFolder() + QStringLiteral(".config"));
}

QString xdgDataHome()
{
    if (actingForOtherUser())
        return homeFolder() + QStringLiteral(".local/share/");
    return envFolder("XDG_DATA_HOME", homeFolder() + QStringLiteral(".local/share"));
}

// Looks for the first usable XDG_DESKTOP_DIR line in user-dirs.dirs and falls back to "Desktop/"
// below the home folder when the file or such a line is missing.
QString userDesktopFolder()
{
    // The user's own file is read by the user: root opens nothing a user
    // controls.
    if (actingForOtherUser()) {
        QByteArray folder;
        // The lambda calls this same function, but in the child, which is no longer root; there
        // actingForOtherUser() is false and the file is read. So the call goes only one level
        // deep. A reply that is not an absolute path is dropped in favour of the default.
        if (runAsInvokingUser([](QByteArray& reply) {
                reply = QFile::encodeName(userDesktopFolder());
                return true;
            }, &folder)
            && folder.startsWith('/'))
            return withSlash(QFile::decodeName(folder));
        return homeFolder() + QStringLiteral("Desktop/");
    }
    QFile file(xdgConfigHome() + QStringLiteral("user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.startsWith(QLatin1String("XDG_DESKTOP_DIR=")))
                continue;
            // 16 is the length of "XDG_DESKTOP_DIR=".
            QString value = line.mid(16);
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            value.replace(QLatin1String("\\\""), QLatin1String("\""));
            // Cutting 6 characters drops "$HOME/" with its slash, since homeFolder() already ends
            // in one: "$HOME/Work" becomes "/home/u/" + "Work", then "/home/u/Work/".
            if (value.startsWith(QLatin1String("$HOME/")))
                return withSlash(homeFolder() + value.mid(6));
            if (value == QLatin1String("$HOME"))
                break; // the desktop switched off: the home folder stands in, as file managers do
            if (isAbsolutePath(value))
                return withSlash(value);
        }
    }
    return homeFolder() + QStringLiteral("Desktop/");
}

QString userApplicationsFolder()
{
    return xdgDataHome() + QStringLiteral("applications/");
}

QString commonDataFolder()
{
    return envFolder("QVX_COMMON_DATA", QStringLiteral("/usr/local/share"));
}

QString commonApplicationsFolder()
{
    return commonDataFolder() + QStringLiteral("applications/");
}

// Empty means that there is no desktop folder shared by the users; callers have to expect that
// before they append a name.
QString commonDesktopFolder()
{
    return QString();
}

QString programFilesFolder()
{
    // The default follows the effective user: "/opt/" for root, ".local/opt/" below the home
    // folder otherwise. An absolute path in the variable wins over both.
    return envFolder("QVX_PROGRAM_FILES", isElevated() ? QStringLiteral("/opt") : homeFolder() + QStringLiteral(".local/opt"));
}

QString systemFolder()
{
    return envFolder("QVX_SYSTEM_DIR", isElevated() ? QStringLiteral("/usr/local/libexec/quorvex")
                                                    : homeFolder() + QStringLiteral(".local/libexec/quorvex"));
}

bool isAbsolutePath(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

// Resolves links in the part of the path that exists and tidies the rest as text, so the path need
// not exist yet. When the lookup fails, for instance in a folder that may not be searched, only
// the textual cleaning is left.
QString weaklyCanonicalPath(const QString& path)
{
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(std::filesystem::path(native(QDir::cleanPath(path)).toStdString()), ec);
    if (ec)
        return QDir::cleanPath(path);
    return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(p.string())));
}

bool isPathInside(const QString& path, const QString& base)
{
    const QString p = weaklyCanonicalPath(path);
    const QString b = weaklyCanonicalPath(base);
    if (p == b)
        return true;
    // The slash keeps neighbours apart: "/opt/app2" starts with "/opt/app" but not with
    // "/opt/app/". For the base "/" another slash would make "//", which no cleaned path starts
    // with.
    return p.startsWith(b == QLatin1String("/") ? b : b + QLatin1Char('/'));
}

// Makes the missing levels of a path and notes in created, with a closing slash, just those made
// by this call. Levels made before a failure stay on disk and in the list.
bool makePath(const QString& path, QStringList* created)
{
    const QString folder = QDir::cleanPath(path);
    if (folder.isEmpty())
        return false;
    // Root makes folders only along a path nobody else can change.
    if (isElevated()) {
        QString why;
        // The walk makes the missing levels itself; the descriptor only shows that it succeeded
        // and is closed at once.
        const int fd = openTrustedFolder(folder, true, created, &why);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    QStringList missing;
    for (QString probe = folder; !QFileInfo::exists(probe);) {
        // Climbing finds the deepest level first, so each is put in front and parents are made
        // before their children. With only "/a" present, "/a/b/c" gives "/a/b", "/a/b/c".
        missing.prepend(probe);
        const QString up = QFileInfo(probe).path();
        // The top of a path is its own parent; without this test the climb would not end there.
        if (up == probe)
            break;
        probe = up;
    }
    for (const QString& level : missing) {
        if (!QDir().mkdir(level))
            break;
        if (created)
            *created << withSlash(level);
    }
    // The folder itself decides the result, so a path that was there from the start also counts as
    // success.
    return QFileInfo(folder).isDir();
}

// The path may not exist yet: the nearest existing folder above it is asked, as new files would
// land on that file system. Returns -1 when no figure can be had.
int64_t freeDiskSpace(const QString& path)
{
    QString probe = QDir::cleanPath(path);
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString up = QFileInfo(probe).path();
        if (up == probe)
            break;
        probe = up;
    }
    struct statvfs st {};
    if (probe.isEmpty() || statvfs(native(probe).constData(), &st) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes are 4096000. The casts come first so that the product is formed in 64
    // bits.
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

// --- processes and users ---------------------------------------------------

bool isProgramRunning(const QString& programPath)
{
    if (programPath.isEmpty())
        return false;
    // The exe links in /proc name the file with its links resolved, so the wanted path has to be
    // resolved too before the two are compared.
    const QString wanted = weaklyCanonicalPath(programPath);
    const QDir proc(env("QVX_PROC_DIR").isEmpty() ? QStringLiteral("/proc") : env("QVX_PROC_DIR"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        // Only entries with a number as name are processes; /proc also holds folders such as
        // "sys".
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        // The link of another user's process usually cannot be read without root. The target is
        // then empty and the process is skipped, so false means that none was seen, not that none
        // runs.
        QString target = QFileInfo(proc.filePath(pid + QStringLiteral("/exe"))).symLinkTarget();
        // A replaced program file shows as "path (deleted)": it still runs.
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        if (!target.isEmpty() && QDir::cleanPath(target) == wanted)
            return true;
    }
    return false;
}

bool isElevated()
{
    return geteuid() == 0;
}

// PKEXEC_UID is asked before SUDO_UID. An unset or non-numeric variable fails the conversion and
// is passed over; with neither, the real user id is the answer. The variables count even when the
// process is not root, so actingForOtherUser() adds that test.
uid_t invokingUid()
{
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        bool ok = false;
        const uint value = env(name).toUInt(&ok);
        if (ok)
            return uid_t(value);
    }
    return getuid();
}

bool actingForOtherUser()
{
    return isElevated() && invokingUid() != geteuid();
}

// True when the program was started again with root rights but nothing tells for whom. SUDO_UID=0
// gives false, because root is then named as the user; with both variables unset or empty the
// answer is true.
bool elevatedForUnknownUser()
{
    return isElevated() && getuid() == 0 && !qEnvironmentVariableIsEmpty("QVX_ELEVATED") && invokingUid() == 0
           && qEnvironmentVariableIsEmpty("PKEXEC_UID") && qEnvironmentVariableIsEmpty("SUDO_UID");
}

namespace {

// Holds copies, because getpwuid returns a pointer to storage that the next account lookup may
// overwrite.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray name;
    QByteArray home;
    std::vector<gid_t> groups;
};

bool accountOf(uid_t uid, Account& account)
{
    const passwd* pw = getpwuid(uid);
    if (!pw)
        return false;
    account.uid = uid;
    account.gid = pw->pw_gid;
    account.name = pw->pw_name;
    account.home = pw->pw_dir ? QByteArray(pw->pw_dir) : QByteArray();
    // 32 is a first guess. When it is too small, getgrouplist returns -1 and puts the number
    // needed in count, so an account with 40 groups is read by the second call. If that fails too,
    // the account is left with no supplementary groups.
    int count = 32;
    account.groups.resize(size_t(count));
    if (getgrouplist(pw->pw_name, pw->pw_gid, account.groups.data(), &count) < 0) {
        account.groups.resize(size_t(count));
        if (getgrouplist(account.name.constData(), account.gid, account.groups.data(), &count) < 0)
            count = 0;
    }
    account.groups.resize(size_t(std::max(count, 0)));
    return true;
}

} // namespace

bool becomeInvokingUserForGood()
{
    if (!actingForOtherUser())
        return true;
    Account user;
    if (!accountOf(invokingUid(), user))
        return false;
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Real, effective and saved ids are set together, since a saved id of 0 would allow a
    // return to root. On false a part of the change may already have been made.
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setresgid(user.gid, user.gid, user.gid) != 0
        || setresuid(user.uid, user.uid, user.uid) != 0 || geteuid() == 0)
        return false;
    // From here on homeFolder() sees an ordinary process and reads HOME, which would otherwise
    // still be the value root was started with.
    qputenv("HOME", user.home);
    qputenv("USER", user.name);
    qputenv("LOGNAME", user.name);
    // The invoking user is now this process's own user.
    qunsetenv("PKEXEC_UID");
    qunsetenv("SUDO_UID");
    return true;
}

namespace {

QString invokingAccountHome()
{
    const passwd* pw = getpwuid(invokingUid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? withSlash(QFile::decodeName(pw->pw_dir)) : QStringLiteral("/nonexistent/");
}

// Who besides root can change what a folder entry holds: its owner, or
// anybody (-1) when the group or others may write it and it is no sticky
// folder (in a sticky folder only the owner of an entry may replace it).
uid_t changerOf(const struct stat& st)
{
    // An owner counts even without write permission, since owners can change the mode of what they
    // own.
    if (st.st_uid != 0)
        return st.st_uid;
    // Writing by group 0 is not counted as shared. So root:root with 0775 gives 0, the same mode
    // with another group gives -1, and a root-owned 1777 folder gives 0 because of its sticky bit;
    // its entries are judged by their own owners as the walk goes on.
    const bool sharedWrite = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0);
    if (sharedWrite && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        return uid_t(-1);
    return 0;
}

// A walk has succeeded only when complete is set and changer is 0. The receiver owns fd and must
// close it after a stopped walk too.
struct Walk {
    int fd = -1;          // the deepest folder reached, open
    uid_t changer = 0;    // who else could change the path (0: nobody)
    bool complete = false;
    int error = 0;
};

// Walks an absolute path from "/" one component at a time, each opened
// below the one before with O_NOFOLLOW | O_DIRECTORY, and judges every
// component before going on: the owner of a link is asked before the link
// is followed, and only a link root owns is followed. Stops at the first
// component another user can change, and at the first missing one unless
// create is set (then it is made, mode 0755, and noted in created).
Walk walkFolders(const QString& path, bool create, QStringList* created)
{
    Walk walk;
    // Cleaning takes out "." and "..", so each part is the name of an entry to be opened below the
    // one before.
    QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.startsWith(QLatin1Char('/'))) {
        walk.error = EINVAL;
        return walk;
    }
    // Declared ahead of the label so that the count outlives each restart; links that point at
    // each other therefore come to an end. The variables below the label start afresh.
    int hops = 0;
restart:
    if (walk.fd >= 0)
        ::close(walk.fd);
    walk.fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (walk.fd < 0) {
        walk.error = errno;
        return walk;
    }
    struct stat st {};
    // "/" is judged like any other folder: if another user owns it, the walk ends before the first
    // component.
    if (::fstat(walk.fd, &st) != 0 || (walk.changer = changerOf(st)) != 0)
        return walk;
    QString reached;
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray name = native(parts[i]);
        // Opening relative to the folder already held means that renaming a folder higher up
        // cannot lead the walk elsewhere. A link makes this call fail because of O_NOFOLLOW and is
        // dealt with below.
        int next = ::openat(walk.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(walk.fd, name.constData(), 0755) == 0) {
                // Noted only when mkdirat made the folder. On EEXIST somebody else was quicker:
                // the folder is opened and judged like one that was there before, but not listed.
                if (created)
                    *created << reached + QLatin1Char('/') + parts[i] + QLatin1Char('/');
            } else if (errno != EEXIST) {
                walk.error = errno;
                return walk;
            }
            next = ::openat(walk.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // Kept because fstatat below may overwrite errno; when the entry turns out not to be a
            // link, the reason reported is that of the failed open.
            const int error = errno;
            if (error == ENOENT) {
                walk.error = ENOENT;
                return walk;
            }
            struct stat link {};
            if (::fstatat(walk.fd, name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
                walk.error = error;
                return walk;
            }
            // A link's own mode means nothing: whoever owns it can point it
            // elsewhere.
            if ((walk.changer = link.st_uid) != 0)
                return walk;
            // A link of root's own (a merged /usr, a moved /opt): its target
            // is walked like any other path, from the top.
            if (++hops > 40) {
                walk.error = ELOOP;
                return walk;
            }
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(walk.fd, name.constData(), target.data(), size_t(target.size()));
            // readlinkat cuts a long target without saying so. A result that fills the whole
            // buffer may be cut and is refused.
            if (n <= 0 || n >= target.size()) {
                walk.error = ELOOP;
                return walk;
            }
            target.truncate(n);
            QString resolved = QFile::decodeName(target);
            if (!resolved.startsWith(QLatin1Char('/')))
                resolved = reached + QLatin1Char('/') + resolved;
            // The text in reached names only real folders, as each link starts the walk again, so
            // a leading ".." in a target can be resolved as text. Example: for "/lib/x" with "lib"
            // linked to "usr/lib", resolved is "/usr/lib", the remaining "x" is added, and the new
            // walk goes through usr, lib, x.
            QStringList rest = QDir::cleanPath(resolved).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            rest += parts.mid(i + 1);
            parts = rest;
            goto restart;
        }
        if (::fstat(next, &st) != 0) {
            walk.error = errno;
            ::close(next);
            return walk;
        }
        ::close(walk.fd);
        // Moved on before the judgement, so a walk stopped here holds the folder that caused the
        // stop, and there is still just one descriptor to close.
        walk.fd = next;
        if ((walk.changer = changerOf(st)) != 0)
            return walk;
        reached += QLatin1Char('/') + parts[i];
    }
    walk.complete = true;
    return walk;
}

} // namespace

// Returns a descriptor that the caller must close, or -1 with the reason in why. Folders made
// before the walk stopped are not removed; they remain listed in created.
int openTrustedFolder(const QString& path, bool create, QStringList* created, QString* why)
{
    Walk walk = walkFolders(path, create, created);
    if (walk.complete && walk.changer == 0)
        return walk.fd;
    if (walk.fd >= 0)
        ::close(walk.fd);
    if (why) {
        // The changer is asked first, because a walk stopped by another user's rights leaves error
        // at 0.
        if (walk.changer != 0)
            *why = path + QStringLiteral(": can be changed by users other than root");
        else
            *why = path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(walk.error ? walk.error : ENOENT));
    }
    return -1;
}

// Gives the user at the first component that somebody else can change, or -1 for a component open
// to several. A path that breaks off is judged by the part that was reached, so 0 does not say
// that the path exists.
uid_t controllingUser(const QString& path)
{
    Walk walk = walkFolders(path, false, nullptr);
    if (walk.fd >= 0)
        ::close(walk.fd);
    return walk.changer;
}

// Without another user to act for, work runs right here. Otherwise it runs in a forked child, and
// only the bytes of reply and the true or false come back: whatever else work changes in memory is
// lost with the child. A false may also mean that the child could not be started, could not change
// its user or was killed, and reply may then be incomplete.
bool runAsInvokingUser(const std::function<bool(QByteArray& reply)>& work, QByteArray* reply)
{
    if (!actingForOtherUser()) {
        QByteArray bytes;
        const bool ok = work(bytes);
        if (reply)
            *reply = bytes;
        return ok;
    }
    Account user;
    if (!accountOf(invokingUid(), user) || user.uid == 0)
        return false;
    // What the user's process keeps of ours: the display, the language and
    // the time zone (and the sanitizers' settings of a test build).
    std::vector<QByteArray> kept;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        // A name with "=" matches just that variable, so "LANG=" does not take in LANGUAGE; "LC_"
        // has none because it stands for a family such as LC_TIME.
        for (const char* name : {"DISPLAY=", "XAUTHORITY=", "LANG=", "LANGUAGE=", "LC_", "TZ=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=",
                                 "LSAN_OPTIONS=", "QT_QPA_PLATFORM="})
            if (entry.startsWith(name))
                kept.push_back(entry);
    }
    const QByteArray home = user.home.endsWith('/') ? user.home.chopped(1) : user.home;
    // The list is completed before the fork, from the account and not from root's environment. The
    // XDG folders are set to the same defaults that the functions above use when root asks for
    // them.
    kept.push_back("HOME=" + home);
    kept.push_back("USER=" + user.name);
    kept.push_back("LOGNAME=" + user.name);
    kept.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    kept.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    kept.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    kept.push_back("XDG_CACHE_HOME=" + home + "/.cache");

    int pipeFd[2];
    // O_CLOEXEC keeps the write end out of programs that work may start. One that lived on with it
    // would keep the read loop below from seeing the end.
    if (pipe2(pipeFd, O_CLOEXEC) != 0)
        return false;
    // Text still in the stdio buffers would exist in both processes after the fork and could be
    // written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFd[0]);
        // The groups, the group and the user, each real, effective and
        // saved: there is no way back to root.
        if (setgroups(user.groups.size(), user.groups.data()) != 0 || setresgid(user.gid, user.gid, user.gid) != 0
            || setresuid(user.uid, user.uid, user.uid) != 0 || setuid(0) == 0 || seteuid(0) == 0 || geteuid() != user.uid)
            _exit(126);
        clearenv();
        // putenv keeps the pointer and makes no copy, so the entries in kept must stay unchanged
        // until the child exits.
        for (QByteArray& entry : kept)
            putenv(entry.data());
        // The current folder was inherited from root and may be closed to the user; "/" serves
        // when the home folder cannot be entered.
        if (::chdir(home.constData()) != 0 && ::chdir("/") != 0)
            _exit(126);
        QByteArray bytes;
        const bool ok = work(bytes);
        for (qsizetype done = 0; done < bytes.size();) {
            // A pipe may take only a part of the bytes, so the loop goes on from where the last
            // write ended.
            const ssize_t n = ::write(pipeFd[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                _exit(125);
            done += n;
        }
        // _exit leaves out the exit handlers and static destructors, which belong to the parent's
        // copy of the program.
        _exit(ok ? 0 : 1);
    }
    ::close(pipeFd[1]);
    // The pipe is read to its end before the child is waited for. A reply larger than the pipe's
    // buffer blocks the child until somebody reads, and waiting first would then hang both. The
    // end is seen only because the parent has closed its own write end.
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFd[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(pipeFd[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (reply)
        *reply = bytes;
    // A child ended by a signal has no exit code and counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QStringList elevatorCommand()
{
    const QString command = env("QVX_ELEVATE_CMD");
    if (command.isEmpty())
        return {QStringLiteral("pkexec")};
    // Split like a command line, so the variable may carry arguments: "sudo -n" gives "sudo" and
    // "-n".
    return QProcess::splitCommand(command);
}

// --- system information ----------------------------------------------------

QMap<QString, QString> readOsRelease()
{
    QMap<QString, QString> values;
    const QString name = env("QVX_OS_RELEASE").isEmpty() ? QStringLiteral("/etc/os-release") : env("QVX_OS_RELEASE");
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        // Drops comments, lines without "=" and lines with nothing before it. The first "="
        // divides, so a value may contain more of them; a key that comes twice keeps its last
        // value.
        if (line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        QString value = line.mid(eq + 1);
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
            QString plain;
            for (int i = 0; i < value.size(); ++i) {
                // A backslash gives way to the character after it, so a\$b becomes a$b. One at the
                // very end has nothing to protect and stays.
                if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                    ++i;
                plain += value[i];
            }
            value = plain;
        }
        values.insert(line.left(eq), value);
    }
    return values;
}

QString osDescription()
{
    const auto values = readOsRelease();
    QString text = values.value(QStringLiteral("NAME"));
    if (values.contains(QStringLiteral("VERSION_ID")))
        text += QLatin1Char(' ') + values.value(QStringLiteral("VERSION_ID"));
    if (values.contains(QStringLiteral("VARIANT_ID")))
        text += QStringLiteral(" (") + values.value(QStringLiteral("VARIANT_ID")) + QLatin1Char(')');
    // Trimming matters when NAME is missing, since the text then begins with the blank before the
    // version. With NAME=Linux, VERSION_ID=9 and VARIANT_ID=server the result is "Linux 9
    // (server)".
    return text.trimmed();
}

// --- DOS time stamps -------------------------------------------------------

int32_t packDosDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The year has seven bits counted from 1980, which ends at 2107. From 2044 on the top bit is
    // set and the result is negative, so callers must compare with -1 and not test for less than
    // zero.
    if (year < 1980 || year > 2107)
        return -1;
    // 2024-03-15 10:30:45 gives 44 << 9 | 3 << 5 | 15 = 0x586F for the date and 10 << 11 | 30 << 5
    // | 22 = 0x53D6 for the time, together 0x586F53D6. Seconds are stored halved, so 45 comes back
    // as 44.
    const uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(month) << 5 | uint32_t(day);
    const uint32_t time = uint32_t(hour) << 11 | uint32_t(minute) << 5 | uint32_t(second / 2);
    return int32_t(date << 16 | time);
}

int32_t fileDosDateTime(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || stat(native(path).constData(), &st) != 0)
        return -1;
    std::tm local {};
    // The stamp carries no time zone: local time is packed here and dosTime() reads it as local
    // time again, so the same file gives another stamp under another TZ setting.
    const time_t t = st.st_mtim.tv_sec;
    if (!localtime_r(&t, &local))
        return -1;
    return packDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec);
}

namespace {

bool dosTime(int32_t dos, time_t& t)
{
    if (dos == -1)
        return false;
    const uint32_t v = uint32_t(dos);
    std::tm local {};
    // tm_year counts from 1900 and the stamp from 1980, hence 80: a field of 44 becomes 124, the
    // year 2024. Months count from 0 in tm and from 1 in the stamp.
    local.tm_year = int((v >> 25) & 0x7F) + 80;
    local.tm_mon = int((v >> 21) & 0x0F) - 1;
    local.tm_mday = int((v >> 16) & 0x1F);
    local.tm_hour = int((v >> 11) & 0x1F);
    local.tm_min = int((v >> 5) & 0x3F);
    local.tm_sec = int(v & 0x1F) * 2;
    // A negative value lets mktime find out whether summer time applied on that date; a fixed 0
    // would put summer stamps off by the length of the shift.
    local.tm_isdst = -1;
    t = mktime(&local);
    return t != time_t(-1);
}

} // namespace

bool setFileDosDateTime(const QString& path, int32_t dos)
{
    time_t t = 0;
    if (!dosTime(dos, t))
        return false;
    // Sets the access time along with the modification time. The flag 0 in the call below means
    // that a link is followed and its target gets the stamp.
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    return utimensat(AT_FDCWD, native(path).constData(), times, 0) == 0;
}

// Several errno values share a number, so the mapping cannot be turned round. 0 stands for an
// errno without an entry here and must not be read as success.
int dosErrorCodeOfErrno(int error)
{
    switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EROFS: return 19;
    case EIO: return 30;
    case ETXTBSY:
    case EBUSY: return 32;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case ENOSPC: return 101;
    default: return 0;
    }
}

// --- desktop entries -------------------------------------------------------

QString quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes, or it would vanish between the blanks of the command line.
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || reserved.contains(c);
    QString out;
    if (quote)
        out += QLatin1Char('"');
    for (QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
        // A single "%" begins a field code in an Exec line, so it is doubled, inside quotes and
        // outside: 50% becomes 50%% without quotes, as "%" alone does not call for them.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

// The outer of two layers of escaping, applied after quoteExecArgument() for an Exec line. The
// argument a$b is first quoted to "a\$b", and here its backslash is doubled, giving "a\\$b" in the
// file.
QString desktopStringValue(const QString& text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Undoes the two layers in reverse order: first the string escapes over the whole value, then the
// quoting. "a\\$b" becomes "a\$b" and then the argument a$b. On false, arguments may hold those
// found before the error.
bool splitExecValue(const QString& value, QStringList& arguments)
{
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            text += n == QLatin1Char('s')   ? QChar(' ')
                    : n == QLatin1Char('n') ? QChar('\n')
                    : n == QLatin1Char('t') ? QChar('\t')
                    : n == QLatin1Char('r') ? QChar('\r')
                                            : n;
            // The character was added above without its backslash. For a pair such as \$ or \" the
            // backslash is put back in front of it, because the second pass needs it.
            if (n != QLatin1Char('\\') && n != QLatin1Char('s') && n != QLatin1Char('n') && n != QLatin1Char('t')
                && n != QLatin1Char('r'))
                text.insert(text.size() - 1, QLatin1Char('\\')); // not a string escape: the quoting's own
        } else {
            text += value[i];
        }
    }
    arguments.clear();
    QString current;
    // Tells an empty argument from none: "" sets it without adding a character, so an empty
    // argument is delivered, while a run of blanks delivers nothing.
    bool inArgument = false;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                // A backslash at the end of the text protects nothing, and the quote around it
                // cannot be closed any more.
                if (i + 1 >= text.size())
                    return false;
                current += text[++i];
            } else if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] == QLatin1Char('%')) {
                current += c;
                ++i;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            // A quote may open in the middle of an argument and does not end it: a"b c"d is the
            // one argument ab cd.
            quoted = true;
            inArgument = true;
        } else if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] == QLatin1Char('%')) {
            current += c;
            inArgument = true;
            ++i;
        } else {
            // Field codes such as %f arrive here and stay as they are; only the doubled "%%" is
            // reduced. A backslash outside quotes is an ordinary character.
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return false;
    if (inArgument)
        arguments << current;
    return true;
}

namespace {

// The folder a file of root's is written in, opened by the walk; a user's
// own by its path.
int openWriteFolder(const QString& folder)
{
    if (isElevated())
        return openTrustedFolder(folder, false);
    // O_PATH is enough for the calls that work relative to a folder, and it does not ask for
    // permission to read the folder.
    return ::open(native(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A name beside leaf that nothing else uses, made with O_EXCL: the
// descriptor of the new file (its name in temporary), or -1.
int makeTemporaryIn(int folder, const QByteArray& leaf, QByteArray& temporary)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For the leaf "a.conf", process 812 and counter 1 the name is ".a.conf.812.1.new". The
        // process number keeps two programs apart, the counter two files of one program.
        temporary = '.' + leaf + '.' + QByteArray::number(getpid()) + '.' + QByteArray::number(++counter) + ".new";
        const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already in use is worth another try; an error such as a missing permission
        // would come back each time.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

// Until the rename the old file stays untouched under its name, so a reader sees the old content
// or the new, not a mixture. The temporary file has to be in the same folder, since a rename
// cannot cross file systems.
bool writeFileWhole(const QString& path, const QByteArray& bytes, mode_t mode, int32_t dosDateTime)
{
    const QString clean = QDir::cleanPath(path);
    if (!isAbsolutePath(clean) || clean.endsWith(QLatin1Char('/')))
        return false;
    const QByteArray leaf = native(QFileInfo(clean).fileName());
    const int folder = openWriteFolder(QFileInfo(clean).path());
    if (folder < 0)
        return false;
    QByteArray temporary;
    const int fd = makeTemporaryIn(folder, leaf, temporary);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure; otherwise the loop could go round without
        // getting on.
        ok = n > 0;
        done += ok ? n : 0;
    }
    // The file was made with 0600, so it stays closed to others while it is filled. fchmod sets
    // the mode exactly, where the mode given at creation would be cut by the umask.
    ok = ok && ::fchmod(fd, mode) == 0;
    time_t t = 0;
    // Set after the last write, which would renew the modification time. A stamp of -1 is refused
    // by dosTime() and leaves the time of writing in place.
    if (ok && dosTime(dosDateTime, t)) {
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ok = ::futimens(fd, times) == 0;
    }
    // The bytes go to disk before the rename, so that a crash does not leave the final name on a
    // file whose content was not yet stored.
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    // The rename replaces whatever bears the name, a link included, and
    // never writes through it.
    ok = ok && ::renameat(folder, temporary.constData(), folder, leaf.constData()) == 0;
    // Without a descriptor no temporary file was made, and there is nothing to remove.
    if (!ok && fd >= 0)
        ::unlinkat(folder, temporary.constData(), 0);
    ::close(folder);
    return ok;
}

bool makeLinkWhole(const QString& path, const QString& target)
{
    const QString clean = QDir::cleanPath(path);
    if (!isAbsolutePath(clean))
        return false;
    const QByteArray leaf = native(QFileInfo(clean).fileName());
    const int folder = openWriteFolder(QFileInfo(clean).path());
    if (folder < 0)
        return false;
    bool ok = false;
    static unsigned counter = 0;
    QByteArray temporary;
    for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
        temporary = '.' + leaf + '.' + QByteArray::number(getpid()) + '.' + QByteArray::number(++counter) + ".new";
        // symlinkat refuses a name that exists, so a link cannot be replaced directly: it is made
        // under a temporary name and renamed over the old one. The target is stored as given and
        // need not exist.
        ok = ::symlinkat(native(target).constData(), folder, temporary.constData()) == 0;
        if (!ok && errno != EEXIST)
            break;
    }
    if (ok && ::renameat(folder, temporary.constData(), folder, leaf.constData()) != 0) {
        ::unlinkat(folder, temporary.constData(), 0);
        ok = false;
    }
    ::close(folder);
    return ok;
}

// Lines are written as they come, so values must already have passed through desktopStringValue(),
// and a line break inside an entry would begin another line.
bool writeDesktopEntry(const QString& path, const QStringList& entries, bool executable)
{
    if (!isAbsolutePath(path))
        return false;
    QByteArray text = "[Desktop Entry]\n";
    for (const QString& line : entries)
        text += line.toUtf8() + '\n';
    return writeFileWhole(path, text, executable ? 0755 : 0644);
}

// Returns the first match in the [Desktop Entry] group; keys in other groups, such as those of
// actions, are passed over. The escapes stay in the value, which is the form splitExecValue()
// expects. A missing file, a missing key and an empty value all give an empty string.
QString readDesktopEntryValue(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

} // namespace plat
