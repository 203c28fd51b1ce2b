// Defines: the entry points and the conversion of fetched values into the
// caller's buffers, with Oracle's indicators, return lengths and errors.
#include "Statement.h"

#include "OraDecimal.h"
#include "OraFunctions.h"

#include "OraValues.h"
#include "Objects.h"
#include "Utf16.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

template <class T>
void writeAs(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

struct Slot {
    char* dst;
    sb2* ind;
    ub2* rlen;
    ub2* rcode;
};

Slot slotOf(const DefineH& d, ub4 row)
{
    Slot s;
    const size_t vskip = d.valueSkip ? d.valueSkip : static_cast<size_t>(d.valueSz > 0 ? d.valueSz : 0);
    s.dst = static_cast<char*>(d.valuep) + row * vskip;
    s.ind = d.indp ? reinterpret_cast<sb2*>(static_cast<char*>(d.indp) + row * (d.indSkip ? d.indSkip : sizeof(sb2)))
                   : nullptr;
    s.rlen = d.rlenp ? reinterpret_cast<ub2*>(reinterpret_cast<char*>(d.rlenp) + row * (d.rlenSkip ? d.rlenSkip : sizeof(ub2)))
                     : nullptr;
    s.rcode = d.rcodep
                  ? reinterpret_cast<ub2*>(reinterpret_cast<char*>(d.rcodep) + row * (d.rcodeSkip ? d.rcodeSkip : sizeof(ub2)))
                  : nullptr;
    return s;
}

void setInd(const Slot& s, sb2 ind, ub2 rlen, ub2 rcode)
{
    if (s.ind)
        writeAs(s.ind, ind);
    if (s.rlen)
        writeAs(s.rlen, rlen);
    if (s.rcode)
        writeAs(s.rcode, rcode);
}

// A define of a descriptor (timestamp, LOB locator) holds the descriptor's address in each
// row's element: the element must have room for it.
bool holdsPointer(const DefineH& d) { return d.valueSz > 0 && static_cast<size_t>(d.valueSz) >= sizeof(void*); }

ub2 cap16(size_t n) { return n > 0xFFFF ? 0xFFFF : static_cast<ub2>(n); }

// Writes character or byte data for the types that carry it; true when
// truncated. `w` is the width of a code unit of the data (2 for UTF-16, whose
// blanks and terminating zero are two bytes wide; `blank` is the blank's bytes).
bool writeData(const DefineH& d, const Slot& s, const char* data, size_t n, size_t w = 1, const char* blank = " ")
{
    const size_t sz = d.valueSz > 0 ? static_cast<size_t>(d.valueSz) : 0;
    size_t cap = sz, copied = n, reported = n;
    char* out = s.dst;
    bool truncated = false;
    auto clip = [&](size_t room) {
        cap = room / w * w;
        if (n > cap) {
            copied = cap;
            truncated = true;
        }
    };
    auto pad = [&](size_t from, size_t to) {
        for (size_t i = from; i + w <= to; i += w)
            std::memcpy(out + i, blank, w);
    };
    switch (d.dty) {
    case SQLT_STR:
        clip(sz >= w ? sz - w : 0);
        if (sz >= w) {
            std::memcpy(out, data, copied);
            std::memset(out + copied, 0, w);
        }
        reported = copied;
        break;
    case SQLT_AVC:
        clip(sz >= w ? sz - w : 0);
        if (sz >= w) {
            std::memcpy(out, data, copied);
            pad(copied, cap);
            std::memset(out + cap, 0, w);
        }
        reported = cap;
        break;
    case SQLT_AFC:
        clip(sz);
        std::memcpy(out, data, copied);
        pad(copied, cap);
        reported = cap;
        break;
    case SQLT_VCS:
        clip(sz >= 2 ? sz - 2 : 0);
        if (sz >= 2) {
            writeAs<ub2>(out, static_cast<ub2>(copied));
            std::memcpy(out + 2, data, copied);
        }
        reported = copied + 2;
        break;
    case SQLT_LVC:
    case SQLT_LVB:
        clip(sz >= 4 ? sz - 4 : 0);
        if (sz >= 4) {
            writeAs<sb4>(out, static_cast<sb4>(copied));
            std::memcpy(out + 4, data, copied);
        }
        reported = copied + 4;
        break;
    default: // CHR, LNG, BIN, LBI, RID ...
        clip(sz);
        std::memcpy(out, data, copied);
        reported = copied;
        break;
    }
    if (truncated)
        setInd(s, n > 0x7FFF ? sb2(-2) : static_cast<sb2>(n), cap16(reported), 1406);
    else
        setInd(s, 0, cap16(reported), 0);
    return truncated;
}

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The fractional digits FF gives a TIMESTAMP: its type's precision (the describe's scale),
// 0 to 9.
int fractionDigits(const ColumnDesc& desc) { return desc.scale >= 0 && desc.scale <= 9 ? desc.scale : 6; }

