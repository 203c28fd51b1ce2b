#include "AssociatedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kQueryLimitMs = 10000;

// The desktop entry of the type's default program, empty for none; known
// stays false when the desktop cannot tell.
QString defaultProgramOf(const QString& mimeType, bool& known)
{
    known = false;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return {};
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!process.waitForFinished(kQueryLimitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    known = true;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool OpenWithAssociatedProgram(const QString& fileName)
{
    const QString type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    bool known = false;
    if (defaultProgramOf(type, known).isEmpty() && known)
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && QProcess::startDetached(opener, {fileName});
}

QString KeepUnopenedFile(const QString& fileName)
{
    // The documents folder the desktop names, else the home folder: where
    // a user looks for a file, and which nothing cleans up.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QFileInfo source(fileName);
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    for (int n = 1; n <= 999; ++n) {
        const QString name = QStringLiteral("Export %1").arg(n, 3, 10, QLatin1Char('0')) + suffix;
        const QString target = QDir(folder).filePath(name);
        // Neither a move nor a copy replaces a file that is there.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (QFile::rename(fileName, target))
            return target;
        if (QFileInfo::exists(target))
            continue;
        return {};
    }
    return {};
}
