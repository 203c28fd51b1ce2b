// An in-memory SQLite database that runs Oracle statements through the dialect
// translator, for the translator's and the functions' tests.
#pragma once

#include "OracleSql.h"

#include <sqlite3.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace qztest {

class OracleSqlDb {
public:
    OracleSqlDb()
    {
        sqlite3_open(":memory:", &db_);
        qzdb::registerOracleFunctions(db_);
        sqlite3_exec(db_, qzdb::oracleCatalogDdl(), nullptr, nullptr, nullptr);
    }
    ~OracleSqlDb() { sqlite3_close(db_); }
    OracleSqlDb(const OracleSqlDb&) = delete;
    OracleSqlDb& operator=(const OracleSqlDb&) = delete;

    sqlite3* db() const { return db_; }

    // Runs one Oracle statement. Returns the rows as "a|b;c|d" (NULL as "~"), "" for no rows,
    // or "ORA-nnnnn" when the translator or SQLite (through the functions) raised one, or
    // "SQLITE: message" for other SQLite errors. Binds are given by position of first use.
    std::string run(std::string_view oracle, const std::vector<std::string>& binds = {},
                    const qzdb::TranslateContext& ctx = {})
    {
        const qzdb::Translation t = qzdb::translateOracleSql(oracle, ctx);
        if (t.errorCode)
            return ora(t.errorCode);
        for (const std::string& pre : t.prelude) {
            std::string r = exec(pre, {});
            if (r.rfind("ORA-", 0) == 0 || r.rfind("SQLITE", 0) == 0)
                return r;
        }
        if (t.sql.empty())
            return "";
        // the engine keeps Oracle's transactions; here a COMMIT without work is no fault
        if ((t.kind == qzdb::StmtKind::Commit || t.kind == qzdb::StmtKind::Rollback) && sqlite3_get_autocommit(db_))
            return "";
        return exec(t.sql, binds);
    }

    // Runs SQLite SQL as it stands.
    std::string exec(const std::string& sql, const std::vector<std::string>& binds)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            std::string m = "SQLITE: " + std::string(sqlite3_errmsg(db_)) + " in " + sql;
            sqlite3_finalize(st);
            return m;
        }
        for (size_t i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
        std::string out;
        int rc;
        bool first = true;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!first)
                out += ';';
            first = false;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c)
                    out += '|';
                out += cell(st, c);
            }
        }
        if (rc != SQLITE_DONE) {
            std::string m = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            if (m.rfind("ORA-", 0) == 0)
                return m.substr(0, 9);
            return "SQLITE: " + m + " in " + sql;
        }
        sqlite3_finalize(st);
        return out;
    }

    static std::string ora(int code)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "ORA-%05d", code);
        return buf;
    }

private:
    static std::string cell(sqlite3_stmt* st, int c)
    {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: return "~";
        case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, c));
        case SQLITE_FLOAT: {
            // "%.10g" of the C locale, whatever locale the test runs under.
            char buf[64];
            const auto r =
                std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, c), std::chars_format::general, 10);
            return std::string(buf, r.ptr);
        }
        default:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                               static_cast<size_t>(sqlite3_column_bytes(st, c)));
        }
    }
    sqlite3* db_ = nullptr;
};

} // namespace qztest
