// Describe of select lists: Oracle types from the declared column types, and a
// rule for expression columns, which SQLite does not type.
#include "Statement.h"

#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "CursorValue.h"
#include "ObjectSql.h"
#include "OraInterval.h"
#include "OraValues.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

// Used while the dialect's parser does not know the text: the base name and
// up to two numbers in parentheses.
qzdb::OracleColumnType parseDeclFallback(std::string_view decl)
{
    qzdb::OracleColumnType t;
    std::string up = qzdb::upperAscii(decl);
    size_t paren = up.find('(');
    std::string base = up.substr(0, paren);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    int a = 0, b = 0;
    bool hasA = false, hasB = false;
    if (paren != std::string::npos) {
        const char* p = up.c_str() + paren + 1;
        char* end = nullptr;
        a = static_cast<int>(std::strtol(p, &end, 10));
        hasA = end != p;
        if (end && *end == ',') {
            const char* q = end + 1;
            b = static_cast<int>(std::strtol(q, &end, 10));
            hasB = end != q;
        }
        t.charSemantics = up.find("CHAR)") != std::string::npos && base.find("CHAR") != std::string::npos &&
                          up.find(" CHAR") != std::string::npos;
    }
    t.typeName = base;
    t.known = true;
    auto chars = [&](int sqlt, int deflen) {
        t.sqlt = sqlt;
        t.charLength = hasA ? a : deflen;
        t.size = t.charSemantics ? t.charLength * 4 : t.charLength;
    };
    if (base == "VARCHAR2" || base == "VARCHAR" || base == "NVARCHAR2" || base == "TEXT") {
        chars(SQLT_CHR, 4000);
        t.national = base == "NVARCHAR2";
        if (t.national)
            t.size = t.charLength * 2;
    } else if (base == "CHAR" || base == "NCHAR" || base == "CHARACTER") {
        chars(SQLT_AFC, 1);
        t.national = base == "NCHAR";
        if (t.national)
            t.size = t.charLength * 2;
    } else if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL") {
        t.sqlt = SQLT_NUM;
        t.size = 22;
        t.precision = hasA ? a : 0;
        t.scale = hasA ? (hasB ? b : 0) : -127;
    } else if (base == "INTEGER" || base == "INT" || base == "SMALLINT") {
        t.sqlt = SQLT_NUM;
        t.size = 22;
        t.precision = 38;
        t.scale = 0;
    } else if (base == "FLOAT" || base == "REAL" || base == "DOUBLE PRECISION") {
        t.sqlt = SQLT_NUM;
        t.size = 22;
        t.precision = hasA ? a : 126;
        t.scale = -127;
    } else if (base == "BINARY_FLOAT") {
        t.sqlt = SQLT_IBFLOAT;
        t.size = 4;
    } else if (base == "BINARY_DOUBLE") {
        t.sqlt = SQLT_IBDOUBLE;
        t.size = 8;
    } else if (base == "DATE") {
        t.sqlt = SQLT_DAT;
        t.size = 7;
    } else if (base.rfind("TIMESTAMP", 0) == 0) {
        t.sqlt = base.find("LOCAL") != std::string::npos ? SQLT_TIMESTAMP_LTZ
                 : base.find("ZONE") != std::string::npos ? SQLT_TIMESTAMP_TZ
                                                           : SQLT_TIMESTAMP;
        t.size = t.sqlt == SQLT_TIMESTAMP_TZ ? 13 : 11;
        t.scale = hasA ? a : 6;
    } else if (base == "RAW") {
        t.sqlt = SQLT_BIN;
        t.size = hasA ? a : 2000;
    } else if (base == "LONG RAW") {
        t.sqlt = SQLT_LBI;
    } else if (base == "LONG") {
        t.sqlt = SQLT_LNG;
    } else if (base == "CLOB" || base == "NCLOB") {
        t.sqlt = SQLT_CLOB;
        t.size = 4000;
        t.national = base == "NCLOB";
    } else if (base == "BLOB") {
        t.sqlt = SQLT_BLOB;
        t.size = 4000;
    } else if (base == "ROWID" || base == "UROWID") {
        t.sqlt = SQLT_RDD;
        t.size = 10;
    } else {
        t.known = false;
    }
    return t;
}

