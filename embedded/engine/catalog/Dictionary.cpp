#include "Dictionary.h"
#include "Triggers.h"

#include "Catalog.h"
#include "KeyTriggers.h"
#include "OracleSql.h"
#include "Rowid.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <map>
#include <new>

#include <cctype>
#include <cstring>

namespace qzdb {

namespace {

// The Oracle description of a declared type; unknown texts as VARCHAR2.
OracleColumnType typeOf(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    OracleColumnType c;
    if (t)
        c = parseOracleDeclType(reinterpret_cast<const char*>(t));
    return c;
}

bool isTimestamp(const OracleColumnType& c)
{
    return c.sqlt == 187 || c.sqlt == 188 || c.sqlt == 232; // SQLT_TIMESTAMP, _TZ, _LTZ
}

// The fractional digits of a timestamp column's declaration: 6 unless declared.
int timestampDigits(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    const std::string decl = t ? upperAscii(reinterpret_cast<const char*>(t)) : std::string();
    const size_t at = decl.find("TIMESTAMP");
    if (at == std::string::npos)
        return 6;
    // TIMESTAMP(n) ..., or TIMESTAMP WITH [LOCAL] TIME ZONE(n) as the engine declares a column
    const size_t i = decl.find('(', at + 9);
    if (i != std::string::npos && i + 1 < decl.size() && std::isdigit(static_cast<unsigned char>(decl[i + 1])))
        return decl[i + 1] - '0';
    return 6;
}

// An integer type (INTEGER, INT, SMALLINT): a NUMBER of scale 0 whose precision the dictionary
// leaves empty, though a describe gives 38.
bool integerDecl(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    const std::string decl = t ? upperAscii(reinterpret_cast<const char*>(t)) : std::string();
    return decl == "INT" || decl == "INTEGER" || decl == "SMALLINT";
}

// The precisions of an interval column's declaration (INTERVAL_DAY_TO_SECOND(3,2),
// INTERVAL_YEAR_TO_MONTH(4)): the leading field's (2 unless declared) and the fractional
// seconds' (6 unless declared; 0 for YEAR TO MONTH), as DATA_PRECISION and DATA_SCALE show them.
bool intervalDigits(sqlite3_value* v, int& leading, int& fraction)
{
    const unsigned char* t = sqlite3_value_text(v);
    const std::string decl = t ? upperAscii(reinterpret_cast<const char*>(t)) : std::string();
    const bool daySecond = decl.rfind("INTERVAL_DAY_TO_SECOND", 0) == 0;
    if (!daySecond && decl.rfind("INTERVAL_YEAR_TO_MONTH", 0) != 0)
        return false;
    leading = 2;
    fraction = daySecond ? 6 : 0;
    const size_t open = decl.find('(');
    if (open == std::string::npos)
        return true;
    size_t i = open + 1;
    int values[2] = {-1, -1};
    for (int k = 0; k < 2 && i < decl.size(); ++k) {
        int n = -1;
        while (i < decl.size() && std::isdigit(static_cast<unsigned char>(decl[i])))
            n = (n < 0 ? 0 : n * 10) + (decl[i++] - '0');
        values[k] = n;
        while (i < decl.size() && (decl[i] == ' ' || decl[i] == ','))
            ++i;
    }
    if (values[0] >= 0 && values[0] <= 9)
        leading = values[0];
    if (daySecond && values[1] >= 0 && values[1] <= 9)
        fraction = values[1];
    return true;
}

// A column of a named type declares "NAME", "OWNER$$NAME" (a type of another schema) or
// "REF " and one of those.
std::string namedTypeText(std::string decl, bool& ref)
{
    ref = decl.rfind("REF ", 0) == 0;
    if (ref)
        decl = decl.substr(4);
    return decl;
}

void fnTypeName(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    std::string name = c.known ? c.typeName : std::string("VARCHAR2");
    // A timestamp shows its fractional digits: TIMESTAMP(6), TIMESTAMP(3) WITH TIME ZONE.
    if (c.known && isTimestamp(c) && name.rfind("TIMESTAMP", 0) == 0) {
        std::string rest = name.substr(9);
        if (!rest.empty() && rest[0] == '(')
            rest = rest.find(')') == std::string::npos ? std::string() : rest.substr(rest.find(')') + 1);
        name = "TIMESTAMP(" + std::to_string(timestampDigits(argv[0])) + ")" + rest;
    }
    if (c.known && c.sqlt == 108) {
        bool ref = false;
        name = namedTypeText(name, ref);
        if (const size_t sep = name.find("$$"); sep != std::string::npos)
            name = name.substr(sep + 2);
    }
    sqlite3_result_text(ctx, name.c_str(), -1, SQLITE_TRANSIENT);
}

// DATA_TYPE_MOD: "REF" for a REF column.
void fnTypeMod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    bool ref = false;
    if (c.known && c.sqlt == 108)
        namedTypeText(c.typeName, ref);
    if (ref)
        sqlite3_result_text(ctx, "REF", 3, SQLITE_STATIC);
    else
        sqlite3_result_null(ctx);
}

// DATA_TYPE_OWNER: the owner of a named type (the table's own schema unless named).
void fnTypeOwner(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    if (!c.known || c.sqlt != 108)
        return sqlite3_result_null(ctx);
    bool ref = false;
    const std::string name = namedTypeText(c.typeName, ref);
    if (name == "XMLTYPE")
        return sqlite3_result_text(ctx, "SYS", 3, SQLITE_STATIC);
    if (const size_t sep = name.find("$$"); sep != std::string::npos)
        return sqlite3_result_text(ctx, name.c_str(), static_cast<int>(sep), SQLITE_TRANSIENT);
    sqlite3_result_value(ctx, argv[1]);
}

void fnTypeLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    sqlite3_result_int(ctx, c.known ? c.size : 4000);
}

void fnTypePrecision(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    int leading = 0, fraction = 0;
    if (integerDecl(argv[0]))
        sqlite3_result_null(ctx);
    else if (c.known && c.sqlt == 2 && c.precision > 0)
        sqlite3_result_int(ctx, c.precision);
    else if (intervalDigits(argv[0], leading, fraction))
        sqlite3_result_int(ctx, leading);
    else
        sqlite3_result_null(ctx);
}

void fnTypeScale(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    if (c.known && c.sqlt == 2 && c.precision > 0 && c.scale != -127)
        sqlite3_result_int(ctx, c.scale);
    else if (c.known && isTimestamp(c))
        sqlite3_result_int(ctx, timestampDigits(argv[0]));
    else if (int leading = 0, fraction = 0; intervalDigits(argv[0], leading, fraction))
        sqlite3_result_int(ctx, fraction);
    else
        sqlite3_result_null(ctx);
}

void fnTypeCharLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    sqlite3_result_int(ctx, c.known ? c.charLength : 4000);
}

void fnTypeCharUsed(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    OracleColumnType c = typeOf(argv[0]);
    if (c.known && c.charLength > 0)
        sqlite3_result_text(ctx, c.charSemantics || c.national ? "C" : "B", 1, SQLITE_STATIC);
    else
        sqlite3_result_null(ctx);
}

std::string q(const std::string& s) // SQL string literal
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += '\'';
        r += c;
    }
    return r + "'";
}

