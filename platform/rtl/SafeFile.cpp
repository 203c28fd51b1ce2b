#include "SafeFile.h"

#include "Exception.h"

#include <QSaveFile>

namespace plat {

bool tryWriteFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QString err;
    if (!tryWriteFileAtomically(fileName, bytes, &err))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, err));
}

} // namespace plat
