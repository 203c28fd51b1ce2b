// The fixture of the client's tests: a session of SCOTT on a fresh database with the emp
// table.
#pragma once

#include "OciClient.h"

namespace octest {

inline const char* kEmpDdl =
    "create table emp(empno number(4) not null primary key, ename varchar2(10), sal number(7,2), hired date)";

struct EmpFixture : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run(kEmpDdl);
    }
};

} // namespace octest
