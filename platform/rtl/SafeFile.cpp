#include "SafeFile.h"

#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool writeAll(int fd, const char* p, qint64 left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Read, not set and restored: setting it would change the mode of files
// other threads create meanwhile.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

// The folder refuses a new entry, while an existing file in it may still
// be written.
bool folderTakesNoNewFiles(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// A fresh file beside the target in its folder, created private; -1 with
// errno when the folder will not take it.
int createBeside(int dir, const QByteArray& base, QByteArray& created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = '.' + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
        const int fd = ::openat(dir, created.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether a link with the given status, in the folder with the given
// status, may have been put there by another user: a folder others may
// write to and only their own files may be removed from (the sticky bit of
// /tmp), and a link of neither this user nor the folder's owner. The rule
// is the one the kernel applies when it protects such links.
bool plantedBy(const struct stat& link, const struct stat& dir)
{
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & (S_IWOTH | S_IWGRP));
    return shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

QString plantedText(const QByteArray& link)
{
    return QStringLiteral("%1 is a link of another user in a shared folder; it is not followed")
        .arg(QFile::decodeName(link));
}

constexpr int kMostLinks = 40;

// The link at name in the folder dir, as its text; false with error when
// another user may have planted it there.
bool readLinkIn(int dir, const QByteArray& name, const QByteArray& shownName, QByteArray& to, QString& error)
{
    struct stat link {};
    struct stat folder {};
    if (::fstatat(dir, name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(dir, &folder) != 0) {
        error = systemError(errno);
        return false;
    }
    if (plantedBy(link, folder)) {
        error = plantedText(shownName);
        return false;
    }
    to = QByteArray(4096, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(dir, name.constData(), to.data(), size_t(to.size()));
    if (n < 0 || n >= to.size()) {
        error = systemError(n < 0 ? errno : ENAMETOOLONG);
        return false;
    }
    to.truncate(n);
    return true;
}

// Opens the folder path names one component at a time, from the root or
// the current folder, never through a link another user may have planted:
// each folder is opened with O_NOFOLLOW from the one before it, and a link
// met on the way is judged by its owner and its folder before its text is
// walked in turn. -1 with error otherwise.
int openFolder(const QByteArray& path, int& links, QString& error)
{
    auto parts = path.split('/');
    int fd = ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    QByteArray walked = path.startsWith('/') ? QByteArray("/") : QByteArray();
    qsizetype next = 0;
    while (fd >= 0 && next < parts.size()) {
        const QByteArray part = parts[next++];
        if (part.isEmpty() || part == ".")
            continue;
        const QByteArray shown = walked.isEmpty() || walked.endsWith('/') ? walked + part : walked + '/' + part;
        const int sub = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            ::close(fd);
            fd = sub;
            walked = shown;
            continue;
        }
        const int code = errno;
        struct stat st {};
        if ((code != ELOOP && code != ENOTDIR) || ::fstatat(fd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISLNK(st.st_mode)) {
            error = systemError(code);
            ::close(fd);
            return -1;
        }
        QByteArray to;
        if (++links > kMostLinks) {
            error = systemError(ELOOP);
            ::close(fd);
            return -1;
        }
        if (!readLinkIn(fd, part, shown, to, error)) {
            ::close(fd);
            return -1;
        }
        // The link's text takes its place in what is left to walk.
        auto rest = to.split('/');
        rest.append(parts.mid(next));
        parts = std::move(rest);
        next = 0;
        if (to.startsWith('/')) {
            ::close(fd);
            fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            walked = "/";
        }
    }
    if (fd < 0)
        error = systemError(errno);
    return fd;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
}

// The folder the bytes go to and the name in it: the name itself, or the
// name a link there gives (and so on), as long as no link could have been
// planted, on the way to the folder or at the name. Each link is judged in
// the folder it was found in, opened as above.
bool resolveTarget(QByteArray name, int& dir, QByteArray& base, QString& error)
{
    int links = 0;
    for (;;) {
        const qsizetype slash = name.lastIndexOf('/');
        base = name.mid(slash + 1);
        if (base.isEmpty() || base == "." || base == "..") {
            error = systemError(EISDIR);
            return false;
        }
        const QByteArray folder = folderOf(name);
        dir = openFolder(folder, links, error);
        if (dir < 0)
            return false;
        struct stat st {};
        if (::fstatat(dir, base.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return true; // nothing there, or no link: creating or opening it says more
        QByteArray to;
        const bool read = ++links <= kMostLinks && readLinkIn(dir, base, name, to, error);
        if (links > kMostLinks)
            error = systemError(ELOOP);
        ::close(std::exchange(dir, -1));
        if (!read)
            return false;
        name = to.startsWith('/') ? to : folder + '/' + to;
    }
}

} // namespace

SafeFile::SafeFile(const QString& fileName, bool privateFile, QObject* parent)
    : QIODevice(parent), fileName_(fileName), private_(privateFile)
{
}

SafeFile::~SafeFile() { discard(); }

void SafeFile::fail(int code)
{
    failed_ = true;
    setErrorString(systemError(code));
}

bool SafeFile::open(OpenMode mode)
{
    if (isOpen() || (mode & ~(Truncate | Unbuffered)) != WriteOnly) {
        setErrorString(QStringLiteral("The file can only be opened once, to be written."));
        return false;
    }
    failed_ = false;
    QString error;
    if (fileName_.isEmpty()) {
        setErrorString(systemError(ENOENT));
        return false;
    }
    if (!resolveTarget(QFile::encodeName(fileName_), dir_, base_, error)) {
        setErrorString(error);
        return false;
    }
    struct stat old {};
    const bool found = ::fstatat(dir_, base_.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // A link found here now came after the look above: the rename replaces
    // it, or is refused where it belongs to another user.
    const bool exists = found && S_ISREG(old.st_mode);
    if (found && !exists && !S_ISLNK(old.st_mode)) {
        setErrorString(QStringLiteral("Not a regular file."));
        discard();
        return false;
    }
    // A file its owner made read-only stays as it is, though the folder
    // would let a new one take its place.
    if (exists && ::faccessat(dir_, base_.constData(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        discard();
        return false;
    }

    // A file without a name where the file system makes one: a writer
    // killed part way leaves nothing behind. It is named only at commit.
    // It is named through /proc, so only where /proc is there.
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    fd_ = canName ? ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (fd_ >= 0)
        unnamed_ = true;
    else if (!canName || !folderTakesNoNewFiles(errno))
        fd_ = createBeside(dir_, base_, created_);
    if (fd_ < 0) {
        const int code = errno;
        created_.clear();
        if (!exists || !folderTakesNoNewFiles(code)) {
            fail(code);
            discard();
            return false;
        }
        // Written in place: through no link, and only into a plain file.
        fd_ = ::openat(dir_, base_.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat now {};
        if (fd_ < 0 || ::fstat(fd_, &now) != 0) {
            fail(errno);
            discard();
            return false;
        }
        if (!S_ISREG(now.st_mode)) {
            discard();
            setErrorString(QStringLiteral("Not a regular file."));
            return false;
        }
        if (private_ && ::fchmod(fd_, 0600) != 0 && (now.st_mode & 077) != 0) {
            setErrorString(QStringLiteral("The file cannot be made private. %1").arg(systemError(errno)));
            discard();
            return false;
        }
        if (::ftruncate(fd_, 0) != 0) {
            fail(errno);
            discard();
            return false;
        }
    } else if (!private_) {
        // Created 0600: a shared file then takes the mode it had when it is
        // the user's own, else the mode a plain new file gets, before it
        // replaces the target. Another user's file (one planted in a shared
        // folder) lends it nothing: not its set-user-ID bit, not its
        // openness.
        const mode_t mode = exists && old.st_uid == ::geteuid() ? old.st_mode & 07777 : 0666 & ~currentUmask();
        if (::fchmod(fd_, mode) != 0) {
            fail(errno);
            discard();
            return false;
        }
    }
    held_.clear();
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 SafeFile::writeData(const char* data, qint64 size)
{
    if (failed_ || fd_ < 0)
        return -1;
    constexpr qsizetype kHeld = 256 * 1024;
    if (held_.size() + size > kHeld && !flushHeld())
        return -1;
    if (size >= kHeld) {
        if (!writeAll(fd_, data, size)) {
            fail(errno);
            return -1;
        }
    } else {
        held_.append(data, qsizetype(size));
    }
    return size;
}

bool SafeFile::flushHeld()
{
    if (!held_.isEmpty() && !writeAll(fd_, held_.constData(), held_.size())) {
        fail(errno);
        return false;
    }
    held_.resize(0); // keeps its room: a file written in small pieces fills it again and again
    return true;
}

bool SafeFile::commit()
{
    if (!isOpen() || fd_ < 0)
        return false;
    bool ok = !failed_ && flushHeld() && ::fsync(fd_) == 0;
    if (!ok && !failed_)
        fail(errno);
    const int fd = std::exchange(fd_, -1);
    // The unnamed file gets its name beside the target while it is open.
    if (ok && unnamed_ && !nameUnnamed(fd)) {
        fail(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    if (ok && !created_.isEmpty() && ::renameat(dir_, created_.constData(), dir_, base_.constData()) != 0) {
        fail(errno);
        ok = false;
    }
    if (ok)
        created_.clear();
    discard();
    QIODevice::close();
    return ok;
}

bool SafeFile::nameUnnamed(int fd)
{
    // Linked by its descriptor's name in /proc, which asks for no
    // privilege (AT_EMPTY_PATH would).
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        created_ = '.' + base_ + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
        if (::linkat(AT_FDCWD, self.constData(), dir_, created_.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    created_.clear();
    return false;
}

void SafeFile::cancelWriting()
{
    discard();
    if (isOpen())
        QIODevice::close();
}

void SafeFile::discard()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!created_.isEmpty())
        ::unlinkat(dir_, created_.constData(), 0);
    created_.clear();
    unnamed_ = false;
    held_.clear();
    if (dir_ >= 0)
        ::close(std::exchange(dir_, -1));
}

namespace {

bool saveFile(const QString& fileName, const QByteArray& bytes, bool privateFile, QString* error)
{
    SafeFile file(fileName, privateFile);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace

bool tryWriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error)
{
    return saveFile(fileName, bytes, false, error);
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QString err;
    if (!tryWriteFileAtomically(fileName, bytes, &err))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, err));
}

bool tryWritePrivateFile(const QString& fileName, const QByteArray& bytes, QString* error)
{
    return saveFile(fileName, bytes, true, error);
}

void writePrivateFile(const QString& fileName, const QByteArray& bytes)
{
    QString err;
    if (!tryWritePrivateFile(fileName, bytes, &err))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, err));
}

PendingFile::PendingFile(const QString& fileName, bool privateFile, QObject* parent)
    : QBuffer(parent), fileName_(fileName), private_(privateFile)
{
}

bool PendingFile::commit()
{
    if (!isOpen())
        return false;
    const QByteArray bytes = data();
    close();
    QString err;
    if (saveFile(fileName_, bytes, private_, &err))
        return true;
    setErrorString(err);
    return false;
}

bool readRegularFile(const QString& fileName, qint64 maxBytes, QByteArray& bytes, QString* error)
{
    bytes.clear();
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (fileName.isEmpty())
        return failed(systemError(ENOENT));
    // Not blocking: the open of a pipe with no writer would wait for one.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(systemError(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(systemError(code));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(QStringLiteral("Not a regular file."));
    }
    const QString tooLarge = QStringLiteral("The file is larger than %1 bytes.").arg(maxBytes);
    if (st.st_size > maxBytes) {
        ::close(fd);
        return failed(tooLarge);
    }
    // Read in whole blocks (some files of the kernel take no other reads)
    // until the end or past the bound: a file that grows meanwhile, or one
    // that tells no size, is told apart so.
    constexpr qsizetype kBlock = 64 * 1024;
    qsizetype done = 0;
    while (done <= maxBytes) {
        if (bytes.size() < done + kBlock)
            bytes.resize(done + kBlock);
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(kBlock));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            bytes.clear();
            return failed(systemError(code));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    if (done > maxBytes) {
        bytes.clear();
        return failed(tooLarge);
    }
    return true;
}

bool writeWhole(QIODevice& device, const char* data, qint64 size, QString* error)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = device.write(data + done, size - done);
        if (written <= 0) {
            if (error)
                *error = device.errorString();
            return false;
        }
        done += written;
    }
    return true;
}

// ---- own temporary folders ---

namespace {

// Removes the folders of the pattern in base that no live process holds:
// a lock that can be taken is one whose holder is gone.
void removeStaleTempFolders(const QByteArray& base, const QString& prefix)
{
    struct stat st {};
    if (::lstat(base.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return; // a folder others may change: what lies there is not judged
    const QDir dir(QFile::decodeName(base));
    for (const QString& name : dir.entryList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QByteArray path = base + '/' + QFile::encodeName(name);
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat folder {};
        const bool ours = ::fstat(fd, &folder) == 0 && folder.st_uid == ::geteuid();
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(QFile::decodeName(path)).removeRecursively();
        ::close(fd);
    }
}

} // namespace

OwnTempFolder::OwnTempFolder(const QString& base, const QString& prefix)
{
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(base));
    removeStaleTempFolders(folder, prefix);
    // Made under a name of another pattern and locked before it takes its
    // own, so that no sweep of another start ever finds it unlocked.
    QByteArray making = folder + "/." + QFile::encodeName(prefix) + "making-XXXXXX";
    if (!::mkdtemp(making.data()))
        return;
    const int fd = ::open(making.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const QByteArray suffix = making.right(6);
    const QByteArray named = folder + '/' + QFile::encodeName(prefix) + suffix;
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::renameat2(AT_FDCWD, making.constData(), AT_FDCWD, named.constData(), RENAME_NOREPLACE) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::rmdir(making.constData());
        return;
    }
    lock_ = fd;
    path_ = QFile::decodeName(named);
}

OwnTempFolder::~OwnTempFolder()
{
    if (lock_ < 0)
        return;
    QDir(path_).removeRecursively();
    ::close(lock_);
}

} // namespace plat
