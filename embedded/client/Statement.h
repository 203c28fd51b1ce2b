// Statement handles with their binds, defines and select-list descriptions.
#pragma once

#include "Handles.h"
#include "ObjectTypes.h"
#include "SqliteStatement.h"
#include "UnitDescribe.h"

#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct sqlite3_value;

namespace qzc {

// One select-list column as the describe reports it.
struct ColumnDesc {
    std::string name;
    ub2 sqlt = SQLT_CHR;
    ub2 size = 0;          // bytes
    sb2 precision = 0;
    sb1 scale = 0;
    bool nullable = true;
    ub1 csform = 0;        // 0 for non-character columns
    ub2 csid = 0;
    ub2 charSize = 0;
    bool charUsed = false;
    bool typed = false;    // from the declared type of a table column
    std::string typeName;
    std::string typeSchema; // SQLT_NTY and SQLT_REF: the named type's owner (typeName its name)
};

struct StmtH;

struct BindH : Handle {
    StmtH* stmt = nullptr;
    std::string name;      // upper-cased, without ':'; empty for a bind by position
    ub4 position = 0;
    dvoid* valuep = nullptr;
    sb4 valueSz = 0;
    ub2 dty = 0;
    dvoid* indp = nullptr;
    ub2* alenp = nullptr;
    ub2* rcodep = nullptr;
    ub4 maxarr = 0;
    ub4* curelep = nullptr;
    ub4 mode = 0;
    ub4 valueSkip = 0, indSkip = 0, alenSkip = 0, rcodeSkip = 0; // 0: natural sizes
    ub2 csid = 0;
    ub1 csform = SQLCS_IMPLICIT;
    // OCIBindObject: the type and the caller's pointers to instances (or REFs) and null structures.
    Handle* tdo = nullptr;
    dvoid** objects = nullptr;
    dvoid** objectInds = nullptr;
};

struct DefineH : Handle {
    StmtH* stmt = nullptr;
    ub4 position = 0;
    dvoid* valuep = nullptr;
    sb4 valueSz = 0;
    ub2 dty = 0;
    dvoid* indp = nullptr;
    ub2* rlenp = nullptr;
    ub2* rcodep = nullptr;
    ub4 mode = 0;
    OCICallbackDefine callback = nullptr;
    dvoid* callbackCtx = nullptr;
    ub4 valueSkip = 0, indSkip = 0, rlenSkip = 0, rcodeSkip = 0;
    ub2 csid = 0;
    ub1 csform = SQLCS_IMPLICIT;
    // OCIDefineObject: the type and the caller's pointers to instances (or REFs) and null structures.
    Handle* tdo = nullptr;
    dvoid** objects = nullptr;
    dvoid** objectInds = nullptr;
};

// A parameter descriptor: a select-list column, or a node of a type's description
// (the type, its attribute list, one attribute, a collection's element).
struct ParamH : Handle {
    ColumnDesc col;
    ub1 ptype = OCI_PTYPE_COL;
    std::shared_ptr<const qzdb::ObjectType> objType; // OCI_PTYPE_TYPE, the list of its attributes
    qzdb::TypeAttr typeAttr;                         // OCI_PTYPE_TYPE_ATTR, OCI_PTYPE_TYPE_COLL
    SessionH* session = nullptr;                     // where the named types of attributes are found
    Handle* attrList = nullptr;                      // made on first request, children of this one
    Handle* element = nullptr;
    Handle* refTdo = nullptr;
    // OCI_PTYPE_PROC, _FUNC, _PKG and _ARG, and their lists: the unit described, and the
    // subprogram and argument of it this parameter stands for (-1: none, the list of them)
    std::shared_ptr<const qzdb::plsql::DescribedUnit> unit;
    int sub = -1, arg = -1;
};

struct StmtH : Handle {
    std::string sql;                 // the text as prepared
    qzdb::Translation tr;
    bool prepared = false;
    std::string key;                 // statement-cache key of OCIStmtPrepare2

    SessionH* trSession = nullptr;   // the session `tr` was translated for (nullptr: none)
    uint64_t trTriggers = 0;         // the triggers (plsql::triggersGeneration) `tr` was made under
    SessionH* session = nullptr;     // the session the cursor below belongs to
    qzdb::SqliteStatement cursor;
    // The cursor is the compiled statement of an INSERT's shape (tr.shapeSql): its literals are
    // bound, and it goes back to the session for the next statement of the shape.
    bool shaped = false;
    // An INSERT of one row of VALUES into a table whose only triggers fit its values: the fit
    // of the rows it stored, which an array of rows runs once for a few of them
    // (fitOfStoredRows: the query that finds a row to change, and the UPDATE, compiled when
    // one is found); none when the table is not so.
    bool fitsLater = false; // whether it was looked for, for this cursor
    qzdb::SqliteStatement rowsToFit, storedRowsFit;
    std::string storedRowsFitText;
    std::vector<ColumnDesc> cols;
    bool described = false;

    // The tables the compiled cursor reads ("SCHEMA.TABLE"): the session's own changes to them
    // must be seen; and, FOR UPDATE, the table of each rowid column (schema, table).
    std::set<std::string> readTables;
    std::vector<std::pair<std::string, std::string>> lockTables;

    std::vector<BindH*> binds;
    std::vector<DefineH*> defines;   // by position - 1
    std::string bindComparisons;     // the marks of bindComparisons the cursor was compiled with

