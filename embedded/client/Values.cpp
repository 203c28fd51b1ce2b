// Datetime descriptors and Oracle NUMBER values (OCINumber) for clients.
#include "Handles.h"

#include "Catalog.h"
#include "OraValues.h"

#include <cctype>
#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

DateTimeH& datetime(const OCIDateTime* p)
{
    Handle* h = lookup(p, 0);
    if (!h || (h->type != OCI_DTYPE_TIMESTAMP && h->type != OCI_DTYPE_TIMESTAMP_TZ &&
               h->type != OCI_DTYPE_TIMESTAMP_LTZ && h->type != OCI_DTYPE_DATE && h->type != OCI_DTYPE_TIME &&
               h->type != OCI_DTYPE_TIME_TZ))
        raise(1891, "Datetime/Interval internal error");
    return *static_cast<DateTimeH*>(h);
}

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The datetime format elements clients use: YYYY YY RR MM MON DD HH24 HH12 HH MI SS
// FF[n] AM PM TZH TZM, and the separators between them.
std::string formatDateTime(const DateTimeH& d, std::string_view fmt, int fsprec)
{
    std::string out;
    std::string up = qzdb::upperAscii(fmt);
    char b[32];
    for (size_t i = 0; i < up.size();) {
        auto is = [&](const char* e) { return up.compare(i, std::strlen(e), e) == 0; };
        if (is("YYYY")) { std::snprintf(b, sizeof b, "%04d", d.year); out += b; i += 4; }
        else if (is("YY") || is("RR")) { std::snprintf(b, sizeof b, "%02d", d.year % 100); out += b; i += 2; }
        else if (is("MON")) { out += kMonths[(d.month + 11) % 12]; i += 3; }
        else if (is("MM")) { std::snprintf(b, sizeof b, "%02d", d.month); out += b; i += 2; }
        else if (is("MI")) { std::snprintf(b, sizeof b, "%02d", d.minute); out += b; i += 2; }
        else if (is("DD")) { std::snprintf(b, sizeof b, "%02d", d.day); out += b; i += 2; }
        else if (is("HH24")) { std::snprintf(b, sizeof b, "%02d", d.hour); out += b; i += 4; }
        else if (is("HH12") || is("HH")) {
            int h = d.hour % 12 == 0 ? 12 : d.hour % 12;
            std::snprintf(b, sizeof b, "%02d", h);
            out += b;
            i += is("HH12") ? 4 : 2;
        } else if (is("SS")) { std::snprintf(b, sizeof b, "%02d", d.second); out += b; i += 2; }
        else if (is("FF") || is("XFF")) {
            if (up[i] == 'X') { out += "."; ++i; }
            i += 2;
            int digits = fsprec > 0 ? fsprec : 6;
            if (i < up.size() && up[i] >= '1' && up[i] <= '9') digits = up[i++] - '0';
            std::snprintf(b, sizeof b, "%09u", d.fsec);
            out.append(b, static_cast<size_t>(digits));
        } else if (is("AM") || is("PM")) { out += d.hour < 12 ? "AM" : "PM"; i += 2; }
        else if (is("TZH")) { std::snprintf(b, sizeof b, "%+03d", d.tzHour); out += b; i += 3; }
        else if (is("TZM")) { std::snprintf(b, sizeof b, "%02d", std::abs(d.tzMinute)); out += b; i += 3; }
        else { out.push_back(fmt[i]); ++i; }
    }
    return out;
}

void checkNumberArg(const OCINumber* n)
{
    if (!n)
        raise(22060, "argument [1] is an invalid or uninitialized number");
}

qzdb::Decimal decimalOf(const OCINumber* n)
{
    checkNumberArg(n);
    qzdb::Decimal d;
    int len = n->OCINumberPart[0];
    if (len < 1 || len > 21 || !qzdb::decodeOraNumber(n->OCINumberPart + 1, len, d))
        raise(22060, "argument [1] is an invalid or uninitialized number");
    return d;
}

void store(const qzdb::Decimal& d, OCINumber* n)
{
    if (!n)
        raise(22060, "argument [2] is an invalid or uninitialized number");
    unsigned char buf[22];
    int len = qzdb::encodeOraNumber(d, buf);
    std::memset(n->OCINumberPart, 0, sizeof n->OCINumberPart);
    n->OCINumberPart[0] = static_cast<ub1>(len);
    std::memcpy(n->OCINumberPart + 1, buf, static_cast<size_t>(len));
}

} // namespace

