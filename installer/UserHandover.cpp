#include "UserHandover.h"

#include "Desktop.h"
#include "Installer.h"
#include "Registry.h"
#include "SetupFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString withSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString accountHome(uid_t uid)
{
    const passwd* pw = getpwuid(uid);
    return pw && pw->pw_dir ? QFile::decodeName(pw->pw_dir) : QString();
}

} // namespace

QString WriteUserInfoFile(const QString& tempRoot, const QString& user, const QString& desktop,
                          const QString& programs, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        return QString();
    };
    QByteArray pattern = native(withSlash(tempRoot.isEmpty() ? QStringLiteral("/tmp") : tempRoot)) + "qzsetup-XXXXXX";
    // mkdtemp makes the folder exclusively with mode 0700.
    if (!mkdtemp(pattern.data()))
        return fail(QStringLiteral("Cannot create a private folder in ") + tempRoot);
    const QByteArray file = pattern + "/userinfo.ini";
    const int fd = open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const QString text = fail(QStringLiteral("Cannot create ") + QFile::decodeName(file));
        rmdir(pattern.constData());
        return text;
    }
    const QByteArray text = "User=" + user.toUtf8() + "\r\nDesktop=" + withSlash(desktop).toUtf8() + "\r\nPrograms="
                            + withSlash(programs).toUtf8() + "\r\n";
    const bool written = write(fd, text.constData(), size_t(text.size())) == text.size();
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        fail(QStringLiteral("Cannot write ") + QFile::decodeName(file));
        unlink(file.constData());
        rmdir(pattern.constData());
        return QString();
    }
    return QFile::decodeName(file);
}

void RemoveUserInfoFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    unlink(native(fileName).constData());
    rmdir(native(QFileInfo(fileName).path()).constData());
}

QString InvokingUserHome()
{
    if (!plat::actingForOtherUser())
        return plat::homeFolder();
    return withSlash(accountHome(plat::invokingUid()));
}