std::string id(const std::string& s) // quoted identifier
{
    std::string r = "\"";
    for (char c : s) {
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}

bool hasTable(sqlite3* db, const std::string& dbName, const char* table)
{
    std::string sql = "SELECT 1 FROM " + id(dbName) + ".sqlite_master WHERE type = 'table' AND name = ?1";
    SqliteStatement st = SqliteStatement::prepare(db, sql);
    return st && st.bind(1, table).step() == SQLITE_ROW;
}

const char* kUserObjects = "m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND m.name NOT LIKE 'qz\\_%' ESCAPE '\\'";

struct Parts {
    std::string objects, tables, views, columns, synonyms, sequences, tabComments, colComments, users;
    std::string constraints, consColumns, indexes, indexObjects, indColumns, indExpressions, synonymObjects;
    std::string types, typeAttrs, collTypes, objectTables, privileges, colPrivileges;
    std::string identityCols;
    std::string source, errors, procedures, arguments;
    std::string triggers, triggerCols, dependencies, mviews;
    void add(std::string& to, const std::string& part)
    {
        if (!to.empty())
            to += " UNION ALL ";
        to += part;
    }
};

const char* kViews[] = {"ALL_USERS", "USER_USERS",        "ALL_OBJECTS",       "USER_OBJECTS",      "ALL_TABLES",
                        "USER_TABLES",      "ALL_VIEWS",         "USER_VIEWS",        "ALL_TAB_COLUMNS",
                        "USER_TAB_COLUMNS", "ALL_SYNONYMS",      "USER_SYNONYMS",     "ALL_SEQUENCES",
                        "USER_SEQUENCES",   "ALL_TAB_COMMENTS",  "USER_TAB_COMMENTS", "ALL_COL_COMMENTS",
                        "USER_COL_COMMENTS", "ALL_CONSTRAINTS",   "USER_CONSTRAINTS",  "ALL_CONS_COLUMNS",
                        "USER_CONS_COLUMNS", "ALL_INDEXES",      "USER_INDEXES",      "ALL_IND_COLUMNS",
                        "USER_IND_COLUMNS", "ALL_OBJECT_TABLES", "USER_OBJECT_TABLES", "ALL_TYPES",
                        "USER_TYPES", "DBA_CLU_COLUMNS", "USER_CLU_COLUMNS", "ALL_IND_EXPRESSIONS",
                        "USER_IND_EXPRESSIONS", "ALL_TYPE_ATTRS", "USER_TYPE_ATTRS",
                        "ALL_COLL_TYPES", "USER_COLL_TYPES", "ALL_TAB_IDENTITY_COLS", "USER_TAB_IDENTITY_COLS",
                        "ALL_SOURCE", "USER_SOURCE", "ALL_ERRORS", "USER_ERRORS", "ALL_PROCEDURES",
                        "USER_PROCEDURES", "ALL_ARGUMENTS", "USER_ARGUMENTS", "ALL_TAB_PRIVS",
                        "USER_TAB_PRIVS", "ALL_COL_PRIVS", "USER_COL_PRIVS", "ALL_TAB_COLS", "USER_TAB_COLS",
                        "ALL_TRIGGERS", "USER_TRIGGERS", "ALL_TRIGGER_COLS", "USER_TRIGGER_COLS", "ALL_DEPENDENCIES",
                        "USER_DEPENDENCIES", "NLS_SESSION_PARAMETERS", "NLS_DATABASE_PARAMETERS", "ALL_MVIEWS",
                        "USER_MVIEWS"};

// Names Oracle would show for what SQLite keeps unnamed: the primary key of T is
// PK_T, an unnamed unique constraint SYS_C_T_n (after SQLite's automatic index), a
// foreign key FK_T_n.
const char* kIndexName = "CASE il.origin WHEN 'pk' THEN 'PK_' || m.name "
                         "ELSE replace(il.name, 'sqlite_autoindex_', 'SYS_C_') END";

// The storage a heap table of a locally managed tablespace shows, in the order of
// ALL_TABLES after OWNER and TABLE_NAME.
const char* kTableStorage =
    "'USERS' AS TABLESPACE_NAME, NULL AS CLUSTER_NAME, NULL AS IOT_NAME, 'VALID' AS STATUS, 10 AS PCT_FREE, "
    "NULL AS PCT_USED, 1 AS INI_TRANS, 255 AS MAX_TRANS, 65536 AS INITIAL_EXTENT, 1048576 AS NEXT_EXTENT, "
    "1 AS MIN_EXTENTS, 2147483645 AS MAX_EXTENTS, NULL AS PCT_INCREASE, NULL AS FREELISTS, NULL AS "
    "FREELIST_GROUPS, 'YES' AS LOGGING, 'N' AS BACKED_UP, NULL AS NUM_ROWS, NULL AS BLOCKS, NULL AS EMPTY_BLOCKS, "
    "NULL AS AVG_SPACE, NULL AS CHAIN_CNT, NULL AS AVG_ROW_LEN, '         1' AS DEGREE, '         1' AS "
    "INSTANCES, '    N' AS CACHE, 'ENABLED' AS TABLE_LOCK, NULL AS LAST_ANALYZED, 'NO' AS PARTITIONED, NULL AS "
    "IOT_TYPE, 'N' AS TEMPORARY, 'N' AS SECONDARY, 'NO' AS NESTED, 'DEFAULT' AS BUFFER_POOL, 'DISABLED' AS "
    "ROW_MOVEMENT, 'NO' AS DROPPED, 'NO' AS READ_ONLY";
const char* kTableStorageColumns =
    "TABLESPACE_NAME, CLUSTER_NAME, IOT_NAME, STATUS, PCT_FREE, PCT_USED, INI_TRANS, MAX_TRANS, INITIAL_EXTENT, "
    "NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE, FREELISTS, FREELIST_GROUPS, LOGGING, BACKED_UP, "
    "NUM_ROWS, BLOCKS, EMPTY_BLOCKS, AVG_SPACE, CHAIN_CNT, AVG_ROW_LEN, DEGREE, INSTANCES, CACHE, TABLE_LOCK, "
    "LAST_ANALYZED, PARTITIONED, IOT_TYPE, TEMPORARY, SECONDARY, NESTED, BUFFER_POOL, ROW_MOVEMENT, DROPPED, "
    "READ_ONLY";

// The columns of USER_TAB_COLUMNS, which ALL_TAB_COLUMNS has after OWNER.
constexpr const char* kTabColumns = "TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_TYPE_MOD, DATA_TYPE_OWNER, DATA_LENGTH, "
                                    "DATA_PRECISION, DATA_SCALE, NULLABLE, COLUMN_ID, DEFAULT_LENGTH, DATA_DEFAULT, "
                                    "CHAR_LENGTH, CHAR_USED, DEFAULT_ON_NULL, IDENTITY_COLUMN";

// The condition on the rows of an ALL_ view that keeps what the session may see.
const char* visibleRows(const std::string& view)
{
    static const std::map<std::string, const char*> filters = {
        {"ALL_OBJECTS", "qz_may_see(OWNER, OBJECT_NAME)"},
        {"ALL_TABLES", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_OBJECT_TABLES", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_VIEWS", "qz_may_see(OWNER, VIEW_NAME)"},
        {"ALL_MVIEWS", "qz_may_see(OWNER, MVIEW_NAME)"},
        {"ALL_TAB_COLS", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_SYNONYMS", "(qz_may_see(OWNER, SYNONYM_NAME) OR qz_may_see(TABLE_OWNER, TABLE_NAME))"},
        {"ALL_SEQUENCES", "qz_may_see(SEQUENCE_OWNER, SEQUENCE_NAME)"},
        {"ALL_TAB_COMMENTS", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_COL_COMMENTS", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_CONSTRAINTS", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_CONS_COLUMNS", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_INDEXES", "qz_may_see(TABLE_OWNER, TABLE_NAME)"},
        {"ALL_IND_COLUMNS", "qz_may_see(TABLE_OWNER, TABLE_NAME)"},
        {"ALL_IND_EXPRESSIONS", "qz_may_see(TABLE_OWNER, TABLE_NAME)"},
        {"ALL_TAB_IDENTITY_COLS", "qz_may_see(OWNER, TABLE_NAME)"},
        {"ALL_SOURCE", "qz_may_see(OWNER, NAME)"},
        {"ALL_ERRORS", "qz_may_see(OWNER, NAME)"},
        {"ALL_TRIGGERS", "qz_may_see(TABLE_OWNER, TABLE_NAME)"},
        {"ALL_TRIGGER_COLS", "qz_may_see(TABLE_OWNER, TABLE_NAME)"},
        {"ALL_DEPENDENCIES", "qz_may_see(OWNER, NAME)"},
        {"ALL_PROCEDURES", "qz_may_see(OWNER, OBJECT_NAME)"},
        {"ALL_ARGUMENTS", "qz_may_see(OWNER, COALESCE(PACKAGE_NAME, OBJECT_NAME))"},
    };
    auto it = filters.find(view);
    return it == filters.end() ? nullptr : it->second;
}

// qz_number(x): one row whose column V, declared NUMBER, is x. SQLite gives an expression no
// declared type, so a view's computed column would be described by its first row (VARCHAR2
// when there is none); read through this table a column of the dictionary is a NUMBER.
struct NumberCursor {
    sqlite3_vtab_cursor base;
    sqlite3_value* value = nullptr;
    bool done = false;
};

int numberConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(v NUMBER, arg HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto* t = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!t)
        return SQLITE_NOMEM;
    std::memset(t, 0, sizeof(*t));
    *out = t;
    return SQLITE_OK;
}

int numberDisconnect(sqlite3_vtab* t)
{
    sqlite3_free(t);
    return SQLITE_OK;
}

int numberBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i)
        if (info->aConstraint[i].iColumn == 1 && info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (!info->aConstraint[i].usable)
                return SQLITE_CONSTRAINT;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            return SQLITE_OK;
        }
    info->idxNum = 0;
    info->estimatedCost = 1;
    info->estimatedRows = 1;
    return SQLITE_OK;
}

int numberOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* c = new (std::nothrow) NumberCursor;
    if (!c)
        return SQLITE_NOMEM;
    std::memset(&c->base, 0, sizeof(c->base));
    *out = &c->base;
    return SQLITE_OK;
}

int numberClose(sqlite3_vtab_cursor* base)
{
    auto* c = reinterpret_cast<NumberCursor*>(base);
    sqlite3_value_free(c->value);
    delete c;
    return SQLITE_OK;
}

int numberFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = reinterpret_cast<NumberCursor*>(base);
    sqlite3_value_free(c->value);
    c->value = idxNum == 1 && argc > 0 ? sqlite3_value_dup(argv[0]) : nullptr;
    c->done = false;
    return SQLITE_OK;
}

int numberNext(sqlite3_vtab_cursor* base)
{
    reinterpret_cast<NumberCursor*>(base)->done = true;
    return SQLITE_OK;
}

int numberEof(sqlite3_vtab_cursor* base)
{
    return reinterpret_cast<NumberCursor*>(base)->done;
}

int numberColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int)
{
    auto* c = reinterpret_cast<NumberCursor*>(base);
    if (c->value)
        sqlite3_result_value(ctx, c->value);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int numberRowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid)
{
    *rowid = 1;
    return SQLITE_OK;
}

sqlite3_module numberModule()
{
    sqlite3_module m{};
    m.xConnect = numberConnect;
    m.xBestIndex = numberBestIndex;
    m.xDisconnect = numberDisconnect;
    m.xOpen = numberOpen;
    m.xClose = numberClose;
    m.xFilter = numberFilter;
    m.xNext = numberNext;
    m.xEof = numberEof;
    m.xColumn = numberColumn;
    m.xRowid = numberRowid;
    return m;
}

// A computed column of a dictionary view as a NUMBER.
std::string num(const std::string& expr)
{
    return "(SELECT v FROM qz_number(" + expr + "))";
}

// An object's number is unique in the database and kept while the object is: the owner's
// user number, then the kind of row that holds the object, then that row's number (the root
// page of a table or an index, else the rowid of its definition, which SQLite keeps while the
// row lives).
enum ObjectRow { kPages, kMaster, kSequence, kSynonym, kUnit, kType, kTemporaryTable, kMaterializedView };

std::string objectNumber(const std::string& ownerNumber, ObjectRow kind, const std::string& n)
{
    return num(ownerNumber + " * 4294967296 + " + std::to_string(static_cast<int>(kind)) + " * 268435456 + " + n);
}

} // namespace

