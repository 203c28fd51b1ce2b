/*
 * Holds the stateless helpers of the data-access layer: names and classes of field types, list
 * splitting, error raising, message formatting, and conversion between TDateTime, day and
 * millisecond pairs, and a single millisecond count. The conversions carry a time that rounds up
 * to a full day into the date, so the time of day stays below 86400000.
 */
#include "DBTypes.h"

#include <cmath>

namespace plat {

QString FieldTypeName(TFieldType type)
{
    // Indexed by the enumeration's value, so the order must match TFieldType; a type added there
    // needs its name at the same place here.
    static const char* const names[] = {
        "Unknown",   "String",    "SmallInt",  "Integer",  "Word",     "Boolean",   "Float",
        "Currency",  "BCD",       "Date",      "Time",     "DateTime", "Bytes",     "VarBytes",
        "AutoInc",   "Blob",      "Memo",      "Graphic",  "FmtMemo",  "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor",  "FixedChar", "WideString", "Largeint", "ADT",     "Array",
        "Reference", "DataSet",   "OraBlob",   "OraClob",  "Variant",  "Interface", "IDispatch",
        "Guid",      "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo"};
    const int i = int(type);
    if (i < 0 || i >= int(sizeof(names) / sizeof(names[0])))
        return QStringLiteral("Unknown");
    return QString::fromLatin1(names[i]);
}

bool IsBlobFieldType(TFieldType type)
{
    switch (type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

QStringList SplitFieldNames(const QString& names)
{
    QStringList out;
    // "ID; NAME;;" gives ID and NAME.
    for (const QString& part : names.split(QLatin1Char(';'))) {
        const QString n = part.trimmed();
        if (!n.isEmpty())
            out.append(n);
    }
    return out;
}

void DatabaseError(const QString& message, const QObject* component)
{
    if (component && !component->objectName().isEmpty())
        throw EDatabaseError(component->objectName() + QStringLiteral(": ") + message);
    throw EDatabaseError(message);
}

QString dbText(const char* text) { return QString::fromLatin1(text); }
QString dbText(const char* text, const QString& a1) { return QString::fromLatin1(text).arg(a1); }
QString dbText(const char* text, const QString& a1, const QString& a2)
{
    // One arg call fills both places in a single pass, so a "%2" inside a1 is not taken for a
    // placeholder.
    return QString::fromLatin1(text).arg(a1, a2);
}
QString dbText(const char* text, const QString& a1, const QString& a2, const QString& a3)
{
    return QString::fromLatin1(text).arg(a1, a2, a3);
}
QString dbText(const char* text, const QString& a1, const QString& a2, const QString& a3, const QString& a4)
{
    return QString::fromLatin1(text).arg(a1, a2, a3, a4);
}

TTimeStamp DateTimeToTimeStamp(TDateTime value)
{
    // The fraction counts forward even for negative values: -1.25 is the day before day zero at
    // 06:00, so whole is -1 and ms 21600000.
    double whole = std::trunc(value);
    double ms = std::round(std::fabs(value - whole) * MSecsPerDay);
    if (ms >= MSecsPerDay) {
        // 23:59:59.9996 is midnight of the next calendar day, for dates
        // before the epoch too (-0.99999999 is 1899-12-30 00:00).
        ms = 0;
        whole += 1;
    }
    TTimeStamp out;
    out.Date = int32_t(whole) + DateDelta;
    out.Time = int32_t(ms);
    return out;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp)
{
    const double days = double(stamp.Date) - DateDelta;
    const double frac = double(stamp.Time) / MSecsPerDay;
    // Reverses the sign rule: day -1 at 06:00 gives -1.25. Day zero takes the plus branch, so
    // -0.25 comes back from a round trip as 0.25.
    return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& stamp) { return double(stamp.Date) * MSecsPerDay + stamp.Time; }

TTimeStamp MSecsToTimeStamp(double msecs)
{
    TTimeStamp out;
    // Rounding down keeps the time positive for negative input: -1 becomes day -1 with time
    // 86399999.
    const double days = std::floor(msecs / MSecsPerDay);
    out.Date = int32_t(days);
    out.Time = int32_t(std::llround(msecs - days * MSecsPerDay));
    // A remainder of 86399999.6 rounds to a full day and becomes time 0 of the next.
    if (out.Time >= int32_t(MSecsPerDay)) {
        out.Time = 0;
        ++out.Date;
    }
    return out;
}

} // namespace plat
