/*
 * Decides whether a record's value and a server value count as equal. Emptiness is settled first,
 * by a separate rule for each side, so the comparisons by Oracle type run only on two values that
 * both have content. The column's Oracle type then picks the test: a tolerance for numbers and
 * times, trimmed text, bytes, or plain Variant equality. Nothing is kept between calls.
 */
#include "OracleValueCompare.h"

#include <cmath>

using plat::TFieldType;

namespace {

QString withoutTrailingBlanks(QString text)
{
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

// The text of a value: 8-bit text as the column holds it (UTF-8 bytes on a
// UTF-8 column), anything else as the value says.
QString textOf(const Variant& value, bool utf8Column)
{
    if (value.type() == varString)
        return utf8Column ? QString::fromUtf8(value.toAnsi()) : value.toString();
    return value.toString();
}

bool isText(TFieldType t) { return t == plat::ftString || t == plat::ftMemo || t == plat::ftWideString || t == plat::ftOraClob; }
bool isBinary(TFieldType t) { return t == plat::ftBlob || t == plat::ftGraphic || t == plat::ftOraBlob; }

bool recordValueEmpty(TFieldType type, const Variant& f)
{
    if (f.isClear())
        return true;
    if (isText(type))
        return withoutTrailingBlanks(f.toString()).isEmpty();
    if (isBinary(type))
        return f.isByteArray() ? f.toBytes().isEmpty() : f.toString().isEmpty();
    return false;
}

bool serverValueEmpty(const Variant& v)
{
    return v.isClear() || (v.isText() && withoutTrailingBlanks(v.toString()).isEmpty());
}

// Numbers are compared directly. If either side does not convert to a double, both are read as
// date-times, and if that throws, plain equality decides.
bool within(const Variant& f, const Variant& v, double days)
{
    double a = 0, b = 0;
    if (!f.tryToDouble(a) || !v.tryToDouble(b)) {
        try {
            a = f.toDateTime();
            b = v.toDateTime();
        } catch (const std::exception&) {
            return f == v;
        }
    }
    // Days as doubles carry rounding of some 1e-11 for today's dates: a few
    // microseconds of slack keep a difference of exactly one unit inside.
    return std::fabs(a - b) <= days + 1e-10;
}

// Values that cannot be compared count as different, so the exception does not reach the caller.
bool sameValue(const Variant& f, const Variant& v)
{
    try {
        return f == v;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool FieldValueEquals(const TValueComparison& field, const Variant& f, const Variant& v)
{
    // Stands before the emptiness test, so even null against a text is equal here.
    if (field.CompareWithOld && field.FieldType == plat::ftWideMemo)
        return true;
    const bool fEmpty = recordValueEmpty(field.FieldType, f);
    const bool vEmpty = serverValueEmpty(v);
    // Three blanks against null are equal, null against "A" is not.
    if (fEmpty || vEmpty)
        return fEmpty == vEmpty;

    switch (field.OracleType) {
    case SQLT_FLT: {
        double a = 0, b = 0;
        if (!f.tryToDouble(a) || !v.tryToDouble(b))
            return sameValue(f, v);
        // A relative difference cannot be taken against zero. Otherwise 1000.00000001 against 1000
        // gives 1e-11 and is equal, while 1000.000001 gives 1e-9 and is not.
        if (b == 0)
            return std::fabs(a) < 1e-10;
        return std::fabs((a - b) / b) < 1e-10;
    }
    case SQLT_CHR:
    case SQLT_STR:
    case SQLT_AFC: {
        // CHAR values come back blank-padded to the column's width.
        QString server = textOf(v, field.Utf8Column);
        // With DataSize 11 a server text of 12 characters is cut to 10. Cutting before trimming
        // also removes blanks that the cut leaves at the end.
        if (field.DataSize > 0 && field.FieldType != plat::ftWideString && server.size() > field.DataSize - 1)
            server.truncate(field.DataSize - 1);
        return withoutTrailingBlanks(textOf(f, field.Utf8Column)) == withoutTrailingBlanks(server);
    }
    case SQLT_DAT:
        return within(f, v, 1.0 / 86400);
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        return within(f, v, 1.0 / 86400000);
    case SQLT_LBI:
    case SQLT_BLOB: {
        // Expansion works in place, so it gets this local array and v stays as read.
        QByteArray server = v.toBytes();
        if (field.ExpandBlob)
            field.ExpandBlob(server);
        return f.toBytes() == server;
    }
    case SQLT_CLOB:
        // Trailing blanks count here, unlike in the string types above.
        return textOf(f, field.Utf8Column) == textOf(v, field.Utf8Column);
    default:
        return sameValue(f, v);
    }
}