// Procedures, functions and packages: objects with their status, their source by line, the
// errors of their last compile, their subprograms and arguments.
static void addStoredUnits(Parts& p, const std::string& o, const std::string& d, const std::string& ownerNumber)
{
    const std::string src = d + ".qz_source";
    // the number of the package or standalone unit `name` names
    auto unitNumber = [&](const std::string& name, const std::string& types) {
        return objectNumber(ownerNumber, kUnit, "(SELECT u.rowid FROM " + src + " u WHERE u.name = " + name +
                                                    " AND u.type IN (" + types + "))");
    };
    p.add(p.objects, "SELECT " + o + " AS OWNER, u.name AS OBJECT_NAME, NULL AS SUBOBJECT_NAME, " +
                     objectNumber(ownerNumber, kUnit, "u.rowid") + " AS OBJECT_ID, NULL AS DATA_OBJECT_ID, u.type AS "
                     "OBJECT_TYPE, u.created AS CREATED, u.last_ddl AS LAST_DDL_TIME, u.created AS TIMESTAMP, u.status "
                     "AS STATUS, 'N' AS TEMPORARY, 'N' AS GENERATED, 'N' AS SECONDARY FROM " + src + " u");
    // each line with its line feed, as the server keeps it
    p.add(p.source, "SELECT * FROM (WITH RECURSIVE line(OWNER, NAME, TYPE, LINE, TEXT, rest) AS (SELECT " + o + ", name, "
                    "type, 1, CASE WHEN instr(text, char(10)) > 0 THEN substr(text, 1, instr(text, char(10))) ELSE text END, "
                    "CASE WHEN instr(text, char(10)) > 0 THEN substr(text, instr(text, char(10)) + 1) END FROM " + src +
                    " UNION ALL SELECT OWNER, NAME, TYPE, LINE + 1, CASE WHEN instr(rest, char(10)) > 0 THEN substr(rest, 1, "
                    "instr(rest, char(10))) ELSE rest END, CASE WHEN instr(rest, char(10)) > 0 THEN substr(rest, "
                    "instr(rest, char(10)) + 1) END FROM line WHERE rest IS NOT NULL AND rest <> '') SELECT OWNER, NAME, "
                    "TYPE, LINE, TEXT FROM line)");
    p.add(p.errors, "SELECT " + o + " AS OWNER, name AS NAME, type AS TYPE, sequence AS SEQUENCE, line AS LINE, position AS "
                    "POSITION, text AS TEXT, 'ERROR' AS ATTRIBUTE, CAST(substr(text, 5, 5) AS INTEGER) AS MESSAGE_NUMBER "
                    "FROM " + d + ".qz_errors");
    const std::string args = d + ".qz_arguments";
    p.add(p.procedures, "SELECT " + o + " AS OWNER, u.name AS OBJECT_NAME, NULL AS PROCEDURE_NAME, " +
                        objectNumber(ownerNumber, kUnit, "u.rowid") + " AS OBJECT_ID, 1 AS "
                        "SUBPROGRAM_ID, NULL AS OVERLOAD, u.type AS OBJECT_TYPE, 'NO' AS AGGREGATE, 'NO' AS PIPELINED, NULL "
                        "AS IMPLTYPEOWNER, NULL AS IMPLTYPENAME, 'NO' AS PARALLEL, 'NO' AS INTERFACE, 'NO' AS "
                        "DETERMINISTIC, 'DEFINER' AS AUTHID FROM " + src + " u WHERE u.type IN ('PROCEDURE', 'FUNCTION', "
                        "'PACKAGE') UNION ALL SELECT DISTINCT " + o + ", package_name, object_name, " +
                        unitNumber("package_name", "'PACKAGE'") + ", subprogram_id, "
                        "overload, 'PACKAGE', 'NO', 'NO', NULL, NULL, 'NO', 'NO', 'NO', 'DEFINER' FROM " + args +
                        " WHERE package_name IS NOT NULL");
    p.add(p.arguments, "SELECT " + o + " AS OWNER, object_name AS OBJECT_NAME, package_name AS PACKAGE_NAME, " +
                       unitNumber("coalesce(a.package_name, a.object_name)", "'PACKAGE', 'PROCEDURE', 'FUNCTION'") +
                       " AS OBJECT_ID, overload AS OVERLOAD, subprogram_id AS SUBPROGRAM_ID, argument_name AS ARGUMENT_NAME, "
                       "position AS POSITION, position + CASE WHEN EXISTS (SELECT 1 FROM " + args + " f WHERE "
                       "f.object_name = a.object_name AND f.package_name IS a.package_name AND f.subprogram_id = "
                       "a.subprogram_id AND f.position = 0) THEN 1 ELSE 0 END AS SEQUENCE, 0 AS DATA_LEVEL, data_type AS "
                       "DATA_TYPE, defaulted AS DEFAULTED, in_out AS IN_OUT, NULL AS DATA_LENGTH, NULL AS DATA_PRECISION, "
                       "NULL AS DATA_SCALE, NULL AS TYPE_OWNER, NULL AS TYPE_NAME, NULL AS TYPE_SUBNAME, 'NO' AS PLS_TYPE "
                       "FROM " + args + " a");
}

void registerDictionaryFunctions(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    static const sqlite3_module numbers = numberModule();
    sqlite3_create_module(db, "qz_number", &numbers, nullptr);
    sqlite3_create_function(db, "qz_type_name", 1, flags, nullptr, fnTypeName, nullptr, nullptr);
    sqlite3_create_function(db, "qz_type_mod", 1, flags, nullptr, fnTypeMod, nullptr, nullptr);
    sqlite3_create_function(db, "qz_type_owner", 2, flags, nullptr, fnTypeOwner, nullptr, nullptr);
    sqlite3_create_function(db, "qz_type_length", 1, flags, nullptr, fnTypeLength, nullptr, nullptr);
    sqlite3_create_function(db, "qz_type_precision", 1, flags, nullptr, fnTypePrecision, nullptr, nullptr);
    sqlite3_create_function(db, "qz_type_scale", 1, flags, nullptr, fnTypeScale, nullptr, nullptr);
    sqlite3_create_function(db, "qz_type_char_length", 1, flags, nullptr, fnTypeCharLength, nullptr, nullptr);
    sqlite3_create_function(db, "qz_type_char_used", 1, flags, nullptr, fnTypeCharUsed, nullptr, nullptr);
    registerRowidFunctions(db);
    registerKeyTriggerFunctions(db);
}

bool isDictionaryView(const std::string& name)
{
    const std::string all = name.rfind("DBA_", 0) == 0 ? "ALL_" + name.substr(4) : name;
    for (const char* v : kViews)
        if (all == v || name == v)
            return true;
    return false;
}