// NLS_TIMESTAMP_TZ_FORMAT DD-MON-RR HH.MI.SSXFF AM TZR, FF by the type's precision.
std::string timestampTzFormat(int digits)
{
    return digits == 0 ? std::string("DD-MON-RR HH.MI.SSX AM TZR")
                       : "DD-MON-RR HH.MI.SSXFF" + std::to_string(digits) + " AM TZR";
}

// Oracle's default session formats: NLS_DATE_FORMAT DD-MON-RR and
// NLS_TIMESTAMP_FORMAT DD-MON-RR HH.MI.SSXFF AM, FF by the type's precision.
std::string defaultDateText(const qzdb::DateTime& dt, bool timestamp, int digits)
{
    char b[80];
    int n = std::snprintf(b, sizeof b, "%02d-%s-%02d", dt.day, kMonths[dt.month - 1], dt.year % 100);
    if (timestamp) {
        int h12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, "%09d", dt.nanos);
        fraction[digits] = '\0';
        std::snprintf(b + n, sizeof b - n, " %02d.%02d.%02d.%s %s", h12, dt.minute, dt.second, fraction,
                      dt.hour < 12 ? "AM" : "PM");
    }
    return b;
}

// SQLite arithmetic overflows to an infinity, a value no NUMBER can hold:
// shown it would read as the word "Inf", so the fetch fails as Oracle's
// arithmetic does.
double finiteNumber(double v)
{
    if (!std::isfinite(v))
        raise(1426, "numeric overflow");
    return v;
}

// A number's text in scratch with the session's decimal character (NLS_NUMERIC_CHARACTERS),
// as Oracle converts a number into a character buffer. Looked up only for a text with a
// point: a whole number has none.
std::string_view withDecimalCharacter(sqlite3_stmt* c, std::string& scratch)
{
    if (const size_t point = scratch.find('.'); point != std::string::npos)
        scratch[point] = qzdb::oracleNumericCharacters(sqlite3_db_handle(c))[0];
    return scratch;
}

