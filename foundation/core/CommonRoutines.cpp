/*
 * Answers questions about how the program was started, where it may put files and which version it
 * is, and also formats numbers and edits path endings. Switch lookups go through ProgramArguments,
 * which prefers a replaced list over Qt's. The replaced arguments, the registered version and the
 * fallback temporary folder are process-wide, each under its own mutex, so RegisterProductVersion
 * must run before a version text can be read. FloatToFixedWidth calls fixedText twice, first to
 * measure and then to print. The path helpers choose their separator from the path's prefix.
 */
#include "CommonRoutines.h"

#include "INIStringListUnit.h"
#include "Letters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- command line ----------------------------------------------------------

std::mutex argsMutex;
// Unset means Qt's arguments are used; an empty list that was set still counts as a replacement.
std::optional<QStringList> argsOverride;

QString withoutSlash(const QString& s) { return s.startsWith(QLatin1Char('/')) ? s.mid(1) : s; }

// A parameter matches a switch name as a value (NAME=...) or as a word.
bool matchSwitch(const QString& parameter, const QString& name, bool valueForm)
{
    // Both sides lose one slash and their case for the comparison only: "/lang=de" against "Lang"
    // compares "LANG=DE" with the prefix "LANG=".
    const QString p = plat::upperCaseAZ(withoutSlash(parameter));
    const QString n = plat::upperCaseAZ(withoutSlash(name));
    if (valueForm)
        return p.startsWith(n + QLatin1Char('='));
    return p == n;
}

// --- version ---------------------------------------------------------------

std::mutex versionMutex;
std::optional<std::array<uint16_t, 4>> registeredVersion;

