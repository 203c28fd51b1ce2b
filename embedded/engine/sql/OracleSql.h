// Translation of the Oracle SQL dialect to SQLite, statement by statement.
//
// The translator works on tokens, never on raw text: nothing inside a string
// literal, a quoted identifier or a comment is ever rewritten. It handles one
// statement per call; what it cannot run it reports with Oracle's error number,
// message text and the byte offset of the fault in the original text.
//
// How Oracle values live in SQLite (the engine relies on these):
// - DATE values are text 'YYYY-MM-DD HH24:MI:SS' (TIMESTAMP: with ".FFFFFF"), so they sort
//   and compare as text; ora_add/ora_sub do the date arithmetic (date + days, date - date).
// - NUMBER columns get NUMERIC affinity (the declared type text "NUMBER(10,2)" is kept), so
//   they compare and sort numerically; INTEGER is declared NUMBER(38) as Oracle describes it
//   (this also keeps SQLite from making it a rowid alias).
// - The empty string is NULL: the literal '' becomes NULL and the string functions return NULL
//   where they would return ''. The engine should bind an empty string value as NULL too.
// - Placeholders: the i-th distinct bind name (bindNames[i]) is written "?<i+1>" in `sql`, so
//   the engine binds it with sqlite3_bind_*(stmt, i + 1, ...).
// - A schema qualifier (SCOTT.EMP, SCOTT.S.NEXTVAL) names the SQLite database of that name;
//   the engine attaches each schema under its upper-cased name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace qzdb {

enum class StmtKind {
    Select, Insert, Update, Delete, Merge, Create, Drop, Alter, AlterSession, Truncate,
    Grant, Revoke, Comment, Rename, Commit, Rollback, Savepoint,
    PlsqlBlock /* BEGIN or DECLARE */, Call, Explain, Lock, SetTransaction, Other
};

// OCI_ATTR_STMT_TYPE values (as the published interface numbers them).
namespace stmt_type {
constexpr int Unknown = 0, Select = 1, Update = 2, Delete = 3, Insert = 4, Create = 5, Drop = 6,
              Alter = 7, Begin = 8, Declare = 9, Call = 10, Merge = 16;
}

// OCI_ATTR_SQLFNCODE values (the SQL function code table of the published interface).
namespace sql_fn {
constexpr int CreateTable = 1, Insert = 3, Select = 4, Update = 5, DropView = 7, DropTable = 8,
              Delete = 9, CreateView = 10, DropUser = 11, CreateSequence = 13, AlterSequence = 14,
              DropSequence = 16, CreateUser = 19, CreateIndex = 20, DropIndex = 21,
              CreateProcedure = 24, AlterTable = 26, Explain = 27, Grant = 28, Revoke = 29,
              CreateSynonym = 30, DropSynonym = 31, SetTransaction = 33, PlsqlExecute = 34,
              Lock = 35, Rename = 37, Comment = 38, AlterIndex = 41, AlterSession = 52,
              AlterUser = 53, Commit = 54, Rollback = 55, Savepoint = 56, CreateTrigger = 59,
              DropTrigger = 61, AnalyzeTable = 62, AnalyzeIndex = 63, DropProcedure = 68, CreateType = 77, DropType = 78,
              Truncate = 85, CreateFunction = 91, DropFunction = 93, CreatePackage = 94,
              DropPackage = 96, CreatePackageBody = 97, CallMethod = 170, Merge = 189;
}