// The value of a column as Oracle's text: numbers in Oracle's default form with the
// session's decimal character, dates in the session's default format, raw bytes as
// hexadecimal.
std::string_view textOf(sqlite3_stmt* c, sqlite3_value* value, int type, const ColumnDesc& desc, std::string& scratch)
{
    switch (type) {
    case SQLITE_INTEGER: {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(sqlite3_value_int64(value)));
        scratch.assign(buf, r.ptr);
        return scratch;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(value);
        // Binary floating-point columns hold infinities of their own.
        const bool binary = desc.sqlt == SQLT_IBFLOAT || desc.sqlt == SQLT_IBDOUBLE;
        if (qzdb::Decimal exact; !binary && qzdb::exactNumberOf(sqlite3_db_handle(c), value, exact)) {
            scratch = qzdb::decimalText(exact);
            return withDecimalCharacter(c, scratch);
        }
        double shown = binary ? v : finiteNumber(v);
        if (desc.sqlt == SQLT_IBFLOAT && std::isfinite(v)) {
            // a float's digits, not those of the double that holds it (0.1, not 0.100000001490116)
            char digits[32];
            const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, static_cast<float>(v));
            std::from_chars(digits, r.ptr, shown);
        }
        scratch = qzdb::numberText(shown);
        return withDecimalCharacter(c, scratch);
    }
    case SQLITE_BLOB: {
        const void* p = sqlite3_value_blob(value);
        scratch = qzdb::hexText(p, static_cast<size_t>(sqlite3_value_bytes(value)));
        return scratch;
    }
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        size_t n = static_cast<size_t>(sqlite3_value_bytes(value));
        std::string_view v(p ? p : "", n);
        if (desc.sqlt == SQLT_DAT) {
            // the session's NLS_DATE_FORMAT, as ALTER SESSION set it
            qzdb::ora::Date d;
            const std::string format = qzdb::oracleDateFormat(sqlite3_db_handle(c));
            if (qzdb::ora::parseStoredDate(v, d) && qzdb::ora::formatDate(d, format, scratch) == 0)
                return scratch;
        }
        // NLS_TIMESTAMP_TZ_FORMAT DD-MON-RR HH.MI.SSXFF AM TZR
        if (desc.sqlt == SQLT_TIMESTAMP_TZ) {
            if (qzdb::ora::Date d; qzdb::ora::parseStoredDate(v, d) && d.hasZone
                && qzdb::ora::formatDate(d, timestampTzFormat(fractionDigits(desc)), scratch) == 0)
                return scratch;
        } else if (desc.sqlt == SQLT_NUM && v.find('.') != std::string_view::npos) {
            scratch.assign(v); // a NUMBER of more digits than a double holds, kept as its text
            return withDecimalCharacter(c, scratch);
        } else if (desc.sqlt != SQLT_DAT && desc.sqlt != SQLT_TIMESTAMP) {
            return v; // text of no date type, the most of what a report fetches
        }
        if (desc.sqlt == SQLT_DAT || desc.sqlt == SQLT_TIMESTAMP) {
            qzdb::DateTime dt;
            if (qzdb::parseDateTime(v, dt)) {
                scratch = defaultDateText(dt, desc.sqlt == SQLT_TIMESTAMP, fractionDigits(desc));
                return scratch;
            }
        }
        return v;
    }
    }
}

qzdb::Decimal decimalOf(sqlite3_stmt* c, sqlite3_value* value, int type)
{
    switch (type) {
    case SQLITE_INTEGER: return qzdb::decimalFromInt(sqlite3_value_int64(value));
    case SQLITE_FLOAT: {
        qzdb::Decimal exact;
        if (qzdb::exactNumberOf(sqlite3_db_handle(c), value, exact))
            return exact;
        return qzdb::decimalFromDouble(finiteNumber(sqlite3_value_double(value)));
    }
    case SQLITE_TEXT: {
        qzdb::Decimal d;
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (!qzdb::decimalFromText(std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(value))), d))
            raise(1722);
        return d;
    }
    default: raise(932, "inconsistent datatypes: expected NUMBER got BINARY");
    }
}

double doubleOf(sqlite3_stmt* c, sqlite3_value* value, int type)
{
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return sqlite3_value_double(value);
    return qzdb::decimalToDouble(decimalOf(c, value, type));
}

void writeInt(const DefineH& d, const Slot& s, sqlite3_stmt* c, sqlite3_value* value, int type)
{
    int64_t v = 0;
    bool un = d.dty == SQLT_UIN;
    if (type == SQLITE_INTEGER) {
        v = sqlite3_value_int64(value);
    } else if (type == SQLITE_FLOAT) {
        double x = sqlite3_value_double(value);
        if (!(x > -9.3e18 && x < 9.3e18))
            raise(1455);
        v = static_cast<int64_t>(x); // the fraction is cut off
    } else {
        qzdb::Decimal dec = decimalOf(c, value, type);
        double x = qzdb::decimalToDouble(dec);
        if (!(x > -9.3e18 && x < 9.3e18))
            raise(1455);
        if (!qzdb::decimalToInt(dec, v))
            v = static_cast<int64_t>(x);
    }
    auto fits = [&](int64_t lo, int64_t hi) {
        if (v < lo || v > hi)
            raise(1455);
    };
    switch (d.valueSz) {
    case 1:
        un ? fits(0, 255) : fits(-128, 127);
        writeAs(s.dst, static_cast<sb1>(v));
        break;
    case 2:
        un ? fits(0, 65535) : fits(-32768, 32767);
        writeAs(s.dst, static_cast<sb2>(v));
        break;
    case 4:
        un ? fits(0, 4294967295LL) : fits(-2147483648LL, 2147483647LL);
        writeAs(s.dst, static_cast<sb4>(v));
        break;
    case 8:
        if (un)
            fits(0, INT64_MAX);
        writeAs(s.dst, v);
        break;
    default: raise(1459);
    }
    setInd(s, 0, static_cast<ub2>(d.valueSz), 0);
}

