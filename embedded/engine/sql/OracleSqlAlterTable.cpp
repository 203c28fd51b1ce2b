// ALTER TABLE on constraints and column states, as schema scripts write it after their
// tables: ADD, DROP, ENABLE, DISABLE, MODIFY and RENAME CONSTRAINT, MODIFY col [NOT] NULL,
// type and DEFAULT. Constraints added here are the engine's (a unique index and triggers made
// after the statement, ConstraintEnforcement.h), so they can be switched off and on again; the
// ones of a CREATE TABLE are SQLite's own, which SQLite changes only by making the table
// again (TableRebuild.h), as it does for a column's type or default.

#include "OracleSqlInternal.h"

#include <cctype>

namespace qzdb {
namespace dialect {

namespace {

bool startsConstraint(const Seq& s, size_t i)
{
    return isWordAt(s, i, "CONSTRAINT") || isWordAt(s, i, "PRIMARY") || isWordAt(s, i, "FOREIGN")
        || isWordAt(s, i, "UNIQUE") || isWordAt(s, i, "CHECK");
}

} // namespace

bool Translator::alterTableConstraints(size_t i, const std::string& schema, const std::string& table)
{
    const std::string d = db(schema), t = sql::quoteString(table), own = owner(schema);
    const int at = i < s.size() ? s[i].tok.offset : s[0].tok.offset;
    auto finish = [&] {
        if (tr.prelude.empty())
            throw Failure{900, at};
        tr.sql = tr.prelude.back();
        tr.prelude.pop_back();
    };
    if (isWordAt(s, i, "ADD")) {
        std::vector<Seq> items;
        if (startsConstraint(s, i + 1)) {
            items.push_back(Seq(s.begin() + i + 1, s.end()));
        } else if (i + 2 == s.size() && s[i + 1].group) {
            items = splitCommas(s[i + 1].kids);
            bool all = !items.empty(), any = false;
            for (const Seq& item : items) {
                const bool c = startsConstraint(item, 0);
                all = all && c;
                any = any || c;
            }
            if (!any)
                return false; // columns
            if (!all)
                throw Failure{3001, at, {}, "ALTER TABLE ADD of columns and constraints together"};
        } else {
            return false;
        }
        for (const Seq& item : items)
            addConstraint(schema, table, item);
        finish();
        return true;
    }

    // The constraint a clause names, as an SQL expression, with the check that it exists; and
    // as the constants that find it (name, type, column key), for the engine's functions,
    // which must read no table of the statement's own.
    std::string keyArgs;
    auto named = [&](size_t& k, std::string& nameSql) {
        if (isWordAt(s, k, "CONSTRAINT") && k + 1 < s.size() && isName(s[k + 1])) {
            nameSql = sql::quoteString(nameOf(s[k + 1]));
            keyArgs = nameSql + ", NULL, NULL";
            tr.prelude.push_back("SELECT ora_raise(2443) WHERE NOT EXISTS (SELECT 1 FROM " + d
                                 + "qz_constraints WHERE table_name = " + t + " AND constraint_name = " + nameSql + ")");
            k += 2;
            return true;
        }
        if (isWordAt(s, k, "PRIMARY") && isWordAt(s, k + 1, "KEY")) {
            nameSql = "(SELECT constraint_name FROM " + d + "qz_constraints WHERE table_name = " + t
                + " AND constraint_type = 'P')";
            keyArgs = "NULL, 'P', NULL";
            tr.prelude.push_back("SELECT ora_raise(2441) WHERE " + nameSql + " IS NULL");
            k += 2;
            return true;
        }
        if (isWordAt(s, k, "UNIQUE") && k + 1 < s.size() && s[k + 1].group) {
            std::string key;
            for (const Seq& part : splitCommas(s[k + 1].kids)) {
                if (part.size() != 1 || !isName(part[0]))
                    throw Failure{904, s[k + 1].tok.offset};
                key += (key.empty() ? "" : " || char(31) || ") + sql::quoteString(nameOf(part[0]));
            }
            nameSql = "(SELECT constraint_name FROM " + d + "qz_constraints WHERE table_name = " + t
                + " AND constraint_type = 'U' AND column_key = " + key + ")";
            keyArgs = "NULL, 'U', " + key;
            tr.prelude.push_back("SELECT ora_raise(2442) WHERE " + nameSql + " IS NULL");
            k += 2;
            return true;
        }
        return false;
    };
    const std::string states = d + "qz_constraint_states";
    // Constraints of a CREATE TABLE that SQLite enforces become the engine's first; the NOT
    // NULL of a column that fills its default stays SQLite's.
    auto engineOnly = [&](const std::string& nameSql, const char* form) {
        takeConstraints(schema, table);
        tr.prelude.push_back("SELECT ora_raise(3001, 'unimplemented feature (" + std::string(form)
                             + " of a constraint declared in CREATE TABLE)') WHERE NOT EXISTS (SELECT 1 FROM " + states
                             + " WHERE constraint_name = " + nameSql + ") AND NOT EXISTS (SELECT 1 FROM " + d
                             + "qz_disabled_constraints WHERE constraint_name = " + nameSql + ")");
    };
    // The foreign keys of this schema that refer to a key.
    auto referring = [&](const std::string& nameSql) {
        return "(SELECT r.constraint_name FROM " + d + "qz_constraints r WHERE r.constraint_type = 'R' AND "
               "r.r_constraint_name = " + nameSql + " AND r.r_owner = " + own + ")";
    };
    auto forget = [&](const std::string& which) {
        for (const char* cat : {"qz_cons_columns", "qz_constraint_states", "qz_disabled_constraints", "qz_constraints",
                                "qz_index_names"})
            tr.prelude.push_back("DELETE FROM " + d + cat + " WHERE constraint_name IN " + which);
    };

    if (isWordAt(s, i, "DROP") && (isWordAt(s, i + 1, "CONSTRAINT") || isWordAt(s, i + 1, "PRIMARY")
                                   || (isWordAt(s, i + 1, "UNIQUE") && i + 2 < s.size() && s[i + 2].group))) {
        size_t k = i + 1;
        std::string nameSql;
        named(k, nameSql);
        bool cascade = false;
        for (; k < s.size(); ++k) {
            if (isWord(s[k], "CASCADE"))
                cascade = true;
            else if (!(isWord(s[k], "KEEP") || isWord(s[k], "DROP")) || !isWordAt(s, k + 1, "INDEX"))
                throw Failure{933, s[k].tok.offset};
            else
                ++k;
        }
        // the keys that refer to it stop the drop before anything changes, or go with it
        // first: a foreign key SQLite checks must not outlive the key it names
        if (!cascade)
            tr.prelude.push_back("SELECT ora_raise(2273) WHERE EXISTS " + referring(nameSql));
        else
            tr.prelude.push_back("SELECT qz_take_referring_constraints(" + sql::quoteString(databaseName(schema)) + ", "
                                 + own + ", " + t + ", " + keyArgs + ")");
        engineOnly(nameSql, "DROP");
        if (cascade)
            forget(referring(nameSql));
        forget("(" + nameSql + ")");
        finish();
        return true;
    }

    // ENABLE | DISABLE [VALIDATE | NOVALIDATE] CONSTRAINT x | PRIMARY KEY | UNIQUE (...) [CASCADE]
    // [KEEP | DROP INDEX], also as MODIFY CONSTRAINT x ENABLE ... or MODIFY PRIMARY KEY ...
    size_t k = i;
    std::string nameSql;
    bool modify = false;
    if (isWordAt(s, k, "MODIFY") && (isWordAt(s, k + 1, "CONSTRAINT") || isWordAt(s, k + 1, "PRIMARY")
                                     || (isWordAt(s, k + 1, "UNIQUE") && k + 2 < s.size() && s[k + 2].group))) {
        ++k;
        named(k, nameSql);
        modify = true;
    }
    if (isWordAt(s, k, "ENABLE") || isWordAt(s, k, "DISABLE")) {
        const bool enable = isWord(s[k], "ENABLE");
        bool validate = enable, cascade = false;
        ++k;
        if (isWordAt(s, k, "VALIDATE") || isWordAt(s, k, "NOVALIDATE"))
            validate = isWord(s[k++], "VALIDATE");
        if (!modify && !named(k, nameSql))
            throw Failure{905, k < s.size() ? s[k].tok.offset : at};
        for (; k < s.size(); ++k) {
            if (isWord(s[k], "CASCADE"))
                cascade = true;
            else if ((isWord(s[k], "KEEP") || isWord(s[k], "DROP")) && isWordAt(s, k + 1, "INDEX"))
                ++k;
            else if (!isWord(s[k], "RELY") && !isWord(s[k], "NORELY"))
                throw Failure{933, s[k].tok.offset};
        }
        const std::string validated = validate ? "'VALIDATED'" : "'NOT VALIDATED'";
        if (enable) {
            // one declared DISABLE in CREATE TABLE is the engine's from now on; one SQLite
            // enforces is enabled already
            tr.prelude.push_back("INSERT OR IGNORE INTO " + states + "(constraint_name, table_name) SELECT " + nameSql
                                 + ", " + t + " WHERE EXISTS (SELECT 1 FROM " + d
                                 + "qz_disabled_constraints WHERE constraint_name = " + nameSql + ")");
            tr.prelude.push_back("DELETE FROM " + d + "qz_disabled_constraints WHERE constraint_name = " + nameSql);
            // a unique index holds every row: a key is judged whatever NOVALIDATE says
            tr.prelude.push_back("SELECT qz_validate_constraint(" + sql::quoteString(databaseName(schema)) + ", " + own
                                 + ", " + nameSql + ") FROM " + d + "qz_constraints WHERE constraint_name = " + nameSql
                                 + " AND EXISTS (SELECT 1 FROM " + states + " WHERE constraint_name = " + nameSql + ")"
                                 + (validate ? std::string() : " AND constraint_type IN ('P', 'U')"));
        } else {
            engineOnly(nameSql, "DISABLE");
            const std::string which = cascade ? "(SELECT " + nameSql + " UNION ALL SELECT * FROM " + referring(nameSql) + ")"
                                              : "(" + nameSql + ")";
            if (!cascade)
                tr.prelude.push_back("SELECT ora_raise(2297, 'cannot disable constraint (' || " + own + " || '.' || "
                                     + nameSql + " || ') - dependencies exist') WHERE EXISTS (SELECT 1 FROM "
                                     + referring(nameSql) + " x WHERE x.constraint_name NOT IN (SELECT constraint_name FROM "
                                     + d + "qz_disabled_constraints))");
            tr.prelude.push_back("INSERT OR IGNORE INTO " + d + "qz_disabled_constraints(constraint_name, table_name) "
                                 "SELECT constraint_name, table_name FROM " + d + "qz_constraints WHERE constraint_name IN "
                                 + which);
            // its index goes, and the one its ENABLE makes takes the key's name
            tr.prelude.push_back("DELETE FROM " + d + "qz_index_names WHERE constraint_name IN " + which);
        }
        tr.prelude.push_back("UPDATE " + states + " SET validated = " + validated + " WHERE constraint_name = " + nameSql);
        finish();
        return true;
    }
    if (modify)
        throw Failure{905, k < s.size() ? s[k].tok.offset : at};

    if (isWordAt(s, i, "RENAME") && isWordAt(s, i + 1, "CONSTRAINT") && i + 5 == s.size() && isName(s[i + 2])
        && isWordAt(s, i + 3, "TO") && isName(s[i + 4])) {
        const std::string from = sql::quoteString(nameOf(s[i + 2])), to = sql::quoteString(nameOf(s[i + 4]));
        tr.prelude.push_back("SELECT ora_raise(2443) WHERE NOT EXISTS (SELECT 1 FROM " + d
                             + "qz_constraints WHERE table_name = " + t + " AND constraint_name = " + from + ")");
        tr.prelude.push_back("SELECT ora_raise(2264) WHERE EXISTS (SELECT 1 FROM " + d
                             + "qz_constraints WHERE constraint_name = " + to + ")");
        for (const char* cat : {"qz_cons_columns", "qz_constraint_states", "qz_disabled_constraints", "qz_constraints",
                                "qz_engine_indexes", "qz_index_names"})
            tr.prelude.push_back("UPDATE " + d + cat + " SET constraint_name = " + to + " WHERE constraint_name = " + from);
        // the index of a key keeps its name, as the index ALTER TABLE made keeps its own
        tr.prelude.push_back("INSERT INTO " + d + "qz_index_names SELECT constraint_name, table_name, " + from + " FROM " + d
                             + "qz_constraints WHERE constraint_name = " + to + " AND constraint_type IN ('P', 'U') AND "
                             "NOT EXISTS (SELECT 1 FROM " + d + "qz_engine_indexes WHERE constraint_name = " + to
                             + ") AND NOT EXISTS (SELECT 1 FROM " + d + "qz_index_names WHERE constraint_name = " + to + ")");
        tr.prelude.push_back("UPDATE " + d + "qz_constraints SET r_constraint_name = " + to + " WHERE r_constraint_name = "
                             + from + " AND r_owner = " + own);
        tr.prelude.push_back("UPDATE " + d + "qz_constraints SET generated = 'USER NAME' WHERE constraint_name = " + to);
        finish();
        return true;
    }

    // MODIFY col [CONSTRAINT x] NOT NULL | NULL, also MODIFY (col ..., col ...)
    if (isWordAt(s, i, "MODIFY") && i + 1 < s.size()) {
        std::vector<Seq> items;
        if (s[i + 1].group && i + 2 == s.size())
            items = splitCommas(s[i + 1].kids);
        else
            items.push_back(Seq(s.begin() + i + 1, s.end()));
        for (const Seq& item : items)
            modifyColumn(schema, table, item);
        finish();
        return true;
    }
    return false;
}

// Whether a column of the declared type `from` may take the type `to` over the rows it holds:
// a longer text or raw, a number of no fewer digits either side of the point, CHAR and
// VARCHAR2 for each other, any type over NULLs only (ORA-01439, ORA-01440, ORA-01441).
void Translator::typeChangeChecks(const std::string& schema, const std::string& table, const std::string& col,
                                  const std::string& from, const std::string& to, int offset)
{
    const OracleColumnType a = parseOracleDeclType(from), b = parseOracleDeclType(to);
    if (!a.known || !b.known)
        throw Failure{3001, offset, {}, "ALTER TABLE MODIFY of a column's type"};
    const std::string q = sql::quoteIdent(col);
    const std::string values = "EXISTS (SELECT 1 FROM " + db(schema) + sql::quoteIdent(table) + " WHERE " + q + " IS NOT NULL";
    auto raise = [&](int code, const std::string& also) {
        tr.prelude.push_back("SELECT ora_raise(" + std::to_string(code) + ") WHERE " + values + also + ")");
    };
    const bool text = (a.sqlt == 1 || a.sqlt == 96) && (b.sqlt == 1 || b.sqlt == 96) && a.national == b.national;
    if (text) {
        if (b.charLength < a.charLength || b.charSemantics != a.charSemantics)
            raise(1441, " AND " + std::string(b.charSemantics || b.national ? "length(" : "length(CAST(") + q
                            + (b.charSemantics || b.national ? ")" : " AS BLOB))") + " > " + std::to_string(b.charLength));
        return;
    }
    if (a.sqlt == 23 && b.sqlt == 23) {
        if (b.size < a.size)
            raise(1441, " AND length(" + q + ") > " + std::to_string(b.size));
        return;
    }
    if (a.sqlt == 2 && b.sqlt == 2) {
        // digits before and after the point; NUMBER alone or FLOAT holds any
        auto floating = [](const OracleColumnType& t) { return t.scale == -127; };
        auto precision = [](const OracleColumnType& t) { return t.precision ? t.precision : 38; };
        const bool fewer = floating(a) != floating(b)
            ? !floating(b)
            : !floating(a) && (b.scale < a.scale || precision(b) - b.scale < precision(a) - a.scale);
        if (floating(a) && floating(b) && a.precision != b.precision)
            throw Failure{3001, offset, {}, "ALTER TABLE MODIFY of a FLOAT's precision"};
        if (fewer)
            raise(1440, "");
        return;
    }
    // datetimes, LOBs and LONGs among themselves convert their values, which is not served
    auto group = [](int t) {
        return t == 12 || t == 187 || t == 188 || t == 232 ? 1 : t == 8 || t == 24 || t == 112 || t == 113 ? 2 : 0;
    };
    if (a.sqlt == b.sqlt || (group(a.sqlt) == 1 && group(b.sqlt) == 1) || group(a.sqlt) == 2 || group(b.sqlt) == 2) {
        tr.prelude.push_back("SELECT ora_raise(3001, 'unimplemented feature (ALTER TABLE MODIFY of a column''s type "
                             "over its values)') WHERE " + values + ")");
        return;
    }
    raise(1439, "");
}

// The constraints SQLite keeps in the table's definition become the engine's (TableRebuild.h).
// The call reads no table, so that the table may be dropped under it.
void Translator::takeConstraints(const std::string& schema, const std::string& table)
{
    tr.prelude.push_back("SELECT qz_take_constraints(" + sql::quoteString(databaseName(schema)) + ", " + owner(schema) + ", "
                         + sql::quoteString(table) + ")");
}

// One column of MODIFY: NOT NULL becomes a check of the engine (existing NULLs are
// ORA-02296), NULL takes such a check away; an identity column changes its generation.
void Translator::modifyColumn(const std::string& schema, const std::string& table, const Seq& item)
{
    if (item.empty() || !isName(item[0]))
        throw Failure{904, item.empty() ? s[0].tok.offset : s[0].tok.offset};
    const std::string col = nameOf(item[0]);
    std::string declared;
    if (ctx.tableColumns) {
        const auto cols = ctx.tableColumns(schema, table);
        if (cols.empty())
            throw Failure{942, s[0].tok.offset};
        bool found = false;
        for (const auto& c : cols)
            if (c.first == col) {
                found = true;
                declared = c.second;
            }
        if (!found)
            throw Failure{904, item[0].tok.offset, sql::quoteIdent(col) + ": invalid identifier"};
    }
    const std::string d = db(schema), t = sql::quoteString(table), c = sql::quoteString(col), own = owner(schema);
    size_t k = 1;
    // a type written again as it is changes nothing
    std::string newType, newDefault;
    if (k < item.size() && isName(item[k]) && !isWord(item[k], "NOT") && !isWord(item[k], "NULL")
        && !isWord(item[k], "CONSTRAINT") && !isWord(item[k], "DEFAULT") && !isWord(item[k], "GENERATED")) {
        int off = -1;
        const size_t at = k;
        const std::string type = typeText(item, k, off);
        if (type.empty())
            throw Failure{902, off >= 0 ? off : item[1].tok.offset};
        auto upper = [](std::string v) {
            for (char& ch : v)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return v;
        };
        if (upper(columnTypeText(type)) != upper(declared)) {
            typeChangeChecks(schema, table, col, declared, type, item[at].tok.offset);
            newType = columnTypeText(type);
        }
    }
    if (isWordAt(item, k, "GENERATED")) {
        if (!newType.empty())
            throw Failure{3001, item[k].tok.offset, {}, "ALTER TABLE MODIFY of a type and an identity together"};
        modifyIdentity(schema, table, col, item, k);
        return;
    }
    if (isWordAt(item, k, "DEFAULT")) {
        // the default as far as the column's constraints
        size_t e = k + 1;
        while (e < item.size() && !isWord(item[e], "CONSTRAINT") && !(isWord(item[e], "NOT") && isWordAt(item, e + 1, "NULL"))
               && !(isWord(item[e], "NULL") && e > k + 1))
            ++e;
        for (size_t j = k + 1; j < e; ++j)
            if (isWord(item[j], "NEXTVAL") || (j == k + 1 && isWord(item[j], "ON")))
                throw Failure{3001, item[j].tok.offset, {}, "ALTER TABLE MODIFY ... DEFAULT of a sequence or ON NULL"};
        if (e == k + 1)
            throw Failure{936, item[k].tok.offset};
        recordDefault(schema, table, Seq(item.begin(), item.begin() + e));
        Seq clause(item.begin() + k, item.begin() + e);
        rw.pass1(clause, false);
        rw.pass2(clause);
        wrapDefault(clause);
        newDefault = emitSeq(clause, tr.bindNames);
        k = e;
    }
    if (!newType.empty() || !newDefault.empty())
        tr.prelude.push_back("SELECT qz_change_column(" + sql::quoteString(databaseName(schema)) + ", " + own + ", " + t + ", "
                             + c + ", " + sql::quoteString(newType) + ", " + sql::quoteString(newDefault) + ")");
    if (k == item.size() && k > 1) {
        if (newType.empty() && newDefault.empty())
            tr.prelude.push_back("SELECT 1 WHERE 0"); // the type as it is
        return;
    }
    std::string name;
    if (isWordAt(item, k, "CONSTRAINT") && k + 1 < item.size() && isName(item[k + 1])) {
        name = nameOf(item[k + 1]);
        k += 2;
    }
    // the NOT NULL checks of the column: the engine's (or one declared DISABLE), and SQLite's own
    const std::string checks = "SELECT x.constraint_name FROM " + d + "qz_constraints x, " + d
        + "qz_cons_columns y WHERE x.table_name = " + t + " AND x.constraint_type = 'C' AND x.search_condition = "
        + sql::quoteString(sql::quoteIdent(col) + " IS NOT NULL") + " AND y.constraint_name = x.constraint_name AND "
        "y.column_name = " + c;
    const std::string sqliteNotNull = "EXISTS (SELECT 1 FROM pragma_table_info(" + t + ", "
        + sql::quoteString(databaseName(schema)) + ") WHERE name = " + c + " AND (\"notnull\" OR pk))";
    if (isWordAt(item, k, "NOT") && isWordAt(item, k + 1, "NULL")) {
        k += 2;
        bool disable = false, novalidate = false;
        for (; k < item.size(); ++k) {
            if (isWord(item[k], "DISABLE"))
                disable = novalidate = true;
            else if (isWord(item[k], "NOVALIDATE"))
                novalidate = true;
            else if (!isWord(item[k], "ENABLE") && !isWord(item[k], "VALIDATE"))
                throw Failure{933, item[k].tok.offset};
        }
        tr.prelude.push_back("SELECT ora_raise(1442) WHERE " + sqliteNotNull + " OR EXISTS (" + checks
                             + " AND x.constraint_name NOT IN (SELECT constraint_name FROM " + d + "qz_disabled_constraints))");
        notNullConstraint(schema, table, col, name, disable, novalidate);
        return;
    }
    if (isWordAt(item, k, "NULL") && k + 1 == item.size()) {
        takeConstraints(schema, table);
        tr.prelude.push_back("SELECT ora_raise(3001, 'unimplemented feature (ALTER TABLE MODIFY ... NULL of a column "
                             "that fills its default)') WHERE " + sqliteNotNull);
        tr.prelude.push_back("SELECT ora_raise(1451) WHERE NOT EXISTS (" + checks + ")");
        // the columns last: the checks are found through them
        const std::string which = "(" + checks + ")";
        for (const char* cat : {"qz_constraint_states", "qz_disabled_constraints", "qz_constraints"})
            tr.prelude.push_back("DELETE FROM " + d + cat + " WHERE constraint_name IN " + which);
        tr.prelude.push_back("DELETE FROM " + d + "qz_cons_columns WHERE table_name = " + t + " AND constraint_name NOT IN "
                             "(SELECT constraint_name FROM " + d + "qz_constraints)");
        return;
    }
    throw Failure{3001, k < item.size() ? item[k].tok.offset : item[0].tok.offset, {}, "ALTER TABLE MODIFY"};
}

} // namespace dialect
} // namespace qzdb
