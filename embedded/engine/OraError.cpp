#include "OraError.h"

#include "Privileges.h"

#include "ConstraintNames.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace qzdb {

std::string OraError::text() const
{
    char head[32];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    return head + message;
}

std::string oraMessage(int code)
{
    static const std::unordered_map<int, const char*> texts = {
        {1, "unique constraint violated"},
        {901, "invalid CREATE command"},
        {902, "invalid datatype"},
        {906, "missing left parenthesis"},
        {907, "missing right parenthesis"},
        {922, "missing or invalid option"},
        {950, "invalid DROP option"},
        {972, "identifier is too long"},
        {1435, "user does not exist"},
        {2017, "integer value required"},
        {2303, "cannot drop or replace a type with type or table dependents"},
        {4043, "object does not exist"},
        {4050, "invalid or missing procedure, function, or package name"},
        {22303, "type not found"},
        {54, "resource busy and acquire with NOWAIT specified or timeout expired"},
        {600, "internal error code, arguments: [qzdb]"},
        {900, "invalid SQL statement"},
        {903, "invalid table name"},
        {904, "invalid identifier"},
        {909, "invalid number of arguments"},
        {911, "invalid character"},
        {913, "too many values"},
        {917, "missing comma"},
        {918, "column ambiguously defined"},
        {921, "unexpected end of SQL command"},
        {923, "FROM keyword not found where expected"},
        {932, "inconsistent datatypes"},
        {933, "SQL command not properly ended"},
        {934, "group function is not allowed here"},
        {936, "missing expression"},
        {937, "not a single-group group function"},
        {942, "table or view does not exist"},
        {947, "not enough values"},
        {955, "name is already used by an existing object"},
        {957, "duplicate column name"},
        {979, "not a GROUP BY expression"},
        {988, "missing or invalid password(s)"},
        {1001, "invalid cursor"},
        {1002, "fetch out of sequence"},
        {1003, "no statement parsed"},
        {1007, "variable not in select list"},
        {1008, "not all variables bound"},
        {1010, "invalid OCI operation"},
        {1012, "not logged on"},
        {1013, "user requested cancel of current operation"},
        {1017, "invalid username/password; logon denied"},
        {1031, "insufficient privileges"},
        {1036, "illegal variable name/number"},
        {1115, "IO error reading block from file"},
        {1400, "cannot insert NULL"},
        {1403, "no data found"},
        {1405, "fetched column value is NULL"},
        {1406, "fetched column value was truncated"},
        {1410, "invalid ROWID"},
        {1418, "specified index does not exist"},
        {1427, "single-row subquery returns more than one row"},
        {1455, "converting column overflows integer datatype"},
        {1459, "invalid length for variable character string"},
        {1489, "result of string concatenation is too long"},
        {1465, "invalid hex number"},
        {1436, "CONNECT BY loop in user data"},
        {30930, "NOCYCLE keyword is required with CONNECT_BY_ISCYCLE pseudocolumn"},
        {4013, "number to CACHE must be less than one cycle"},
        {30004, "when using SYS_CONNECT_BY_PATH function, cannot have seperator as part of column value"},
        {30929, "ORDER SIBLINGS BY clause not allowed here"},
        {30483, "window functions are not allowed here"},
        {30485, "missing ORDER BY expression in the window specification"},
        {30487, "ORDER BY not allowed here"},
        {30491, "missing ORDER BY clause"},
        {30493, "The percentile value should be a number between 0 and 1."},
        {32038, "number of WITH clause column names does not match number of elements in select list"},
        {32039, "recursive WITH clause must have column alias list"},
        {32040, "recursive WITH clause must use a UNION ALL operation"},
        {32042, "recursive WITH clause must reference itself directly in one of the UNION ALL branches"},
        {32043, "recursive WITH clause needs an initialization branch"},
        {32044, "cycle detected while executing recursive WITH query"},
        {32480, "SEARCH and CYCLE clauses can only be specified for recursive WITH clause elements"},
        {32481, "cycle value for CYCLE clause must be different from the non-cycle value"},
        {32482, "sequence column for SEARCH clause must be different from the cycle mark column for CYCLE clause"},
        {1480, "trailing null missing from STR bind value"},
        {1722, "invalid number"},
        {1732, "data manipulation operation not legal on this view"},
        {1402, "view WITH CHECK OPTION where-clause violation"},
        {1733, "virtual column not allowed here"},
        {42399, "cannot perform a DML operation on a read-only view"},
        {1858, "a non-numeric character was found where a numeric was expected"},
        {1861, "literal does not match format string"},
        {1918, "user does not exist"},
        {2003, "invalid USERENV parameter"},
        {2266, "unique/primary keys in table referenced by enabled foreign keys"},
        {2449, "unique/primary keys in table referenced by foreign keys"},
        {1935, "missing user or role name"},
        {1920, "user name conflicts with another user or role name"},
        {2264, "name already used by an existing constraint"},
        {2260, "table can have only one primary key"},
        {2261, "such unique or primary key already exists in the table"},
        {2273, "this unique/primary key is referenced by some foreign keys"},
        {2441, "Cannot drop nonexistent primary key"},
        {2443, "Cannot drop constraint  - nonexistent constraint"},
        {2442, "Cannot drop nonexistent unique key"},
        {2447, "cannot defer a constraint that is not deferrable"},
        {1442, "column to be modified to NOT NULL is already NOT NULL"},
        {1451, "column to be modified to NULL cannot be modified to NULL"},
        {1730, "invalid number of column names specified"},
        {1440, "column to be modified must be empty to decrease precision or scale"},
        {1441, "cannot decrease column length because some value is too big"},
        {1439, "column to be modified must be empty to change datatype"},
        {54013, "INSERT operation disallowed on virtual columns"},
        {54017, "UPDATE operation disallowed on virtual columns"},
        {30673, "column to be modified is not an identity column"},
        {32795, "cannot insert into a generated always identity column"},
        {32796, "cannot update a generated always identity column"},
        {3001, "unimplemented feature"},
        {2270, "no matching unique or primary key for this column-list"},
        {2290, "check constraint violated"},
        {2291, "integrity constraint violated - parent key not found"},
        {2292, "integrity constraint violated - child record found"},
        {3113, "end-of-file on communication channel"},
        {3114, "not connected to ORACLE"},
        {8177, "can't serialize access for this transaction"},
        {12154, "TNS:could not resolve the connect identifier specified"},
        {12162, "TNS:net service name is incorrectly specified"},
        {16000, "database or pluggable database open for read-only access"},
        {22275, "invalid LOB locator specified"},
        {22285, "non-existent directory or file for FILEOPEN operation"},
        {22286, "insufficient privileges on file or directory to perform FILEOPEN operation"},
        {22289, "cannot perform FILEREAD operation on an unopened file or LOB"},
        {22920, "row containing the LOB value is not locked"},
        {22922, "nonexistent LOB value"},
        {22926, "specified trim length is greater than current LOB value's length"},
        {22990, "LOB locators cannot span transactions"},
        {24801, "illegal parameter value in OCI lob function"},
        {24300, "bad value for mode"},
        {24315, "illegal attribute type"},
        {24316, "illegal handle type"},
        {24324, "service handle not initialized"},
        {24328, "illegal attribute value"},
        {24333, "zero iteration count"},
        {24337, "statement handle not prepared"},
        {24338, "statement handle not executed"},
        {24374, "define not done before fetch or execute and fetch"},
        {28000, "the account is locked"},
        {28001, "the password has expired"},
        {28002, "the password will expire within 7 days"},
        {28008, "invalid old password"},
        {28011, "the account will expire soon; change your password now"},
        {30006, "resource busy; acquire with WAIT timeout expired"},
        {30926, "unable to get a stable set of rows in the source tables"},
        {38104, "Columns referenced in the ON Clause cannot be updated"},
        {905, "missing keyword"},
        {920, "invalid relational operator"},
        {925, "missing INTO keyword"},
        {926, "missing VALUES keyword"},
        {927, "missing equal sign"},
        {938, "not enough arguments for function"},
        {939, "too many arguments for function"},
        {940, "invalid ALTER command"},
        {969, "missing ON keyword"},
        {975, "date + date not allowed"},
        {1422, "exact fetch returns more than requested number of rows"},
        {1428, "argument is out of range"},
        {1432, "public synonym to be dropped does not exist"},
        {1434, "private synonym to be dropped does not exist"},
        {1476, "divisor is equal to zero"},
        {1740, "missing double quote in identifier"},
        {1741, "illegal zero-length identifier"},
        {1756, "quoted string not properly terminated"},
        {1821, "date format not recognized"},
        {1830, "date format picture ends before converting entire input string"},
        {1839, "date not valid for month specified"},
        {1840, "input value not long enough for date format"},
        {1841, "(full) year must be between -4713 and +9999, and not be 0"},
        {1843, "not a valid month"},
        {1846, "not a valid day of the week"},
        {1847, "day of month must be between 1 and last day of month"},
        {1849, "hour must be between 1 and 12"},
        {1850, "hour must be between 0 and 23"},
        {1851, "minutes must be between 0 and 59"},
        {1852, "seconds must be between 0 and 59"},
        {1855, "AM/A.M. or PM/P.M. required"},
        {1857, "not a valid time zone"},
        {1874, "time zone hour must be between -15 and 15"},
        {1875, "time zone minute must be between -59 and 59"},
        {1862, "the numeric value does not match the length of the format item"},
        {30076, "invalid extract field for extract source"},
        {1867, "the interval is invalid"},
        {1873, "the leading precision of the interval is too small"},
        {12702, "invalid NLS parameter string used in SQL function"},
        {12705, "Cannot access NLS data files or invalid environment specified"},
        {30081, "invalid data type for datetime/interval arithmetic"},
        {1424, "missing or illegal character following the escape character"},
        {1425, "escape character must be character string of length 1"},
        {1481, "invalid number format model"},
        {2289, "sequence does not exist"},
        {4001, "sequence parameter INCREMENT must be a non-zero integer"},
        {4006, "START WITH cannot be less than MINVALUE"},
        {4008, "START WITH cannot be more than MAXVALUE"},
        {8002, "sequence is not yet defined in this session"},
        {8004, "sequence exceeds MAXVALUE and cannot be instantiated"},
        {6502, "PL/SQL: numeric or value error"},
        {6510, "PL/SQL: unhandled user-defined exception"},
        {6511, "PL/SQL: cursor already open"},
        {6592, "CASE not found while executing CASE statement"},
        {1426, "numeric overflow"},
        {1468, "a predicate may reference only one outer-joined table"},
        {1719, "outer join operator (+) not allowed in operand of OR or IN"},
        {1785, "ORDER BY item must be the number of a SELECT-list expression"},
        {1789, "query block has incorrect number of result columns"},
        {1790, "expression must have same datatype as corresponding expression"},
        {1791, "not a SELECTed expression"},
        {1795, "maximum number of expressions in a list is 1000"},
        {25154, "column part of USING clause cannot have qualifier"},
        {25155, "column used in NATURAL join cannot have qualifier"},
        {25156, "old style outer join (+) cannot be used with ANSI joins"},
        {22905, "cannot access rows from a non-nested table item"},
        {22908, "reference to NULL table value"},
        {22909, "exceeded maximum VARRAY limit"},
    };
    auto it = texts.find(code);
    return it == texts.end() ? std::string("unknown error") : std::string(it->second);
}