qzdb::DateTime dateOf(sqlite3_value* value, int type)
{
    if (type != SQLITE_TEXT)
        raise(932, "inconsistent datatypes: expected DATE got NUMBER");
    qzdb::DateTime dt;
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!qzdb::parseDateTime(std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(value))), dt))
        raise(1861);
    return dt;
}

// LONG and LONG RAW in pieces through the define's callback.
void writePieces(const DefineH& d, ub4 row, sqlite3_stmt* c, int col, int type)
{
    const char* data = nullptr;
    size_t n = 0;
    if (type == SQLITE_BLOB) {
        data = static_cast<const char*>(sqlite3_column_blob(c, col));
        n = static_cast<size_t>(sqlite3_column_bytes(c, col));
    } else if (type != SQLITE_NULL) {
        data = reinterpret_cast<const char*>(sqlite3_column_text(c, col));
        n = static_cast<size_t>(sqlite3_column_bytes(c, col));
    }
    std::string converted;
    const bool utf16 = type == SQLITE_TEXT && isUtf16Id(d.csid) && d.dty != SQLT_LBI;
    if (utf16) {
        converted = utf16Bytes(utf16Of(std::string_view(data, n)), d.csid);
        data = converted.data();
        n = converted.size();
    }
    size_t off = 0;
    ub1 piece = OCI_FIRST_PIECE;
    for (int guard = 0; guard < 1000000; ++guard) {
        dvoid* buf = nullptr;
        ub4* alen = nullptr;
        dvoid* ind = nullptr;
        ub2* rcode = nullptr;
        sb4 rc = d.callback(d.callbackCtx, reinterpret_cast<OCIDefine*>(const_cast<DefineH*>(&d)), row, &buf, &alen,
                            &piece, &ind, &rcode);
        if (rc != OCI_CONTINUE)
            raise(1013);
        size_t room = alen ? *alen : 0;
        size_t take = std::min(utf16 ? room / 2 * 2 : room, n - off);
        if (buf && take)
            std::memcpy(buf, data + off, take);
        if (alen)
            *alen = static_cast<ub4>(take);
        if (ind)
            writeAs<sb2>(ind, type == SQLITE_NULL ? sb2(-1) : sb2(0));
        if (rcode)
            *rcode = 0;
        off += take;
        if (off >= n || take == 0)
            return;
        piece = OCI_NEXT_PIECE;
    }
}