QString runningProgramPath()
{
    // Qt knows the path only once an application object exists; before that the kernel's link to
    // the running executable is resolved.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// --- temporary folder ------------------------------------------------------

std::mutex tempMutex;
QString freshTempFolder; // made by mkdtemp when the usual one cannot be used

// The folder when it is a real folder of ours, closed to others.
bool isPrivateFolder(const QByteArray& path)
{
    // lstat does not follow links, so a link fails the S_ISDIR test even when it points to a
    // folder of ours.
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString privateFolderIn(const QString& base)
{
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return {};
    const QString dir = QDir::cleanPath(base) + QStringLiteral("/quorvex-") + QString::number(geteuid());
    const QByteArray path = QFile::encodeName(dir);
    mkdir(path.constData(), 0700); // an existing one is checked below
    if (isPrivateFolder(path))
        return dir + QLatin1Char('/');
    // Somebody else's folder, or a link: never use it; make one of our own.
    std::lock_guard lock(tempMutex);
    // The earlier fallback is reused only while it lies under the same base and still passes the
    // check; otherwise every call would leave another folder behind.
    if (!freshTempFolder.isEmpty() && freshTempFolder.startsWith(QDir::cleanPath(base) + QLatin1Char('/'))
        && isPrivateFolder(QFile::encodeName(freshTempFolder)))
        return freshTempFolder + QLatin1Char('/');
    // mkdtemp overwrites the X's in place, so this buffer must be writable and holds the real name
    // afterwards.
    QByteArray templ = QFile::encodeName(QDir::cleanPath(base) + QStringLiteral("/quorvex-")
                                         + QString::number(geteuid()) + QStringLiteral("-XXXXXX"));
    if (!mkdtemp(templ.data()))
        return {};
    freshTempFolder = QFile::decodeName(templ);
    return freshTempFolder + QLatin1Char('/');
}

// --- numbers ---------------------------------------------------------------

// Value in fixed notation with the given number of decimals. The value is
// first taken to 15 significant digits and then rounded half away from zero,
// so that 1.005 gives 1.01 as the user reads it, not 1.00 as its binary
// neighbour would. A value that rounds to zero has no sign.
QString fixedText(double value, int decimals)
{
    // Callers must pass a finite value and decimals of at least 0: infinities and NaN have no
    // exponent to parse below.
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
    const std::string s(buf.data(), r.ptr);
    size_t i = 0;
    const bool negative = s[0] == '-';
    if (negative)
        ++i;
    std::string digits;
    for (; i < s.size() && s[i] != 'e'; ++i)
        if (s[i] != '.')
            digits += s[i];
    const int exponent = std::atoi(s.c_str() + i + 1);
    int intLen = exponent + 1; // digits before the point
    // Below 0.1 the zeros after the point are missing from the digits: 0.05 has exponent -2, so
    // intLen is -1 and one zero is put in front, giving "05...".
    if (intLen <= 0) {
        digits.insert(0, size_t(-intLen), '0');
        intLen = 0;
    }
    const size_t keep = size_t(intLen + decimals);
    // Pads so that digits[keep], the digit that decides the rounding, exists.
    if (digits.size() < keep + 1)
        digits.append(keep + 1 - digits.size(), '0');
    std::string kept = digits.substr(0, keep);
    if (digits[keep] >= '5') {
        int k = int(kept.size()) - 1;
        for (; k >= 0; --k) {
            if (kept[size_t(k)] == '9') {
                kept[size_t(k)] = '0';
            } else {
                ++kept[size_t(k)];
                break;
            }
        }
        // The carry ran through every kept digit: 9.96 with one decimal keeps "99", which turns to
        // "00" and then "100", and with intLen now 2 reads 10.0.
        if (k < 0) {
            kept.insert(0, 1, '1');
            ++intLen;
        }
    }
    std::string intPart = kept.substr(0, size_t(intLen));
    const std::string frac = kept.substr(size_t(intLen));
    // For a value below 1 the integer part is empty here and becomes "0".
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string("0") : intPart.substr(nz);
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero ? "-" : "") + intPart;
    if (decimals > 0)
        out += '.' + frac;
    return QString::fromLatin1(out.c_str());
}

// --- paths -----------------------------------------------------------------

bool isVornPath(const QString& path) { return path.startsWith(QLatin1String("vorn:"), Qt::CaseInsensitive); }

QChar separatorOf(const QString& path) { return isVornPath(path) ? QLatin1Char('\\') : QLatin1Char('/'); }

// Index of the extension's "." or -1.
qsizetype extensionStart(const QString& name)
{
    const bool vorn = isVornPath(name);
    // Whichever comes first from the end decides: "/a.b/c" meets "/" and has no extension, while
    // in ".profile" the whole name counts as one.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('.'))
            return i;
        if (c == QLatin1Char('/') || (vorn && (c == QLatin1Char('\\') || c == QLatin1Char(':'))))
            return -1;
    }
    return -1;
}

} // namespace

// --- command line ----------------------------------------------------------

void SetProgramArguments(const QStringList& arguments)
{
    std::lock_guard lock(argsMutex);
    argsOverride = arguments;
}

void ResetProgramArguments()
{
    std::lock_guard lock(argsMutex);
    argsOverride.reset();
}

QStringList ProgramArguments()
{
    {
        std::lock_guard lock(argsMutex);
        if (argsOverride)
            return *argsOverride;
    }
    // Qt's list needs an application object; before there is one, no switch is found.
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::arguments();
}

QString GetSwitchValue(const QString& Name)
{
    const QStringList args = ProgramArguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!matchSwitch(args[i], Name, true))
            continue;
        // Taken from the original parameter, so the value keeps its case. The first match ends the
        // search even when its value is empty.
        QString value = args[i].mid(args[i].indexOf(QLatin1Char('=')) + 1);
        if (value.size() > 255) {
            qsizetype cut = 255;
            if (value.at(cut - 1).isHighSurrogate())
                --cut; // never half a character
            value.truncate(cut);
        }
        return value;
    }
    return {};
}

bool IsSwitchSet(const QString& Name)
{
    const QStringList args = ProgramArguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        if (matchSwitch(args[i], Name, false))
            return true;
    return false;
}

// --- folders ---------------------------------------------------------------

