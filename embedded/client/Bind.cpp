// Binds: the entry points and the conversion of bound values for SQLite.
#include "Statement.h"

#include "Release7.h"
#include "Rowid.h"

#include "Catalog.h"
#include "LiteralShapes.h"
#include "Objects.h"
#include "OraDecimal.h"
#include "OraValues.h"
#include "Utf16.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

using namespace qzc;
using qzdb::raise;

namespace {

struct BoundValue {
    enum Kind { Null, Int, Real, Text, Blob } kind = Null;
    int64_t i = 0;
    double d = 0;
    std::string s;
    // A NUMBER of more digits than d holds: bound as d, with these digits known to the engine.
    std::optional<qzdb::Decimal> exact;
};

template <class T>
T readAs(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void fromDecimal(const qzdb::Decimal& dec, BoundValue& v)
{
    int64_t i;
    if (qzdb::decimalToInt(dec, i)) {
        v.kind = BoundValue::Int;
        v.i = i;
    } else {
        v.kind = BoundValue::Real;
        v.d = qzdb::decimalToDouble(dec);
        if (dec.digits.size() > 15)
            v.exact = dec;
    }
}

void fromText(const char* p, size_t n, BoundValue& v)
{
    // Oracle keeps no empty strings: '' is NULL.
    if (n == 0) {
        v.kind = BoundValue::Null;
        return;
    }
    v.kind = BoundValue::Text;
    v.s.assign(p, n);
}

void fromDateTime(const qzdb::DateTime& dt, bool withFraction, BoundValue& v)
{
    v.kind = BoundValue::Text;
    v.s = withFraction ? qzdb::formatTimestamp(dt, dt.nanos ? 6 : 0) : qzdb::formatDate(dt);
}

// Text in a UTF-16 buffer (a bind whose character set id asks for it); false
// for the types that carry no text.
bool fromUtf16(const BindH& b, const char* p, size_t alen, BoundValue& v)
{
    size_t n = 0; // bytes
    switch (b.dty) {
    case SQLT_STR: {
        size_t cap = b.valueSz > 0 ? static_cast<size_t>(b.valueSz) : 0;
        if (b.alenp && alen < cap)
            cap = alen;
        while (n + 1 < cap && (p[n] || p[n + 1]))
            n += 2;
        break;
    }
    case SQLT_AVC:
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG:
        n = alen & ~size_t(1);
        if (!b.alenp)
            while (n >= 2 && !p[n - 1] && !p[n - 2])
                n -= 2;
        break;
    case SQLT_VCS:
        n = readAs<ub2>(p);
        p += 2;
        break;
    case SQLT_LVC:
        n = static_cast<size_t>(readAs<sb4>(p));
        p += 4;
        break;
    default: return false;
    }
    const std::string text = utf8Of(utf16FromBytes(p, n / 2, b.csid));
    fromText(text.data(), text.size(), v);
    return true;
}

// The value of element `iter` of a bind.
BoundValue valueOf(const BindH& b, ub4 iter)
{
    BoundValue v;
    if (b.dty == SQLT_NTY || b.dty == SQLT_REF) {
        if (!b.objects)
            raise(3001, "unimplemented feature (a named type bind without OCIBindObject)");
        const Handle* h = lookup(b.objects[iter], b.dty == SQLT_REF ? kHtypeRef : kHtypeInstance);
        if (!h) {
            if (b.objects[iter])
                raise(21560, "argument 4 is null, invalid, or out of range");
            return v; // no instance: NULL
        }
        if (b.indp && readAs<sb2>(static_cast<const char*>(b.indp) + iter * (b.indSkip ? b.indSkip : sizeof(sb2))) == -1)
            return v;
        const OCIInd* ind = b.objectInds && b.objectInds[iter] ? static_cast<const OCIInd*>(b.objectInds[iter]) : nullptr;
        if (std::optional<std::string> s = storedValueOf(h, ind)) {
            v.kind = BoundValue::Text;
            v.s = std::move(*s);
        }
        return v;
    }
    const ub4 vskip = b.valueSkip ? b.valueSkip : static_cast<ub4>(b.valueSz > 0 ? b.valueSz : 0);
    if (b.indp) {
        const ub4 iskip = b.indSkip ? b.indSkip : sizeof(sb2);
        sb2 ind = readAs<sb2>(static_cast<const char*>(b.indp) + static_cast<size_t>(iter) * iskip);
        if (ind == -1)
            return v;
    }
    const char* p = static_cast<const char*>(b.valuep) + static_cast<size_t>(iter) * vskip;
    if (!b.valuep)
        return v;
    size_t alen = static_cast<size_t>(b.valueSz > 0 ? b.valueSz : 0);
    if (b.alenp) {
        const ub4 askip = b.alenSkip ? b.alenSkip : sizeof(ub2);
        alen = readAs<ub2>(reinterpret_cast<const char*>(b.alenp) + static_cast<size_t>(iter) * askip);
    }
    if (isUtf16Id(b.csid) && fromUtf16(b, p, alen, v))
        return v;
    // What the value's form makes us read must lie inside the buffer the
    // caller gave: a smaller one is refused, never read past.
    const size_t room = b.valueSz > 0 ? static_cast<size_t>(b.valueSz) : SIZE_MAX;
    auto needs = [&](size_t bytes, int code) {
        if (room < bytes)
            raise(code);
    };
    auto needsDescriptor = [&] {
        if (room < sizeof(void*))
            raise(932, "inconsistent datatypes: the bind buffer cannot hold a descriptor");
    };
    switch (b.dty) {
    case SQLT_STR: {
        size_t cap = b.valueSz > 0 ? static_cast<size_t>(b.valueSz) : 0;
        if (b.alenp && alen < cap)
            cap = alen;
        fromText(p, strnlen(p, cap), v);
        break;
    }
    case SQLT_AVC: fromText(p, strnlen(p, alen), v); break;
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG:
        // Without a length array the buffer size counts a terminating zero byte
        // that callers commonly leave in the buffer: it is no part of the value.
        if (!b.alenp)
            while (alen > 0 && p[alen - 1] == 0)
                --alen;
        fromText(p, alen, v);
        break;
    case SQLT_CLOB:
    case SQLT_BLOB: {
        needsDescriptor();
        auto* lob = as<LobH>(readAs<void*>(p), OCI_DTYPE_LOB);
        if (!lob || !lob->init)
            raise(22275, "invalid LOB locator specified");
        if (lob->temporary && !as<SessionH>(lob->session, OCI_HTYPE_SESSION))
            raise(22922);
        if (lob->data.empty())
            break;
        v.kind = b.dty == SQLT_BLOB ? BoundValue::Blob : BoundValue::Text;
        v.s = lob->data;
        break;
    }
    case SQLT_VCS:
        needs(2, 1459);
        needs(2 + size_t(readAs<ub2>(p)), 1459);
        fromText(p + 2, readAs<ub2>(p), v);
        break;
    case SQLT_LVC: {
        needs(4, 1459);
        const sb4 n = readAs<sb4>(p);
        if (n < 0)
            raise(1459);
        needs(4 + size_t(n), 1459);
        fromText(p + 4, static_cast<size_t>(n), v);
        break;
    }
    case SQLT_INT:
    case SQLT_UIN: {
        size_t n = b.alenp ? alen : static_cast<size_t>(b.valueSz);
        bool un = b.dty == SQLT_UIN;
        v.kind = BoundValue::Int;
        switch (n) {
        case 1: v.i = un ? readAs<ub1>(p) : readAs<sb1>(p); break;
        case 2: v.i = un ? readAs<ub2>(p) : readAs<sb2>(p); break;
        case 4: v.i = un ? static_cast<int64_t>(readAs<ub4>(p)) : readAs<sb4>(p); break;
        case 8: v.i = readAs<int64_t>(p); break;
        default: raise(1459);
        }
        break;
    }
    case SQLT_FLT:
    case SQLT_BFLOAT:
    case SQLT_BDOUBLE:
    case SQLT_IBFLOAT:
    case SQLT_IBDOUBLE: {
        size_t n = b.alenp ? alen : static_cast<size_t>(b.valueSz);
        v.kind = BoundValue::Real;
        if (n == 4)
            v.d = readAs<float>(p);
        else if (n == 8)
            v.d = readAs<double>(p);
        else
            raise(1459);
        // The engine would store a NaN as NULL. A native double goes into a
        // NUMBER, which holds no NaN; the BINARY types would keep it, which
        // the engine does not.
        if (std::isnan(v.d)) {
            if (b.dty == SQLT_FLT)
                raise(1426, "numeric overflow");
            raise(3001, "unimplemented feature (a NaN bound as BINARY_FLOAT or BINARY_DOUBLE)");
        }
        break;
    }
    case SQLT_NUM: {
        qzdb::Decimal dec;
        size_t n = b.alenp ? alen : static_cast<size_t>(b.valueSz);
        if (n > 22 || !qzdb::decodeOraNumber(reinterpret_cast<const unsigned char*>(p), static_cast<int>(n), dec))
            raise(1722);
        fromDecimal(dec, v);
        break;
    }
    case SQLT_VNU: {
        qzdb::Decimal dec;
        needs(1, 1459);
        int n = static_cast<unsigned char>(p[0]);
        needs(size_t(n) + 1, 1459);
        if (n > 21 || !qzdb::decodeOraNumber(reinterpret_cast<const unsigned char*>(p) + 1, n, dec))
            raise(1722);
        fromDecimal(dec, v);
        break;
    }
    case SQLT_DAT: {
        needs(7, 1459);
        qzdb::DateTime dt;
        if (!qzdb::decodeOraDate(reinterpret_cast<const unsigned char*>(p), dt))
            raise(1858);
        fromDateTime(dt, false, v);
        break;
    }
    case SQLT_ODT: {
        needs(sizeof(OCIDate), 1459);
        OCIDate od;
        std::memcpy(&od, p, sizeof od);
        qzdb::DateTime dt;
        dt.year = od.OCIDateYYYY;
        dt.month = od.OCIDateMM;
        dt.day = od.OCIDateDD;
        dt.hour = od.OCIDateTime.OCITimeHH;
        dt.minute = od.OCIDateTime.OCITimeMI;
        dt.second = od.OCIDateTime.OCITimeSS;
        if (!qzdb::validDate(dt.year, dt.month, dt.day))
            raise(1858);
        fromDateTime(dt, false, v);
        break;
    }
    case SQLT_DATE:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
        needsDescriptor();
        auto* d = as<DateTimeH>(readAs<void*>(p), 0);
        if (!d)
            raise(1858);
        qzdb::DateTime dt;
        dt.year = d->year;
        dt.month = d->month;
        dt.day = d->day;
        dt.hour = d->hour;
        dt.minute = d->minute;
        dt.second = d->second;
        dt.nanos = static_cast<int>(d->fsec);
        // a value keeps microseconds: nanoseconds it would cut are refused
        if (b.dty != SQLT_DATE && d->fsec % 1000 != 0)
            raise(3001, "unimplemented feature (a TIMESTAMP of more than six fractional digits)");
        fromDateTime(dt, b.dty != SQLT_DATE, v);
        break;
    }
    case SQLT_RID: {
        // The binary ROWID a release 7 cursor area reported for a row.
        Rowid7 rid;
        needs(sizeof rid, 1410);
        std::memcpy(&rid, p, sizeof rid);
        v.kind = BoundValue::Text;
        v.s = qzdb::rowidText(rowOf(rid));
        break;
    }
    case SQLT_BIN:
    case SQLT_LBI:
        if (alen == 0)
            break;
        v.kind = BoundValue::Blob;
        v.s.assign(p, alen);
        break;
    case SQLT_LVB: {
        needs(4, 1459);
        sb4 n = readAs<sb4>(p);
        if (n <= 0)
            break;
        needs(4 + size_t(n), 1459);
        v.kind = BoundValue::Blob;
        v.s.assign(p + 4, static_cast<size_t>(n));
        break;
    }
    default:
        raise(3001, "unimplemented feature (bind of external type " + std::to_string(b.dty) + ")");
    }
    return v;
}

std::string paramKey(const char* name)
{
    if (!name)
        return {};
    std::string s = name + 1; // skip ':', '@', '$' or '?'
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return qzdb::upperAscii(s);
}

const BindH* findBind(const StmtH& st, int index, const char* pname)
{
    std::string key = paramKey(pname);
    // The translation numbers its placeholders ?N after its list of names.
    if (pname && pname[0] == '?' && !st.tr.bindNames.empty()) {
        size_t n = static_cast<size_t>(std::atoi(pname + 1));
        if (n >= 1 && n <= st.tr.bindNames.size()) {
            key = st.tr.bindNames[n - 1];
            index = static_cast<int>(n);
        }
    }
    for (const BindH* b : st.binds)
        if (!b->name.empty() && b->name == key)
            return b;
    for (const BindH* b : st.binds)
        if (b->name.empty() && b->position == static_cast<ub4>(index))
            return b;
    return nullptr;
}

} // namespace

