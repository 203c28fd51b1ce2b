// Report files as read from disk: any bytes are split into the query and
// the report, and what the writer makes of that reads back to the same
// query, options and styles, in the plain and in the locked form; a lock
// password hash comes back as it was.
//
// A lock password read in its old scrambled form is replaced by one hash
// made at start: hashing is slow by design, and a hash per input would
// leave the reader all but unfuzzed. The report tests cover the hashing.

#include "Exception.h"
#include "FuzzSupport.h"

#include "ReportCommon.h"

namespace {

QStringList flatten(const TReport& r)
{
    QStringList out{r.Username,
                    r.Password,
                    r.Database,
                    r.ConnectAs,
                    r.BkgImage,
                    QString::number(r.LockMode),
                    QString::number(r.BkgColor),
                    QString::number(r.LeftMargin),
                    QString::number(r.TopMargin),
                    QString::number(r.PageBreak),
                    QString::number(int(r.Connect) + 2 * r.FormLayout + 4 * r.OnlyNBSP + 8 * r.AddSQL
                                    + 16 * r.HandleTags)};
    const auto text = r.GetStylesText();
    for (int i = 0; i < text->Count(); ++i)
        out << (*text)[i];
    return out;
}

// The one query line the format cannot hold is written with a blank after it.
QString unescaped(const QString& sql)
{
    QStringList lines = sql.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line == QLatin1String("[Options] "))
            line.chop(1);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

static const QString& fixedHash()
{
    static const QString hash = HashLockPassword(QStringLiteral("fuzz"));
    return hash;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    (void)fixedHash();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TAnsiStringList lines;
    lines.SetText(qzfuzz::bytes(data, size));
    QString sql;
    TStringList rest;
    try {
        ReadReportFile(lines, QStringLiteral("\n"), sql, rest);
    } catch (const EFileError&) {
        return 0; // a damaged locked text, refused with its reason
    }
    TReport report;
    report.LoadFromText(rest);
    if (!report.LockedPassword.isEmpty() && !IsLockPasswordHash(report.LockedPassword))
        report.LockedPassword = fixedHash();

    for (int lockMode : {0, 1}) {
        if (lockMode)
            report.LockMode = 1;
        TAnsiStringList written;
        written.SetText(WriteReportFile(sql, report));
        QString sqlAgain;
        TStringList restAgain;
        ReadReportFile(written, QStringLiteral("\n"), sqlAgain, restAgain);
        TReport again;
        again.LoadFromText(restAgain);
        QZ_FUZZ_CHECK(unescaped(sqlAgain) == unescaped(sql), QStringLiteral("the query did not read back"));
        QZ_FUZZ_CHECK(flatten(again) == flatten(report), QStringLiteral("the report did not read back"));
        // A lock password hash is written as it is.
        QZ_FUZZ_CHECK(again.LockedPassword == report.LockedPassword, QStringLiteral("the lock hash changed"));
    }
    return 0;
}