// What the session the statement runs in looks like to the translator.
struct TranslateContext {
    // Upper-cased name of the current schema (the logon user). USER becomes this name, and
    // new sequences, synonyms and comments are owned by it. Empty: USER calls ora_user()
    // (set with setOracleSessionUser) and owners are left to that function too.
    std::string currentSchema;
    // SQLite database name of the current schema's tables (where the catalogue tables of
    // unqualified sequences and synonyms are). Empty: names stay unqualified and SQLite's
    // own search order finds them.
    std::string currentDatabase;
    // Upper-cased name of the logon user when currentSchema is left empty: a name qualified
    // with it is the session's own object, as a name without qualifier.
    std::string ownSchema;
    // Resolves table references (the names after FROM, JOIN, INSERT INTO, UPDATE and DELETE
    // FROM in the statement and its subqueries; WITH names are not told apart). Called with
    // the upper-cased schema ("" when unqualified; quoted names as written) and name; returns
    // the SQLite text to put there instead (e.g. "\"SCOTT\".\"EMP\"" for a synonym, or
    // "temp.\"ALL_TABLES\"" for a dictionary view), or "" to keep the name as written. A
    // FROM item without alias gets the written name as its alias, so column references
    // qualified with it keep working. The returned text is put into the SQL verbatim: build
    // it from quoted identifiers only.
    std::function<std::string(const std::string& schema, const std::string& name)> resolveTable;
    // The columns of the table or view a FROM item or DML target names (arguments as for
    // resolveTable): upper-cased names (quoted ones as written) with their declared types in
    // the form parseOracleDeclType reads, in the table's order; empty when there is no such
    // table. Without it the translation knows no column's type.
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& schema, const std::string& name)>
        tableColumns;
    // The defaults of a table's columns as written in its DDL (arguments as for resolveTable):
    // (column, Oracle text) for each column that has one.
    std::function<std::vector<std::pair<std::string, std::string>>(const std::string& schema, const std::string& name)>
        columnDefaults;
    // The columns a table declares NOT NULL by a constraint of its own (enabled; not those a
    // primary key implies), arguments as for resolveTable.
    std::function<std::vector<std::string>(const std::string& schema, const std::string& name)> notNullColumns;
    // The session's NLS_DATE_FORMAT, by which a DATE concatenated in a column CREATE TABLE ...
    // AS SELECT or CREATE VIEW makes is as long as its text; unset, that length is not known.
    std::function<std::string()> dateFormat;
};

