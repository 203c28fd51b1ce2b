/*
 * Serves sequence values to SQL through functions registered on a connection, and keeps the
 * catalogue in step with what was handed out. A draw reads the sequence's row in `qz_sequences`,
 * checks the privilege, then lets the shared state advance the last value; the result is
 * remembered per session for CURRVAL. The catalogue row is the starting point while the shared
 * state holds no value, and `syncSequence` writes the shared progress back to it. After sequence
 * DDL the shared value is forgotten, so the next draw starts from the catalogue again.
 */
#include "Sequences.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "OracleSql.h"
#include "OracleSqlLexer.h"
#include "SharedState.h"
#include "Privileges.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <map>
#include <optional>

namespace qzdb {

namespace {

// One object per registration, shared by the four SQL functions through their user data. Both maps
// use the same key, built from `schemaOf`, so a sequence has one entry whether or not its owner
// was named.
struct SequenceState {
    Connection* conn = nullptr;
    std::map<std::string, int64_t> currval; // "SCHEMA.NAME" -> the session's last NEXTVAL
    std::map<std::string, int64_t> defaulted; // the value a column's DEFAULT took, until its row's trigger saw it
};

// The SQLite database holding the catalogue of the sequence's schema: "main" for the session's
// own (also when its owner is named), else the schema's name.
std::string dbOf(Connection& conn, const std::string& dbName)
{
    if (dbName.empty() || dbName == "main" || upperAscii(dbName) == conn.user())
        return "main";
    return dbName;
}

// The sign of `inc` gives the direction and so decides which bound applies; `next` is the number
// to hand out when the shared state has no last value.
struct Definition {
    int64_t minv = 0, maxv = 0, inc = 1, next = 0;
    bool cycle = false;
};

// False covers both a missing row and a statement that can't be prepared, such as a schema without
// the table. The schema is quoted into the text because SQLite can't bind an identifier.
bool definition(Connection& conn, const std::string& db, const std::string& name, Definition& d)
{
    Connection::TrustedScope trust(conn);
    SqliteStatement st = SqliteStatement::prepare(
        conn.db(), "SELECT min_value, max_value, increment_by, cycle_flag, last_number FROM " + sql::quoteIdent(db) +
                       ".qz_sequences WHERE sequence_name = ?1");
    if (!st || st.bind(1, name).step() != SQLITE_ROW)
        return false;
    d.minv = st.int64(0);
    d.maxv = st.int64(1);
    d.inc = st.int64(2);
    d.cycle = st.text(3) == "Y";
    d.next = st.int64(4);
    return true;
}

// Another schema's sequence takes the SELECT privilege on it.
void requireSequencePrivilege(Connection& conn, const std::string& db, const std::string& name)
{
    if (db == "main" || conn.allPrivileges())
        return;
    const auto& held = conn.privilegeState().held;
    auto it = held.find({db, name});
    // Holding nothing on the sequence gives the same error as a sequence that doesn't exist, so
    // its existence isn't disclosed; 1031 is for a session that holds some other privilege on it.
    if (it == held.end())
        raise(2289);
    if (!it->second.count("SELECT"))
        raise(1031);
}

// SQLite copies the message during the call, so the local string may end here.
void fail(sqlite3_context* c, const OraError& e)
{
    const std::string m = e.text();
    sqlite3_result_error(c, m.c_str(), -1);
}

// SQL NULL becomes an empty string, which `dbOf` takes as the session's own schema.
std::string text(sqlite3_value* v)
{
    const unsigned char* p = sqlite3_value_text(v);
    return p ? reinterpret_cast<const char*>(p) : "";
}

// Errors raised in here, also from within the callback, become an SQL error, because a C++
// exception must not unwind through SQLite's C frames. `currval` is set only after the advance
// succeeded, so a failed draw leaves the old CURRVAL.
void fnNextval(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* st = static_cast<SequenceState*>(sqlite3_user_data(c));
    Connection& conn = *st->conn;
    const std::string db = dbOf(conn, text(argv[0]));
    const std::string name = text(argv[1]);
    try {
        Definition d;
        if (!definition(conn, db, name, d))
            raise(2289);
        requireSequencePrivilege(conn, db, name);
        const std::string schema = conn.schemaOf(db);
        const int64_t value = conn.shared().advanceSequence(schema, name, [&](std::optional<int64_t> last) {
            // With increment 5 and last value 10 the candidate is 15; if the catalogue already
            // says 20, 20 is taken. Without a last value the catalogue's number is used as it is.
            int64_t v = d.next;
            if (last && __builtin_add_overflow(*last, d.inc, &v))
                v = d.inc > 0 ? INT64_MAX : INT64_MIN;
            // the shared value never goes below what a commit wrote into the catalogue
            if (last && (d.inc > 0 ? v < d.next : v > d.next))
                v = d.next;
            // The first value is checked too, since `syncSequence` may store a number past the
            // bound: after 10 with MAXVALUE 10 it stores 11.
            if ((d.inc > 0 && v > d.maxv) || (d.inc < 0 && v < d.minv)) {
                if (!d.cycle)
                    raise(8004, "sequence " + name + ".NEXTVAL exceeds " + (d.inc > 0 ? "MAXVALUE" : "MINVALUE") +
                                    " and cannot be instantiated");
                v = d.inc > 0 ? d.minv : d.maxv;
            }
            return v;
        });
        conn.sequenceUsed(db, name);
        st->currval[schema + "." + name] = value;
        sqlite3_result_int64(c, value);
    } catch (const OraException& e) {
        fail(c, e.error());
    }
}

void fnCurrval(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* st = static_cast<SequenceState*>(sqlite3_user_data(c));
    Connection& conn = *st->conn;
    const std::string name = text(argv[1]);
    auto it = st->currval.find(conn.schemaOf(dbOf(conn, text(argv[0]))) + "." + name);
    if (it == st->currval.end())
        return fail(c, OraError{8002, "sequence " + name + ".CURRVAL is not yet defined in this session", -1, false});
    sqlite3_result_int64(c, it->second);
}

// NEXTVAL as a column's DEFAULT (an identity column, DEFAULT seq.NEXTVAL): innocuous, so that
// a table may call it, and the value kept for qz_identity_given.
void fnDefaultNextval(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    auto* st = static_cast<SequenceState*>(sqlite3_user_data(c));
    const std::string key = st->conn->schemaOf(dbOf(*st->conn, text(argv[0]))) + "." + text(argv[1]);
    const auto before = st->currval.find(key);
    const std::optional<int64_t> was = before == st->currval.end() ? std::nullopt : std::optional<int64_t>(before->second);
    fnNextval(c, argc, argv);
    // `fnNextval` reports failure only through the context, so a changed CURRVAL is the sign of
    // success: 7 before and 8 after records 8, while a failed draw leaves 7 and records nothing.
    if (auto now = st->currval.find(key); now != st->currval.end() && (!was || *was != now->second))
        st->defaulted[key] = now->second;
}

// qz_identity_given(owner, sequence, value): 0 when the value is the one the column's DEFAULT
// just took from the sequence (the row named no value), else 1.
void fnIdentityGiven(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* st = static_cast<SequenceState*>(sqlite3_user_data(c));
    const std::string key = st->conn->schemaOf(dbOf(*st->conn, text(argv[0]))) + "." + text(argv[1]);
    auto it = st->defaulted.find(key);
    const bool fromDefault = it != st->defaulted.end() && sqlite3_value_type(argv[2]) == SQLITE_INTEGER
        && sqlite3_value_int64(argv[2]) == it->second;
    // The entry serves one check, whatever its result; left in place, a later row naming that same
    // number itself would pass for a defaulted one.
    if (it != st->defaulted.end())
        st->defaulted.erase(it);
    sqlite3_result_int(c, fromDefault ? 0 : 1);
}

// Passed with `ora_nextval` alone: all four functions hold the same pointer, and a second
// destructor would free it twice.
void destroy(void* p) { delete static_cast<SequenceState*>(p); }

} // namespace

void registerSequenceFunctions(Connection& conn)
{
    auto* st = new SequenceState;
    st->conn = &conn;
    // The state lives as long as the functions: the connection frees it when it closes.
    sqlite3_create_function_v2(conn.db(), "ora_nextval", 2, SQLITE_UTF8, st, fnNextval, nullptr, nullptr, destroy);
    sqlite3_create_function_v2(conn.db(), "ora_currval", 2, SQLITE_UTF8, st, fnCurrval, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(conn.db(), "qz_seq_nextval", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, st, fnDefaultNextval,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(conn.db(), "qz_identity_given", 3, SQLITE_UTF8 | SQLITE_INNOCUOUS, st, fnIdentityGiven,
                               nullptr, nullptr, nullptr);
}

// Stores the number that follows the last one handed out: last 41 with increment 1 writes 42,
// which a draw without a shared value then returns. With no shared value the row stays as it is.
void syncSequence(Connection& conn, const std::string& db, const std::string& name)
{
    Definition d;
    if (!definition(conn, db, name, d))
        return; // dropped meanwhile
    std::optional<int64_t> last = conn.shared().sequenceLast(conn.schemaOf(db), name);
    if (!last)
        return;
    int64_t next = 0;
    // On overflow the builtin leaves a wrapped number in `next`, so it is replaced by the limit in
    // the sequence's direction.
    if (__builtin_add_overflow(*last, d.inc, &next))
        next = d.inc > 0 ? INT64_MAX : INT64_MIN;
    Connection::TrustedScope trust(conn);
    SqliteStatement(conn.db(), "UPDATE " + sql::quoteIdent(db) + ".qz_sequences SET last_number = ?1 WHERE sequence_name = ?2")
        .bind(1, next)
        .bind(2, name)
        .run();
}

// Without this, a sequence dropped at 50 and created again to start at 1 would go on with 51,
// because the shared value outranks a lower catalogue number. An empty name means the statement
// concerned no sequence.
void afterSequenceDdl(Connection& conn, const Translation& tr)
{
    if (tr.sequenceName.empty())
        return;
    const std::string schema = tr.sequenceSchema.empty() ? conn.currentSchema() : upperAscii(tr.sequenceSchema);
    conn.shared().forgetSequence(schema, tr.sequenceName);
}

} // namespace qzdb