std::string errorMessageText(int code)
{
    // the texts whose arguments the server fills in, as its message file writes them
    static const std::unordered_map<int, const char*> formats = {
        {1, "unique constraint (%s.%s) violated"},
        {904, "%s: invalid identifier"},
        {1086, "savepoint '%s' never established in this session or is invalid"},
        {1400, "cannot insert NULL into (%s)"},
        {1407, "cannot update (%s) to NULL"},
        {1422, "exact fetch returns more than requested number of rows"},
        {1428, "argument '%s' is out of range"},
        {1438, "value larger than specified precision allowed for this column"},
        {1476, "divisor is equal to zero"},
        {2289, "sequence does not exist"},
        {2290, "check constraint (%s.%s) violated"},
        {2291, "integrity constraint (%s.%s) violated - parent key not found"},
        {2292, "integrity constraint (%s.%s) violated - child record found"},
        {6502, "PL/SQL: numeric or value error%s"},
        {6510, "PL/SQL: unhandled user-defined exception"},
        {6511, "PL/SQL: cursor already open"},
        {6512, "at %sline %s"},
        {6530, "Reference to uninitialized composite"},
        {6550, "line %s, column %s:\n%s"},
        {6592, "CASE not found while executing CASE statement"},
        {8002, "sequence %s.CURRVAL is not yet defined in this session"},
        {8004, "sequence %s.NEXTVAL %s %sVALUE and cannot be instantiated"},
        {12899, "value too large for column %s (actual: %s, maximum: %s)"},
        {21000, "error number argument to raise_application_error of %s%s is out of range"},
        {60, "deadlock detected while waiting for resource"},
    };
    char head[32];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    if (code >= 20000 && code <= 20999)
        return head; // the application's own numbers have no text of their own
    std::string text;
    if (auto it = formats.find(code); it != formats.end()) {
        text = it->second;
        for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at))
            text.erase(at, 2);
    } else {
        text = oraMessage(code);
        if (text == "unknown error")
            text = "Message " + std::to_string(code) + " not found;  product=RDBMS; facility=ORA";
    }
    return head + text;
}

