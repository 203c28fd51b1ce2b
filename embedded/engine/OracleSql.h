// Translation of the Oracle SQL dialect to SQLite, statement by statement.
//
// The translator works on tokens, never on raw text: nothing inside a string
// literal, a quoted identifier or a comment is ever rewritten. It handles one
// statement per call; what it cannot run it reports with Oracle's error number,
// message text and the byte offset of the fault in the original text.
#pragma once

#include <string>
#include <string_view>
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
              DropTrigger = 61, DropProcedure = 68, CreateType = 77, DropType = 78,
              Truncate = 85, CreateFunction = 91, DropFunction = 93, CreatePackage = 94,
              DropPackage = 96, CreatePackageBody = 97, CallMethod = 170, Merge = 189;
}

// What the session the statement runs in looks like to the translator.
struct TranslateContext {
    // Upper-cased name of the current schema (the logon user unless changed). Used for USER,
    // for the owner of new sequences and synonyms and, when `schemaDatabase` is empty, as the
    // SQLite database name of those catalogue tables. Empty: "main" is meant.
    std::string currentSchema;
};

struct Translation {
    // SQLite SQL to run; "" when nothing is to run (ALTER SESSION, or an error). For COMMIT,
    // ROLLBACK and SAVEPOINT it is the SQLite statement that does the same ("COMMIT",
    // "ROLLBACK", "ROLLBACK TO SAVEPOINT x", "SAVEPOINT x"); the engine may rather act on
    // `kind` and `savepointName` itself.
    std::string sql;
    StmtKind kind = StmtKind::Other;
    // OCI_STMT_* value of the statement (stmt_type above); WITH ... SELECT counts as SELECT.
    int stmtType = stmt_type::Unknown;
    // Oracle SQL function code (OCI_ATTR_SQLFNCODE, sql_fn above): 3 INSERT, 4 SELECT,
    // 5 UPDATE, 9 DELETE, 34 PL/SQL block, 1 CREATE TABLE, ...
    int sqlFunctionCode = 0;
    // DDL: Oracle commits before and after it.
    bool isDdl = false;
    // Distinct placeholder names in order of first appearance, upper-cased, without ':'
    // (":1" -> "1", ":"Mixed"" -> "Mixed" as written). In `sql` every placeholder is
    // written ":NAME" with the same upper-cased name, so sqlite3_bind_parameter_index(stmt,
    // ":" + name) finds it.
    std::vector<std::string> bindNames;
    // ROLLBACK TO [SAVEPOINT] x and SAVEPOINT x: the upper-cased savepoint name.
    std::string savepointName;
    // ORA number when the text cannot be run (900 invalid SQL statement, 911 invalid
    // character, 933 SQL command not properly ended, 1756 quoted string not properly
    // terminated, ...); 0 when it can.
    int errorCode = 0;
    // Oracle's message text for errorCode, without the "ORA-nnnnn: " prefix.
    std::string errorText;
    // Byte offset of the fault in the original text; -1 when there is no error.
    int errorOffset = -1;
};

// Translates one Oracle SQL statement (or recognises a PL/SQL block, whose text is returned
// unchanged in `sql` for the engine's block runner).
//
// One statement per call: text after a ";" that ends a SQL statement is ORA-00933; a single
// trailing ";" after SQL (not PL/SQL) is ORA-00911 "invalid character", as Oracle's server
// answers. A trailing "/" line is not accepted either (it is a SQL*Plus command).
Translation translateOracleSql(std::string_view oracleSql, const TranslateContext& context = {});

// Registers the Oracle built-in functions the translation calls (ora_* and the Oracle names
// themselves) on a connection; call it on every connection. Errors raised by these functions
// have messages "ORA-nnnnn: text", so the engine can take the number from the message.
void registerOracleFunctions(sqlite3* db);

// CREATE TABLE IF NOT EXISTS statements (separated by ";") for the engine's own catalogue
// tables in each schema database: qz_sequences and qz_synonyms. Run it with sqlite3_exec.
const char* oracleCatalogDdl();

// Oracle description of a column from the declared type SQLite keeps (sqlite3_column_decltype):
// the translator writes the Oracle type text as the column type, so "VARCHAR2(30 CHAR)",
// "NUMBER(10,2)", "DATE", "CLOB", "RAW(16)", "LONG RAW" come back as declared.
struct OracleColumnType {
    int sqlt = 1;           // SQLT code: 1 VARCHAR2/NVARCHAR2, 2 NUMBER/FLOAT/INTEGER, 8 LONG,
                            // 12 DATE, 23 RAW, 24 LONG RAW, 96 CHAR/NCHAR, 112 CLOB/NCLOB,
                            // 113 BLOB, 187 TIMESTAMP, 188 TIMESTAMP WITH TIME ZONE,
                            // 232 TIMESTAMP WITH LOCAL TIME ZONE, 100/101 BINARY_FLOAT/DOUBLE
    int size = 0;           // data size in bytes as Oracle reports it (DATE 7, NUMBER 22, ...)
    int charLength = 0;     // declared length in characters for character types, else 0
    int precision = 0;      // NUMBER precision (0 = not given), FLOAT binary precision
    int scale = 0;          // NUMBER scale; -127 for FLOAT and for NUMBER without precision
    bool national = false;  // NCHAR/NVARCHAR2/NCLOB (character set form 2)
    bool charSemantics = false; // length declared in CHAR
    std::string typeName;   // upper-cased base name: "VARCHAR2", "NUMBER", "TIMESTAMP", ...
    bool known = false;     // false when the text is no Oracle type (e.g. NULL decltype)
};
OracleColumnType parseOracleDeclType(std::string_view declType);

} // namespace qzdb