namespace qzc {

std::optional<std::string> boundText(const BindH& b, ub4 iter)
{
    BoundValue v = valueOf(b, iter);
    if (v.kind != BoundValue::Text)
        return std::nullopt;
    return v.s;
}

namespace {

// Text binds of the VARCHAR2 kinds: compared with a CHAR value they compare as they are,
// where CHAR and CHARZ binds (and CHAR literals) compare blank-padded, as the server does.
bool varcharText(ub2 dty)
{
    return dty == SQLT_CHR || dty == SQLT_STR || dty == SQLT_VCS || dty == SQLT_LVC || dty == SQLT_LNG;
}

} // namespace

std::string bindComparisons(const StmtH& st)
{
    std::string marks(st.tr.passThrough ? 0 : st.tr.bindNames.size(), '0');
    for (size_t i = 0; i < marks.size(); ++i) {
        const std::string pname = "?" + std::to_string(i + 1);
        const BindH* b = findBind(st, static_cast<int>(i + 1), pname.c_str());
        if (b && varcharText(b->dty))
            marks[i] = 'V';
        else if (b && (b->dty == SQLT_AFC || b->dty == SQLT_AVC))
            marks[i] = 'C';
    }
    return marks;
}

std::string withBindComparisons(const std::string& sql, const std::string& marks)
{
    return qzdb::withBindComparisons(sql, marks);
}

ParameterBinds parameterBinds(const StmtH& st)
{
    ParameterBinds out;
    if (st.shaped || !st.cursor)
        return out;
    const int n = sqlite3_bind_parameter_count(st.cursor.get());
    out.of.reserve(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) {
        const char* pname = sqlite3_bind_parameter_name(st.cursor.get(), k);
        // a number of the translation this statement does not use (a further statement of MERGE)
        const bool used = pname || st.tr.bindNames.empty();
        out.of.emplace_back(used, used ? findBind(st, k, pname) : nullptr);
    }
    return out;
}

void bindIteration(StmtH& st, ub4 iter, const ParameterBinds& binds)
{
    if (st.shaped) {
        qzdb::bindShapeValues(st.cursor.get(), st.tr); // the statement has no binds of its own
        return;
    }
    for (size_t i = 0; i < binds.of.size(); ++i) {
        const auto [used, b] = binds.of[i];
        if (!used)
            continue;
        if (!b)
            raise(1008);
        bindValue(st.cursor.get(), static_cast<int>(i + 1), *b, iter);
    }
}

void bindIteration(StmtH& st, ub4 iter)
{
    bindIteration(st, iter, parameterBinds(st));
}

void bindValue(sqlite3_stmt* cursor, int k, const BindH& b, ub4 iter)
{
    BoundValue v = valueOf(b, iter);
    int rc = SQLITE_OK;
    switch (v.kind) {
    case BoundValue::Null: rc = sqlite3_bind_null(cursor, k); break;
    case BoundValue::Int: rc = sqlite3_bind_int64(cursor, k, v.i); break;
    case BoundValue::Real:
        if (v.exact)
            v.d = qzdb::boundNumber(sqlite3_db_handle(cursor), *v.exact);
        rc = sqlite3_bind_double(cursor, k, v.d);
        break;
    case BoundValue::Text:
        rc = sqlite3_bind_text64(cursor, k, v.s.data(), v.s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case BoundValue::Blob: rc = sqlite3_bind_blob64(cursor, k, v.s.data(), v.s.size(), SQLITE_TRANSIENT); break;
    }
    if (rc != SQLITE_OK)
        raise(1036);
}

std::string bindTraceText(const StmtH& st, ub4 iter)
{
    std::string out;
    const int n = st.cursor ? sqlite3_bind_parameter_count(st.cursor.get()) : 0;
    for (int k = 1; k <= n; ++k) {
        const char* pname = sqlite3_bind_parameter_name(st.cursor.get(), k);
        const BindH* b = findBind(st, k, pname);
        if (!out.empty())
            out += "\n";
        std::string shown = pname ? pname : "?";
        if (pname && pname[0] == '?' && !st.tr.bindNames.empty()) {
            size_t i = static_cast<size_t>(std::atoi(pname + 1));
            if (i >= 1 && i <= st.tr.bindNames.size())
                shown = ":" + st.tr.bindNames[i - 1];
        }
        out += "BIND " + shown + " = ";
        if (!b) {
            out += "(not bound)";
            continue;
        }
        try {
            BoundValue v = valueOf(*b, iter);
            switch (v.kind) {
            case BoundValue::Null: out += "NULL"; break;
            case BoundValue::Int: out += std::to_string(v.i); break;
            case BoundValue::Real: out += qzdb::numberText(v.d); break;
            case BoundValue::Text: out += "'" + v.s + "'"; break;
            case BoundValue::Blob: out += "(" + std::to_string(v.s.size()) + " bytes)"; break;
            }
        } catch (const std::exception&) {
            out += "(invalid)";
        }
    }
    return out.empty() ? std::string("BIND (none)") : out;
}

} // namespace qzc

namespace {

sword bindCommon(StmtH* st, OCIBind** bindp, const std::string& name, ub4 position, dvoid* valuep, sb4 value_sz,
                 ub2 dty, dvoid* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode)
{
    if (!bindp)
        return OCI_INVALID_HANDLE;
    BindH* b = nullptr;
    // Binding the same name (or position) again replaces the earlier bind.
    for (BindH* old : st->binds)
        if ((!name.empty() && old->name == name) || (name.empty() && old->name.empty() && old->position == position))
            b = old;
    if (!b) {
        b = make<BindH>(OCI_HTYPE_BIND, st->env, st);
        b->stmt = st;
        st->binds.push_back(b);
    }
    b->name = name;
    b->position = position;
    b->valuep = valuep;
    b->valueSz = value_sz;
    b->dty = dty;
    b->indp = indp;
    b->alenp = alenp;
    b->rcodep = rcodep;
    b->maxarr = maxarr_len;
    b->curelep = curelep;
    b->mode = mode;
    b->valueSkip = b->indSkip = b->alenSkip = b->rcodeSkip = 0;
    b->tdo = nullptr;
    b->objects = b->objectInds = nullptr;
    *bindp = reinterpret_cast<OCIBind*>(b);
    return OCI_SUCCESS;
}

} // namespace

namespace qzc {

sword bindByName(StmtH& st, OCIBind** bindp, const OraText* placeholder, sb4 placeh_len, dvoid* valuep,
                 sb4 value_sz, ub2 dty, dvoid* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep,
                 ub4 mode)
{
    if (!placeholder)
        return OCI_INVALID_HANDLE;
    std::string name = placeh_len < 0 ? std::string(reinterpret_cast<const char*>(placeholder))
                                      : std::string(reinterpret_cast<const char*>(placeholder),
                                                    static_cast<size_t>(placeh_len));
    if (!name.empty() && name[0] == ':')
        name.erase(0, 1);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    else
        name = qzdb::upperAscii(name);
    if (name.empty())
        raise(1036);
    if (st.prepared && !st.tr.bindNames.empty()) {
        bool known = false;
        for (const auto& n : st.tr.bindNames)
            known |= n == name;
        if (!known)
            raise(1036);
    }
    return bindCommon(&st, bindp, name, 0, valuep, value_sz, dty, indp, alenp, rcodep, maxarr_len, curelep, mode);
}

} // namespace qzc

QZ_EXPORT sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, const OraText* placeholder,
                              sb4 placeh_len, dvoid* valuep, sb4 value_sz, ub2 dty, dvoid* indp, ub2* alenp,
                              ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode)
{
    return entry("OCIBindByName", errhp, true, [&](ErrorH*) -> sword {
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!st)
            return OCI_INVALID_HANDLE;
        return bindByName(*st, bindp, placeholder, placeh_len, valuep, value_sz, dty, indp, alenp, rcodep,
                          maxarr_len, curelep, mode);
    });
}

