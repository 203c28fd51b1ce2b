/*
 * Sorts each path by its prefix and runs either the database file system calls or the local ones
 * from plat and Qt. Contents travel as one whole byte array: a load reads it before filling the
 * list, a save builds it before touching the target. Loads and saves on the database side go
 * through onVorn, which words failures as file errors, while the tests, copy, delete and folder
 * routines there turn any exception into false or 0. Nothing is kept between calls.
 */
#include "AnyFile.h"

#include "Ansi.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "SafeFile.h"
#include "Screen.h"
#include "VornManager.h"

#include "Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The database file system side's failures as file errors naming the file;
// a cancelled logon stays silent.
template <class F>
auto onVorn(const QString& verb, const QString& name, F&& work)
{
    try {
        return work();
    } catch (const EAbort&) {
        // Handlers are tried from the top, so the two narrow ones stand ahead of the Exception
        // one, which would reword what they let through.
        throw;
    } catch (const EFileError&) {
        throw;
    } catch (const Exception& e) {
        // One arg call fills all three places in a single pass, so a name holding "%3" is not
        // mistaken for a placeholder.
        throw EFileError(QStringLiteral("Cannot %1 file \"%2\". %3").arg(verb, name, e.message().trimmed()));
    }
}

QByteArray readLocal(const QString& name)
{
    QByteArray bytes;
    QString error;
    if (!plat::readRegularFile(name, plat::kMostTextFileBytes, bytes, &error))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, error));
    return bytes;
}

} // namespace

bool IsVornPath(const QString& path) { return path.startsWith(QLatin1String("VORN:"), Qt::CaseInsensitive); }

bool IsLocalPath(const QString& path) { return !IsVornPath(path); }

bool AnyFileExists(const QString& name)
{
    if (IsVornPath(name)) {
        try {
            return VornFileExists(name);
        } catch (...) {
            // A cancelled logon ends here too: the caller sees false and no exception.
            return false;
        }
    }
    return !name.isEmpty() && QFileInfo(name).isFile();
}

int32_t AnyFileAge(const QString& name)
{
    if (IsVornPath(name)) {
        try {
            const TDateTime date = VornFileDate(name);
            if (date == 0)
                return 0;
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
            DecodeDateTime(date, y, mo, d, h, mi, sec, ms);
            // Milliseconds are dropped, and a negative packed value becomes 0, so this side never
            // answers the -1 that marks a missing local file.
            return std::max(0, plat::packDosDateTime(y, mo, d, h, mi, sec));
        } catch (...) {
            return 0;
        }
    }
    const int32_t age = plat::fileDosDateTime(name);
    if (DebugLogEnabled())
        DebugLog("FileAge: " + plat::ansi::encode(name) + " = " + QByteArray::number(age));
    return age;
}

void LoadStringsFromAnyFile(TAnsiStringList& list, const QString& name)
{
    const plat::BusyCursor wait;
    // The read finishes before SetText runs, so a failed one leaves the list as it was.
    list.SetText(IsVornPath(name) ? onVorn(QStringLiteral("read"), name, [&] { return ReadVornFile(name); })
                                  : readLocal(name));
}

void LoadStringsFromAnyFile(TStringList& list, const QString& name)
{
    const plat::BusyCursor wait;
    list.SetText(TStringList::decodeFileText(
        IsVornPath(name) ? onVorn(QStringLiteral("read"), name, [&] { return ReadVornFile(name); }) : readLocal(name)));
}

void SaveStringsToAnyFile(const TStringList& list, const QString& name)
{
    const plat::BusyCursor wait;
    const QString text = list.Text();
    bool lossless = false;
    // lossless covers the text as a whole: a single character outside the code page sends every
    // line out as UTF-8, and the mark in front lets the TStringList load pick the right decoding.
    QByteArray bytes = plat::ansi::encode(text, &lossless);
    if (!lossless)
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (IsVornPath(name))
        onVorn(QStringLiteral("write"), name, [&] { WriteVornFile(name, bytes); });
    else
        plat::writeFileAtomically(name, bytes);
}

void SaveStringsToAnyFile(const TAnsiStringList& list, const QString& name)
{
    const plat::BusyCursor wait;
    if (IsVornPath(name))
        onVorn(QStringLiteral("write"), name, [&] { WriteVornFile(name, list.Text()); });
    else
        plat::writeFileAtomically(name, list.Text());
}

bool CopyAnyFile(const QString& source, const QString& dest)
{
    if (IsVornPath(source) != IsVornPath(dest))
        return false;
    if (IsVornPath(source)) {
        try {
            WriteVornFile(dest, ReadVornFile(source));
            return true;
        } catch (...) {
            return false;
        }
    }
    try {
        // A copy is no more open than its source: a file only its owner may
        // read (a report that holds a password) gives a private copy.
        struct stat st {};
        // Mode 0600 leaves no group or other bits and gives a private copy; 0644 leaves 044 and
        // takes the ordinary write.
        const bool ownerOnly =
            ::stat(QFile::encodeName(source).constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
        const QByteArray bytes = readLocal(source);
        return ownerOnly ? plat::tryWritePrivateFile(dest, bytes) : plat::tryWriteFileAtomically(dest, bytes);
    } catch (const Exception&) {
        return false;
    }
}

bool DeleteAnyFile(const QString& name)
{
    if (IsVornPath(name)) {
        try {
            DeleteVornFile(name);
            return true;
        } catch (...) {
            return false;
        }
    }
    return QFile::remove(name);
}

bool ForceAnyDirectories(const QString& dir)
{
    if (IsVornPath(dir)) {
        try {
            ForceVornDirectories(dir);
            return true;
        } catch (...) {
            return false;
        }
    }
    // mkpath also answers true for a folder that is already there.
    return !dir.isEmpty() && QDir().mkpath(dir);
}
