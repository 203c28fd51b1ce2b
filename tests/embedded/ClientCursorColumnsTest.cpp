// CURSOR(...) in a select list: each row's statement handle gives the rows of the subquery
// for that row, described and fetched as a query's.
#include "OciClient.h"

#include <string>
#include <vector>

using namespace octest;

namespace {

struct CursorColumns : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table dept (deptno number(2), dname varchar2(10))");
        s.run("create table emp (ename varchar2(10), sal number(7,2), deptno number(2))");
        s.run("insert into dept values (10, 'ACCOUNTING')");
        s.run("insert into dept values (20, 'RESEARCH')");
        s.run("insert into dept values (30, 'SALES')");
        s.run("insert into emp values ('KING', 5000, 10)");
        s.run("insert into emp values ('CLARK', 2450.5, 10)");
        s.run("insert into emp values ('SMITH', 800, 20)");
    }

    // The rows of a nested statement, each as "NAME=value" texts joined by blanks.
    std::vector<std::string> rowsOf(OCIStmt* nested)
    {
        ub4 columns = 0;
        api().OCIAttrGet(nested, OCI_HTYPE_STMT, &columns, nullptr, OCI_ATTR_PARAM_COUNT, s.err);
        std::vector<std::string> names(columns);
        std::vector<std::vector<char>> bufs(columns, std::vector<char>(64));
        std::vector<sb2> inds(columns);
        for (ub4 c = 0; c < columns; ++c) {
            OCIParam* p = nullptr;
            api().OCIParamGet(nested, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), c + 1);
            OraText* name = nullptr;
            ub4 length = 0;
            api().OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &length, OCI_ATTR_NAME, s.err);
            names[c].assign(reinterpret_cast<char*>(name), length);
            OCIDefine* d = nullptr;
            api().OCIDefineByPos(nested, &d, s.err, c + 1, bufs[c].data(), 64, SQLT_STR, &inds[c], nullptr, nullptr,
                                 OCI_DEFAULT);
        }
        std::vector<std::string> rows;
        while (api().OCIStmtFetch2(nested, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) == OCI_SUCCESS) {
            std::string row;
            for (ub4 c = 0; c < columns; ++c)
                row += (c ? " " : "") + names[c] + "=" + (inds[c] == -1 ? std::string("null") : bufs[c].data());
            rows.push_back(row);
        }
        return rows;
    }
};

} // namespace

TEST_F(CursorColumns, EachRowOpensTheSubqueryOfItsRow)
{
    Stmt st(s, "select d.dname, cursor(select e.ename, e.sal from emp e where e.deptno = d.deptno order by e.ename) "
               "emps from dept d order by d.deptno");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIParam* p = nullptr;
    ASSERT_EQ(api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), 2), OCI_SUCCESS);
    ub2 type = 0;
    api().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
    EXPECT_EQ(type, SQLT_RSET);

    // A statement handle per row of the batch, which each fetch fills again.
    OCIStmt* nested[2] = {};
    for (OCIStmt*& h : nested)
        api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&h), OCI_HTYPE_STMT, 0, nullptr);
    char dname[2][11] = {};
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d1, s.err, 1, dname, sizeof dname[0], SQLT_STR, nullptr, nullptr, nullptr,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d2, s.err, 2, nested, sizeof nested[0], SQLT_RSET, nullptr, nullptr, nullptr,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(st.fetch(2), OCI_SUCCESS) << s.errorText();
    EXPECT_STREQ(dname[0], "ACCOUNTING");
    EXPECT_EQ(rowsOf(nested[0]), (std::vector<std::string>{"ENAME=CLARK SAL=2450.5", "ENAME=KING SAL=5000"}));
    EXPECT_EQ(rowsOf(nested[1]), (std::vector<std::string>{"ENAME=SMITH SAL=800"}));
    EXPECT_EQ(st.fetch(2), OCI_NO_DATA);
    EXPECT_STREQ(dname[0], "SALES");
    EXPECT_TRUE(rowsOf(nested[0]).empty()) << "a department without employees has an empty cursor";
    for (OCIStmt* h : nested)
        api().OCIHandleFree(h, OCI_HTYPE_STMT);
}

TEST_F(CursorColumns, WhatIsNotServedIsRefused)
{
    // The columns of a "*" are not known to the text of the query.
    EXPECT_EQ(s.exec("select cursor(select * from emp) from dual"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 3001) << s.errorText();
    // A cursor column gives no text.
    Stmt st(s, "select cursor(select ename from emp) c from dual");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    char text[100];
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(st.h, &d, s.err, 1, text, sizeof text, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(st.fetch(1), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 932) << s.errorText();
}
