// EXECUTE IMMEDIATE: a statement or block whose text is known only when it runs.
//
// A query or DML statement runs as a block of its own around it, whose placeholders are
// renamed so that each occurrence takes the USING argument at its position (a dynamic block's
// take them by name, the first occurrence of each name deciding its position); INTO becomes
// the query's own INTO clause, BULK COLLECT INTO one placeholder that takes the rows whole for
// the caller's collections. DDL runs as the client runs it, with its commits.
#include "PlSqlPackages.h"

#include "Connection.h"
#include "ObjectTypes.h"
#include "OraError.h"
#include "OracleSqlLexer.h"
#include "PlSql.h"
#include "ScriptRunner.h"
#include "SqlGate.h"
#include "StoredUnits.h"
#include "Triggers.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qzdb::plsql {

namespace {

using sql::Tok;
using sql::Token;

// The dynamic statement's placeholders, as values the caller's arguments fill and take back.
class DynamicHost : public Host {
public:
    std::map<std::string, size_t> position; // placeholder (upper-cased) -> USING argument
    std::vector<Val> values;                // one per USING argument, then one per INTO target
    std::vector<bool> written;

    void bindIn(sqlite3_stmt* st, int k, const std::string& name) override
    {
        const Val& v = values[at(name)];
        if (v.isNull())
            sqlite3_bind_null(st, k);
        else
            sqlite3_bind_value(st, k, v.get());
    }
    void assignOut(const std::string& name, sqlite3_value* v) override
    {
        const size_t i = at(name);
        values[i] = v && sqlite3_value_type(v) != SQLITE_NULL ? Val(v) : Val();
        written[i] = true;
    }
    bool takesPlainValue(const std::string&) override { return true; }
    bool takesRows(const std::string& name) override { return name == kRows; }
    void assignRowValue(const std::string&, size_t row, size_t column, sqlite3_value* v) override
    {
        if (rows.size() <= row)
            rows.resize(row + 1);
        if (rows[row].size() <= column)
            rows[row].resize(column + 1);
        rows[row][column] = v && sqlite3_value_type(v) != SQLITE_NULL ? Val(v) : Val();
    }
    static constexpr const char* kRows = "QZ_BULK"; // the placeholder BULK COLLECT INTO fills
    std::vector<std::vector<Val>> rows;            // ... with the query's rows
    void assignOutElement(const std::string&, unsigned, sqlite3_value*) override { none(); }
    void setElementCount(const std::string&, unsigned) override { none(); }
    unsigned elementCapacity(const std::string&) override { return 0; } // no placeholder is an array
    std::string lobValue(const std::string&) override { none(); }
    void setLobValue(const std::string&, const std::string&) override { none(); }
    void openCursor(const std::string&, const std::string&) override { none(); }

private:
    [[noreturn]] static void none() { raise(3001, "unimplemented feature (this bind of EXECUTE IMMEDIATE)"); }
    size_t at(const std::string& name) const
    {
        auto it = position.find(name);
        if (it == position.end())
            raise(1008, oraMessage(1008));
        return it->second;
    }
};

bool isDdlWord(const std::string& w)
{
    static const std::set<std::string> words = {"CREATE", "DROP", "ALTER", "TRUNCATE", "GRANT", "REVOKE",
                                                "RENAME", "COMMENT", "ANALYZE", "AUDIT", "NOAUDIT", "PURGE",
                                                "FLASHBACK"};
    return words.count(w) > 0;
}

// The offset of the query's own FROM (at the depth of its SELECT list), or npos.
size_t mainFrom(const std::vector<Token>& t)
{
    int depth = 0;
    bool selected = false;
    for (const Token& k : t) {
        if (k.kind == Tok::Op && k.upper == "(")
            ++depth;
        else if (k.kind == Tok::Op && k.upper == ")")
            --depth;
        else if (depth == 0 && k.kind == Tok::Word && k.upper == "SELECT")
            selected = true;
        else if (depth == 0 && selected && k.kind == Tok::Word && k.upper == "FROM")
            return static_cast<size_t>(k.offset);
    }
    return std::string::npos;
}

} // namespace

OraException asStatement(const OraException& e)
{
    OraError err = e.error();
    // a compile error of the statement ("PL/SQL: ORA-nnnnn: text") is the statement's own error
    const std::string inner = "PL/SQL: ORA-";
    if (const size_t at = err.message.find(inner); err.code == 6550 && at != std::string::npos) {
        const size_t digits = at + inner.size();
        const size_t end = err.message.find('\n', digits);
        const std::string line = err.message.substr(digits, end == std::string::npos ? std::string::npos : end - digits);
        const int code = std::atoi(line.c_str());
        const size_t colon = line.find(": ");
        if (code > 0 && colon != std::string::npos)
            return OraException(OraError{code, line.substr(colon + 2), -1, false});
    }
    const std::string frame = "\nORA-06512: at line 1";
    for (size_t p = err.message.find(frame); p != std::string::npos; p = err.message.find(frame))
        err.message.erase(p, frame.size());
    return OraException(err);
}