// A value of a named type or a REF into the instance (or REF) of the define's row: made in
// the object cache when the caller's pointer is null, filled in place when it points to one.
void defineObject(StmtH& st, const DefineH& d, int col, ub4 row, int type)
{
    const ColumnDesc& desc = st.cols[col];
    if (!d.objects)
        raise(3001, "unimplemented feature (a named type define without OCIDefineObject)");
    sqlite3_stmt* c = st.cursor.get();
    const char* p = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(c, col)) : nullptr;
    const std::string_view v(p ? p : "", p ? static_cast<size_t>(sqlite3_column_bytes(c, col)) : 0);
    if (type != SQLITE_NULL && type != SQLITE_TEXT)
        raise(932, "inconsistent datatypes: expected an object got NUMBER");
    sb2* userInd = d.indp ? reinterpret_cast<sb2*>(static_cast<char*>(d.indp) + row * (d.indSkip ? d.indSkip : sizeof(sb2)))
                          : nullptr;
    if (d.dty == SQLT_REF) {
        if (desc.sqlt != SQLT_REF)
            raise(932, "inconsistent datatypes: expected REF got " + desc.typeSchema + "." + desc.typeName);
        std::optional<std::string> value = type == SQLITE_NULL ? std::optional<std::string>(std::string())
                                                                : qzdb::refOfColumnText(v);
        if (!value)
            raise(932, "inconsistent datatypes: expected REF got CHAR");
        RefH* r = as<RefH>(d.objects[row], kHtypeRef);
        if (!r) {
            if (d.objects[row])
                raise(21560, "argument 4 is null, invalid, or out of range");
            r = newRefHandle(st.env, st.env, std::string(), st.session);
            d.objects[row] = r;
        }
        r->value = *value;
        r->session = st.session;
        const OCIInd ind = value->empty() ? OCI_IND_NULL : OCI_IND_NOTNULL;
        if (d.objectInds && d.objectInds[row])
            *static_cast<OCIInd*>(d.objectInds[row]) = ind;
        if (userInd)
            *userInd = ind;
        return;
    }
    auto* tdo = as<TdoH>(d.tdo, kHtypeTdo);
    // XML text (of an expression, which no type names) goes into an XMLTYPE instance.
    const bool xmlText = tdo && tdo->objType->typecode == OCI_TYPECODE_OPAQUE && desc.sqlt == SQLT_CHR &&
                         (type == SQLITE_NULL || !qzdb::looksLikeRecord(v));
    // A NULL of an expression has no type: it is a null object of the define's type.
    const bool untypedNull = type == SQLITE_NULL && desc.sqlt != SQLT_NTY && tdo;
    if (desc.sqlt != SQLT_NTY && !xmlText && !untypedNull)
        raise(932, "inconsistent datatypes: expected an object got " + std::string(desc.sqlt == SQLT_REF ? "REF" : "CHAR"));
    std::optional<qzdb::ObjRecord> rec;
    const bool xml = xmlText || (desc.typeSchema == "SYS" && desc.typeName == "XMLTYPE");
    if (type != SQLITE_NULL && !xml) {
        rec = qzdb::decodeRecord(v);
        if (!rec)
            raise(932, "inconsistent datatypes: expected " + desc.typeSchema + "." + desc.typeName + " got CHAR");
    }
    auto t = tdo ? tdo->objType : columnType(st.session, desc);
    if (!xmlText && !untypedNull && (t->owner != desc.typeSchema || t->name != desc.typeName))
        raise(932, "inconsistent datatypes: expected " + t->owner + "." + t->name + " got " + desc.typeSchema + "." +
                       desc.typeName);
    auto* inst = as<InstanceH>(d.objects[row], kHtypeInstance);
    if (!inst || inst->objType->owner != t->owner || inst->objType->name != t->name || inst->ownInd.empty()) {
        if (d.objects[row] && !inst)
            raise(21560, "argument 4 is null, invalid, or out of range");
        inst = newInstance(st.env, st.env, st.session, t);
        d.objects[row] = inst;
    }
    if (xml) {
        inst->ind[0] = type == SQLITE_NULL ? OCI_IND_NULL : OCI_IND_NOTNULL;
        inst->opaque.assign(v);
    } else {
        fillInstance(*inst, st.session, rec ? &*rec : nullptr);
    }
    if (d.objectInds) {
        // The null structure is the instance's; a caller's own one gets a copy.
        if (!d.objectInds[row])
            d.objectInds[row] = inst->ind;
        else if (d.objectInds[row] != inst->ind)
            std::memcpy(d.objectInds[row], inst->ind, inst->ownInd.size() * sizeof(OCIInd));
    }
    if (userInd)
        *userInd = inst->ind[0];
}

// A CURSOR(...) column: the row's statement handle becomes the cursor of the row's rows.
void defineCursor(StmtH& st, const DefineH& d, const Slot& s, int col)
{
    if (!holdsPointer(d))
        raise(932, "inconsistent datatypes: the define buffer cannot hold a statement handle");
    void* p;
    std::memcpy(&p, s.dst, sizeof p);
    auto* nested = as<StmtH>(p, OCI_HTYPE_STMT);
    if (!nested || nested == &st)
        raise(1001);
    sqlite3_stmt* c = st.cursor.get();
    const void* blob = sqlite3_column_blob(c, col);
    openCursorColumn(*nested, *st.session,
                     std::string_view(static_cast<const char*>(blob),
                                      blob ? static_cast<size_t>(sqlite3_column_bytes(c, col)) : 0));
    setInd(s, 0, sizeof(void*), 0);
}

} // namespace