TStringList LoadTrustedUserInfo(const QString& fileName, QString* why)
{
    auto refuse = [&](const QString& text) {
        if (why)
            *why = text;
        return TStringList();
    };
    const uid_t uid = plat::invokingUid();
    // The folder is judged as opened, and the file is opened inside that very
    // folder: nothing is looked up by its path again in between.
    struct Fd {
        int fd = -1;
        ~Fd()
        {
            if (fd >= 0)
                close(fd);
        }
    } folder, file;
    folder.fd = open(native(QFileInfo(fileName).path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat dirStat{};
    if (folder.fd < 0 || fstat(folder.fd, &dirStat) != 0 || !S_ISDIR(dirStat.st_mode))
        return refuse(QStringLiteral("its folder is missing"));
    if (dirStat.st_uid != uid || (dirStat.st_mode & (S_IWGRP | S_IWOTH)))
        return refuse(QStringLiteral("its folder does not belong to the user alone"));
    file.fd = openat(folder.fd, native(QFileInfo(fileName).fileName()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0)
        return refuse(QStringLiteral("it cannot be opened: ") + QString::fromLocal8Bit(strerror(errno)));
    struct stat st{};
    QByteArray bytes;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(QStringLiteral("it is not a plain file"));
    if (st.st_uid != uid || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return refuse(QStringLiteral("it does not belong to the user alone"));
    // Three short lines: anything near this size is no file the start-up
    // program wrote.
    if (st.st_size >= 65536)
        return refuse(QStringLiteral("it is larger than 64 KB"));
    bytes.resize(qsizetype(st.st_size));
    if (read(file.fd, bytes.data(), size_t(bytes.size())) != bytes.size())
        bytes.clear();

    TStringList list;
    const QString home = InvokingUserHome();
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString text = SetupText(line);
        const int eq = text.indexOf(QLatin1Char('='));
        const QString name = text.left(eq).trimmed();
        auto is = [&](const char* key) { return name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0; };
        auto drop = [&](const char* why) {
            InstallLog(QStringLiteral("UserDatafile: line dropped: ") + name.left(64) + QStringLiteral(" (") + QLatin1String(why)
                       + QLatin1Char(')'));
        };
        // The folders of every user are the machine's own: a user never
        // chooses where root writes for everyone.
        if (eq > 0 && (is("AllUserDesktop") || is("AllUserPrograms"))) {
            drop("every user's folders are the machine's own");
            continue;
        }
        // A folder outside the user's home would let the file steer where
        // root writes; the user's own folders are found without it.
        if (eq > 0 && (is("Desktop") || is("Programs"))) {
            const QString value = text.mid(eq + 1);
            if (value.isEmpty())
                continue;
            // Judged on the names alone: root looks at nothing in the home,
            // and the user's part that writes there meets any link in it
            // with the user's rights.
            const QString clean = QDir::cleanPath(value) + QLatin1Char('/');
            if (home.isEmpty() || !plat::isAbsolutePath(value) || value.split(QLatin1Char('/')).contains(QStringLiteral(".."))
                || !clean.startsWith(withSlash(QDir::cleanPath(home)))) {
                drop("not a folder in the user's home");
                continue;
            }
        }
        list.Add(text);
    }
    return list;
}

bool WriteUserLanguage(const QString& languageFile)
{
    // The user's settings file is written by a process that has become the
    // user (the registry store's rule for the user's hive when we run as
    // root for somebody else): it stays the user's, and root opens nothing
    // in the user's folders.
    plat::RegistryKey key;
    if (plat::RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\Preferences\\Appearance"),
                                  KEY_WRITE, key)
        != plat::RegStatus::Ok)
        return false;
    return key.setString(QStringLiteral("Language"), languageFile) == plat::RegStatus::Ok;
}

namespace {

std::optional<QByteArray>& userWindowSystem()
{
    static std::optional<QByteArray> platform;
    return platform;
}

} // namespace

void KeepUserWindowSystem(const QByteArray& platform)
{
    userWindowSystem() = platform;
}

bool StartAsInvokingUser(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> args{native(program)};
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const bool dropRights = plat::actingForOtherUser();
    const uid_t uid = plat::invokingUid();
    const passwd* pw = dropRights ? getpwuid(uid) : nullptr;
    if (dropRights && !pw)
        return false;
    const gid_t gid = pw ? pw->pw_gid : getgid();
    const QByteArray userName = pw ? QByteArray(pw->pw_name) : QByteArray();
    const QByteArray home = pw ? QByteArray(pw->pw_dir) : QByteArray();

    // The child detaches through a second fork, so that the program is not
    // left as our zombie and outlives the installer.
    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFd[0]);
        close(pipeFd[1]);
        return false;
    }
    if (child == 0) {
        close(pipeFd[0]);
        // The program gets streams and a session of its own: whoever reads
        // the installer's output is not kept waiting until it ends.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2)
                close(null);
        }
        setsid();
        if (dropRights) {
            if (initgroups(userName.constData(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || getuid() == 0) {
                const char bad = 1;
                (void)!write(pipeFd[1], &bad, 1);
                _exit(127);
            }
            setenv("HOME", home.constData(), 1);
            setenv("USER", userName.constData(), 1);
            setenv("LOGNAME", userName.constData(), 1);
        }
        // The program shows its window where the user works, whatever
        // platform the installer itself drew on (offscreen, for a silent run).
        if (const std::optional<QByteArray>& platform = userWindowSystem()) {
            if (platform->isEmpty())
                unsetenv("QT_QPA_PLATFORM");
            else
                setenv("QT_QPA_PLATFORM", platform->constData(), 1);
        }
        if (fork() == 0) {
            execv(argv[0], argv.data());
            const char bad = 1;
            (void)!write(pipeFd[1], &bad, 1);
            _exit(127);
        }
        _exit(0);
    }
    close(pipeFd[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char bad = 0;
    const bool failed = read(pipeFd[0], &bad, 1) == 1;
    close(pipeFd[0]);
    return !failed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// What the elevated run needs of the session and nothing that chooses where
// root works: the display to show the window on, the language of its
// texts and the local time of the release stamps. The folders, the store
// and the window system's platform are root's own.
const char* const HandedOn[] = {"DISPLAY", "XAUTHORITY", "LANG", "LC_ALL", "LC_MESSAGES", "TZ"};

} // namespace

QStringList ElevatedCommandLine(const QString& program, const QStringList& arguments)
{
    QStringList line = plat::elevatorCommand();
    line << QStringLiteral("/usr/bin/env") << QStringLiteral("QVX_ELEVATED=1");
    for (const char* name : HandedOn) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            line << QLatin1String(name) + QLatin1Char('=') + QString::fromLocal8Bit(value);
    }
    line << program << arguments;
    return line;
}

bool ShouldElevate()
{
    return geteuid() != 0 && qEnvironmentVariableIsEmpty("QVX_NO_ELEVATE") && qEnvironmentVariableIsEmpty("QVX_ELEVATED");
}

void ConfineRootEnvironment()
{
    if (!plat::isElevated() || qEnvironmentVariableIsEmpty("QVX_ELEVATED"))
        return;
    // The handed-on values are the user's: the display's cookie is read only
    // from the user's own regular file, and a time zone only by its name.
    const QByteArray cookie = qgetenv("XAUTHORITY");
    struct stat st{};
    const bool cookieKept = !cookie.isEmpty() && lstat(cookie.constData(), &st) == 0 && S_ISREG(st.st_mode)
                            && (st.st_uid == plat::invokingUid() || st.st_uid == 0);
    const QByteArray zone = qgetenv("TZ");
    const bool zoneKept = !zone.isEmpty() && !zone.startsWith('/') && !zone.startsWith(":/") && !zone.contains("..");
    // Everything else is root's own: no folder, no configuration of Qt or
    // of the fonts, no search path the user could have set reaches this
    // process (an elevator that keeps the caller's environment included).
    std::vector<QByteArray> kept;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        static const char* const names[] = {"DISPLAY", "LANG", "LANGUAGE", "PKEXEC_UID", "SUDO_UID", "SUDO_GID", "SUDO_USER",
                                            "QVX_ELEVATED", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
        const bool known = std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
        if (known || (name.startsWith("LC_") && name.size() > 3))
            kept.push_back(entry);
    }
    if (cookieKept)
        kept.push_back("XAUTHORITY=" + cookie);
    if (zoneKept)
        kept.push_back("TZ=" + zone);
    const passwd* root = getpwuid(0);
    const QByteArray rootHome = root && root->pw_dir && root->pw_dir[0] == '/' ? QByteArray(root->pw_dir) : QByteArray("/root");
    kept.push_back("HOME=" + rootHome);
    kept.push_back("USER=root");
    kept.push_back("LOGNAME=root");
    kept.push_back("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    clearenv();
    for (const QByteArray& entry : kept) {
        const int eq = int(entry.indexOf('='));
        if (eq > 0)
            setenv(entry.left(eq).constData(), entry.constData() + eq + 1, 1);
    }
}