std::string sqlerrmText(long long n)
{
    if (n == 0)
        return "ORA-0000: normal, successful completion";
    if (n == 100)
        return errorMessageText(1403);
    if (n > 0)
        return std::to_string(-n) + ": non-ORACLE exception ";
    if (n < -99999) // beyond Oracle's numbers
        return "ORA-" + std::to_string(-n) + ": Message " + std::to_string(-n) + " not found;  product=RDBMS; facility=ORA";
    return errorMessageText(static_cast<int>(-n));
}

void raise(int code) { throw OraException(OraError{code, oraMessage(code), -1, false}); }

void raise(int code, std::string message, int offset)
{
    throw OraException(OraError{code, std::move(message), offset, false});
}

bool parseOraText(std::string_view text, OraError& out)
{
    if (text.size() < 10 || text.substr(0, 4) != "ORA-")
        return false;
    int code = 0;
    size_t i = 4;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        code = code * 10 + (text[i] - '0');
    if (i == 4 || code == 0)
        return false;
    while (i < text.size() && (text[i] == ':' || text[i] == ' '))
        ++i;
    out.code = code;
    out.message = std::string(text.substr(i));
    while (!out.message.empty() && (out.message.back() == '\n' || out.message.back() == '\r'))
        out.message.pop_back();
    return true;
}