struct Translation {
    // SQLite SQL to run; "" when nothing is to run (ALTER SESSION, GRANT, or an error). For
    // COMMIT, ROLLBACK and SAVEPOINT it is the SQLite statement that does the same ("COMMIT",
    // "ROLLBACK", "ROLLBACK TO SAVEPOINT x", "SAVEPOINT x"); the engine may rather act on
    // `kind` and `savepointName` itself. When `passThrough` is set it is the original text.
    std::string sql;
    // Statements to run, in order and in the same transaction, before `sql` (checks that
    // raise Oracle's errors, DROP VIEW IF EXISTS for CREATE OR REPLACE VIEW, further
    // columns of ALTER TABLE ... ADD (a, b)). They take no binds.
    std::vector<std::string> prelude;
    // INSERT ALL, INSERT FIRST and MERGE: further statements to run after `sql` with the same binds,
    // as one unit with it (all or none); the rows processed are the changes of all of them.
    std::vector<std::string> followUps;
    // MERGE: whether the changes of `sql` (first) and of each follow-up (after it) count among
    // the rows processed; empty: all of them count.
    std::vector<bool> countedRows;
    // DML of tables with triggers: the last `statementTriggers` of `prelude` fire their BEFORE
    // statement triggers and the last of `followUps` their AFTER ones (one for each table). Array
    // DML fires them once for the whole INSERT, and around each iteration of an UPDATE or DELETE
    // (each a statement of its own).
    size_t statementTriggers = 0;
    StmtKind kind = StmtKind::Other;
    // OCI_STMT_* value of the statement (stmt_type above); WITH ... SELECT counts as SELECT.
    int stmtType = stmt_type::Unknown;
    // Oracle SQL function code (OCI_ATTR_SQLFNCODE, sql_fn above): 3 INSERT, 4 SELECT,
    // 5 UPDATE, 9 DELETE, 34 PL/SQL block, 1 CREATE TABLE, ...
    int sqlFunctionCode = 0;
    // DDL: Oracle commits before and after it.
    bool isDdl = false;
    // The statement is not translated: `sql` is the original text, for the engine's own
    // handling (PL/SQL blocks, CALL, CREATE/ALTER/DROP USER, CREATE PROCEDURE/PACKAGE/TYPE/
    // TRIGGER/FUNCTION and their DROP).
    bool passThrough = false;
    // A type the translation gave depends on the session's NLS settings: the translation is
    // not kept for the next run of the text.
    bool readsSessionFormat = false;
    // Distinct placeholder names in order of first appearance, upper-cased, without ':'
    // (":1" -> "1"; a quoted name :"Mixed" stays as written). See the note above on "?n".
    std::vector<std::string> bindNames;
    // SELECT: the Oracle type of each select-list item of the main query, in the declared-type
    // form parseOracleDeclType reads ("NUMBER", "CHAR(1)", "VARCHAR2(4000)", "DATE",
    // "NVARCHAR2(1)", ...), for the columns SQLite gives no declared type for (expressions);
    // "" where the text does not tell (a plain column: use sqlite3_column_decltype). Empty
    // when the list has a "*" item.
    std::vector<std::string> selectTypes;
    // SELECT: the Oracle name of each select-list item of the main query: the alias (quoted:
    // as written), the column's upper-cased name, or the text of the expression upper-cased
    // without blanks ("SAL*2", "NVL(COMM,0)"); "*" for a "*" item, whose columns the table names.
    std::vector<std::string> selectNames;
    // Quoted names with lower-case letters the statement refers to (not the aliases it
    // defines), which must exist with exactly that case: SQLite would find any case. `table`
    // when in a table's place (after FROM, JOIN, INTO, UPDATE).
    struct QuotedName {
        std::string name;
        int offset = 0;
        bool table = false;
    };
    std::vector<QuotedName> quotedNames;
    // The statement joins by USING or NATURAL JOIN: SQLite tells no read of a table whose
    // columns are named only there, so the tables it reads are not all known.
    bool readsUnreported = false;
    // SELECT ... INTO targets (for a PL/SQL runner that translates the block's statements):
    // the targets as written, upper-cased, binds with their ':' (":OBJECT_TYPE", "T_OWNER",
    // "REC.FIELD"); the INTO clause is left out of `sql`. Binds used only as targets still
    // appear in bindNames (their "?n" is then unused).
    std::vector<std::string> intoTargets;
    // The tables the statement names, as the session resolved them (SQLite text such as
    // `main."EMP"`); filled only when translated for a session.
    std::vector<std::string> tables;
    // ALTER SESSION SET name = value ...: the settings in order, names upper-cased, values as
    // written (a string literal's content, else the words joined by one blank: "read committed").
    // NLS_DATE_FORMAT and NLS_NUMERIC_CHARACTERS are checked here; the engine applies them with
    // setOracleDateFormat and setOracleNumericCharacters.
    std::vector<std::pair<std::string, std::string>> sessionSettings;
    // ROLLBACK TO [SAVEPOINT] x and SAVEPOINT x: the upper-cased savepoint name.
    std::string savepointName;
    // SELECT ... FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED]: the rows the query returns
    // are locked when it runs. `wait` is -1 to wait as long as the engine waits for a lock, else
    // the seconds of WAIT n; the last `rowidColumns` columns of the select list hold the rowids of
    // the rows to lock (one per table locked) and are no columns of the result.
    struct ForUpdate {
        bool active = false;
        bool nowait = false;
        int wait = -1;
        bool skipLocked = false;
        size_t rowidColumns = 0;
        // The query's condition is only "[alias.]ROWID = :name" on one table: the row to lock is
        // the bind's (upper-cased name without ':'), known before the query runs.
        std::string rowidBind;
    } forUpdate;
    // CREATE SEQUENCE and DROP SEQUENCE: the sequence (its schema as written, empty for the
    // current one), whose old value the engine then forgets.
    std::string sequenceSchema, sequenceName;
    // INSERT, UPDATE or DELETE of TABLE(subquery) (the object rewrite): the SQLite expression of
    // the rowid of the element written, for RETURNING ROWID; empty when it is not known.
    bool collectionDml = false;
    std::string collectionRowid;
    // UPDATE of one table by plain `column = value` items: the parts from which the engine
    // runs it again when a unique key breaks row by row (Oracle judges a key at the end of the
    // statement, so a shift or a swap of key values succeeds). `keyedValues` are the SQLite
    // texts of the new values in the order of `keyedColumns`; `keyedTail` is "FROM <target>
    // [WHERE ...]"; `keyedQualifier` names the target's rows in them. Empty when the statement
    // has another shape.
    struct KeyedUpdate {
        std::string database, table; // database "" when the target is not qualified
        std::string qualifier, tail;
        std::vector<std::string> columns, values;
    } keyedUpdate;
    // ORA number when the text cannot be run (900 invalid SQL statement, 911 invalid
    // character, 933 SQL command not properly ended, 1756 quoted string not properly
    // terminated, 907 missing right parenthesis, ...); 0 when it can.
    int errorCode = 0;
    // Oracle's message text for errorCode, without the "ORA-nnnnn: " prefix.
    std::string errorText;
    // Byte offset of the fault in the original text; -1 when there is no error.
    int errorOffset = -1;
    // Pairs (byte offset in `sql`, byte offset in the original text) for the tokens of `sql`
    // that stand for tokens of the original, ascending. Use originalOffset() to report a
    // SQLite error offset (sqlite3_error_offset) as Oracle's parse error offset.
    std::vector<std::pair<int, int>> offsetMap;
    // The original offset of the token of `sql` at or before sqlOffset; -1 when none.
    int originalOffset(int sqlOffset) const;
    // An INSERT ... VALUES whose values are literals, as a population script writes one for
    // each row: `sql` with those literals as the binds ?1..?n (the statement has no others)
    // and their values, so that the rows of one shape run one compiled statement. A runner
    // that does not bind them runs `sql`, which holds the literals. Empty otherwise.
    struct ShapeValue {
        char kind = 'S'; // 'I' integer, 'R' a decimal of SQLite's real (its text), 'S' text
        std::string text;
    };
    std::string shapeSql;
    std::vector<ShapeValue> shapeValues;
    // The kept form of a shape (LiteralShapes.h): `sql` between the literals' places.
    std::vector<std::string> shapePieces;
};

