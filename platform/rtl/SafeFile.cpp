#include "SafeFile.h"

#include "Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return ::fsync(fd) == 0;
}

// Closes the descriptor, keeping the errno of what failed before.
void closeKeepingError(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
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

bool writeInPlace(const QByteArray& target, const QByteArray& bytes, bool privateFile, QString* error)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    if (privateFile && ::fchmod(fd, 0600) != 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
            if (error)
                *error = QStringLiteral("The file cannot be made private. %1").arg(systemError(errno));
            ::close(fd);
            return false;
        }
    }
    if (::ftruncate(fd, 0) != 0 || !writeAll(fd, bytes)) {
        if (error)
            *error = systemError(errno);
        closeKeepingError(fd);
        return false;
    }
    if (::close(fd) != 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    return true;
}

bool saveFile(const QString& fileName, const QByteArray& bytes, bool privateFile, QString* error)
{
    QString targetName = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink() && info.exists())
        targetName = info.canonicalFilePath();
    const QByteArray target = QFile::encodeName(targetName);

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        if (error)
            *error = QStringLiteral("Not a regular file.");
        return false;
    }
    // A file its owner made read-only stays as it is, though the folder
    // would let a new one take its place.
    if (exists && ::access(target.constData(), W_OK) != 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }

    QByteArray created;
    const int fd = createBeside(target, created);
    if (fd < 0) {
        const int code = errno;
        if (exists && folderTakesNoNewFiles(code))
            return writeInPlace(target, bytes, privateFile, error);
        if (error)
            *error = systemError(code);
        return false;
    }
    // Created 0600: a shared file then takes the mode it had, or the mode a
    // plain new file gets, before it replaces the target.
    bool ok = true;
    if (!privateFile) {
        mode_t mode = 0;
        if (exists) {
            mode = old.st_mode & 07777;
        } else {
            mode = 0666 & ~currentUmask();
        }
        ok = ::fchmod(fd, mode) == 0;
    }
    ok = ok && writeAll(fd, bytes);
    if (!ok) {
        closeKeepingError(fd);
    } else {
        ok = ::close(fd) == 0;
    }
    ok = ok && ::rename(created.constData(), target.constData()) == 0;
    if (!ok) {
        const int code = errno;
        ::unlink(created.constData());
        if (error)
            *error = systemError(code);
    }
    return ok;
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

bool commitWhole(QSaveFile& file, QString* error)
{
    // A flush that stops at a short write gives no reason; the second one
    // writes the rest and fails with the system's.
    if (!file.flush() && !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting(); // the new file goes with the object
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool isPlantedLink(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & (S_IWOTH | S_IWGRP));
    return shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

QString plantedLinkError(const QString& fileName)
{
    if (!isPlantedLink(fileName))
        return {};
    return QStringLiteral("%1 is a link of another user in a shared folder; it is not followed").arg(fileName);
}

} // namespace plat