namespace {

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string upper(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// "T.C" of SQLite's constraint messages as Oracle's quoted "SCHEMA"."T"."C".
std::string quotedColumn(std::string_view tc, std::string_view schema)
{
    std::string out = "\"" + upper(schema) + "\"";
    size_t start = 0;
    while (start <= tc.size()) {
        size_t dot = tc.find('.', start);
        std::string_view part = tc.substr(start, dot == std::string_view::npos ? tc.npos : dot - start);
        out += ".\"" + upper(part) + "\"";
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return out;
}

} // namespace

OraError mapSqliteError(sqlite3* db, int rc, SqlVerb verb, std::string_view schema)
{
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    OraError e;
    int primary = rc & 0xff;
    if (parseOraText(msg, e))
        return e;
    // Functions raise "ORA-nnnnn: text" but SQLite may wrap it.
    if (auto p = msg.find("ORA-"); p != std::string::npos && parseOraText(msg.substr(p), e))
        return e;
    auto set = [&](int code, std::string text = {}) {
        e.code = code;
        e.message = text.empty() ? oraMessage(code) : std::move(text);
        return e;
    };
    if (db && primary == SQLITE_ERROR) {
        int off = sqlite3_error_offset(db);
        e.offset = off;
    }
    // SQLite drops no column that a key, an index, a view or a trigger uses (Oracle drops the
    // index and the key with it, and makes the view invalid)
    if (primary == SQLITE_ERROR && (msg.find(" after drop column") != std::string::npos
                                    || msg.rfind("cannot drop PRIMARY KEY column", 0) == 0
                                    || msg.rfind("cannot drop UNIQUE column", 0) == 0))
        return set(3001, "unimplemented feature (DROP COLUMN of a column a key, index, view or trigger uses)");
    // SQLite checks every view when a table or column is renamed: a view made FORCE over what
    // does not exist stops it
    if (primary == SQLITE_ERROR && msg.rfind("error in view ", 0) == 0)
        return set(3001, "unimplemented feature (ALTER TABLE RENAME while a view does not compile: " + msg.substr(14) + ")");
    // an index, check or generated column may call only functions SQLite knows to give the
    // same answer for the same arguments, which the stored units and some of the engine's
    // functions are not marked as
    if (primary == SQLITE_ERROR && msg.rfind("non-deterministic functions prohibited in ", 0) == 0)
        return set(3001, "unimplemented feature (a call of a function not known to be deterministic in "
                             + msg.substr(std::strlen("non-deterministic functions prohibited in ")) + ")");
    switch (primary) {
    case SQLITE_INTERRUPT: return set(1013);
    case SQLITE_BUSY:
        if (rc == SQLITE_BUSY_SNAPSHOT)
            return set(8177);
        return set(54);
    case SQLITE_LOCKED: return set(54);
    case SQLITE_AUTH: return set(lastRefusal());
    case SQLITE_READONLY: return set(16000);
    case SQLITE_NOMEM: return set(600, "internal error code, arguments: [qzdb], [out of memory]");
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL: return set(1115, oraMessage(1115) + " (" + msg + ")");
    case SQLITE_MISMATCH: return set(932);
    // A value or a statement beyond SQLite's limit of a thousand million bytes: no concatenation
    // comes near it (those end at 32,767 bytes), so the cause is the memory a value would take.
    case SQLITE_TOOBIG:
        return set(4030, "out of process memory when trying to allocate more than 1000000000 bytes (qzdb," + msg + ")");
    case SQLITE_CONSTRAINT: {
        std::string_view m = msg;
        if (startsWith(m, "UNIQUE constraint failed: ") || startsWith(m, "PRIMARY KEY")) {
            std::string cols(m.substr(m.find(':') + 2));
            std::string name = db ? uniqueConstraintName(db, cols, schema) : std::string();
            if (name.empty())
                name = upper(schema) + "." + upper(cols);
            return set(1, "unique constraint (" + name + ") violated");
        }
        if (startsWith(m, "NOT NULL constraint failed: ") && verb == SqlVerb::Update)
            return set(1407, "cannot update (" + quotedColumn(m.substr(28), schema) + ") to NULL");
        if (startsWith(m, "NOT NULL constraint failed: "))
            return set(1400, "cannot insert NULL into (" + quotedColumn(m.substr(28), schema) + ")");
        if (startsWith(m, "FOREIGN KEY"))
            return set(verb == SqlVerb::Delete ? 2292 : 2291);
        if (startsWith(m, "CHECK constraint failed: ")) {
            std::string name = db ? checkConstraintName(db, m.substr(25), schema) : std::string();
            if (name.empty())
                name = upper(schema) + "." + upper(m.substr(25));
            return set(2290, "check constraint (" + name + ") violated");
        }
        return set(2290);
    }
    default: break;
    }
    std::string_view m = msg;
    if (startsWith(m, "no such table: ") || startsWith(m, "no such view") || startsWith(m, "unknown database"))
        return set(942);
    if (startsWith(m, "no such column: ")) {
        std::string col = upper(m.substr(16));
        return set(904, "\"" + col + "\": invalid identifier");
    }
    // "table T has no column named C": a column list naming what the table lacks
    if (const size_t at = m.find(" has no column named "); startsWith(m, "table ") && at != m.npos)
        return set(904, "\"" + upper(m.substr(at + 21)) + "\": invalid identifier");
    // "N columns assigned M values": SET (a, b) = (subquery) with another number of columns
    if (int cols = 0, vals = 0; m.find(" columns assigned ") != m.npos
                                && std::sscanf(msg.c_str(), "%d columns assigned %d", &cols, &vals) == 2)
        return set(vals < cols ? 947 : 913);
    if (startsWith(m, "no such function: ")) {
        std::string fn = upper(m.substr(18));
        return set(904, "\"" + fn + "\": invalid identifier");
    }
    // a column's default that calls a function SQLite does not have, judged at the INSERT
    if (startsWith(m, "unknown function: ")) {
        std::string fn = upper(m.substr(18));
        if (const size_t paren = fn.find('('); paren != std::string::npos)
            fn.resize(paren);
        return set(904, "\"" + fn + "\": invalid identifier");
    }
    if (startsWith(m, "wrong number of arguments to function "))
        return set(909, "invalid number of arguments");
    if (startsWith(m, "no such index")) return set(1418);
    if (m.find("already exists") != m.npos) return set(955);
    if (startsWith(m, "duplicate column name")) return set(957);
    if (startsWith(m, "ambiguous column name")) return set(918);
    if (m.find("values were supplied") != m.npos) {
        // "table T has N columns but M values were supplied"
        int cols = 0, vals = 0;
        if (std::sscanf(msg.c_str() + msg.find(" has ") + 5, "%d columns but %d", &cols, &vals) == 2 && vals < cols)
            return set(947);
        return set(913);
    }
    if (int vals = 0, cols = 0; m.find(" values for ") != m.npos
                                && std::sscanf(msg.c_str(), "%d values for %d columns", &vals, &cols) == 2)
        // "M values for N columns": an INSERT with a column list.
        return set(vals < cols ? 947 : 913);
    if (m.find("misuse of aggregate") != m.npos) return set(934);
    // a position past the select list, or a compound's ORDER BY naming no column of its result
    if (m.find("ORDER BY term out of range") != m.npos || m.find("ORDER BY term does not match") != m.npos)
        return set(1785);
    if (m.find("do not have the same number of result columns") != m.npos) return set(1789);
    if (m.find("GROUP BY") != m.npos) return set(979);
    if (m.find("cannot modify") != m.npos && m.find("view") != m.npos) return set(1732);
    // a view or trigger of a schema file reads no other file
    if (m.find("cannot reference objects in database") != m.npos)
        return set(3001, "unimplemented feature (views and triggers over another schema's objects)");
    if (startsWith(m, "cannot INSERT into generated column")) return set(54013);
    if (startsWith(m, "cannot UPDATE generated column")) return set(54017);
    if (m.find("incomplete input") != m.npos) return set(921);
    if (m.find("syntax error") != m.npos) return set(900, oraMessage(900));
    if (m.find("not authorized") != m.npos) return set(lastRefusal());
    if (m.find("interrupted") != m.npos) return set(1013);
    // a statement nested deeper than SQLite's parser and expression trees take is the user's
    if (m.find("Expression tree is too large") != m.npos || m.find("parser stack overflow") != m.npos
        || m.find("too many terms in compound SELECT") != m.npos)
        return set(3001, "unimplemented feature (expression nested deeper than 1000 levels)");
    return set(600, "internal error code, arguments: [qzdb], [" + msg + "]");
}

} // namespace qzdb
