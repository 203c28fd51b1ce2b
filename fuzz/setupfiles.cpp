// The installer's readers of kit and hand-over files: setup.ini through all
// its lookups, userinfo.ini, the Exec lines of desktop entries, and the
// lists of uninstall.ini, which must read back as they were written.
//
// The first byte picks the reader; the rest is its input.

#include "FuzzSupport.h"

#include "Desktop.h"
#include "INIStringList.h"
#include "Installer.h"
#include "SetupFiles.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

void fuzzSetupIni(const QByteArray& text)
{
    TSetupIni ini;
    ini.SetText(text);
    int lines = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (++lines > 24)
            break;
        const int eq = line.indexOf('=');
        const QString key = SetupText(eq < 0 ? line.trimmed() : line.left(eq).trimmed());
        // A value too long for a folder or a name never reaches the installation.
        QZ_FUZZ_CHECK(ini.ReadSetupValue(key).size() <= MaxSetupValueLength
                          && ini.ReadSectionValue(QStringLiteral("autosetup"), key).size() <= MaxSetupValueLength,
                      QStringLiteral("a value longer than the bound was read"));
        ini.ReadSetupInteger(key);
        ini.ReadAutoSetupString(key, QStringLiteral("default"));
        const bool t = ini.ReadAutoSetupBool(key, true);
        const bool f = ini.ReadAutoSetupBool(key, false);
        // The default shows only when the text is no Boolean.
        const QString value = ini.ReadAutoSetupString(key, QString());
        Q_UNUSED(value);
        QZ_FUZZ_CHECK(t || !f, QStringLiteral("a value read false with default false but true with default true"));
        ini.ReadSectionValue(QStringLiteral("register"), key);
        ini.ReadSectionValue(key, QStringLiteral("AppID"));
    }
    const QStringList deletes = ini.DeleteLines();
    // A line ends at CR, LF or CR LF, as the list reads it.
    const qsizetype lineCount = text.count('\n') + text.count('\r') - text.count("\r\n") + 1;
    QZ_FUZZ_CHECK(deletes.size() <= lineCount, QStringLiteral("more [delete] lines than lines"));
}

void fuzzUserInfo(const QByteArray& text)
{
    const TStringList info = LoadUserInfo(qzfuzz::writeTempFile(QStringLiteral("userinfo.ini"), text));
    for (const char* name : {"User", "Desktop", "Programs", "AllUserDesktop", "AllUserPrograms"})
        UserInfoValue(info, QLatin1String(name));
}

void fuzzExec(const QByteArray& text)
{
    QStringList arguments;
    plat::splitExecValue(QString::fromUtf8(text), arguments);
    // Any arguments, quoted and escaped, come back whole.
    QStringList items = QString::fromUtf8(text).split(QChar(0));
    QString line;
    for (const QString& item : items)
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + plat::quoteExecArgument(item);
    QStringList back;
    QZ_FUZZ_CHECK(plat::splitExecValue(plat::desktopStringValue(line), back) && back == items,
                  QStringLiteral("Exec arguments did not round-trip: ") + line);
}

// QString::fromUtf8 drops a U+FEFF at the start of its input; an entry may
// start with one and must read back with it.
QString utf8KeepingMark(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

void fuzzUninstallIni(const QByteArray& text)
{
    static bool once = [] {
        qputenv("QUORVEX_REGISTRY_DIR", qzfuzz::tempDir().toUtf8());
        return true;
    }();
    Q_UNUSED(once);
    TInstaller record(QStringLiteral("App"), QString());
    // Entries as the record holds them: one line each, never a header, a
    // comment or a continuation.
    for (const QByteArray& raw : text.split('\n')) {
        QString entry = utf8KeepingMark(raw).remove(QLatin1Char('\r')).remove(QChar(0));
        if (entry.trimmed().isEmpty() || entry.startsWith(QLatin1Char('[')) || entry.startsWith(QLatin1Char(';'))
            || entry.startsWith(QLatin1Char('=')) || entry != entry.trimmed())
            continue;
        record.Dirs << entry;
        if (record.Dirs.size() >= 16)
            break;
    }
    // A value the record cannot hold as one line is left out of the file, never split over
    // two: what reads back is every other value, in its order.
    QStringList held;
    for (const QString& entry : record.Dirs)
        if (RecordCanHold(entry))
            held << entry;
    record.Changed = false;
    TINIStringList list;
    list.SetText(record.UninstallIniText(QStringLiteral("log")));
    std::unique_ptr<TINIStringList> dirs = list.ExtractSection("Dirs", false);
    QStringList back;
    for (int i = 0; i < dirs->Count(); ++i)
        if (!(*dirs)[i].isEmpty())
            back << utf8KeepingMark((*dirs)[i]);
    QZ_FUZZ_CHECK(back == held, QStringLiteral("uninstall.ini lists did not read back"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    SetIniRetrySleeper([](int) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = qzfuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: fuzzSetupIni(input); break;
    case 1: fuzzUserInfo(input); break;
    case 2: fuzzExec(input); break;
    default: fuzzUninstallIni(input); break;
    }
    return 0;
}
