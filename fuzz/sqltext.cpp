// The SQL-text helpers over text a user typed or a file held: the bind
// variables of a statement, its line breaks as sent, comment blanking, white-space compression, word
// search, the kind and name of a PL/SQL source, UTF-8 and Oracle's DATE
// bytes, and the HTML escaping of data. The input is taken as UTF-8 and,
// for the 8-bit helpers, as bytes.

#include "FuzzSupport.h"

#include "DravikCommonHtml.h"
#include "DravikCommonSource.h"
#include "DravikCommonText.h"
#include "Exception.h"
#include "OracleText.h"

#include <cmath>

namespace {

void bindVariables(const QString& sql)
{
    const auto all = FindVariables(sql, true);
    const auto distinct = FindVariables(sql, false);
    QZ_FUZZ_CHECK(distinct->Count() <= all->Count(), QString());
    int previous = 0;
    for (int i = 0; i < all->Count(); ++i) {
        const int p = VariablePosition(*all, i);
        QZ_FUZZ_CHECK(p > previous && p <= sql.size() && sql[p - 1] == QLatin1Char(':'),
                      QStringLiteral("variable %1 at %2").arg(all->Strings(i)).arg(p));
        QZ_FUZZ_CHECK(!all->Strings(i).isEmpty(), QString());
        previous = p;
    }
    for (int i = 0; i < distinct->Count(); ++i)
        QZ_FUZZ_CHECK(all->IndexOf(distinct->Strings(i)) >= 0, distinct->Strings(i));
}

void sentText(const QString& sql)
{
    // What stays of the carriage returns stands in literals, so a second pass changes nothing.
    const QString sent = LineBreaksAsSent(sql);
    QZ_FUZZ_CHECK(sent.size() <= sql.size(), QString());
    QZ_FUZZ_CHECK(LineBreaksAsSent(sent) == sent, sent);
    if (!sql.contains(QLatin1Char('\r')))
        QZ_FUZZ_CHECK(sent == sql, sent);
}

void textHelpers(const QString& text, const QByteArray& bytes)
{
    for (bool literals : {false, true}) {
        const QString blanked = BlankComments(text, literals);
        QZ_FUZZ_CHECK(blanked.size() == text.size(), QString());
    }
    CompressWhiteSpace(text);
    NormalizeSourceLine(text);
    NormalizeSourceLine(bytes);
    UnquoteW(text);
    StripBlanksUpperW(text);
    RemoveParenthesized(bytes);
    XMLName(bytes);
    WideToAnsiOrUTF8(text);
    const QString first = FirstLine(text).trimmed();
    const QString rest = text.mid(FirstLine(text).size());
    if (!first.isEmpty()) {
        const int at = FindWord(first, rest);
        QZ_FUZZ_CHECK(at >= 0 && at <= rest.size(), QString());
        WideReplace(rest, first, QStringLiteral("x"), true, wrReplaceAll | wrIgnoreCase);
        ContainsQuotedName(first, rest);
        if (first.size() <= 64 && rest.size() <= 256)
            MatchesWildcard(first, rest);
    }
}

void sourceHelpers(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    bool alterType = false;
    const int header = FindSourceHeader(lines, true, alterType);
    QZ_FUZZ_CHECK(header >= -1 && header < lines.size(), QString());
    for (bool blank : {false, true}) {
        QByteArray kind;
        int line = 0;
        GetSourceType(lines, kind, line, blank);
        QZ_FUZZ_CHECK(line >= 0 && line <= lines.size(), QString());
        GetSourceName(lines, false, blank);
        GetSourceName(lines, true, blank);
        bool found = false;
        const int body = GetSourceBodyLine(lines, kind, blank, found);
        QZ_FUZZ_CHECK(body >= 0 && body <= lines.size(), QString());
    }
}

void encodings(const QByteArray& bytes)
{
    UTFConversionFailed[utfDecode] = false;
    const QString wide = UTF8ToWideString(bytes);
    if (!UTFConversionFailed[utfDecode]) {
        UTFConversionFailed[utfEncode] = false;
        QZ_FUZZ_CHECK(WideStringToUTF8(wide) == bytes, QStringLiteral("valid UTF-8 did not come back"));
        QZ_FUZZ_CHECK(!UTFConversionFailed[utfEncode], QString());
    }
    // Set 871 also takes surrogate halves; whatever it accepts comes back
    // through its own encoding.
    UTFConversionFailed[utfDecode] = false;
    const QString halves = UTF8ToWideString(bytes, 871);
    if (!UTFConversionFailed[utfDecode]) {
        QZ_FUZZ_CHECK(UTF8ToWideString(WideStringToUTF8(halves, 871), 871) == halves,
                      QStringLiteral("set 871 text did not come back"));
        QZ_FUZZ_CHECK(!UTFConversionFailed[utfDecode], QString());
    }
    QZ_FUZZ_CHECK(UpperCaseWide(wide).size() == wide.size(), QString());
    if (bytes.size() >= 7) {
        const TDateTime when = OracleDateToDateTime(reinterpret_cast<const uint8_t*>(bytes.constData()));
        QZ_FUZZ_CHECK(std::isfinite(when), QString());
        DateToSQL(when);
        try {
            const TOracleDateBytes again = DateTimeToOracleDate(when);
            OracleDateToDateTime(again);
        } catch (const Exception&) {
            // The day before year 1 is no Oracle date.
        }
    }
}

void htmlHelpers(const QString& text, const QByteArray& bytes)
{
    for (bool display : {false, true}) {
        // Without allowed tags no markup of the data's own may come through:
        // the only "<" is that of a line break the display mode writes.
        QString plain = HTMLEncodeW(text, display, false, false);
        plain.remove(QStringLiteral("<BR>"));
        QZ_FUZZ_CHECK(!plain.contains(QLatin1Char('<')) && !plain.contains(QLatin1Char('>'))
                          && !plain.contains(QLatin1Char('"')),
                      plain);
        const QString tagged = HTMLEncodeW(text, display, true, true);
        // A link that survives names no script scheme, as far as a reader
        // that knows only the plain colon can tell.
        const QString lower = tagged.toLower();
        for (const char* attribute : {"href=\"", "src=\""})
            for (const char* scheme : {"javascript:", "vbscript:"})
                QZ_FUZZ_CHECK(!lower.contains(QLatin1String(attribute) + QLatin1String(scheme)), tagged);
        HTMLEncode(bytes, display, false, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = qzfuzz::bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    bindVariables(text);
    sentText(text);
    textHelpers(text, bytes);
    sourceHelpers(bytes);
    encodings(bytes);
    htmlHelpers(text, bytes);
    return 0;
}
