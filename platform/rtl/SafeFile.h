#pragma once
// Saving that never leaves a half-written file where it can be helped, and
// never writes through a link another user could have put in its way: the
// bytes go to a new file created beside the target (exclusively, never
// through a link), which then replaces it by rename. A rename replaces the
// name it is given and never follows a link found there, so a link planted
// after any check cannot send the bytes to another file. A folder that
// takes no new files (while the file itself may be written) gets the bytes
// written in place instead, through no link. A failed save raises
// EFileError (or returns false) and leaves the old file as it was, except
// after a failed write in place.
//
// A symbolic link of the user's own (or of the folder's owner, or in a
// folder no one else may change) is followed: the file it names is
// replaced, the link stays. A link another user put in a shared folder is
// refused, and so is such a link in place of a folder on the way: every
// folder of the path is opened from the one before it, without following
// a link another user may have planted. A replaced file of the user's own
// keeps its permissions; a new one, or one that belonged to another user,
// gets 0666 less the umask.

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace plat {

void writeFileAtomically(const QString& fileName, const QByteArray& bytes);
// The same, reporting failure by result and error text instead of raising.
bool tryWriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

// For a file that may hold a secret: the file is 0600 before the first byte
// reaches it, whatever the umask or the old file's mode. Written in place, a
// file that cannot be made private is refused.
void writePrivateFile(const QString& fileName, const QByteArray& bytes);
bool tryWritePrivateFile(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

// Reads the whole of a file that a user, a report or a setting names: a
// regular file only (a pipe, a device or a folder is refused without
// waiting on it), of at most maxBytes. False with the reason ("Not a
// regular file.", the bound, or the system's words); the callers name the
// file.
bool readRegularFile(const QString& fileName, qint64 maxBytes, QByteArray& bytes, QString* error = nullptr);
// The bound of files of text the program reads whole: reports, settings,
// language files, the client's files.
constexpr qint64 kMostTextFileBytes = 64 * 1024 * 1024;

// Writes all the bytes: a short write (a disk that fills up) is followed by
// a write of the rest, so that the error given is the system's own ("No
// space left on device") and not that of the short write. False and the
// error text when not every byte was written.
bool writeWhole(QIODevice& device, const char* data, qint64 size, QString* error = nullptr);

// The one way the program opens a file it writes for the user: exports,
// documents, saved reports and settings. Bytes written go to the new file
// beside the target as they come (kept a little in memory), so that an
// export of any size streams; commit() makes it the target. An object that
// is not committed drops the new file. errorString() gives the reason of a
// failure in the system's words; the callers name the file.
class SafeFile : public QIODevice {
public:
    explicit SafeFile(const QString& fileName, bool privateFile = false, QObject* parent = nullptr);
    ~SafeFile() override;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Only QIODevice::WriteOnly.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // Writes what is held, makes the file the target and closes. False with
    // errorString() when any byte did not reach the disk or the target was
    // not replaced; the old file then stays (but after a write in place).
    bool commit();
    // Drops the new file; the target stays as it was.
    void cancelWriting();
    QString fileName() const { return fileName_; }
    // The new file's descriptor, for a copy the kernel makes before
    // anything is written through the device; -1 when not open.
    int handle() const { return fd_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool flushHeld();
    bool nameUnnamed(int fd);
    void fail(int code);
    void discard();

    QString fileName_;
    bool private_;
    int fd_ = -1;
    int dir_ = -1;       // the target's folder, opened through no planted link
    QByteArray base_;    // the name in it the new file replaces
    QByteArray created_; // the new file beside the target; empty when written in place
    bool unnamed_ = false; // the new file has no name yet (O_TMPFILE): it is given one at commit
    QByteArray held_;
    bool failed_ = false;
};

// A device for code that writes through a QIODevice: it gathers what is
// written, and commit() saves it whole by the rules above. Nothing reaches
// the disk before commit().
class PendingFile : public QBuffer {
public:
    explicit PendingFile(const QString& fileName, bool privateFile = false, QObject* parent = nullptr);
    bool commit();
    QString fileName() const { return fileName_; }

private:
    QString fileName_;
    bool private_;
};

// A folder of this process's own temporary files, "<prefix>XXXXXX" in a
// folder of the user's (base). The folder is locked (flock) while the
// process that made it lives, so that one a killed run left can be told
// from one a running program still writes in: making a new one first
// removes every lockable folder of the same naming pattern the user owns in
// base, when base is closed to others (mode 0700, the user's). Removed with
// its files when the object goes.
class OwnTempFolder {
public:
    OwnTempFolder(const QString& base, const QString& prefix);
    ~OwnTempFolder();
    OwnTempFolder(const OwnTempFolder&) = delete;
    OwnTempFolder& operator=(const OwnTempFolder&) = delete;
    bool isValid() const { return lock_ >= 0; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
    int lock_ = -1;
};

} // namespace plat