namespace qzc {

bool defineRow(StmtH& st, ub4 row)
{
    bool truncated = false;
    const int ncols = static_cast<int>(std::min(st.defines.size(), st.cols.size()));
    for (int col = 0; col < ncols; ++col)
        if (const DefineH* dp = st.defines[col])
            truncated |= defineValue(st, *dp, col, row);
    return truncated;
}

bool defineValue(StmtH& st, const DefineH& d, int col, ub4 row)
{
    bool truncated = false;
    std::string scratch;
    sqlite3_stmt* c = st.cursor.get();
    {
        // The column's value is taken once: each sqlite3_column_ call locks
        // the connection again, and the value's own calls do not (the
        // connection is the caller's while the row is read).
        sqlite3_value* value = sqlite3_column_value(c, col);
        const int type = sqlite3_value_type(value);
        if (st.keepsLongs && (d.dty == SQLT_LNG || d.dty == SQLT_LBI)) {
            if (st.lastLongs.size() <= static_cast<size_t>(col))
                st.lastLongs.resize(static_cast<size_t>(col) + 1);
            if (type == SQLITE_NULL)
                st.lastLongs[col].clear();
            else if (type == SQLITE_BLOB)
                st.lastLongs[col].assign(static_cast<const char*>(sqlite3_column_blob(c, col)),
                                         static_cast<size_t>(sqlite3_column_bytes(c, col)));
            else
                st.lastLongs[col] = std::string(textOf(c, value, type, st.cols[col], scratch));
        }
        if ((d.mode & OCI_DYNAMIC_FETCH) && d.callback) {
            writePieces(d, row, c, col, type);
            return false;
        }
        if (d.dty == SQLT_NTY || d.dty == SQLT_REF) {
            defineObject(st, d, col, row, type);
            return false;
        }
        if ((st.cols[col].sqlt == SQLT_RSET || d.dty == SQLT_RSET) && st.cols[col].sqlt != d.dty)
            raise(932, std::string("inconsistent datatypes: expected ") +
                           (d.dty == SQLT_RSET ? "CURSOR got CHAR" : "CHAR got CURSOR"));
        if (st.cols[col].sqlt == SQLT_NTY || st.cols[col].sqlt == SQLT_REF)
            raise(932, "inconsistent datatypes: expected " + std::string(d.dty == SQLT_CLOB ? "CLOB" : "CHAR") +
                           " got " + (st.cols[col].sqlt == SQLT_REF ? "REF " : "") + st.cols[col].typeSchema +
                           "." + st.cols[col].typeName);
        Slot s = slotOf(d, row);
        if (type == SQLITE_NULL) {
            if (!s.ind)
                raise(1405);
            setInd(s, -1, 0, 1405);
            return false;
        }
        if (d.dty == SQLT_RSET) {
            defineCursor(st, d, s, col);
            return false;
        }
        const ColumnDesc& desc = st.cols[col];
        switch (d.dty) {
        case SQLT_STR:
        case SQLT_CHR:
        case SQLT_AFC:
        case SQLT_AVC:
        case SQLT_VCS:
        case SQLT_LVC:
        case SQLT_LNG:
        case SQLT_RID:
        case SQLT_RDD:
        case SQLT_OSL: {
            std::string_view t = textOf(c, value, type, desc, scratch);
            if (isUtf16Id(d.csid)) {
                // A national define (or one that asks for UTF-16) gets the
                // text in that set, as a server converts it.
                const std::string u = utf16Bytes(utf16Of(t), d.csid);
                truncated |= writeData(d, s, u.data(), u.size(), 2, utf16Bytes(u" ", d.csid).data());
            } else {
                truncated |= writeData(d, s, t.data(), t.size());
            }
            break;
        }
        case SQLT_BIN:
        case SQLT_LBI:
        case SQLT_LVB: {
            if (type == SQLITE_BLOB) {
                const char* p = static_cast<const char*>(sqlite3_column_blob(c, col));
                truncated |= writeData(d, s, p, static_cast<size_t>(sqlite3_column_bytes(c, col)));
            } else {
                std::string_view t = textOf(c, value, type, desc, scratch);
                truncated |= writeData(d, s, t.data(), t.size());
            }
            break;
        }
        case SQLT_INT:
        case SQLT_UIN: writeInt(d, s, c, value, type); break;
        case SQLT_FLT:
        case SQLT_BFLOAT:
        case SQLT_BDOUBLE:
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE: {
            double v = doubleOf(c, value, type);
            if (d.valueSz == 4)
                writeAs(s.dst, static_cast<float>(v));
            else if (d.valueSz == 8)
                writeAs(s.dst, v);
            else
                raise(1459);
            setInd(s, 0, static_cast<ub2>(d.valueSz), 0);
            break;
        }
        case SQLT_NUM:
        case SQLT_VNU: {
            unsigned char num[22];
            int len = qzdb::encodeOraNumber(decimalOf(c, value, type), num);
            if (d.dty == SQLT_VNU) {
                if (d.valueSz < 22)
                    raise(1459);
                s.dst[0] = static_cast<char>(len);
                std::memcpy(s.dst + 1, num, static_cast<size_t>(len));
                setInd(s, 0, static_cast<ub2>(len + 1), 0);
            } else {
                if (d.valueSz < len)
                    raise(1459);
                std::memcpy(s.dst, num, static_cast<size_t>(len));
                setInd(s, 0, static_cast<ub2>(len), 0);
            }
            break;
        }
        case SQLT_DAT: {
            if (d.valueSz < 7)
                raise(1459);
            qzdb::encodeOraDate(dateOf(value, type), reinterpret_cast<unsigned char*>(s.dst));
            setInd(s, 0, 7, 0);
            break;
        }
        case SQLT_ODT: {
            if (d.valueSz < static_cast<sb4>(sizeof(OCIDate)))
                raise(1459);
            qzdb::DateTime dt = dateOf(value, type);
            OCIDate od{};
            od.OCIDateYYYY = static_cast<sb2>(dt.year);
            od.OCIDateMM = static_cast<ub1>(dt.month);
            od.OCIDateDD = static_cast<ub1>(dt.day);
            od.OCIDateTime.OCITimeHH = static_cast<ub1>(dt.hour);
            od.OCIDateTime.OCITimeMI = static_cast<ub1>(dt.minute);
            od.OCIDateTime.OCITimeSS = static_cast<ub1>(dt.second);
            std::memcpy(s.dst, &od, sizeof od);
            setInd(s, 0, sizeof od, 0);
            break;
        }
        case SQLT_DATE:
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ: {
            // The buffer holds the descriptor's address; a shorter one holds none, and a size
            // of 0 says nothing about the buffer, so it is not read either.
            if (!holdsPointer(d))
                raise(932, "inconsistent datatypes: the define buffer cannot hold a descriptor");
            void* p;
            std::memcpy(&p, s.dst, sizeof p);
            auto* dt = as<DateTimeH>(p, 0);
            if (!dt)
                raise(1459);
            qzdb::DateTime v = dateOf(value, type);
            dt->year = v.year;
            dt->month = v.month;
            dt->day = v.day;
            dt->hour = v.hour;
            dt->minute = v.minute;
            dt->second = v.second;
            dt->fsec = static_cast<ub4>(v.nanos);
            setInd(s, 0, sizeof(void*), 0);
            break;
        }
        case SQLT_CLOB:
        case SQLT_BLOB: {
            if (!holdsPointer(d))
                raise(932, "inconsistent datatypes: the define buffer cannot hold a LOB locator");
            void* p;
            std::memcpy(&p, s.dst, sizeof p);
            auto* lob = as<LobH>(p, OCI_DTYPE_LOB);
            if (!lob)
                raise(22275, "invalid LOB locator specified");
            lob->lobType = d.dty;
            lob->init = true;
            lob->temporary = false;
            lob->session = nullptr;
            lob->csform = desc.csform == SQLCS_NCHAR ? SQLCS_NCHAR : SQLCS_IMPLICIT;
            if (type == SQLITE_BLOB)
                lob->data.assign(static_cast<const char*>(sqlite3_column_blob(c, col)),
                                 static_cast<size_t>(sqlite3_column_bytes(c, col)));
            else
                lob->data = std::string(textOf(c, value, type, desc, scratch));
            setInd(s, 0, sizeof(void*), 0);
            break;
        }
        default:
            raise(3001, "unimplemented feature (define of external type " + std::to_string(d.dty) + ")");
        }
    }
    return truncated;
}

} // namespace qzc