int vtOf(sqlite3_stmt* c, int i, bool rowStepped) { return rowStepped ? sqlite3_column_type(c, i) : SQLITE_NULL; }

std::string_view blobOf(sqlite3_stmt* c, int i)
{
    const void* p = sqlite3_column_blob(c, i);
    return std::string_view(static_cast<const char*>(p), p ? size_t(sqlite3_column_bytes(c, i)) : 0);
}

bool quotedInSql(const std::string& sql, const char* name)
{
    std::string q = std::string("\"") + name + "\"";
    return sql.find(q) != std::string::npos;
}

// The translation's name of column i of n: items before a "*" count from the start, those
// after one "*" from the end; null where the columns of a "*" stand.
const std::string* oracleName(const std::vector<std::string>& names, int i, int n)
{
    const auto star = std::find(names.begin(), names.end(), "*");
    const size_t before = static_cast<size_t>(star - names.begin());
    const size_t k = static_cast<size_t>(i);
    if (k < before)
        return &names[k];
    if (star == names.end() || std::find(star + 1, names.end(), "*") != names.end())
        return nullptr;
    const size_t after = names.size() - before - 1;
    const size_t fromEnd = static_cast<size_t>(n - i);
    return fromEnd <= after ? &names[names.size() - fromEnd] : nullptr;
}

// A column declared with a named type: an object, a collection, XMLTYPE or a REF.
void describeNamed(ColumnDesc& d, qzdb::Connection& conn, const char* decl, const std::string& dbName)
{
    std::optional<qzdb::NamedColumnType> nt = qzdb::namedColumnType(conn, decl, dbName);
    if (!nt)
        return;
    d.sqlt = nt->ref ? SQLT_REF : SQLT_NTY;
    d.size = nt->ref ? 36 : 2000;
    d.typeName = nt->name;
    d.typeSchema = nt->owner;
}

bool describeObjectValue(ColumnDesc& d, qzdb::Connection& conn, sqlite3_stmt* c, int i)
{
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(c, i));
    const std::string_view v(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(c, i)));
    std::string key;
    bool ref = false;
    if (qzdb::looksLikeRecord(v)) {
        std::optional<qzdb::ObjRecord> r = qzdb::decodeRecord(v);
        if (!r)
            return false;
        key = r->typeKey;
    } else if (std::optional<std::string> refValue = qzdb::refOfColumnText(v)) {
        std::optional<qzdb::RowRef> rr = qzdb::parseRowRef(*refValue);
        std::optional<qzdb::NamedColumnType> nt = rr ? qzdb::objectTableType(conn, rr->owner, rr->table) : std::nullopt;
        if (!nt)
            return false;
        key = nt->owner + "." + nt->name;
        ref = true;
    } else {
        return false;
    }
    const size_t dot = key.find('.');
    d.typed = true;
    d.sqlt = ref ? SQLT_REF : SQLT_NTY;
    d.size = ref ? 36 : 2000;
    d.typeSchema = key.substr(0, dot);
    d.typeName = key.substr(dot + 1);
    return true;
}

} // namespace

