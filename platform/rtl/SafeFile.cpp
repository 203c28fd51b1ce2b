#include "SafeFile.h"

#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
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

// A fresh file beside the target, created private; -1 with errno when the
// folder will not take it.
int createBeside(const QByteArray& target, QByteArray& created)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash >= 0 ? target.left(slash + 1) : QByteArray("./");
    const QByteArray base = target.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = dir + '.' + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
        const int fd = ::open(created.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
}

QString plantedText(const QByteArray& link)
{
    return QStringLiteral("%1 is a link of another user in a shared folder; it is not followed")
        .arg(QFile::decodeName(link));
}

// The name the bytes go to: the name itself, or the name a link there gives
// (and so on), as long as no link could have been planted. Each link is
// read through a handle of the link itself, so that the link judged is the
// link read.
bool resolveTarget(QByteArray name, QByteArray& target, QString& error)
{
    for (int hop = 0; hop < 40; ++hop) {
        const int fd = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Nothing there (or nothing reachable): creating it says why.
            target = name;
            return true;
        }
        struct stat link {};
        if (::fstat(fd, &link) != 0 || !S_ISLNK(link.st_mode)) {
            ::close(fd);
            target = name;
            return true;
        }
        struct stat dir {};
        if (::stat(folderOf(name).constData(), &dir) == 0 && plantedBy(link, dir)) {
            ::close(fd);
            error = plantedText(name);
            return false;
        }
        QByteArray to(4096, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(fd, "", to.data(), size_t(to.size()));
        const int code = errno;
        ::close(fd);
        if (n < 0 || n >= to.size()) {
            error = systemError(n < 0 ? code : ENAMETOOLONG);
            return false;
        }
        to.truncate(n);
        name = to.startsWith('/') ? to : folderOf(name) + '/' + to;
    }
    error = systemError(ELOOP);
    return false;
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
    if (!resolveTarget(QFile::encodeName(fileName_), target_, error)) {
        setErrorString(error);
        return false;
    }
    struct stat old {};
    const bool found = ::lstat(target_.constData(), &old) == 0;
    // A link found here now came after the look above: the rename replaces
    // it, or is refused where it belongs to another user.
    const bool exists = found && S_ISREG(old.st_mode);
    if (found && !exists && !S_ISLNK(old.st_mode)) {
        setErrorString(QStringLiteral("Not a regular file."));
        return false;
    }
    // A file its owner made read-only stays as it is, though the folder
    // would let a new one take its place.
    if (exists && ::access(target_.constData(), W_OK) != 0) {
        fail(errno);
        return false;
    }

    fd_ = createBeside(target_, created_);
    if (fd_ < 0) {
        const int code = errno;
        created_.clear();
        if (!exists || !folderTakesNoNewFiles(code)) {
            fail(code);
            return false;
        }
        // Written in place: through no link, and only into a plain file.
        fd_ = ::open(target_.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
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
        // Created 0600: a shared file then takes the mode it had, or the
        // mode a plain new file gets, before it replaces the target.
        const mode_t mode = exists ? old.st_mode & 07777 : 0666 & ~currentUmask();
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
    if (::close(fd) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    if (ok && !created_.isEmpty() && ::rename(created_.constData(), target_.constData()) != 0) {
        fail(errno);
        ok = false;
    }
    if (ok)
        created_.clear();
    discard();
    QIODevice::close();
    return ok;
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
        ::unlink(created_.constData());
    created_.clear();
    held_.clear();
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

} // namespace plat