QZ_EXPORT sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position, dvoid* valuep,
                             sb4 value_sz, ub2 dty, dvoid* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                             ub4* curelep, ub4 mode)
{
    return entry("OCIBindByPos", errhp, true, [&](ErrorH*) -> sword {
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!st)
            return OCI_INVALID_HANDLE;
        if (position == 0)
            raise(1036);
        return bindCommon(st, bindp, std::string(), position, valuep, value_sz, dty, indp, alenp, rcodep, maxarr_len,
                          curelep, mode);
    });
}

QZ_EXPORT sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip,
                                     ub4 rcskip)
{
    return entry("OCIBindArrayOfStruct", errhp, true, [&](ErrorH*) -> sword {
        auto* b = as<BindH>(bindp, OCI_HTYPE_BIND);
        if (!b)
            return OCI_INVALID_HANDLE;
        b->valueSkip = pvskip;
        b->indSkip = indskip;
        b->alenSkip = alskip;
        b->rcodeSkip = rcskip;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIBindObject(OCIBind* bindp, OCIError* errhp, const OCIType* type, dvoid** pgvpp, ub4*, dvoid** indpp,
                              ub4*)
{
    return entry("OCIBindObject", errhp, true, [&](ErrorH*) -> sword {
        auto* b = as<BindH>(bindp, OCI_HTYPE_BIND);
        if (!b || !pgvpp)
            return OCI_INVALID_HANDLE;
        if (b->dty != SQLT_NTY && b->dty != SQLT_REF)
            raise(22060, "argument [1] is not a bind of a named type or a REF");
        Handle* tdo = nullptr;
        if (type) {
            tdo = lookup(type, kHtypeTdo);
            if (!tdo)
                return OCI_INVALID_HANDLE;
        } else if (b->dty == SQLT_NTY) {
            return OCI_INVALID_HANDLE;
        }
        if (b->maxarr > 1)
            raise(3001, "unimplemented feature (arrays of object binds)");
        b->tdo = tdo;
        b->objects = pgvpp;
        b->objectInds = indpp;
        return OCI_SUCCESS;
    });
}