// Translates one Oracle SQL statement (or recognises a PL/SQL block, whose text is returned
// unchanged in `sql` for the engine's block runner).
//
// One statement per call: text after a ";" that ends a SQL statement is ORA-00933; a single
// trailing ";" after SQL (not PL/SQL) is ORA-00911 "invalid character", as Oracle's server
// answers.
Translation translateOracleSql(std::string_view oracleSql, const TranslateContext& context = {});

// Registers the Oracle built-in functions the translation calls (ora_* and Oracle names
// such as substr, instr, to_char, which replace SQLite's own) on a connection; call it on
// every connection. Errors raised by these functions have messages "ORA-nnnnn: text", so the
// engine can take the number from the message.
void registerOracleFunctions(sqlite3* db);

// The user name ora_user() returns on this connection (USER when no context schema is given)
// and the default owner of sequences named without a database.
void setOracleSessionUser(sqlite3* db, std::string_view user);

// The session's NLS_DATE_FORMAT on this connection: the default of TO_CHAR(date), TO_DATE(text)
// and of the implicit conversions of text to dates ("DD-MON-RR" until set).
void setOracleDateFormat(sqlite3* db, std::string_view format);

// The session's NLS_NUMERIC_CHARACTERS on this connection: the decimal character and group
// separator of D and G and of the implicit conversions between numbers and text (".," until set).
void setOracleNumericCharacters(sqlite3* db, std::string_view chars);

// The translated statement `sql` with the comparison of each ?n placeholder marked in
// marks[n - 1]: 'V' a VARCHAR2 value (compared with CHAR without blank-padding), 'C' a CHAR
// value (blank-padded, also where a function such as UPPER drops the column's collation),
// '0' as it is.
std::string withBindComparisons(const std::string& sql, const std::string& marks);

// CREATE TABLE IF NOT EXISTS statements (separated by ";") for the engine's own catalogue
// tables in each schema database: qz_sequences, qz_synonyms and qz_comments. Run it with
// sqlite3_exec on each schema database (they are unqualified).
const char* oracleCatalogDdl();

// Oracle description of a column from the declared type SQLite keeps (sqlite3_column_decltype).
// The translator writes Oracle's type text as the column type, in a form SQLite accepts:
// "VARCHAR2(30)", "VARCHAR2 CHAR(30)" (30 CHAR), "NUMBER(10,2)", "NUMBER(38)" (INTEGER),
// "DATE", "TIMESTAMP(6)", "TIMESTAMP WITH TIME ZONE(6)", "CLOB", "RAW(16)", "LONG RAW",
// "LONG TEXT" (LONG, so that it has text affinity). Use this to read them back.
struct OracleColumnType {
    int sqlt = 1;           // SQLT code: 1 VARCHAR2/NVARCHAR2, 2 NUMBER/FLOAT/INTEGER, 8 LONG,
                            // 12 DATE, 23 RAW, 24 LONG RAW, 96 CHAR/NCHAR, 112 CLOB/NCLOB,
                            // 113 BLOB, 114 BFILE, 187 TIMESTAMP, 188 TIMESTAMP WITH TIME ZONE,
                            // 232 TIMESTAMP WITH LOCAL TIME ZONE, 100/101 BINARY_FLOAT/DOUBLE,
                            // 104 ROWID, 108 named type (XMLTYPE and others)
    int size = 0;           // data size in bytes as Oracle reports it (DATE 7, NUMBER 22,
                            // VARCHAR2(n CHAR) 4*n as in an AL32UTF8 database, ...)
    int charLength = 0;     // declared length in characters for character types, else 0
    int precision = 0;      // NUMBER precision (0 = not given), FLOAT binary precision,
                            // TIMESTAMP fractional digits
    int scale = 0;          // NUMBER scale; -127 for FLOAT and for NUMBER without precision
    bool national = false;  // NCHAR/NVARCHAR2/NCLOB (character set form 2)
    bool charSemantics = false; // length declared in CHAR
    std::string typeName;   // Oracle's name: "VARCHAR2", "NUMBER", "TIMESTAMP WITH TIME ZONE"...
    bool known = false;     // false when the text is no Oracle type (e.g. a null decltype)
};
OracleColumnType parseOracleDeclType(std::string_view declType);

} // namespace qzdb