    bool executed = false;
    qzdb::StatementTime startedAt;   // taken by each execute; its fetches go on with it
    bool rowReady = false;           // a row was stepped and not yet delivered
    bool done = false;               // the cursor has no more rows
    ub4 rowCount = 0;
    ub4 rowsFetched = 0;
    std::string lastRowid;           // of the last row an INSERT made (OCI_ATTR_ROWID)
    ub2 parseErrorOffset = 0;
    ub4 prefetchRows = 1, prefetchMemory = 0;

    // The rows the cursor still had when its session began a transaction, and the error
    // that ended them; `cursor` then only carries them one by one and reads no table.
    bool keepsRows = false;
    std::deque<std::vector<sqlite3_value*>> keptRows;
    std::optional<qzdb::OraError> keptError;

    // The release 7 calls read a LONG column of the row fetched last in parts (oflng): with
    // `keepsLongs` set, the defines of LONG and LONG RAW columns keep that row's whole value,
    // by column.
    bool keepsLongs = false;
    std::vector<std::string> lastLongs;

    ~StmtH() override;
    void dropCursor();               // finalizes the SQLite statement
};

// Sessions keep the statements that hold a cursor of theirs, to drop those
// cursors when the session ends.
void attachCursor(SessionH* s, StmtH* st);
void detachCursor(SessionH* s, StmtH* st);
void dropSessionCursors(SessionH* s);
// A cursor still fetching holds its connection's snapshot, and a session can write
// only on the newest: before a transaction begins the open cursors take the rest of
// their rows, so they read on as of their start while the session writes.
void keepRowsOfOpenCursors(SessionH& s);

// Describe: fills st.cols from the prepared cursor (after the first step when
// `rowStepped`, which refines the types of expression columns).
void describeColumns(StmtH& st, bool rowStepped);

// Binds the values of iteration `iter` to the cursor.
void bindIteration(StmtH& st, ub4 iter);
// The bind of each parameter of the cursor, found once for the iterations of one execution
// (the binds do not change during it): a parameter the statement does not use is skipped, one
// without a bind is ORA-01008 when an iteration is bound.
struct ParameterBinds {
    std::vector<std::pair<bool, const BindH*>> of; // (used, bind) of parameter k at k - 1
};
ParameterBinds parameterBinds(const StmtH& st);
void bindIteration(StmtH& st, ub4 iter, const ParameterBinds& binds);

// How each placeholder ?n of the translation compares with a CHAR value, one mark per name:
// 'V' a VARCHAR2 text bind (as it is), 'C' a CHAR or CHARZ bind (blank-padded), '0' any
// other; and the translated text that makes SQLite compare them so.
std::string bindComparisons(const StmtH& st);
std::string withBindComparisons(const std::string& sql, const std::string& marks);
// The text of element `iter` of a bind of text, or nothing for other values.
std::optional<std::string> boundText(const BindH& b, ub4 iter);
// Binds element `iter` of one bind to parameter k of a SQLite statement.
void bindValue(sqlite3_stmt* cursor, int k, const BindH& b, ub4 iter);
std::string bindTraceText(const StmtH& st, ub4 iter);

// Converts the current row of the cursor into the defines at row index `row`;
// returns true when a value was truncated (ORA-01406).
bool defineRow(StmtH& st, ub4 row);

// The bodies of OCIStmtPrepare, OCIStmtExecute, OCIStmtFetch (next rows), OCIBindByName and
// OCIDefineByPos without their entry points, for the release 7 calls that run statements on
// their cursors (Release7*.cpp).
void prepareStatement(StmtH& st, const OraText* text, ub4 len);
sword executeStatement(SvcH* svc, StmtH& st, ErrorH* err, ub4 iters, ub4 rowoff, ub4 mode);
sword fetchStatement(StmtH& st, ErrorH* err, ub4 nrows);
sword bindByName(StmtH& st, OCIBind** bindp, const OraText* placeholder, sb4 placeh_len, dvoid* valuep,
                 sb4 value_sz, ub2 dty, dvoid* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep,
                 ub4 mode);
DefineH* defineByPos(StmtH& st, ub4 position, dvoid* valuep, sb4 value_sz, ub2 dty, dvoid* indp, ub2* rlenp,
                     ub2* rcodep, ub4 mode);

// Compiles the statement's translated text on a session; steps its cursor.
void compileCursor(StmtH& st, SessionH* session);
bool stepCursor(StmtH& st);

// Writes column `col` of the cursor's current row into a define's row `row`;
// true when the value was truncated.
bool defineValue(StmtH& st, const DefineH& d, int col, ub4 row);

// Makes a statement handle the cursor of one row of a CURSOR(...) column: the value holds
// the rows, which the statement then gives as a fetched query does (CursorColumns.cpp).
void openCursorColumn(StmtH& nested, SessionH& session, std::string_view value);

// Runs an anonymous block of the kinds the engine knows (see Block.cpp).
void runBlock(SessionH& session, StmtH& st);
// INSERT, UPDATE and DELETE with RETURNING ... INTO binds, run by the block
// runner; the rows changed.
bool isReturningDml(const StmtH& st);
ub4 runReturningDml(SessionH& session, StmtH& st);

// CREATE/ALTER/DROP USER (Users.cpp).
bool isUserStatement(const std::string& sql);
void runUserStatement(SessionH& session, const std::string& sql);

sword attrGetParam(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err);

} // namespace qzc