void executeImmediate(CallContext& cx, const Stmt& s)
{
    Connection& conn = cx.connection();
    std::string text = cx.eval(s.args[0]).text();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (text.empty())
        raise(6535, "statement string in EXECUTE IMMEDIATE is NULL or 0 length");
    sql::LexResult lex = sql::tokenize(text);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    const std::vector<Token>& t = lex.tokens;
    const std::string first = !t.empty() && t[0].kind == Tok::Word ? t[0].upper : std::string();
    const bool block = first == "BEGIN" || first == "DECLARE";
    const size_t using_ = s.args.size() - 1;

    if (first == "ALTER" && t.size() > 1 && t[1].kind == Tok::Word && t[1].upper == "SESSION") {
        // a setting of the session, no DDL: nothing is committed
        if (using_ > 0 || !s.targets.empty())
            raise(1006, "bind variable does not exist");
        try {
            runStatement(conn, text);
        } catch (const OraException& e) {
            throw asStatement(e);
        }
        return;
    }
    if (isDdlWord(first)) {
        if (cx.refusesDml())
            raise(14552, "cannot perform a DDL, commit or rollback inside a query or DML");
        if (using_ > 0)
            raise(1027, "bind variables not allowed for data definition operations");
        if (!s.targets.empty())
            raise(1007, "variable not in select list");
        // DDL commits what the session did before it, and itself
        try {
            conn.commit();
            if (isTriggerStatement(text) || isStoredUnitStatement(text)) {
                const bool withErrors = isTriggerStatement(text) ? runTriggerStatement(conn, text)
                                                                 : runStoredUnitStatement(conn, text);
                if (withErrors)
                    raise(24344, "success with compilation error");
            } else if (isTableTriggersStatement(text)) {
                runTableTriggersStatement(conn, text);
            } else if (isTypeStatement(text)) {
                runTypeStatement(conn, text);
            } else {
                // what the engine keeps apart from SQL and does not serve here (users): refused
                if (translateStatement(text, std::string(), &conn).passThrough)
                    raise(3001, "unimplemented feature (" + first + " " + (t.size() > 1 ? t[1].upper : std::string()) +
                                    " in EXECUTE IMMEDIATE)");
                runStatement(conn, text);
            }
            conn.commit();
        } catch (const OraException& e) {
            throw asStatement(e);
        }
        return;
    }
    if (!block && !t.empty() && t.back().kind == Tok::Op && t.back().upper == ";")
        raise(911, "invalid character");
    if (cx.refusesDml() && (block || isDdlWord(first) || first == "INSERT" || first == "UPDATE" || first == "DELETE" ||
                            first == "MERGE"))
        raise(14551, "cannot perform a DML operation inside a query");

    DynamicHost host;
    // each placeholder's position: by occurrence in SQL, by first occurrence of its name in a block
    std::string body;
    size_t from = 0, positions = 0;
    for (const Token& k : t) {
        if (k.kind != Tok::Bind)
            continue;
        std::string name;
        if (block) {
            name = k.value;
            if (!host.position.count(name))
                host.position[name] = positions++;
        } else {
            name = "QZ_DYN" + std::to_string(++positions);
            host.position[name] = positions - 1;
            body.append(text, from, static_cast<size_t>(k.offset) - from);
            body += ":" + name;
            from = static_cast<size_t>(k.offset) + k.text.size();
        }
    }
    if (!block)
        body.append(text, from, std::string::npos);
    if (positions > using_)
        raise(1008, oraMessage(1008));
    if (positions < using_)
        raise(1006, "bind variable does not exist");
    for (size_t i = 0; i < using_; ++i) {
        const bool in = s.argNames[i] != "OUT";
        host.values.push_back(in ? cx.eval(s.args[i + 1]) : Val());
        host.written.push_back(false);
    }
    if (!s.targets.empty() && (block || (first != "SELECT" && first != "WITH")))
        raise(1007, "variable not in select list");
    // a query without INTO is never run
    if (s.targets.empty() && (first == "SELECT" || first == "WITH"))
        return;
    std::string run;
    if (block) {
        run = text;
    } else {
        if (!s.targets.empty()) {
            sql::LexResult renamed = sql::tokenize(body);
            const size_t at = mainFrom(renamed.tokens);
            if (at == std::string::npos)
                raise(923, "FROM keyword not found where expected");
            std::string into = s.bulk ? std::string(" BULK COLLECT INTO :") + DynamicHost::kRows : " INTO ";
            for (size_t k = 0; k < s.targets.size() && !s.bulk; ++k) {
                const std::string name = "QZ_INTO" + std::to_string(k + 1);
                host.position[name] = host.values.size();
                host.values.emplace_back();
                host.written.push_back(false);
                into += (k ? ", :" : ":") + name;
            }
            body.insert(at, into + " ");
        }
        // SQL%ROWCOUNT of the statement comes back as a placeholder of its own
        host.position["QZ_ROWS"] = host.values.size();
        host.values.emplace_back();
        host.written.push_back(false);
        run = "BEGIN " + body + ";\n:QZ_ROWS := SQL%ROWCOUNT; END;";
    }
    cx.beginChange();
    try {
        runBlock(conn, run, host);
    } catch (const OraException& e) {
        if (block)
            throw;
        throw asStatement(e);
    }
    for (size_t i = 0; i < using_; ++i)
        if (s.argNames[i] != "IN" && host.written[i])
            cx.assign(cx.argTarget(s, i + 1), host.values[i]);
    if (s.bulk)
        cx.fillCollections(s.targets, host.rows, s.tok);
    for (size_t k = 0; k < s.targets.size() && !s.bulk; ++k)
        cx.assign(s.targets[k], host.values[host.position.at("QZ_INTO" + std::to_string(k + 1))]);
    if (!block) {
        const Val& rows = host.values[host.position.at("QZ_ROWS")];
        cx.setRowCount(rows.isNull() ? 0 : sqlite3_value_int64(rows.get()));
    }
}

} // namespace qzdb::plsql
