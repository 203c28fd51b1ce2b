/*
 * Reads and formats small pieces of INI text and runs the open-file dialog. Number text passes
 * through parseWholeInteger or parseDotFloat, which write their output argument only on success,
 * so a caller may preset it; StrToIntDefault builds on the former and narrows the result to 32
 * bits. GetWideSectionLines compares headers in upper-cased 8-bit form but hands back the original
 * wide lines. The functions share no changing state.
 */
#include "INIStringListUnit.h"

#include "Ansi.h"
#include "DravikCommonDialogs.h"
#include "Letters.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QByteArray trimRightControls(const QByteArray& s)
{
    qsizetype n = s.size();
    // The cast to unsigned keeps bytes from 0x80 up from comparing as negative where char is
    // signed, which would trim accented letters at the end.
    while (n > 0 && static_cast<unsigned char>(s.at(n - 1)) <= ' ')
        --n;
    return s.left(n);
}

} // namespace

namespace qzini {

bool parseWholeInteger(QStringView text, int64_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only leading blanks are skipped; a trailing one fails the digit test below, so "12 " is
    // rejected.
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= n)
        return false;
    // Accumulate as a negative number so that the smallest value fits.
    int64_t acc = 0;
    for (; i < n; ++i) {
        if (!isDigit(text[i]))
            return false;
        const int d = text[i].unicode() - '0';
        // Tests before multiplying, because signed overflow is undefined. With acc at
        // -922337203685477580, digit 8 passes and gives exactly the minimum; for digit 9 the limit
        // becomes -922337203685477579, acc lies below it and the text is refused.
        if (acc < (std::numeric_limits<int64_t>::min() + d) / 10)
            return false;
        acc = acc * 10 - d;
    }
    if (!negative) {
        // 9223372036854775808 without a minus sign has no positive counterpart in 64 bits, and
        // negating it would overflow.
        if (acc == std::numeric_limits<int64_t>::min())
            return false;
        acc = -acc;
    }
    value = acc;
    return true;
}

bool parseDotFloat(QStringView text, double& value)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    // Check the syntax ourselves: from_chars accepts "inf", "nan" and hex
    // forms that are no numbers here, and no leading "+".
    QByteArray plain;
    qsizetype i = b;
    if (i < e && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            plain += '-';
        ++i;
    }
    int digits = 0;
    while (i < e && isDigit(text[i])) {
        plain += char(text[i++].unicode());
        ++digits;
    }
    if (i < e && text[i] == QLatin1Char('.')) {
        plain += '.';
        ++i;
        while (i < e && isDigit(text[i])) {
            plain += char(text[i++].unicode());
            ++digits;
        }
    }
    // Digits on either side of the point will do: "5." and ".5" pass, while "." or "-" alone fails
    // here.
    if (digits == 0)
        return false;
    if (i < e && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < e && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            plain += char(text[i++].unicode());
        int expDigits = 0;
        while (i < e && isDigit(text[i])) {
            plain += char(text[i++].unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over, such as the "x" in "1.5x" or a blank between digits, makes the whole
    // text invalid.
    if (i != e)
        return false;
    double v = 0;
    const auto r = std::from_chars(plain.constData(), plain.constData() + plain.size(), v);
    // Syntax is settled by now, so what fails here is mainly range: "1e999" gives an error code
    // and value stays untouched.
    if (r.ec != std::errc() || r.ptr != plain.constData() + plain.size())
        return false;
    value = v;
    return true;
}

QStringList dialogFilterToNameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // The bound i + 1 drops a last description that has no pattern part after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'))) {
            const QString t = p.trimmed();
            if (t.isEmpty())
                continue;
            // "*.*" means every file; on Linux names need not hold a point.
            patterns << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
        }
        if (patterns.isEmpty())
            continue;
        // A description that shows its own patterns ("HTML Files (*.html)")
        // would show them twice; Qt reads the patterns from the last brackets.
        static const QRegularExpression shown(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        desc.remove(shown);
        // The two-argument arg() fills both places in one pass, so a "%2" inside the description
        // is not taken for a placeholder.
        out << QStringLiteral("%1 (%2)").arg(desc, patterns.join(QLatin1Char(' ')));
    }
    return out;
}

} // namespace qzini

QString BoolToIniText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool IniTextToBool(const QString& text)
{
    const QString up = plat::upperCaseAZ(text);
    return up == QLatin1String("TRUE") || up == QLatin1String("YES");
}

int32_t StrToIntDefault(const QString& text, int32_t Default)
{
    // Parsed in 64 bits first, so that 2147483648 is seen to be too large and yields Default
    // instead of wrapping.
    int64_t v = 0;
    if (!qzini::parseWholeInteger(text, v) || v < std::numeric_limits<int32_t>::min()
        || v > std::numeric_limits<int32_t>::max())
        return Default;
    return int32_t(v);
}

std::unique_ptr<TStringList> GetWideSectionLines(const TStringList& Lines, const QString& Section)
{
    auto result = std::make_unique<TStringList>();
    const QByteArray wanted = plat::upperCaseAZ(plat::ansi::encode(Section));
    // Starts empty, so lines ahead of the first header belong to no named section.
    QByteArray current;
    for (int i = 0; i < Lines.Count(); ++i) {
        const QString& line = Lines[i];
        const QByteArray up = plat::upperCaseAZ(plat::ansi::encode(line));
        // A header needs its bracket in the first column; an indented "[Name]" counts as an
        // ordinary line of the current section.
        if (up.startsWith('[')) {
            QByteArray name = trimRightControls(up).mid(1);
            // The closing bracket is optional: "[Main" and "[Main]" followed by blanks both name
            // the section MAIN.
            if (name.endsWith(']'))
                name.chop(1);
            current = name;
        } else if (current == wanted) {
            result->Add(line);
        }
    }
    return result;
}

bool BrowseForOpenFile(QString& FileName, const QString& Filter, const QString& Title)
{
    // Owned by no window, as the dialog belonged to the application.
    TOpenDialog dialog;
    const QFileInfo fi(FileName);
    if (!FileName.isEmpty()) {
        dialog.InitialDir = fi.absolutePath();
        dialog.FileName = fi.fileName();
    }
    dialog.Filter = Filter;
    TranslateDialogFilter(dialog);
    dialog.Options = ofHideReadOnly | ofNoChangeDir | ofPathMustExist | ofFileMustExist;
    dialog.Title = Title;
    // FileName is assigned only past this point, so cancelling leaves the caller's value as it
    // was.
    if (!dialog.Execute() || dialog.FileName.isEmpty())
        return false;
    FileName = dialog.FileName;
    return true;
}
