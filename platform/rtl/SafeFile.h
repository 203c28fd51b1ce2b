#pragma once
// Saving that never leaves a half-written file where it can be helped: the
// bytes go to a new file beside the target, which then replaces it. A
// folder that takes no new files (while the file itself may be written)
// gets the bytes written in place instead, so that such a file can still be
// saved. A failed save raises EFileError (or returns false) and leaves the
// old file as it was, except after a failed write in place.
//
// Symbolic links are followed: the file they name is replaced, the link
// stays. A replaced file keeps its permissions; a new one gets 0666 less
// the umask.

#include <QBuffer>
#include <QByteArray>
#include <QString>

class QSaveFile;

namespace plat {

void writeFileAtomically(const QString& fileName, const QByteArray& bytes);
// The same, reporting failure by result and error text instead of raising.
bool tryWriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

// For a file that may hold a secret: the file is 0600 before the first byte
// reaches it, whatever the umask or the old file's mode. Written in place, a
// file that cannot be made private is refused.
void writePrivateFile(const QString& fileName, const QByteArray& bytes);
bool tryWritePrivateFile(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

// A device for code that writes through a QIODevice: it gathers what is
// written, and commit() saves it whole by the rules above. Nothing reaches
// the disk before commit().
// Writes all the bytes: a short write (a disk that fills up) is followed by
// a write of the rest, so that the error given is the system's own ("No
// space left on device") and not that of the short write. False and the
// error text when not every byte was written.
bool writeWhole(QIODevice& device, const char* data, qint64 size, QString* error = nullptr);

// Commits a QSaveFile only when every byte it buffered reached the disk:
// QSaveFile's own commit does not look at the last flush, so a disk that
// fills up would leave a cut file in place of the old one. On failure the
// file is dropped, the old one stays, and the error is the system's own.
bool commitWhole(QSaveFile& file, QString* error = nullptr);

// Whether opening fileName for writing would follow a link that another user
// planted: the name is a symbolic link in a folder that others may write to
// and only their own files may be removed from (the sticky bit of /tmp), and
// the link belongs neither to this user nor to the folder's owner. The rule
// is the one the kernel applies when it protects such links; outputs named
// by the user refuse such a target rather than write through it.
bool isPlantedLink(const QString& fileName);
// The error text for a refused target, empty when the target may be written.
QString plantedLinkError(const QString& fileName);

class PendingFile : public QBuffer {
public:
    explicit PendingFile(const QString& fileName, bool privateFile = false, QObject* parent = nullptr);
    bool commit();
    QString fileName() const { return fileName_; }

private:
    QString fileName_;
    bool private_;
};

} // namespace plat
