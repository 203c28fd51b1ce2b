// The routines of the common files unit that reach windows: a backup goes
// through the any-file routines (a file in the database file system may ask
// for its logon), and the build check shows a box. Apart from the others, so
// that units without windows find their user files without Qt Widgets.

#include "DravikCommonFiles.h"

#include "AnyFile.h"
#include "DravikCommonMessages.h"
#include "Screen.h"

bool MakeBackupFile(const QString& fileName)
{
    const qsizetype dot = FileExtensionDot(fileName);
    if (dot >= 0 && fileName.mid(dot + 1).startsWith(QLatin1Char('~')))
        return true;
    try {
        const plat::BusyCursor wait;
        const QString backup = BackupFileName(fileName);
        // Through the any-file routines, so that a report kept in the
        // database file system gets its backup there too.
        DeleteAnyFile(backup);
        return CopyAnyFile(fileName, backup);
    } catch (...) {
        return false;
    }
}

void CheckBuildFlags(TBuildFlags flags)
{
    if ((flags & BuildFlag(0)) || (flags & BuildFlag(1)) || !(flags & BuildFlag(2)))
        ErrorMessage(QString(), "Rebuild required!", {}, QByteArray(), {mbOK});
}
