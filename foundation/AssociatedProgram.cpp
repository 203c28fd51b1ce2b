/*
 * Asks xdg-mime for the default program of the file's type, then hands the file to xdg-open. Only
 * a clear answer of none stops it; when the query cannot be made or fails, the opener is tried
 * anyway.
 */
#include "AssociatedProgram.h"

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
    // The caller is blocked while this waits, for up to 10 seconds.
    if (!process.waitForFinished(kQueryLimitMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    known = true;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool OpenWithAssociatedProgram(const QString& fileName)
{
    // The type comes from the file name alone; the content is not looked at.
    const QString type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    bool known = false;
    if (defaultProgramOf(type, known).isEmpty() && known)
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && QProcess::startDetached(opener, {fileName});
}
