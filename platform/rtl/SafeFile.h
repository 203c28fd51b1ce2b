#pragma once
// Saving that never leaves a half-written file: the bytes go to a new file
// beside the target, which then replaces it. A failed save raises EFileError
// and leaves the old file as it was.

#include <QByteArray>
#include <QString>

namespace plat {

void writeFileAtomically(const QString& fileName, const QByteArray& bytes);
// The same, reporting failure by result and error text instead of raising.
bool tryWriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

} // namespace plat