QZ_EXPORT sword OCIDateTimeGetDate(dvoid*, OCIError* err, const OCIDateTime* date, sb2* yr, ub1* mnth, ub1* dy)
{
    return entry("OCIDateTimeGetDate", err, true, [&](ErrorH*) -> sword {
        const DateTimeH& d = datetime(date);
        if (yr) *yr = static_cast<sb2>(d.year);
        if (mnth) *mnth = static_cast<ub1>(d.month);
        if (dy) *dy = static_cast<ub1>(d.day);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDateTimeGetTime(dvoid*, OCIError* err, OCIDateTime* datetimep, ub1* hr, ub1* mm, ub1* ss, ub4* fsec)
{
    return entry("OCIDateTimeGetTime", err, true, [&](ErrorH*) -> sword {
        const DateTimeH& d = datetime(datetimep);
        if (hr) *hr = static_cast<ub1>(d.hour);
        if (mm) *mm = static_cast<ub1>(d.minute);
        if (ss) *ss = static_cast<ub1>(d.second);
        if (fsec) *fsec = d.fsec;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDateTimeConstruct(dvoid*, OCIError* err, OCIDateTime* datetimep, sb2 yr, ub1 mnth, ub1 dy, ub1 hr,
                                     ub1 mm, ub1 ss, ub4 fsec, OraText* timezone, size_t timezone_length)
{
    return entry("OCIDateTimeConstruct", err, true, [&](ErrorH*) -> sword {
        DateTimeH& d = datetime(datetimep);
        if (!qzdb::validDate(yr, mnth, dy) || hr > 23 || mm > 59 || ss > 59 || fsec > 999999999)
            raise(1891, "Datetime/Interval internal error");
        d.year = yr;
        d.month = mnth;
        d.day = dy;
        d.hour = hr;
        d.minute = mm;
        d.second = ss;
        d.fsec = fsec;
        d.tzHour = d.tzMinute = 0;
        if (timezone && timezone_length >= 6) {
            // "+hh:mm"
            std::string tz(reinterpret_cast<const char*>(timezone), timezone_length);
            int h = 0, m = 0;
            if (std::sscanf(tz.c_str(), "%d:%d", &h, &m) == 2) {
                d.tzHour = h;
                d.tzMinute = tz[0] == '-' ? -m : m;
            }
        }
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDateTimeAssign(dvoid*, OCIError* err, const OCIDateTime* from, OCIDateTime* to)
{
    return entry("OCIDateTimeAssign", err, true, [&](ErrorH*) -> sword {
        const DateTimeH& a = datetime(from);
        DateTimeH& b = datetime(to);
        b.year = a.year; b.month = a.month; b.day = a.day; b.hour = a.hour; b.minute = a.minute; b.second = a.second;
        b.fsec = a.fsec; b.tzHour = a.tzHour; b.tzMinute = a.tzMinute;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDateTimeGetTimeZoneOffset(dvoid*, OCIError* err, const OCIDateTime* datetimep, sb1* hr, sb1* mm)
{
    return entry("OCIDateTimeGetTimeZoneOffset", err, true, [&](ErrorH*) -> sword {
        const DateTimeH& d = datetime(datetimep);
        if (hr) *hr = static_cast<sb1>(d.tzHour);
        if (mm) *mm = static_cast<sb1>(d.tzMinute);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDateTimeToText(dvoid*, OCIError* err, const OCIDateTime* date, const OraText* fmt, ub1 fmt_length,
                                  ub1 fsprec, const OraText*, size_t, ub4* buf_size, OraText* buf)
{
    return entry("OCIDateTimeToText", err, true, [&](ErrorH*) -> sword {
        const DateTimeH& d = datetime(date);
        std::string f = fmt && fmt_length ? std::string(reinterpret_cast<const char*>(fmt), fmt_length)
                                          : std::string("DD-MON-RR HH.MI.SSXFF AM");
        std::string text = formatDateTime(d, f, fsprec);
        if (!buf_size || !buf)
            return OCI_INVALID_HANDLE;
        if (text.size() + 1 > *buf_size)
            raise(1877, "string is too long for internal buffer");
        std::memcpy(buf, text.c_str(), text.size() + 1);
        *buf_size = static_cast<ub4>(text.size());
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCINumberFromInt(OCIError* err, const dvoid* inum, uword inum_length, uword inum_s_flag, OCINumber* number)
{
    return entry("OCINumberFromInt", err, true, [&](ErrorH*) -> sword {
        if (!inum)
            raise(22060, "argument [1] is an invalid or uninitialized number");
        bool sign = inum_s_flag == OCI_NUMBER_SIGNED;
        int64_t v = 0;
        switch (inum_length) {
        case 1: v = sign ? *static_cast<const sb1*>(inum) : *static_cast<const ub1*>(inum); break;
        case 2: v = sign ? *static_cast<const sb2*>(inum) : *static_cast<const ub2*>(inum); break;
        case 4: v = sign ? *static_cast<const sb4*>(inum) : static_cast<int64_t>(*static_cast<const ub4*>(inum)); break;
        case 8: std::memcpy(&v, inum, 8); break;
        default: raise(22061, "invalid format text");
        }
        store(qzdb::decimalFromInt(v), number);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCINumberToInt(OCIError* err, const OCINumber* number, uword rsl_length, uword rsl_flag, dvoid* rsl)
{
    return entry("OCINumberToInt", err, true, [&](ErrorH*) -> sword {
        qzdb::Decimal d = decimalOf(number);
        // The fraction is cut off.
        if (d.exp10 < static_cast<int>(d.digits.size()))
            d.digits.resize(static_cast<size_t>(std::max(0, d.exp10)));
        if (d.digits.empty())
            d = qzdb::Decimal{};
        int64_t v = 0;
        if (!qzdb::decimalToInt(d, v))
            raise(22053, "overflow error");
        bool sign = rsl_flag == OCI_NUMBER_SIGNED;
        auto fits = [&](int64_t lo, int64_t hi) {
            if (v < lo || v > hi)
                raise(22053, "overflow error");
        };
        switch (rsl_length) {
        case 1: sign ? fits(-128, 127) : fits(0, 255); *static_cast<ub1*>(rsl) = static_cast<ub1>(v); break;
        case 2: sign ? fits(-32768, 32767) : fits(0, 65535); { sb2 x = static_cast<sb2>(v); std::memcpy(rsl, &x, 2); } break;
        case 4: sign ? fits(INT32_MIN, INT32_MAX) : fits(0, UINT32_MAX); { sb4 x = static_cast<sb4>(v); std::memcpy(rsl, &x, 4); } break;
        case 8: if (!sign) fits(0, INT64_MAX); std::memcpy(rsl, &v, 8); break;
        default: raise(22061, "invalid format text");
        }
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCINumberFromReal(OCIError* err, const dvoid* rnum, uword rnum_length, OCINumber* number)
{
    return entry("OCINumberFromReal", err, true, [&](ErrorH*) -> sword {
        if (!rnum)
            raise(22060, "argument [1] is an invalid or uninitialized number");
        double v = rnum_length == 4 ? *static_cast<const float*>(rnum) : *static_cast<const double*>(rnum);
        store(qzdb::decimalFromDouble(v), number);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCINumberToReal(OCIError* err, const OCINumber* number, uword rsl_length, dvoid* rsl)
{
    return entry("OCINumberToReal", err, true, [&](ErrorH*) -> sword {
        double v = qzdb::decimalToDouble(decimalOf(number));
        if (rsl_length == 4) {
            float f = static_cast<float>(v);
            std::memcpy(rsl, &f, 4);
        } else {
            std::memcpy(rsl, &v, 8);
        }
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCINumberToText(OCIError* err, const OCINumber* number, const OraText*, ub4, const OraText*, ub4,
                                ub4* buf_size, OraText* buf)
{
    // Oracle's default text of the number (the format is not interpreted).
    return entry("OCINumberToText", err, true, [&](ErrorH*) -> sword {
        std::string text = qzdb::decimalText(decimalOf(number));
        if (!buf_size || !buf)
            return OCI_INVALID_HANDLE;
        if (text.size() + 1 > *buf_size)
            raise(22065, "number to text translation for the given format causes overflow");
        std::memcpy(buf, text.c_str(), text.size() + 1);
        *buf_size = static_cast<ub4>(text.size());
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCINumberFromText(OCIError* err, const OraText* str, ub4 str_length, const OraText*, ub4, const OraText*,
                                  ub4, OCINumber* number)
{
    return entry("OCINumberFromText", err, true, [&](ErrorH*) -> sword {
        qzdb::Decimal d;
        if (!str || !qzdb::decimalFromText(std::string_view(reinterpret_cast<const char*>(str), str_length), d))
            raise(22062, "invalid input string");
        store(d, number);
        return OCI_SUCCESS;
    });
}