namespace qzc {

void describeColumns(StmtH& st, bool rowStepped)
{
    sqlite3_stmt* c = st.cursor.get();
    sqlite3* db = sqlite3_db_handle(c);
    const int n = sqlite3_column_count(c);
    st.cols.assign(static_cast<size_t>(n), ColumnDesc{});
    for (int i = 0; i < n; ++i) {
        ColumnDesc& d = st.cols[static_cast<size_t>(i)];
        const char* name = sqlite3_column_name(c, i);
        name = name ? name : "";
        // A table's column under its own name is stored as Oracle spells it: unquoted names
        // upper-cased when the table was made, quoted ones as written. So is a name the
        // translation writes quoted, having spelled it already (a pivot's column, of its
        // aliases as each is written).
        const char* stored = sqlite3_column_origin_name(c, i);
        const bool asStored = stored && std::strcmp(stored, name) == 0;
        d.name = asStored || quotedInSql(st.sql, name) || quotedInSql(st.tr.sql, name) ? std::string(name)
                                                                                        : qzdb::upperAscii(name);
        if (const std::string* oracle = oracleName(st.tr.selectNames, i, n))
            d.name = *oracle;
        const char* decl = sqlite3_column_decltype(c, i);
        // Expressions: the type the translation derived from the Oracle text.
        if (!decl && static_cast<size_t>(i) < st.tr.selectTypes.size() && !st.tr.selectTypes[i].empty())
            decl = st.tr.selectTypes[i].c_str();
        // A CURSOR(...) item: a statement handle per row.
        const bool cursorValue = vtOf(c, i, rowStepped) == SQLITE_BLOB && qzdb::isCursorValue(blobOf(c, i));
        if ((decl && qzdb::kCursorColumnType == decl) || (!decl && cursorValue)) {
            d.sqlt = SQLT_RSET;
            d.size = sizeof(void*);
            d.typed = true;
            continue;
        }
        qzdb::OracleColumnType t;
        if (decl) {
            t = qzdb::parseOracleDeclType(decl);
            if (!t.known)
                t = parseDeclFallback(decl);
        }
        if (t.known) {
            d.typed = true;
            d.sqlt = static_cast<ub2>(t.sqlt);
            d.size = static_cast<ub2>(t.size);
            d.precision = static_cast<sb2>(t.precision);
            d.scale = static_cast<sb1>(t.scale);
            // a datetime's scale is its fractional seconds precision, which its text shows
            if ((t.sqlt == SQLT_TIMESTAMP || t.sqlt == SQLT_TIMESTAMP_TZ || t.sqlt == SQLT_TIMESTAMP_LTZ) && t.precision > 0)
                d.scale = static_cast<sb1>(t.precision);
            d.charSize = static_cast<ub2>(t.charLength);
            d.charUsed = t.charSemantics;
            d.typeName = t.typeName;
            if (t.national) {
                d.csform = SQLCS_NCHAR;
                d.csid = QZ_CSID_AL16UTF16;
            }
            const char* table = sqlite3_column_table_name(c, i);
            const char* origin = sqlite3_column_origin_name(c, i);
            const char* dbName = sqlite3_column_database_name(c, i);
            if (t.sqlt == SQLT_NTY && st.session && st.session->conn)
                describeNamed(d, *st.session->conn, decl, dbName ? dbName : "main");
            int notNull = 0, pk = 0, autoinc = 0;
            if (table && origin &&
                sqlite3_table_column_metadata(db, dbName, table, origin, nullptr, nullptr, &notNull, &pk, &autoinc) ==
                    SQLITE_OK)
                d.nullable = notNull == 0;
        } else {
            // An expression: typed by its first value when there is one.
            int vt = rowStepped ? sqlite3_column_type(c, i) : SQLITE_NULL;
            if (vt == SQLITE_TEXT && st.session && st.session->conn &&
                describeObjectValue(d, *st.session->conn, c, i)) {
                // an object, a collection or a REF, named by the value itself
            } else if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
                d.sqlt = SQLT_NUM;
                d.size = 22;
                d.precision = 0;
                d.scale = -127;
            } else if (vt == SQLITE_BLOB) {
                d.sqlt = SQLT_BIN;
                d.size = 2000;
            } else {
                qzdb::DateTime dt;
                const char* txt = vt == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(c, i)) : nullptr;
                qzdb::ora::Interval iv;
                qzdb::ora::Date zoned;
                if (txt && std::strlen(txt) == 19 && qzdb::parseDateTime(txt, dt)) {
                    d.sqlt = SQLT_DAT;
                    d.size = 7;
                } else if (txt && std::strlen(txt) > 26 && qzdb::ora::parseStoredDate(txt, zoned) && zoned.hasZone) {
                    d.sqlt = SQLT_TIMESTAMP_TZ;
                    d.size = 13;
                    d.scale = 6;
                } else if (txt && std::strlen(txt) == 26 && qzdb::ora::parseStoredDate(txt, zoned) && zoned.hasFraction) {
                    // the stored form of a TIMESTAMP, as the DATE's above
                    d.sqlt = SQLT_TIMESTAMP;
                    d.size = 11;
                    d.scale = 6;
                } else if (txt && (txt[0] == '+' || txt[0] == '-') && qzdb::ora::parseStoredInterval(txt, iv)) {
                    d.sqlt = iv.yearMonth ? SQLT_INTERVAL_YM : SQLT_INTERVAL_DS;
                    d.size = iv.yearMonth ? 5 : 11;
                    d.precision = static_cast<sb2>(iv.leading);
                    d.scale = static_cast<sb1>(iv.fraction);
                } else {
                    d.sqlt = SQLT_CHR;
                    d.size = 4000;
                    d.charSize = 4000;
                }
            }
            // National character functions give national text.
            if (d.sqlt == SQLT_CHR && (d.name.rfind("NCHR(", 0) == 0 || d.name.rfind("N'", 0) == 0 ||
                                       d.name.rfind("TO_NCHAR(", 0) == 0 || d.name.rfind("UNISTR(", 0) == 0)) {
                d.csform = SQLCS_NCHAR;
                d.csid = QZ_CSID_AL16UTF16;
            }
        }
        bool text = d.sqlt == SQLT_CHR || d.sqlt == SQLT_AFC || d.sqlt == SQLT_LNG || d.sqlt == SQLT_CLOB;
        if (text && d.csform == 0) {
            d.csform = SQLCS_IMPLICIT;
            d.csid = QZ_CSID_AL32UTF8;
        }
    }
    st.described = true;
}

