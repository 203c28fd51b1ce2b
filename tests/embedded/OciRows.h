// Whole results through the client, as text a test can compare in one line.
#pragma once

#include "OciClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace octest {

// Every row of a prepared query (its binds made), columns joined by "|" and rows by ";" (NULL
// is empty), fetched as text defines; a failing statement gives "ORA-nnnnn" (its first error)
// instead.
inline std::string rows(Stmt& st)
{
    Session& s = st.s;
    auto error = [&] {
        char code[16];
        std::snprintf(code, sizeof code, "ORA-%05d", s.errorCode());
        return std::string(code);
    };
    sword rc = st.execute(0);
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
        return error();
    const ub4 n = st.attrUb4(OCI_ATTR_PARAM_COUNT);
    std::vector<std::vector<char>> bufs(n, std::vector<char>(4001));
    std::vector<sb2> inds(n);
    for (ub4 i = 0; i < n; ++i) {
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, i + 1, bufs[i].data(), 4001, SQLT_STR, &inds[i], nullptr, nullptr,
                             OCI_DEFAULT);
    }
    std::string out;
    bool first = true;
    while ((rc = st.fetch(1)) == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO) {
        if (!first)
            out += ';';
        first = false;
        for (ub4 i = 0; i < n; ++i) {
            if (i)
                out += '|';
            if (inds[i] != -1)
                out += bufs[i].data();
        }
    }
    if (rc != OCI_NO_DATA)
        return error();
    return out;
}

inline std::string rows(Session& s, const std::string& sql)
{
    Stmt st(s, sql);
    return rows(st);
}

// rows() of a query whose binds :v1, :v2 ... are the texts given, bound as VARCHAR2.
inline std::string rows(Session& s, const std::string& sql, const std::vector<std::string>& texts)
{
    Stmt st(s, sql);
    std::vector<std::string> values(texts);
    for (size_t i = 0; i < values.size(); ++i) {
        OCIBind* b = nullptr;
        const std::string name = ":v" + std::to_string(i + 1);
        if (api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(name.c_str()), -1, values[i].data(),
                                static_cast<sb4>(values[i].size() + 1), SQLT_STR, nullptr, nullptr, nullptr, 0,
                                nullptr, OCI_DEFAULT)
            != OCI_SUCCESS)
            return "bind " + name + " refused";
    }
    return rows(st);
}

// A query and the rows it must give, in the form of rows().
struct RowsCase {
    const char* sql;
    const char* expected;
};

// Each query of the table gives its rows; a failure names the query.
inline void checkRows(Session& s, const std::vector<RowsCase>& cases)
{
    for (const RowsCase& c : cases)
        EXPECT_EQ(rows(s, c.sql), c.expected) << c.sql;
}

// A database of its own with SCOTT logged on, for tables of statements and the
// rows they give.
class ScottRows : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText(); }
    void check(const std::vector<RowsCase>& cases) { checkRows(s, cases); }
    void runAll(const std::vector<std::string>& statements)
    {
        for (const std::string& sql : statements)
            ASSERT_EQ(s.exec(sql), OCI_SUCCESS) << sql << ": " << s.errorText();
    }

    TestDb db;
    Session s;
};

// The names the client describes for a query's columns, joined by "|".
inline std::string columnNames(Session& s, const std::string& sql)
{
    Stmt st(s, sql);
    if (st.execute(0, 0, OCI_DESCRIBE_ONLY) != OCI_SUCCESS)
        return "error: " + s.errorText();
    std::string out;
    const ub4 n = st.attrUb4(OCI_ATTR_PARAM_COUNT);
    for (ub4 i = 1; i <= n; ++i) {
        void* p = nullptr;
        api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, &p, i);
        OraText* name = nullptr;
        ub4 len = 0;
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, s.err);
        if (i > 1)
            out += '|';
        out.append(reinterpret_cast<const char*>(name), len);
    }
    return out;
}

} // namespace octest
