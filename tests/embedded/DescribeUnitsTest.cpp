// The describe of stored procedures, functions and packages through OCIDescribeAny, with the
// parameter tree, attributes and codes the OCI reference gives for them: a unit, its list of
// subprograms or of arguments (a function's result at position 0), and each argument's name,
// position, level, mode, default and type.
#include "OciClient.h"

#include <string>

using namespace octest;

namespace {

struct DescribeUnits : ::testing::Test {
    TestDb db;
    Session s;
    OCIDescribe* dsc = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create procedure raise_salary(p_empno in number, p_amount in number default 100) is begin null; end;");
        s.run("create procedure get_emp(p_empno number, p_name out varchar2, p_count in out number) as\n"
              "begin p_name := 'KING'; p_count := p_count + 1; end;");
        s.run("create function net_sal(p_sal number, p_rate number := 0.1) return number authid current_user is\n"
              "begin return p_sal * (1 - p_rate); end;");
        s.run("create function shifted(p_n pls_integer, p_c char, p_text clob, p_on boolean) return date is\n"
              "begin return sysdate + p_n; end;");
        s.run("create procedure nothing is begin null; end;");
        s.run("create package pay is\n"
              "  function total(p_dept number) return number;\n"
              "  procedure reset(p_all boolean default true);\n"
              "  function total(p_name varchar2) return number;\n"
              "end;");
        s.run("create package body pay is\n"
              "  function total(p_dept number) return number is begin return p_dept; end;\n"
              "  procedure reset(p_all boolean default true) is begin null; end;\n"
              "  function total(p_name varchar2) return number is begin return length(p_name); end;\n"
              "end;");
        ASSERT_EQ(api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&dsc), OCI_HTYPE_DESCRIBE, 0, nullptr),
                  OCI_SUCCESS);
    }
    void TearDown() override
    {
        if (dsc)
            api().OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE);
    }

    // OCIDescribeAny of a name; the ORA number of its error (0 when it succeeded).
    int describe(const std::string& name, ub1 ptype)
    {
        const sword rc = api().OCIDescribeAny(s.svc, s.err, const_cast<char*>(name.c_str()),
                                              static_cast<ub4>(name.size()), OCI_OTYPE_NAME, OCI_DEFAULT, ptype, dsc);
        return rc == OCI_SUCCESS ? 0 : s.errorCode();
    }
    OCIParam* top()
    {
        OCIParam* p = nullptr;
        EXPECT_EQ(api().OCIAttrGet(dsc, OCI_HTYPE_DESCRIBE, &p, nullptr, OCI_ATTR_PARAM, s.err), OCI_SUCCESS);
        return p;
    }
    template <class T>
    T get(void* p, ub4 attr)
    {
        T v{};
        EXPECT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &v, nullptr, attr, s.err), OCI_SUCCESS)
            << "attribute " << attr << ": " << s.errorText();
        return v;
    }
    std::string text(void* p, ub4 attr)
    {
        char* t = nullptr;
        ub4 n = 0;
        EXPECT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &t, &n, attr, s.err), OCI_SUCCESS) << s.errorText();
        return t ? std::string(t, n) : std::string();
    }
    // The ORA number OCIAttrGet of the attribute answers (0 when it succeeds).
    int attrError(void* p, ub4 attr)
    {
        ub4 v[4] = {};
        return api().OCIAttrGet(p, OCI_DTYPE_PARAM, v, nullptr, attr, s.err) == OCI_SUCCESS ? 0 : s.errorCode();
    }
    void* at(void* list, ub4 pos)
    {
        void* p = nullptr;
        return api().OCIParamGet(list, OCI_DTYPE_PARAM, s.err, &p, pos) == OCI_SUCCESS ? p : nullptr;
    }
    // name:position:level:mode:default:data type:typecode of each argument of a procedure or
    // function's list, from position `first`.
    std::string arguments(void* routine, ub4 first)
    {
        void* list = get<void*>(routine, OCI_ATTR_LIST_ARGUMENTS);
        const ub4 n = get<ub4>(list, OCI_ATTR_NUM_PARAMS);
        std::string out;
        for (ub4 pos = first; pos < first + n; ++pos) {
            void* a = at(list, pos);
            if (!a)
                return out + "no position " + std::to_string(pos);
            out += (out.empty() ? "" : ";") + text(a, OCI_ATTR_NAME) + ":" +
                   std::to_string(get<ub2>(a, OCI_ATTR_POSITION)) + ":" + std::to_string(get<ub2>(a, OCI_ATTR_LEVEL)) +
                   ":" + std::to_string(get<OCITypeParamMode>(a, OCI_ATTR_IOMODE)) + ":" +
                   std::to_string(get<ub1>(a, OCI_ATTR_HAS_DEFAULT)) + ":" +
                   std::to_string(get<ub2>(a, OCI_ATTR_DATA_TYPE)) + ":" +
                   std::to_string(get<OCITypeCode>(a, OCI_ATTR_TYPECODE));
        }
        return out;
    }
};