sword attrGetParam(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    if (p.ptype != OCI_PTYPE_COL)
        return attrGetTypeParam(p, attributep, sizep, attr, err);
    const ColumnDesc& c = p.col;
    switch (attr) {
    case OCI_ATTR_DATA_SIZE: putAttribute<ub2>(attributep, sizep, c.size); break;
    case OCI_ATTR_DATA_TYPE: putAttribute<ub2>(attributep, sizep, c.sqlt); break;
    case OCI_ATTR_DISP_SIZE: putAttribute<ub2>(attributep, sizep, c.size); break;
    case OCI_ATTR_NAME: {
        // Valid while the statement lives, not only while this descriptor does.
        const std::string& name = keepText(p, c.name);
        putAttribute<const char*>(attributep, nullptr, name.c_str());
        if (sizep)
            *sizep = static_cast<ub4>(name.size());
        break;
    }
    case OCI_ATTR_PRECISION: putAttribute<sb2>(attributep, sizep, c.precision); break;
    case OCI_ATTR_SCALE: putAttribute<sb1>(attributep, sizep, c.scale); break;
    case OCI_ATTR_IS_NULL: putAttribute<ub1>(attributep, sizep, c.nullable ? 1 : 0); break;
    case OCI_ATTR_REF_TDO:
        if (c.sqlt != SQLT_NTY && c.sqlt != SQLT_REF)
            return record(err, 24315);
        return attrGetColumnNamed(p, attributep, sizep, attr, err);
    case OCI_ATTR_TYPE_NAME:
    case OCI_ATTR_SCHEMA_NAME:
        if ((c.sqlt == SQLT_NTY || c.sqlt == SQLT_REF) && !c.typeName.empty())
            return attrGetColumnNamed(p, attributep, sizep, attr, err);
        putAttribute<const char*>(attributep, nullptr, "");
        if (sizep)
            *sizep = 0;
        break;
    case OCI_ATTR_CHARSET_ID: putAttribute<ub2>(attributep, sizep, c.csid); break;
    case OCI_ATTR_CHARSET_FORM: putAttribute<ub1>(attributep, sizep, c.csform); break;
    case OCI_ATTR_CHAR_SIZE: putAttribute<ub2>(attributep, sizep, c.charSize); break;
    case OCI_ATTR_CHAR_USED: putAttribute<ub1>(attributep, sizep, c.charUsed ? 1 : 0); break;
    case OCI_ATTR_PTYPE: putAttribute<ub1>(attributep, sizep, OCI_PTYPE_COL); break;
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

} // namespace qzc