namespace qzc {

DefineH* defineByPos(StmtH& st, ub4 position, dvoid* valuep, sb4 value_sz, ub2 dty, dvoid* indp, ub2* rlenp,
                     ub2* rcodep, ub4 mode)
{
    if (position == 0 || (st.described && position > st.cols.size()))
        raise(1007);
    if (st.defines.size() < position)
        st.defines.resize(position, nullptr);
    DefineH* d = st.defines[position - 1];
    if (!d) {
        d = make<DefineH>(OCI_HTYPE_DEFINE, st.env, &st);
        d->stmt = &st;
        st.defines[position - 1] = d;
    }
    d->position = position;
    d->valuep = valuep;
    d->valueSz = value_sz;
    d->dty = dty;
    d->indp = indp;
    d->rlenp = rlenp;
    d->rcodep = rcodep;
    d->mode = mode;
    d->valueSkip = d->indSkip = d->rlenSkip = d->rcodeSkip = 0;
    d->tdo = nullptr;
    d->objects = d->objectInds = nullptr;
    return d;
}

} // namespace qzc

QZ_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position, dvoid* valuep,
                               sb4 value_sz, ub2 dty, dvoid* indp, ub2* rlenp, ub2* rcodep, ub4 mode)
{
    return entry("OCIDefineByPos", errhp, true, [&](ErrorH*) -> sword {
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!st || !defnp)
            return OCI_INVALID_HANDLE;
        *defnp = reinterpret_cast<OCIDefine*>(defineByPos(*st, position, valuep, value_sz, dty, indp, rlenp, rcodep,
                                                          mode));
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDefineDynamic(OCIDefine* defnp, OCIError* errhp, dvoid* octxp, OCICallbackDefine ocbfp)
{
    return entry("OCIDefineDynamic", errhp, true, [&](ErrorH*) -> sword {
        auto* d = as<DefineH>(defnp, OCI_HTYPE_DEFINE);
        if (!d)
            return OCI_INVALID_HANDLE;
        d->callback = ocbfp;
        d->callbackCtx = octxp;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 rlskip,
                                       ub4 rcskip)
{
    return entry("OCIDefineArrayOfStruct", errhp, true, [&](ErrorH*) -> sword {
        auto* d = as<DefineH>(defnp, OCI_HTYPE_DEFINE);
        if (!d)
            return OCI_INVALID_HANDLE;
        d->valueSkip = pvskip;
        d->indSkip = indskip;
        d->rlenSkip = rlskip;
        d->rcodeSkip = rcskip;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIDefineObject(OCIDefine* defnp, OCIError* errhp, const OCIType* type, dvoid** pgvpp, ub4*,
                                dvoid** indpp, ub4*)
{
    return entry("OCIDefineObject", errhp, true, [&](ErrorH*) -> sword {
        auto* d = as<DefineH>(defnp, OCI_HTYPE_DEFINE);
        if (!d || !pgvpp)
            return OCI_INVALID_HANDLE;
        if (d->dty != SQLT_NTY && d->dty != SQLT_REF)
            raise(22060, "argument [1] is not a define of a named type or a REF");
        Handle* tdo = nullptr;
        if (type) {
            tdo = lookup(type, kHtypeTdo);
            if (!tdo)
                return OCI_INVALID_HANDLE;
        } else if (d->dty == SQLT_NTY) {
            return OCI_INVALID_HANDLE;
        }
        d->tdo = tdo;
        d->objects = pgvpp;
        d->objectInds = indpp;
        return OCI_SUCCESS;
    });
}