TEST_F(DescribeUnits, ProceduresAndFunctionsListTheirArguments)
{
    struct Case {
        const char* name;
        ub1 asked, ptype;
        ub1 invoker;
        std::string args;
    } cases[] = {
        // IN 0, OUT 1, IN OUT 2; NUMBER 2, VARCHAR2 1 (typecode 9)
        {"raise_salary", OCI_PTYPE_PROC, OCI_PTYPE_PROC, 0, "P_EMPNO:1:0:0:0:2:2;P_AMOUNT:2:0:0:1:2:2"},
        {"GET_EMP", OCI_PTYPE_UNK, OCI_PTYPE_PROC, 0, "P_EMPNO:1:0:0:0:2:2;P_NAME:2:0:1:0:1:9;P_COUNT:3:0:2:0:2:2"},
        // a function's result first, at position 0, without a name, OUT
        {"scott.net_sal", OCI_PTYPE_FUNC, OCI_PTYPE_FUNC, 1, ":0:0:1:0:2:2;P_SAL:1:0:0:0:2:2;P_RATE:2:0:0:1:2:2"},
        // DATE 12, PLS_INTEGER 3 (typecode 266), CHAR 96, CLOB 112, BOOLEAN 252
        {"\"SHIFTED\"", OCI_PTYPE_UNK, OCI_PTYPE_FUNC, 0,
         ":0:0:1:0:12:12;P_N:1:0:0:0:3:266;P_C:2:0:0:0:96:96;P_TEXT:3:0:0:0:112:112;P_ON:4:0:0:0:252:252"},
        {"nothing", OCI_PTYPE_PROC, OCI_PTYPE_PROC, 0, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(describe(c.name, c.asked), 0) << c.name << ": " << s.errorText();
        OCIParam* unit = top();
        EXPECT_EQ(get<ub1>(unit, OCI_ATTR_PTYPE), c.ptype) << c.name;
        EXPECT_EQ(get<ub1>(unit, OCI_ATTR_IS_INVOKER_RIGHTS), c.invoker) << c.name;
        EXPECT_EQ(text(unit, OCI_ATTR_OBJ_SCHEMA), "SCOTT") << c.name;
        EXPECT_EQ(arguments(unit, c.ptype == OCI_PTYPE_FUNC ? 0 : 1), c.args) << c.name;
    }
    EXPECT_EQ(text(top(), OCI_ATTR_OBJ_NAME), "NOTHING");

    // sizes and character sets of the arguments whose types have them
    ASSERT_EQ(describe("get_emp", OCI_PTYPE_PROC), 0) << s.errorText();
    void* list = get<void*>(top(), OCI_ATTR_LIST_ARGUMENTS);
    void* number = at(list, 1);
    void* name = at(list, 2);
    EXPECT_EQ(get<ub2>(number, OCI_ATTR_DATA_SIZE), 22);
    EXPECT_EQ(get<ub1>(number, OCI_ATTR_PRECISION), 0); // NUMBER without precision
    EXPECT_EQ(get<ub1>(name, OCI_ATTR_CHARSET_FORM), SQLCS_IMPLICIT);
    EXPECT_EQ(get<ub1>(number, OCI_ATTR_CHARSET_FORM), 0);
    EXPECT_EQ(get<void*>(number, OCI_ATTR_LIST_ARGUMENTS), nullptr); // a scalar has no next level
    EXPECT_EQ(at(list, 0), nullptr);                                  // a procedure has no result
    EXPECT_EQ(s.errorCode(), 24334);
    EXPECT_EQ(at(list, 4), nullptr);
}

TEST_F(DescribeUnits, PackagesListTheirSubprograms)
{
    ASSERT_EQ(describe("pay", OCI_PTYPE_PKG), 0) << s.errorText();
    OCIParam* pkg = top();
    EXPECT_EQ(get<ub1>(pkg, OCI_ATTR_PTYPE), OCI_PTYPE_PKG);
    EXPECT_EQ(text(pkg, OCI_ATTR_OBJ_NAME), "PAY");
    void* subs = get<void*>(pkg, OCI_ATTR_LIST_SUBPROGRAMS);
    ASSERT_EQ(get<ub4>(subs, OCI_ATTR_NUM_PARAMS), 3u);
    struct Sub {
        const char* name;
        ub1 ptype;
        ub2 overload;
        std::string args;
    } expected[] = {
        // in the order of the declarations; the overloads of a name numbered from 1
        {"TOTAL", OCI_PTYPE_FUNC, 1, ":0:0:1:0:2:2;P_DEPT:1:0:0:0:2:2"},
        {"RESET", OCI_PTYPE_PROC, 0, "P_ALL:1:0:0:1:252:252"},
        {"TOTAL", OCI_PTYPE_FUNC, 2, ":0:0:1:0:2:2;P_NAME:1:0:0:0:1:9"},
    };
    for (ub4 k = 0; k < 3; ++k) {
        void* sub = at(subs, k + 1);
        ASSERT_NE(sub, nullptr) << k << ": " << s.errorText();
        EXPECT_EQ(text(sub, OCI_ATTR_NAME), expected[k].name);
        EXPECT_EQ(get<ub1>(sub, OCI_ATTR_PTYPE), expected[k].ptype) << k;
        EXPECT_EQ(get<ub2>(sub, OCI_ATTR_OVERLOAD_ID), expected[k].overload) << k;
        EXPECT_EQ(arguments(sub, expected[k].ptype == OCI_PTYPE_FUNC ? 0 : 1), expected[k].args) << k;
    }
    EXPECT_EQ(at(subs, 4), nullptr);
}

TEST_F(DescribeUnits, Errors)
{
    s.run("create table emp (empno number(4), sal number(7, 2))");
    s.run("create procedure by_column(p_sal emp.sal%type, p_out out nocopy number) is begin null; end;");
    s.exec("create procedure broken is begin undefined_thing; end;"); // stored INVALID
    struct Case {
        const char* name;
        ub1 asked;
        int ora;
    } cases[] = {
        {"no_such_unit", OCI_PTYPE_PROC, 4043},
        {"net_sal", OCI_PTYPE_PROC, 4043},  // a function asked for as a procedure
        {"raise_salary", OCI_PTYPE_PKG, 4043},
        {"broken", OCI_PTYPE_PROC, 24372},  // a unit that does not compile
        {"hr.some_unit", OCI_PTYPE_PROC, 3001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(c.name, c.asked), c.ora) << c.name << ": " << s.errorText();

    // a type outside those served is refused by name, its other attributes given
    ASSERT_EQ(describe("by_column", OCI_PTYPE_PROC), 0) << s.errorText();
    void* list = get<void*>(top(), OCI_ATTR_LIST_ARGUMENTS);
    void* anchored = at(list, 1);
    void* nocopy = at(list, 2);
    EXPECT_EQ(text(anchored, OCI_ATTR_NAME), "P_SAL");
    EXPECT_EQ(attrError(anchored, OCI_ATTR_DATA_TYPE), 3001);
    EXPECT_NE(s.errorText().find("EMP.SAL%TYPE"), std::string::npos) << s.errorText();
    EXPECT_EQ(get<ub2>(nocopy, OCI_ATTR_DATA_TYPE), 2);
    EXPECT_EQ(attrError(nocopy, OCI_ATTR_IOMODE), 3001);
}

} // namespace