QString GetProgramFolder()
{
    // The first call fixes the result for the life of the process; initialising a local static is
    // thread-safe.
    static const QString folder = [] {
        QString dir = QFileInfo(runningProgramPath()).absolutePath();
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        return dir;
    }();
    return folder;
}

QString GetTempFolder()
{
    // The folder is checked again on each call, so one deleted meanwhile is made anew. "/tmp" is
    // the second chance when TMPDIR names an unusable place.
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        const QString dir = privateFolderIn(base);
        if (!dir.isEmpty())
            return dir;
    }
    // Nothing private could be made: the system's folder, where our files
    // are still created exclusively.
    return AddBackslash(QDir::tempPath());
}

// --- product version -------------------------------------------------------

void RegisterProductVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build)
{
    std::lock_guard lock(versionMutex);
    registeredVersion = std::array<uint16_t, 4>{major, minor, release, build};
}

QString GetProductVersionText(const QString& FileName)
{
    if (!FileName.isEmpty()) {
        const QString own = QFileInfo(runningProgramPath()).canonicalFilePath();
        // canonicalFilePath is empty for a file that does not exist, so without the first test two
        // unresolved paths would count as equal.
        if (own.isEmpty() || QFileInfo(FileName).canonicalFilePath() != own)
            return {};
    }
    std::lock_guard lock(versionMutex);
    if (!registeredVersion)
        return {};
    const auto& v = *registeredVersion;
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

// --- numbers ---------------------------------------------------------------

QString FloatToFixedWidth(int Width, double Value)
{
    Width = std::min(Width, 22);
    // A Width of 0 or less gives an empty text for any value.
    const QString stars = Width > 0 ? QString(Width, QLatin1Char('*')) : QString();
    if (!std::isfinite(Value))
        return stars;
    const QString full = fixedText(Value, 8);
    const qsizetype point = full.indexOf(QLatin1Char('.'));
    const int intChars = int(point >= 0 ? point : full.size());
    // The minus sign counts too, so 14 integer digits, or 13 after a minus, give stars even at
    // Width 22.
    if (intChars >= 14)
        return stars;
    // One place goes to the point: 3.14159265 in Width 6 leaves 4 decimals and gives "3.1416".
    int decimals = Width - intChars - 1;
    if (decimals == -1)
        decimals = 0; // the integer part fills the width exactly
    if (decimals < -1)
        return stars;
    QString text = fixedText(Value, decimals);
    // Without a point the zeros belong to the integer, and 100 would shrink to 1.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    while (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    // Rounding can add a digit after the measuring: 9.6 in Width 1 becomes "10" and so gives "*".
    return text.size() <= Width ? text : stars;
}

int32_t ShortStrToInt(const QString& text) { return StrToIntDefault(text.left(10), 0); }

// --- paths -----------------------------------------------------------------

QString AddBackslash(const QString& path)
{
    const QChar sep = separatorOf(path);
    // An empty path stays empty; a separator alone would turn a relative name joined to it into
    // one at the root.
    if (path.isEmpty() || path.endsWith(sep))
        return path;
    return path + sep;
}

QString RemoveBackslash(const QString& path)
{
    const QChar sep = separatorOf(path);
    return path.endsWith(sep) ? path.left(path.size() - 1) : path;
}

void AddDefaultExt(QString& FileName, const QString& Ext)
{
    if (FileName.isEmpty() || FileName.endsWith(QLatin1Char('.')) || extensionStart(FileName) >= 0)
        return;
    FileName += Ext;
}

void ReplaceFileExt(QString& FileName, const QString& Ext)
{
    const qsizetype p = extensionStart(FileName);
    if (p >= 0)
        FileName.truncate(p);
    FileName += Ext;
}

// --- forms and keys --------------------------------------------------------

bool IsCtrlDown()
{
    // The cast also fails for a null instance and for a console program's QCoreApplication,
    // neither of which has a keyboard to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // Asks the window system for the present state rather than the one at the last event handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