void installDictionary(sqlite3* db, const std::string& currentUser,
                       const std::vector<std::pair<std::string, std::string>>& schemas,
                       const std::map<std::string, int64_t>& userIds)
{
    Parts p;
    for (const auto& [owner, dbName] : schemas) {
        const std::string o = q(owner), d = id(dbName);
        const auto uid = userIds.find(owner);
        p.add(p.users, "SELECT " + o + " AS USERNAME, " + num(std::to_string(uid == userIds.end() ? 0 : uid->second))
                           + " AS USER_ID, NULL AS CREATED");
        // the times DDL statements of the client recorded (objects made otherwise have none)
        const bool times = hasTable(db, dbName, "qz_object_times");
        auto timesOf = [&](const std::string& type, const std::string& name) {
            if (!times)
                return std::string("NULL AS CREATED, NULL AS LAST_DDL_TIME, NULL AS TIMESTAMP");
            const std::string t = "(SELECT %s FROM " + d + ".qz_object_times t WHERE t.object_type = " + type +
                                  " AND t.object_name = " + name + ")";
            auto pick = [&](const char* column) {
                std::string r = t;
                r.replace(r.find("%s"), 2, column);
                return r;
            };
            return pick("t.created") + " AS CREATED, " + pick("t.last_ddl") + " AS LAST_DDL_TIME, " +
                   pick("replace(t.last_ddl, ' ', ':')") + " AS TIMESTAMP";
        };
        const std::string ownerNumber = std::to_string(uid == userIds.end() ? 0 : uid->second);
        auto objectId = [&](ObjectRow kind, const std::string& n) { return objectNumber(ownerNumber, kind, n); };
        p.add(p.objects, "SELECT " + o + " AS OWNER, m.name AS OBJECT_NAME, NULL AS SUBOBJECT_NAME, " +
                         objectId(kPages, "CASE WHEN m.rootpage > 0 THEN m.rootpage ELSE " + std::to_string(kMaster) +
                                            " * 268435456 + m.rowid END") +
                         " AS OBJECT_ID, " + objectId(kPages, "CASE WHEN m.rootpage > 0 THEN m.rootpage END") + " AS "
                         "DATA_OBJECT_ID, upper(m.type) AS OBJECT_TYPE, " +
                         timesOf("upper(m.type)", "m.name") + ", 'VALID' AS STATUS, 'N' AS TEMPORARY, "
                         "'N' AS GENERATED, 'N' AS SECONDARY FROM " + d + ".sqlite_master m WHERE m.type IN "
                         "('table', 'view', 'trigger') AND " + kUserObjects);
        if (hasTable(db, dbName, "qz_sequences"))
            p.add(p.objects, "SELECT " + o + ", s.sequence_name, NULL, " + objectId(kSequence, "s.rowid") + ", NULL, 'SEQUENCE', " +
                             timesOf("'SEQUENCE'", "s.sequence_name") + ", 'VALID', 'N', 'N', 'N' FROM " + d +
                             ".qz_sequences s");
        // Object tables are no relational tables: they have a view of their own.
        const bool objectTables = hasTable(db, dbName, "qz_object_tables");
        const std::string relational =
            objectTables ? " AND m.name NOT IN (SELECT x.table_name FROM " + d + ".qz_object_tables x)" : std::string();
        p.add(p.tables, "SELECT " + o + " AS OWNER, m.name AS TABLE_NAME, " + std::string(kTableStorage) + " FROM " +
                        d + ".sqlite_master m WHERE m.type = 'table' AND " + kUserObjects + relational);
        // global temporary tables: the definition is the schema's, the table each session's own
        if (hasTable(db, dbName, "qz_temp_tables")) {
            std::string storage = kTableStorage;
            storage.replace(storage.find("'N' AS TEMPORARY"), 16, "'Y' AS TEMPORARY");
            p.add(p.tables, "SELECT " + o + " AS OWNER, g.table_name AS TABLE_NAME, " + storage + " FROM " + d
                                + ".qz_temp_tables g");
            p.add(p.objects, "SELECT " + o + ", g.table_name, NULL, " + objectId(kTemporaryTable, "g.rowid") +
                             ", NULL, 'TABLE', NULL, NULL, NULL, 'VALID', 'Y', 'N', 'N' FROM " + d + ".qz_temp_tables g");
        }
        if (objectTables)
            p.add(p.objectTables, "SELECT " + o + " AS OWNER, m.name AS TABLE_NAME, " + std::string(kTableStorage) +
                                  ", x.type_owner AS TABLE_TYPE_OWNER, x.type_name AS TABLE_TYPE FROM " + d +
                                  ".sqlite_master m JOIN " + d + ".qz_object_tables x ON x.table_name = m.name "
                                  "WHERE m.type = 'table'");
        // a materialized view is its table and an object of its own; its staleness is not
        // followed (no materialized view logs)
        if (hasTable(db, dbName, "qz_mviews")) {
            const std::string made = " FROM " + d + ".qz_mviews v WHERE EXISTS (SELECT 1 FROM " + d
                + ".sqlite_master m WHERE m.type = 'table' AND m.name = v.table_name)";
            p.add(p.objects, "SELECT " + o + ", v.table_name, NULL, " + objectId(kMaterializedView, "v.rowid") +
                             ", NULL, 'MATERIALIZED VIEW', "
                                 + timesOf("'TABLE'", "v.table_name") + ", 'VALID', 'N', 'N', 'N'" + made);
            p.add(p.mviews, "SELECT " + o + " AS OWNER, v.table_name AS MVIEW_NAME, v.table_name AS CONTAINER_NAME, "
                            "v.query AS QUERY, " + num("length(v.query)") + " AS QUERY_LEN, 'N' AS UPDATABLE, "
                            "v.refresh_mode AS REFRESH_MODE, v.refresh_method AS REFRESH_METHOD, v.build_mode AS BUILD_MODE, "
                            "v.last_refresh_type AS LAST_REFRESH_TYPE, v.last_refresh_date AS LAST_REFRESH_DATE, 'UNKNOWN' "
                            "AS STALENESS, 'VALID' AS COMPILE_STATE" + made);
        }
        // the view's query as the user wrote it (views made before it was kept: SQLite's text)
        const std::string viewText = hasTable(db, dbName, "qz_view_text")
            ? "coalesce((SELECT x.text FROM " + d + ".qz_view_text x WHERE x.view_name = m.name), m.sql)"
            : std::string("m.sql");
        p.add(p.views, "SELECT " + o + " AS OWNER, m.name AS VIEW_NAME, " + num("length(" + viewText + ")") +
                       " AS TEXT_LENGTH, " + viewText + " AS TEXT FROM " + d + ".sqlite_master m WHERE m.type = 'view' AND " +
                       kUserObjects);
        // Defaults as written where the DDL went through the client, else SQLite's text.
        // an identity column's default is its sequence's next value
        const std::string identityDefault = hasTable(db, dbName, "qz_identity_cols")
            ? "(SELECT '\"' || " + o + " || '\".\"' || x.sequence_name || '\".nextval' FROM " + d
              + ".qz_identity_cols x WHERE x.table_name = m.name AND x.column_name = c.name), "
            : std::string();
        const std::string dflt = hasTable(db, dbName, "qz_defaults")
            ? "coalesce((SELECT x.data_default FROM " + d + ".qz_defaults x WHERE x.table_name = m.name AND "
              "x.column_name = c.name), " + identityDefault + "c.dflt_value)"
            : identityDefault.empty() ? std::string("c.dflt_value") : "coalesce(" + identityDefault + "c.dflt_value)";
        // a NOT NULL or primary key the engine enforces (added by ALTER TABLE, or taken from
        // SQLite when one of the table's constraints changed), while enabled
        const std::string engineNotNull =
            hasTable(db, dbName, "qz_constraints") && hasTable(db, dbName, "qz_disabled_constraints")
            ? " OR EXISTS (SELECT 1 FROM " + d + ".qz_constraints x WHERE x.table_name = m.name AND x.constraint_type = 'C' "
              "AND x.search_condition = '\"' || c.name || '\" IS NOT NULL' AND x.constraint_name NOT IN (SELECT "
              "constraint_name FROM " + d + ".qz_disabled_constraints)) OR EXISTS (SELECT 1 FROM " + d
              + ".qz_constraints x, " + d + ".qz_cons_columns y WHERE x.table_name = m.name AND x.constraint_type = 'P' AND "
              "y.constraint_name = x.constraint_name AND y.column_name = c.name AND x.constraint_name NOT IN (SELECT "
              "constraint_name FROM " + d + ".qz_disabled_constraints))"
            : std::string();
        const std::string onNull = hasTable(db, dbName, "qz_default_on_null")
            ? "CASE WHEN EXISTS (SELECT 1 FROM " + d + ".qz_default_on_null x WHERE x.table_name = m.name AND "
              "x.column_name = c.name) THEN 'YES' ELSE 'NO' END"
            : std::string("'NO'");
        const std::string identity = hasTable(db, dbName, "qz_identity_cols")
            ? "CASE WHEN EXISTS (SELECT 1 FROM " + d + ".qz_identity_cols x WHERE x.table_name = m.name AND "
              "x.column_name = c.name) THEN 'YES' ELSE 'NO' END"
            : std::string("'NO'");
        // a view's expression has the type its CREATE VIEW worked out; SQLite declares none
        const std::string type = hasTable(db, dbName, "qz_view_columns")
            ? "CASE WHEN c.type = '' AND m.type = 'view' THEN coalesce((SELECT x.data_type FROM " + d
              + ".qz_view_columns x WHERE x.view_name = m.name AND x.column_id = c.cid + 1), '') ELSE c.type END"
            : std::string("c.type");
        auto typed = [&](const char* fn) { return std::string(fn) + "(" + type + ")"; };
        p.add(p.columns, "SELECT " + o + " AS OWNER, m.name AS TABLE_NAME, c.name AS COLUMN_NAME, "
                         + typed("qz_type_name") + " AS DATA_TYPE, " + typed("qz_type_mod") + " AS DATA_TYPE_MOD, qz_type_owner(" + type + ", " + o +
                         ") AS DATA_TYPE_OWNER, "
                         + num(typed("qz_type_length")) + " AS DATA_LENGTH, "
                         + num(typed("qz_type_precision")) + " AS DATA_PRECISION, " + num(typed("qz_type_scale")) +
                         " AS DATA_SCALE, CASE WHEN c.\"notnull\" OR c.pk" + engineNotNull + " THEN 'N' ELSE 'Y' END AS NULLABLE, " +
                         num("c.cid + 1") + " AS COLUMN_ID, " + num("length(" + dflt + ")") + " AS DEFAULT_LENGTH, " +
                         dflt + " AS DATA_DEFAULT, " + num(typed("qz_type_char_length")) + " AS CHAR_LENGTH, "
                         + typed("qz_type_char_used") + " AS CHAR_USED, " + onNull + " AS DEFAULT_ON_NULL, CASE WHEN c.hidden IN "
                         "(2, 3) THEN 'YES' ELSE 'NO' END AS VIRTUAL_COLUMN, " + identity + " AS IDENTITY_COLUMN FROM " + d + ".sqlite_master m, "
                         "pragma_table_xinfo(m.name, " + q(dbName) + ") c WHERE m.type IN ('table', 'view') AND c.hidden <> 1 AND "
                         + kUserObjects);
        const std::string masterTables = " FROM " + d + ".sqlite_master m";
        const std::string tableFilter = " WHERE m.type = 'table' AND " + std::string(kUserObjects);
        const bool declared = hasTable(db, dbName, "qz_constraints") && hasTable(db, dbName, "qz_cons_columns");
        // Tables made through the client have their constraints as declared; others (made
        // by other means) get the names derived from what SQLite keeps.
        const std::string undeclared = declared
            ? " AND NOT EXISTS (SELECT 1 FROM " + d + ".qz_constraints x WHERE x.table_name = m.name)"
            : std::string();
        const std::string derivedFilter = tableFilter + undeclared;
        // constraints declared DISABLE (databases made before they were kept have none)
        const std::string disabled = hasTable(db, dbName, "qz_disabled_constraints")
            ? "c.constraint_name IN (SELECT x.constraint_name FROM " + d + ".qz_disabled_constraints x)"
            : std::string("0");
        // constraints added by ALTER TABLE keep their states (deferrable, validated) there
        const bool states = hasTable(db, dbName, "qz_constraint_states");
        auto state = [&](const char* column, const std::string& otherwise) {
            return states ? "coalesce((SELECT s." + std::string(column) + " FROM " + d
                    + ".qz_constraint_states s WHERE s.constraint_name = c.constraint_name), " + otherwise + ")"
                          : otherwise;
        };
        // a key's index keeps its name when the key is renamed
        const bool keptNames = hasTable(db, dbName, "qz_index_names");
        const std::string keptName = keptNames
            ? "(SELECT n.index_name FROM " + d + ".qz_index_names n WHERE n.constraint_name = c.constraint_name), "
            : std::string();
        // a key that found a unique index of the user's on its columns uses that one
        const std::string userIndex = "(SELECT il.name FROM pragma_index_list(c.table_name, " + q(dbName) + ") il WHERE "
            "il.origin = 'c' AND il.\"unique\" AND (SELECT group_concat(name, char(31)) FROM (SELECT name FROM "
            "pragma_index_info(il.name, " + q(dbName) + ") ORDER BY seqno)) = c.column_key AND NOT EXISTS (SELECT 1 FROM "
            "pragma_index_list(c.table_name, " + q(dbName) + ") a WHERE a.origin <> 'c' AND (SELECT group_concat(name, "
            "char(31)) FROM (SELECT name FROM pragma_index_info(a.name, " + q(dbName) + ") ORDER BY seqno)) = "
            "c.column_key) ORDER BY il.seq DESC LIMIT 1), ";
        const std::string keyIndex = hasTable(db, dbName, "qz_engine_indexes")
            ? "coalesce((SELECT e.index_name FROM " + d + ".qz_engine_indexes e WHERE e.constraint_name = "
              "c.constraint_name), " + keptName + userIndex + "c.constraint_name)"
            : std::string("c.constraint_name");
        if (declared) {
            p.add(p.constraints,
                  "SELECT " + o + " AS OWNER, c.constraint_name AS CONSTRAINT_NAME, c.constraint_type AS "
                  "CONSTRAINT_TYPE, c.table_name AS TABLE_NAME, c.search_condition AS SEARCH_CONDITION, c.search_condition AS "
                  "SEARCH_CONDITION_VC, c.r_owner AS "
                  "R_OWNER, c.r_constraint_name AS R_CONSTRAINT_NAME, c.delete_rule AS DELETE_RULE, CASE WHEN " + disabled
                  + " THEN 'DISABLED' ELSE 'ENABLED' END AS STATUS, " + state("is_deferrable", "'NOT DEFERRABLE'") + " AS \"DEFERRABLE\", "
                  + state("is_deferred", "'IMMEDIATE'") + " AS \"DEFERRED\", " + state("validated", "CASE WHEN " + disabled
                  + " THEN 'NOT VALIDATED' ELSE 'VALIDATED' END") + " AS VALIDATED, "
                  "c.generated AS GENERATED, NULL AS BAD, NULL AS RELY, NULL AS LAST_CHANGE, CASE WHEN "
                  "c.constraint_type IN ('P', 'U') THEN " + o + " END AS INDEX_OWNER, CASE WHEN c.constraint_type "
                  "IN ('P', 'U') THEN " + keyIndex + " END AS INDEX_NAME FROM " + d + ".qz_constraints c WHERE "
                  "EXISTS (SELECT 1 FROM " + d + ".sqlite_master m WHERE m.type = 'table' AND m.name = c.table_name)");
            p.add(p.consColumns,
                  "SELECT " + o + " AS OWNER, k.constraint_name AS CONSTRAINT_NAME, k.table_name AS TABLE_NAME, "
                  "k.column_name AS COLUMN_NAME, " + num("k.position") + " AS POSITION FROM " + d + ".qz_cons_columns k WHERE "
                  "EXISTS (SELECT 1 FROM " + d + ".sqlite_master m WHERE m.type = 'table' AND m.name = k.table_name)");
        }
        p.add(p.constraints,
              "SELECT " + o + " AS OWNER, 'PK_' || m.name AS CONSTRAINT_NAME, 'P' AS CONSTRAINT_TYPE, m.name AS "
              "TABLE_NAME, NULL AS SEARCH_CONDITION, NULL AS SEARCH_CONDITION_VC, NULL AS R_OWNER, NULL AS R_CONSTRAINT_NAME, NULL AS DELETE_RULE, "
              "'ENABLED' AS STATUS, 'NOT DEFERRABLE' AS \"DEFERRABLE\", 'IMMEDIATE' AS \"DEFERRED\", 'VALIDATED' AS "
              "VALIDATED, 'USER NAME' AS GENERATED, NULL AS BAD, NULL AS RELY, NULL AS LAST_CHANGE, " + o +
              " AS INDEX_OWNER, 'PK_' || m.name AS INDEX_NAME" + masterTables + derivedFilter +
              " AND EXISTS (SELECT 1 FROM pragma_table_info(m.name, " + q(dbName) + ") WHERE pk > 0)"
              " UNION ALL SELECT " + o + ", " + kIndexName + ", 'U', m.name, NULL, NULL, NULL, NULL, NULL, 'ENABLED', "
              "'NOT DEFERRABLE', 'IMMEDIATE', 'VALIDATED', 'GENERATED NAME', NULL, NULL, NULL, " + o + ", " +
              kIndexName + masterTables + " CROSS JOIN pragma_index_list(m.name, " + q(dbName) + ") il" + derivedFilter +
              " AND il.origin = 'u'"
              " UNION ALL SELECT DISTINCT " + o + ", 'FK_' || m.name || '_' || fk.id, 'R', m.name, NULL, NULL, " + o +
              ", 'PK_' || upper(fk.\"table\"), CASE fk.on_delete WHEN 'CASCADE' THEN 'CASCADE' WHEN 'SET NULL' THEN "
              "'SET NULL' ELSE 'NO ACTION' END, 'ENABLED', 'NOT DEFERRABLE', 'IMMEDIATE', 'VALIDATED', 'USER NAME', "
              "NULL, NULL, NULL, NULL, NULL" + masterTables + " CROSS JOIN pragma_foreign_key_list(m.name, " + q(dbName) +
              ") fk" + derivedFilter);
        p.add(p.consColumns,
              "SELECT " + o + " AS OWNER, 'PK_' || m.name AS CONSTRAINT_NAME, m.name AS TABLE_NAME, c.name AS "
              "COLUMN_NAME, " + num("c.pk") + " AS POSITION" + masterTables + " CROSS JOIN pragma_table_info(m.name, " + q(dbName) + ") c" +
              derivedFilter + " AND c.pk > 0"
              " UNION ALL SELECT " + o + ", " + kIndexName + ", m.name, ii.name, " + num("ii.seqno + 1") + masterTables +
              " CROSS JOIN pragma_index_list(m.name, " + q(dbName) + ") il CROSS JOIN pragma_index_info(il.name, " + q(dbName) + ") ii" +
              derivedFilter + " AND il.origin = 'u'"
              " UNION ALL SELECT " + o + ", 'FK_' || m.name || '_' || fk.id, m.name, fk.\"from\", " + num("fk.seq + 1") +
              masterTables + " CROSS JOIN pragma_foreign_key_list(m.name, " + q(dbName) + ") fk" + derivedFilter);
        // The index of a declared key has the key's name; expressions and descending columns
        // are kept as Oracle keeps them, as expressions of a hidden column SYS_NCnnnnn$.
        const std::string indexName = declared
            ? "CASE WHEN il.origin IN ('pk', 'u') THEN coalesce((SELECT " + std::string(keptNames ? "coalesce((SELECT "
              "n.index_name FROM " + d + ".qz_index_names n WHERE n.constraint_name = k.constraint_name), "
              "k.constraint_name)" : "k.constraint_name") + " FROM " + d +
              ".qz_constraints k WHERE k.table_name = m.name AND k.constraint_type IN ('P', 'U') AND k.column_key = "
              "(SELECT group_concat(name, char(31)) FROM pragma_index_info(il.name, " + q(dbName) + "))), " +
              kIndexName + ") ELSE " + kIndexName + " END"
            : std::string(kIndexName);
        const bool expressions = hasTable(db, dbName, "qz_ind_expressions");
        const std::string hasExpression = expressions
            ? "EXISTS (SELECT 1 FROM " + d + ".qz_ind_expressions x WHERE x.index_name = il.name AND il.origin = 'c'"
            : std::string();
        const std::string indexType = expressions
            ? "CASE WHEN " + hasExpression + ") THEN 'FUNCTION-BASED NORMAL' ELSE 'NORMAL' END"
            : std::string("'NORMAL'");
        const std::string columnExpression = expressions
            ? hasExpression + " AND x.column_position = ii.seqno + 1)"
            : std::string("0");
        p.add(p.indexes,
              "SELECT " + o + " AS OWNER, " + indexName + " AS INDEX_NAME, " + indexType + " AS INDEX_TYPE, " + o +
              " AS TABLE_OWNER, m.name AS TABLE_NAME, 'TABLE' AS TABLE_TYPE, CASE il.\"unique\" WHEN 1 THEN "
              "'UNIQUE' ELSE 'NONUNIQUE' END AS UNIQUENESS, 'USERS' AS TABLESPACE_NAME, 'VALID' AS STATUS" +
              masterTables + " CROSS JOIN pragma_index_list(m.name, " + q(dbName) + ") il" + tableFilter);
        const std::string indexId = objectId(kPages, "(SELECT x.rootpage FROM " + d + ".sqlite_master x WHERE x.type = "
                                                "'index' AND x.name = il.name)");
        p.add(p.indexObjects, "SELECT " + o + " AS OWNER, " + indexName + " AS INDEX_NAME, " + indexId + " AS OBJECT_ID" +
                                  masterTables + " CROSS JOIN pragma_index_list(m.name, " + q(dbName) + ") il" + tableFilter);
        // an indexed column's lengths are its table column's, an expression's those of the
        // type its CREATE INDEX worked out
        const std::string schemaFile = dbName;
        const bool expressionTypes = hasTable(db, dbName, "qz_ind_expression_types");
        auto indexedColumn = [&](const char* fn) {
            const std::string column = "(SELECT " + std::string(fn) + "(t.type) FROM pragma_table_info(m.name, " + q(schemaFile)
                + ") t WHERE t.name = ii.name)";
            return num(expressionTypes ? "coalesce(" + column + ", (SELECT " + fn + "(x.data_type) FROM " + d
                                             + ".qz_ind_expression_types x WHERE x.index_name = il.name AND ii.name IS NULL "
                                             "AND x.column_position = ii.seqno + 1))"
                                       : column);
        };
        p.add(p.indColumns,
              "SELECT " + o + " AS INDEX_OWNER, " + indexName + " AS INDEX_NAME, " + o + " AS TABLE_OWNER, m.name AS "
              "TABLE_NAME, CASE WHEN " + columnExpression + " THEN 'SYS_NC' || printf('%05d', (SELECT count(*) FROM "
              "pragma_table_info(m.name, " + q(dbName) + ")) + ii.seqno + 1) || '$' ELSE ii.name END AS COLUMN_NAME, "
              + num("ii.seqno + 1") + " AS COLUMN_POSITION, " + indexedColumn("qz_type_length") + " AS COLUMN_LENGTH, "
              + indexedColumn("qz_type_char_length") + " AS CHAR_LENGTH, CASE ii.\"desc\" WHEN 1 THEN 'DESC' ELSE 'ASC' "
              "END AS DESCEND" +
              masterTables + " CROSS JOIN pragma_index_list(m.name, " + q(dbName) + ") il CROSS JOIN pragma_index_xinfo(il.name, " +
              q(dbName) + ") ii" + tableFilter + " AND ii.key = 1 AND (ii.name IS NOT NULL OR " + columnExpression +
              ")");
        if (expressions)
            p.add(p.indExpressions,
                  "SELECT " + o + " AS INDEX_OWNER, x.index_name AS INDEX_NAME, " + o + " AS TABLE_OWNER, x.table_name "
                  "AS TABLE_NAME, x.column_expression AS COLUMN_EXPRESSION, x.column_position AS COLUMN_POSITION FROM " +
                  d + ".qz_ind_expressions x WHERE EXISTS (SELECT 1 FROM " + d + ".sqlite_master m WHERE m.type = "
                  "'index' AND m.name = x.index_name)");
        if (hasTable(db, dbName, "qz_synonyms")) {
            p.add(p.synonyms, "SELECT owner AS OWNER, synonym_name AS SYNONYM_NAME, table_owner AS TABLE_OWNER, "
                              "table_name AS TABLE_NAME, db_link AS DB_LINK FROM " + d + ".qz_synonyms");
            p.add(p.synonymObjects, "SELECT owner AS OWNER, synonym_name AS SYNONYM_NAME, " + objectId(kSynonym, "y.rowid") +
                                    " AS OBJECT_ID FROM " + d + ".qz_synonyms y");
        }
        if (hasTable(db, dbName, "qz_sequences"))
            p.add(p.sequences, "SELECT " + o + " AS SEQUENCE_OWNER, sequence_name AS SEQUENCE_NAME, min_value AS "
                               "MIN_VALUE, " + num("CASE max_value WHEN 9223372036854775807 THEN "
                                                   "'9999999999999999999999999999' ELSE max_value END") +
                               " AS MAX_VALUE, increment_by AS INCREMENT_BY, cycle_flag AS "
                               "CYCLE_FLAG, order_flag AS ORDER_FLAG, cache_size AS CACHE_SIZE, last_number AS "
                               "LAST_NUMBER FROM " + d + ".qz_sequences");
        if (hasTable(db, dbName, "qz_identity_cols") && hasTable(db, dbName, "qz_sequences"))
            p.add(p.identityCols,
                  "SELECT " + o + " AS OWNER, i.table_name AS TABLE_NAME, i.column_name AS COLUMN_NAME, "
                  "i.generation_type AS GENERATION_TYPE, i.sequence_name AS SEQUENCE_NAME, 'START WITH: ' || "
                  "q.last_number || ', INCREMENT BY: ' || q.increment_by || ', MAX_VALUE: ' || q.max_value || "
                  "', MIN_VALUE: ' || q.min_value || ', CYCLE_FLAG: ' || q.cycle_flag || ', CACHE_SIZE: ' || "
                  "q.cache_size || ', ORDER_FLAG: ' || q.order_flag AS IDENTITY_OPTIONS FROM " + d
                  + ".qz_identity_cols i LEFT JOIN " + d + ".qz_sequences q ON q.sequence_name = i.sequence_name "
                  "WHERE EXISTS (SELECT 1 FROM " + d + ".sqlite_master m WHERE m.type = 'table' AND m.name = i.table_name)");
        if (hasTable(db, dbName, "qz_types") && hasTable(db, dbName, "qz_type_attrs")) {
            const std::string attrs = d + ".qz_type_attrs";
            p.add(p.objects, "SELECT " + o + " AS OWNER, t.type_name AS OBJECT_NAME, NULL AS SUBOBJECT_NAME, " +
                             objectId(kType, "t.rowid") + " AS OBJECT_ID, NULL AS DATA_OBJECT_ID, 'TYPE' AS OBJECT_TYPE, NULL AS CREATED, NULL AS "
                             "LAST_DDL_TIME, NULL AS TIMESTAMP, 'VALID' AS STATUS, 'N' AS TEMPORARY, 'N' AS "
                             "GENERATED, 'N' AS SECONDARY FROM " + d + ".qz_types t");
            p.add(p.types, "SELECT " + o + " AS OWNER, t.type_name AS TYPE_NAME, NULL AS TYPE_OID, t.typecode AS "
                           "TYPECODE, (SELECT count(*) FROM " + attrs + " a WHERE a.type_name = t.type_name AND "
                           "a.attr_no > 0) AS ATTRIBUTES, 0 AS METHODS, 'NO' AS PREDEFINED, 'NO' AS INCOMPLETE, "
                           "t.final AS FINAL, 'YES' AS INSTANTIABLE, NULL AS SUPERTYPE_OWNER, NULL AS SUPERTYPE_NAME, "
                           "(SELECT count(*) FROM " + attrs + " a WHERE a.type_name = t.type_name AND a.attr_no > 0) "
                           "AS LOCAL_ATTRIBUTES, 0 AS LOCAL_METHODS, NULL AS TYPEID FROM " + d + ".qz_types t");
            p.add(p.typeAttrs, "SELECT " + o + " AS OWNER, a.type_name AS TYPE_NAME, a.attr_name AS ATTR_NAME, "
                               "a.attr_type_mod AS ATTR_TYPE_MOD, a.attr_type_owner AS ATTR_TYPE_OWNER, "
                               "a.attr_type_name AS ATTR_TYPE_NAME, a.length AS LENGTH, a.precision AS PRECISION, "
                               "a.scale AS SCALE, CASE WHEN a.attr_type_owner IS NULL AND a.attr_type_name IN "
                               "('VARCHAR2', 'CHAR', 'CLOB', 'NVARCHAR2', 'NCHAR', 'NCLOB') THEN CASE WHEN "
                               "a.attr_type_name LIKE 'N%' THEN 'NCHAR_CS' ELSE 'CHAR_CS' END END AS "
                               "CHARACTER_SET_NAME, a.attr_no AS ATTR_NO, 'NO' AS INHERITED FROM " + attrs +
                               " a WHERE a.attr_no > 0");
            p.add(p.collTypes, "SELECT " + o + " AS OWNER, t.type_name AS TYPE_NAME, t.coll_type AS COLL_TYPE, "
                               "t.upper_bound AS UPPER_BOUND, a.attr_type_mod AS ELEM_TYPE_MOD, a.attr_type_owner AS "
                               "ELEM_TYPE_OWNER, a.attr_type_name AS ELEM_TYPE_NAME, a.length AS LENGTH, a.precision "
                               "AS PRECISION, a.scale AS SCALE FROM " + d + ".qz_types t JOIN " + attrs + " a ON "
                               "a.type_name = t.type_name AND a.attr_no = 0 WHERE t.typecode = 'COLLECTION'");
        }
        if (hasTable(db, dbName, "qz_source") && hasTable(db, dbName, "qz_errors") && hasTable(db, dbName, "qz_arguments"))
            addStoredUnits(p, o, d, ownerNumber);
        if (hasTable(db, dbName, "qz_dependencies"))
            p.add(p.dependencies, "SELECT " + o + " AS OWNER, name AS NAME, type AS TYPE, referenced_owner AS "
                                  "REFERENCED_OWNER, referenced_name AS REFERENCED_NAME, referenced_type AS "
                                  "REFERENCED_TYPE, NULL AS REFERENCED_LINK_NAME, 'HARD' AS DEPENDENCY_TYPE FROM " + d +
                                  ".qz_dependencies");
        if (hasTable(db, dbName, "qz_triggers") && hasTable(db, dbName, "qz_trigger_cols")) {
            p.add(p.triggers, plsql::triggersDictionary(o, d));
            p.add(p.triggerCols, plsql::triggerColumnsDictionary(o, d));
        }
        if (hasTable(db, dbName, "qz_privileges"))
            p.add(p.privileges, "SELECT grantor AS GRANTOR, grantee AS GRANTEE, " + o + " AS TABLE_SCHEMA, object_name "
                                "AS TABLE_NAME, privilege AS PRIVILEGE, grantable AS GRANTABLE, 'NO' AS HIERARCHY, "
                                "'NO' AS COMMON, object_type AS TYPE, 'NO' AS INHERITED FROM " + d + ".qz_privileges");
        if (hasTable(db, dbName, "qz_col_privileges"))
            p.add(p.colPrivileges, "SELECT grantor AS GRANTOR, grantee AS GRANTEE, " + o + " AS TABLE_SCHEMA, object_name "
                                   "AS TABLE_NAME, column_name AS COLUMN_NAME, privilege AS PRIVILEGE, grantable AS "
                                   "GRANTABLE, 'NO' AS COMMON, 'NO' AS INHERITED FROM " + d + ".qz_col_privileges");
        // every table and view has its row, and each of their columns, commented or not
        const bool comments = hasTable(db, dbName, "qz_comments");
        const std::string tableComment = comments
            ? "(SELECT x.comments FROM " + d + ".qz_comments x WHERE x.table_name = m.name AND x.column_name = '')"
            : std::string("NULL");
        const std::string columnComment = comments
            ? "(SELECT x.comments FROM " + d + ".qz_comments x WHERE x.table_name = m.name AND x.column_name = c.name)"
            : std::string("NULL");
        p.add(p.tabComments, "SELECT " + o + " AS OWNER, m.name AS TABLE_NAME, CASE m.type WHEN 'view' THEN 'VIEW' "
                             "ELSE 'TABLE' END AS TABLE_TYPE, " + tableComment + " AS COMMENTS FROM " + d +
                             ".sqlite_master m WHERE m.type IN ('table', 'view') AND " + kUserObjects);
        p.add(p.colComments, "SELECT " + o + " AS OWNER, m.name AS TABLE_NAME, c.name AS COLUMN_NAME, " + columnComment +
                             " AS COMMENTS FROM " + d + ".sqlite_master m CROSS JOIN pragma_table_xinfo(m.name, " + q(dbName) +
                             ") c WHERE m.type IN ('table', 'view') AND c.hidden <> 1 AND " + kUserObjects);
    }
    auto orEmpty = [](const std::string& body, const char* columns) {
        return body.empty() ? std::string("SELECT ") + columns + " WHERE 0" : body;
    };
    const std::string me = q(currentUser);
    std::string synonyms = orEmpty(p.synonyms, "NULL AS OWNER, NULL AS SYNONYM_NAME, NULL AS TABLE_OWNER, NULL AS "
                                               "TABLE_NAME, NULL AS DB_LINK");
    std::string sequences = orEmpty(p.sequences, "NULL AS SEQUENCE_OWNER, NULL AS SEQUENCE_NAME, NULL AS MIN_VALUE, "
                                                 "NULL AS MAX_VALUE, NULL AS INCREMENT_BY, NULL AS CYCLE_FLAG, NULL AS "
                                                 "ORDER_FLAG, NULL AS CACHE_SIZE, NULL AS LAST_NUMBER");
    std::string tabComments = orEmpty(p.tabComments, "NULL AS OWNER, NULL AS TABLE_NAME, NULL AS TABLE_TYPE, NULL AS COMMENTS");
    std::string colComments = orEmpty(p.colComments, "NULL AS OWNER, NULL AS TABLE_NAME, NULL AS COLUMN_NAME, NULL AS COMMENTS");
    // Sequences, synonyms and every index (those of keys too, by the names ALL_INDEXES gives
    // them) are objects too.
    const std::string synonymObjects =
        orEmpty(p.synonymObjects, ("NULL AS OWNER, NULL AS SYNONYM_NAME, " + num("NULL") + " AS OBJECT_ID").c_str());
    // (A union read as a subquery has the declared types of its last part: a NULL there would
    // leave DATA_OBJECT_ID without its type.)
    std::string objects = p.objects + " UNION ALL SELECT OWNER, INDEX_NAME, NULL, OBJECT_ID, OBJECT_ID, 'INDEX', NULL, "
                          "NULL, NULL, 'VALID', 'N', CASE WHEN INDEX_NAME LIKE 'SYS\\_%' ESCAPE '\\' THEN 'Y' ELSE 'N' "
                          "END, 'N' FROM (" + p.indexObjects + ") UNION ALL SELECT OWNER, "
                          "SYNONYM_NAME, NULL, OBJECT_ID, " + num("NULL") + ", 'SYNONYM', NULL, NULL, NULL, 'VALID', 'N', "
                          "'N', 'N' FROM (" + synonymObjects + ")";
    struct View {
        std::string name;
        std::string body;
    } views[] = {
        {"ALL_USERS", p.users},
        {"USER_USERS", "SELECT USERNAME, USER_ID, 'USERS' AS DEFAULT_TABLESPACE, 'TEMP' AS TEMPORARY_TABLESPACE, CREATED "
                       "FROM temp.ALL_USERS WHERE USERNAME = " + me},
        {"ALL_OBJECTS", objects},
        {"USER_OBJECTS", "SELECT OBJECT_NAME, SUBOBJECT_NAME, OBJECT_ID, DATA_OBJECT_ID, OBJECT_TYPE, CREATED, "
                         "LAST_DDL_TIME, TIMESTAMP, STATUS, TEMPORARY, GENERATED, SECONDARY FROM temp.ALL_OBJECTS "
                         "WHERE OWNER = " + me},
        {"ALL_TABLES", p.tables},
        {"USER_TABLES", "SELECT TABLE_NAME, " + std::string(kTableStorageColumns) + " FROM temp.ALL_TABLES WHERE "
                        "OWNER = " + me},
        {"ALL_OBJECT_TABLES", orEmpty(p.objectTables, ("NULL AS OWNER, NULL AS TABLE_NAME, " +
                                                       std::string(kTableStorage) +
                                                       ", NULL AS TABLE_TYPE_OWNER, NULL AS TABLE_TYPE").c_str())},
        {"USER_OBJECT_TABLES", "SELECT * FROM temp.ALL_OBJECT_TABLES WHERE OWNER = " + me},
        {"ALL_TYPES", orEmpty(p.types, "NULL AS OWNER, NULL AS TYPE_NAME, NULL AS TYPE_OID, NULL AS TYPECODE, "
                                       "NULL AS ATTRIBUTES, NULL AS METHODS, NULL AS PREDEFINED, NULL AS INCOMPLETE, "
                                       "NULL AS FINAL, NULL AS INSTANTIABLE, NULL AS SUPERTYPE_OWNER, NULL AS "
                                       "SUPERTYPE_NAME, NULL AS LOCAL_ATTRIBUTES, NULL AS LOCAL_METHODS, NULL AS "
                                       "TYPEID")},
        {"ALL_TYPE_ATTRS", orEmpty(p.typeAttrs, "NULL AS OWNER, NULL AS TYPE_NAME, NULL AS ATTR_NAME, NULL AS "
                                                "ATTR_TYPE_MOD, NULL AS ATTR_TYPE_OWNER, NULL AS ATTR_TYPE_NAME, NULL "
                                                "AS LENGTH, NULL AS PRECISION, NULL AS SCALE, NULL AS "
                                                "CHARACTER_SET_NAME, NULL AS ATTR_NO, NULL AS INHERITED")},
        {"USER_TYPE_ATTRS", "SELECT TYPE_NAME, ATTR_NAME, ATTR_TYPE_MOD, ATTR_TYPE_OWNER, ATTR_TYPE_NAME, LENGTH, "
                            "PRECISION, SCALE, CHARACTER_SET_NAME, ATTR_NO, INHERITED FROM temp.ALL_TYPE_ATTRS "
                            "WHERE OWNER = " + me},
        {"ALL_COLL_TYPES", orEmpty(p.collTypes, "NULL AS OWNER, NULL AS TYPE_NAME, NULL AS COLL_TYPE, NULL AS "
                                                "UPPER_BOUND, NULL AS ELEM_TYPE_MOD, NULL AS ELEM_TYPE_OWNER, NULL AS "
                                                "ELEM_TYPE_NAME, NULL AS LENGTH, NULL AS PRECISION, NULL AS SCALE")},
        {"USER_COLL_TYPES", "SELECT TYPE_NAME, COLL_TYPE, UPPER_BOUND, ELEM_TYPE_MOD, ELEM_TYPE_OWNER, "
                            "ELEM_TYPE_NAME, LENGTH, PRECISION, SCALE FROM temp.ALL_COLL_TYPES WHERE OWNER = " + me},
        // Nor clusters.
        {"DBA_CLU_COLUMNS", "SELECT NULL AS OWNER, NULL AS CLUSTER_NAME, NULL AS CLU_COLUMN_NAME, NULL AS "
                            "TABLE_NAME, NULL AS TAB_COLUMN_NAME WHERE 0"},
        {"USER_CLU_COLUMNS", "SELECT CLUSTER_NAME, CLU_COLUMN_NAME, TABLE_NAME, TAB_COLUMN_NAME FROM "
                             "temp.DBA_CLU_COLUMNS"},
        {"USER_TYPES", "SELECT TYPE_NAME, TYPE_OID, TYPECODE, ATTRIBUTES, METHODS, PREDEFINED, INCOMPLETE, FINAL, "
                       "INSTANTIABLE, SUPERTYPE_OWNER, SUPERTYPE_NAME, LOCAL_ATTRIBUTES, LOCAL_METHODS, TYPEID FROM "
                       "temp.ALL_TYPES WHERE OWNER = " + me},
        {"ALL_VIEWS", p.views},
        {"ALL_MVIEWS", orEmpty(p.mviews, "NULL AS OWNER, NULL AS MVIEW_NAME, NULL AS CONTAINER_NAME, NULL AS QUERY, NULL "
                                         "AS QUERY_LEN, NULL AS UPDATABLE, NULL AS REFRESH_MODE, NULL AS REFRESH_METHOD, "
                                         "NULL AS BUILD_MODE, NULL AS LAST_REFRESH_TYPE, NULL AS LAST_REFRESH_DATE, NULL AS "
                                         "STALENESS, NULL AS COMPILE_STATE")},
        {"USER_MVIEWS", "SELECT * FROM temp.ALL_MVIEWS WHERE OWNER = " + me},
        {"USER_VIEWS", "SELECT VIEW_NAME, TEXT_LENGTH, TEXT FROM temp.ALL_VIEWS WHERE OWNER = " + me},
        // TAB_COLS: the columns of TAB_COLUMNS with what tells hidden and virtual columns apart
        // (the engine keeps no hidden columns: an expression index's SYS_NC column is no column
        // of its table).
        {"ALL_TAB_COLS", std::string("SELECT OWNER, ") + kTabColumns + ", 'NO' AS HIDDEN_COLUMN, VIRTUAL_COLUMN, "
                         "COLUMN_ID AS SEGMENT_COLUMN_ID, COLUMN_ID AS INTERNAL_COLUMN_ID, 'YES' AS USER_GENERATED, "
                         "COLUMN_NAME AS QUALIFIED_COL_NAME FROM (" + p.columns + ")"},
        {"USER_TAB_COLS", std::string("SELECT ") + kTabColumns + ", HIDDEN_COLUMN, VIRTUAL_COLUMN, SEGMENT_COLUMN_ID, "
                          "INTERNAL_COLUMN_ID, USER_GENERATED, QUALIFIED_COL_NAME FROM temp.ALL_TAB_COLS WHERE OWNER = " + me},
        {"ALL_TAB_COLUMNS", std::string("SELECT OWNER, ") + kTabColumns + " FROM temp.ALL_TAB_COLS"},
        {"USER_TAB_COLUMNS", std::string("SELECT ") + kTabColumns + " FROM temp.ALL_TAB_COLUMNS WHERE OWNER = " + me},
        {"ALL_SYNONYMS", synonyms},
        {"USER_SYNONYMS", "SELECT SYNONYM_NAME, TABLE_OWNER, TABLE_NAME, DB_LINK FROM temp.ALL_SYNONYMS WHERE OWNER = " + me},
        {"ALL_SOURCE", orEmpty(p.source, "NULL AS OWNER, NULL AS NAME, NULL AS TYPE, NULL AS LINE, NULL AS TEXT")},
        {"USER_SOURCE", "SELECT NAME, TYPE, LINE, TEXT FROM temp.ALL_SOURCE WHERE OWNER = " + me},
        {"ALL_TRIGGERS", orEmpty(p.triggers, "NULL AS OWNER, NULL AS TRIGGER_NAME, NULL AS TRIGGER_TYPE, NULL AS "
                                             "TRIGGERING_EVENT, NULL AS TABLE_OWNER, NULL AS BASE_OBJECT_TYPE, NULL AS "
                                             "TABLE_NAME, NULL AS COLUMN_NAME, NULL AS REFERENCING_NAMES, NULL AS "
                                             "WHEN_CLAUSE, NULL AS STATUS, NULL AS DESCRIPTION, NULL AS ACTION_TYPE, NULL "
                                             "AS TRIGGER_BODY, NULL AS CROSSEDITION, NULL AS BEFORE_STATEMENT, NULL AS "
                                             "BEFORE_ROW, NULL AS AFTER_ROW, NULL AS AFTER_STATEMENT, NULL AS "
                                             "INSTEAD_OF_ROW, NULL AS FIRE_ONCE, NULL AS APPLY_SERVER_ONLY")},
        {"USER_TRIGGERS", "SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_OWNER, BASE_OBJECT_TYPE, TABLE_NAME, "
                          "COLUMN_NAME, REFERENCING_NAMES, WHEN_CLAUSE, STATUS, DESCRIPTION, ACTION_TYPE, TRIGGER_BODY, "
                          "CROSSEDITION, BEFORE_STATEMENT, BEFORE_ROW, AFTER_ROW, AFTER_STATEMENT, INSTEAD_OF_ROW, "
                          "FIRE_ONCE, APPLY_SERVER_ONLY FROM temp.ALL_TRIGGERS WHERE OWNER = " + me},
        {"ALL_TRIGGER_COLS", orEmpty(p.triggerCols, "NULL AS TRIGGER_OWNER, NULL AS TRIGGER_NAME, NULL AS TABLE_OWNER, "
                                                    "NULL AS TABLE_NAME, NULL AS COLUMN_NAME, NULL AS COLUMN_LIST, NULL "
                                                    "AS COLUMN_USAGE")},
        {"USER_TRIGGER_COLS", "SELECT * FROM temp.ALL_TRIGGER_COLS WHERE TRIGGER_OWNER = " + me},
        {"ALL_DEPENDENCIES", orEmpty(p.dependencies, "NULL AS OWNER, NULL AS NAME, NULL AS TYPE, NULL AS "
                                                     "REFERENCED_OWNER, NULL AS REFERENCED_NAME, NULL AS REFERENCED_TYPE, "
                                                     "NULL AS REFERENCED_LINK_NAME, NULL AS DEPENDENCY_TYPE")},
        {"USER_DEPENDENCIES", "SELECT NAME, TYPE, REFERENCED_OWNER, REFERENCED_NAME, REFERENCED_TYPE, "
                              "REFERENCED_LINK_NAME, DEPENDENCY_TYPE FROM temp.ALL_DEPENDENCIES WHERE OWNER = " + me},
        {"ALL_ERRORS", orEmpty(p.errors, "NULL AS OWNER, NULL AS NAME, NULL AS TYPE, NULL AS SEQUENCE, NULL AS LINE, NULL "
                                         "AS POSITION, NULL AS TEXT, NULL AS ATTRIBUTE, NULL AS MESSAGE_NUMBER")},
        {"USER_ERRORS", "SELECT NAME, TYPE, SEQUENCE, LINE, POSITION, TEXT, ATTRIBUTE, MESSAGE_NUMBER FROM temp.ALL_ERRORS "
                        "WHERE OWNER = " + me},
        {"ALL_PROCEDURES", orEmpty(p.procedures, "NULL AS OWNER, NULL AS OBJECT_NAME, NULL AS PROCEDURE_NAME, NULL AS "
                                                 "OBJECT_ID, NULL AS SUBPROGRAM_ID, NULL AS OVERLOAD, NULL AS OBJECT_TYPE, "
                                                 "NULL AS AGGREGATE, NULL AS PIPELINED, NULL AS IMPLTYPEOWNER, NULL AS "
                                                 "IMPLTYPENAME, NULL AS PARALLEL, NULL AS INTERFACE, NULL AS "
                                                 "DETERMINISTIC, NULL AS AUTHID")},
        {"USER_PROCEDURES", "SELECT OBJECT_NAME, PROCEDURE_NAME, OBJECT_ID, SUBPROGRAM_ID, OVERLOAD, OBJECT_TYPE, "
                            "AGGREGATE, PIPELINED, IMPLTYPEOWNER, IMPLTYPENAME, PARALLEL, INTERFACE, DETERMINISTIC, AUTHID "
                            "FROM temp.ALL_PROCEDURES WHERE OWNER = " + me},
        {"ALL_ARGUMENTS", orEmpty(p.arguments, "NULL AS OWNER, NULL AS OBJECT_NAME, NULL AS PACKAGE_NAME, NULL AS "
                                               "OBJECT_ID, NULL AS OVERLOAD, NULL AS SUBPROGRAM_ID, NULL AS ARGUMENT_NAME, "
                                               "NULL AS POSITION, NULL AS SEQUENCE, NULL AS DATA_LEVEL, NULL AS DATA_TYPE, "
                                               "NULL AS DEFAULTED, NULL AS IN_OUT, NULL AS DATA_LENGTH, NULL AS "
                                               "DATA_PRECISION, NULL AS DATA_SCALE, NULL AS TYPE_OWNER, NULL AS TYPE_NAME, "
                                               "NULL AS TYPE_SUBNAME, NULL AS PLS_TYPE")},
        {"USER_ARGUMENTS", "SELECT OBJECT_NAME, PACKAGE_NAME, OBJECT_ID, OVERLOAD, SUBPROGRAM_ID, ARGUMENT_NAME, POSITION, "
                           "SEQUENCE, DATA_LEVEL, DATA_TYPE, DEFAULTED, IN_OUT, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, "
                           "TYPE_OWNER, TYPE_NAME, TYPE_SUBNAME, PLS_TYPE FROM temp.ALL_ARGUMENTS WHERE OWNER = " + me},
        {"ALL_SEQUENCES", sequences},
        {"USER_SEQUENCES", "SELECT SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, "
                           "CACHE_SIZE, LAST_NUMBER FROM temp.ALL_SEQUENCES WHERE SEQUENCE_OWNER = " + me},
        {"ALL_TAB_COMMENTS", tabComments},
        {"USER_TAB_COMMENTS", "SELECT TABLE_NAME, TABLE_TYPE, COMMENTS FROM temp.ALL_TAB_COMMENTS WHERE OWNER = " + me},
        {"ALL_COL_COMMENTS", colComments},
        {"USER_COL_COMMENTS", "SELECT TABLE_NAME, COLUMN_NAME, COMMENTS FROM temp.ALL_COL_COMMENTS WHERE OWNER = " + me},
        {"ALL_CONSTRAINTS", p.constraints},
        {"USER_CONSTRAINTS", "SELECT * FROM temp.ALL_CONSTRAINTS WHERE OWNER = " + me},
        {"ALL_CONS_COLUMNS", p.consColumns},
        {"USER_CONS_COLUMNS", "SELECT * FROM temp.ALL_CONS_COLUMNS WHERE OWNER = " + me},
        {"ALL_INDEXES", p.indexes},
        {"USER_INDEXES", "SELECT INDEX_NAME, INDEX_TYPE, TABLE_OWNER, TABLE_NAME, TABLE_TYPE, UNIQUENESS, "
                         "TABLESPACE_NAME, STATUS FROM temp.ALL_INDEXES WHERE OWNER = " + me},
        {"ALL_IND_COLUMNS", p.indColumns},
        {"USER_IND_COLUMNS", "SELECT INDEX_NAME, TABLE_NAME, COLUMN_NAME, COLUMN_POSITION, COLUMN_LENGTH, CHAR_LENGTH, "
                             "DESCEND FROM "
                             "temp.ALL_IND_COLUMNS WHERE INDEX_OWNER = " + me},
        {"ALL_IND_EXPRESSIONS", orEmpty(p.indExpressions, "NULL AS INDEX_OWNER, NULL AS INDEX_NAME, NULL AS "
                                                          "TABLE_OWNER, NULL AS TABLE_NAME, NULL AS COLUMN_EXPRESSION, "
                                                          "NULL AS COLUMN_POSITION")},
        {"USER_IND_EXPRESSIONS", "SELECT INDEX_NAME, TABLE_NAME, COLUMN_EXPRESSION, COLUMN_POSITION FROM "
                                 "temp.ALL_IND_EXPRESSIONS WHERE INDEX_OWNER = " + me},
        {"ALL_TAB_IDENTITY_COLS", orEmpty(p.identityCols, "NULL AS OWNER, NULL AS TABLE_NAME, NULL AS COLUMN_NAME, "
                                                          "NULL AS GENERATION_TYPE, NULL AS SEQUENCE_NAME, NULL AS "
                                                          "IDENTITY_OPTIONS")},
        {"USER_TAB_IDENTITY_COLS", "SELECT TABLE_NAME, COLUMN_NAME, GENERATION_TYPE, SEQUENCE_NAME, IDENTITY_OPTIONS FROM "
                                   "temp.ALL_TAB_IDENTITY_COLS WHERE OWNER = " + me},
    };
    // The ALL_ views show the session's own objects and those it holds a privilege on
    // (qz_may_see); their DBA_ views are the same for a session that holds every privilege.
    std::vector<View> all(std::begin(views), std::end(views));
    for (View& v : all) {
        if (const char* filter = visibleRows(v.name); filter && !v.body.empty())
            v.body = "SELECT * FROM (" + v.body + ") WHERE " + filter;
    }
    for (const View& v : views)
        if (v.name.rfind("ALL_", 0) == 0)
            all.push_back({"DBA_" + v.name.substr(4), "SELECT * FROM temp." + id(v.name)});
    // Grants of tables and other objects.
    const std::string privileges = orEmpty(p.privileges, "NULL AS GRANTOR, NULL AS GRANTEE, NULL AS TABLE_SCHEMA, "
                                                         "NULL AS TABLE_NAME, NULL AS PRIVILEGE, NULL AS GRANTABLE, "
                                                         "NULL AS HIERARCHY, NULL AS COMMON, NULL AS TYPE, NULL AS "
                                                         "INHERITED");
    // The ALL_, USER_ and DBA_ views of grants: those the user or PUBLIC received, made, or made
    // on the user's objects; USER_ and DBA_ name the schema OWNER, in their own order.
    auto grantViews = [&](const std::string& kind, const std::string& source, const std::string& userLayout) {
        all.push_back({"ALL_" + kind, "SELECT * FROM (" + source + ") WHERE GRANTEE IN (" + me + ", 'PUBLIC') OR "
                                      "TABLE_SCHEMA = " + me + " OR GRANTOR = " + me});
        all.push_back({"USER_" + kind, userLayout + source + ") WHERE GRANTEE = " + me + " OR TABLE_SCHEMA = " + me +
                                       " OR GRANTOR = " + me});
        all.push_back({"DBA_" + kind, userLayout + source + ") WHERE qz_may_see(NULL, NULL)"});
    };
    grantViews("TAB_PRIVS", privileges,
               "SELECT GRANTEE, TABLE_SCHEMA AS OWNER, TABLE_NAME, GRANTOR, PRIVILEGE, GRANTABLE, HIERARCHY, COMMON, "
               "TYPE, INHERITED FROM (");
    // Grants of columns.
    const std::string colPrivileges = orEmpty(p.colPrivileges, "NULL AS GRANTOR, NULL AS GRANTEE, NULL AS TABLE_SCHEMA, "
                                                               "NULL AS TABLE_NAME, NULL AS COLUMN_NAME, NULL AS "
                                                               "PRIVILEGE, NULL AS GRANTABLE, NULL AS COMMON, NULL AS "
                                                               "INHERITED");
    grantViews("COL_PRIVS", colPrivileges,
               "SELECT GRANTEE, TABLE_SCHEMA AS OWNER, TABLE_NAME, COLUMN_NAME, GRANTOR, PRIVILEGE, GRANTABLE, COMMON, "
               "INHERITED FROM (");
    // Dependent views first out, base views first in.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        sqlite3_exec(db, ("DROP VIEW IF EXISTS temp." + id(it->name)).c_str(), nullptr, nullptr, nullptr);
    for (const View& v : all) {
        if (v.body.empty())
            continue;
        std::string sql = "CREATE TEMP VIEW " + id(v.name) + " AS " + v.body;
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
}

} // namespace qzdb
