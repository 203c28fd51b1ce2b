// Object data through the client: object columns and object tables, constructors and
// attribute paths in SQL, REF columns with REF() and DEREF, XMLTYPE values, collection
// columns, and the fetch of each into the object cache with OCIDefineObject.
#include "OciRows.h"

#include <cstring>

using namespace octest;

namespace {

struct ObjectData : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create type address_t as object (street varchar2(30), zip number(5))");
        s.run("create type person_t as object (name varchar2(20), addr address_t, born date, boss ref person_t)");
        s.run("create table club (id number, member person_t)");
        s.run("insert into club values (1, person_t('Ann', address_t('Main St', 12345), date '1990-02-03', null))");
        s.run("insert into club values (2, person_t('Bob', null, null, null))");
        s.run("insert into club values (3, null)");
        s.run("insert into club values (4, person_t('Cy', address_t(null, 7), null, null))");
    }

    OCIType* type(const char* name)
    {
        OCIType* t = nullptr;
        EXPECT_EQ(api().OCITypeByName(s.env, s.err, s.svc, reinterpret_cast<const OraText*>("SCOTT"), 5,
                                      reinterpret_cast<const OraText*>(name), static_cast<ub4>(std::strlen(name)),
                                      nullptr, 0, OCI_DURATION_SESSION, OCI_TYPEGET_ALL, &t),
                  OCI_SUCCESS)
            << s.errorText();
        return t;
    }

    std::string text(dvoid* obj, OCIType* tdo, std::vector<std::string> path)
    {
        dvoid* v = value(obj, tdo, path);
        if (!v)
            return "";
        OCIString* str = *static_cast<OCIString**>(v);
        return std::string(reinterpret_cast<const char*>(api().OCIStringPtr(s.env, str)), api().OCIStringSize(s.env, str));
    }
    std::string number(dvoid* obj, OCIType* tdo, std::vector<std::string> path)
    {
        dvoid* v = value(obj, tdo, path);
        if (!v)
            return "";
        sb8 n = 0;
        EXPECT_EQ(api().OCINumberToInt(s.err, static_cast<OCINumber*>(v), sizeof n, OCI_NUMBER_SIGNED, &n),
                  OCI_SUCCESS);
        return std::to_string(n);
    }
    // The attribute's value slot when it is not null, else nullptr.
    dvoid* value(dvoid* obj, OCIType* tdo, std::vector<std::string> path)
    {
        std::vector<const OraText*> names;
        std::vector<ub4> lengths;
        for (const std::string& p : path) {
            names.push_back(reinterpret_cast<const OraText*>(p.c_str()));
            lengths.push_back(static_cast<ub4>(p.size()));
        }
        OCIInd ind = 0;
        dvoid* nullStruct = nullptr;
        dvoid* v = nullptr;
        OCIType* attrTdo = nullptr;
        EXPECT_EQ(api().OCIObjectGetAttr(s.env, s.err, obj, nullptr, tdo, names.data(), lengths.data(),
                                         static_cast<ub4>(names.size()), nullptr, 0, &ind, &nullStruct, &v, &attrTdo),
                  OCI_SUCCESS)
            << s.errorText();
        return ind == OCI_IND_NOTNULL ? v : nullptr;
    }
    std::string inds(const OCIInd* ind, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (i ? "," : "") + std::to_string(ind[i]);
        return out;
    }
    std::string param(OCIStmt* st, ub4 pos, ub4 attr)
    {
        OCIParam* p = nullptr;
        EXPECT_EQ(api().OCIParamGet(st, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), pos), OCI_SUCCESS);
        char* t = nullptr;
        ub4 n = 0;
        EXPECT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &t, &n, attr, s.err), OCI_SUCCESS) << s.errorText();
        return t ? std::string(t, n) : std::string();
    }
    ub2 dataType(OCIStmt* st, ub4 pos)
    {
        OCIParam* p = nullptr;
        EXPECT_EQ(api().OCIParamGet(st, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), pos), OCI_SUCCESS);
        ub2 t = 0;
        EXPECT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &t, nullptr, OCI_ATTR_DATA_TYPE, s.err), OCI_SUCCESS);
        return t;
    }
    OCIRef* refTdo(OCIStmt* st, ub4 pos)
    {
        OCIParam* p = nullptr;
        EXPECT_EQ(api().OCIParamGet(st, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), pos), OCI_SUCCESS);
        OCIRef* r = nullptr;
        EXPECT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &r, nullptr, OCI_ATTR_REF_TDO, s.err), OCI_SUCCESS)
            << s.errorText();
        return r;
    }
    std::string hex(OCIRef* r)
    {
        ub4 n = api().OCIRefHexSize(s.env, r);
        std::string h(n, '\0');
        EXPECT_EQ(api().OCIRefToHex(s.env, s.err, r, reinterpret_cast<OraText*>(h.data()), &n), OCI_SUCCESS);
        h.resize(n);
        return h;
    }
};

} // namespace

TEST_F(ObjectData, AnObjectColumnIsDescribedAsItsNamedType)
{
    Stmt st(s, "select id, member from club");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(dataType(st.h, 2), SQLT_NTY);
    EXPECT_EQ(param(st.h, 2, OCI_ATTR_TYPE_NAME), "PERSON_T");
    EXPECT_EQ(param(st.h, 2, OCI_ATTR_SCHEMA_NAME), "SCOTT");
    // The column's descriptor REF pins the type descriptor the cache holds.
    OCIType* pinned = nullptr;
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, refTdo(st.h, 2), nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION,
                                 OCI_LOCK_NONE, reinterpret_cast<dvoid**>(&pinned)),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(pinned, type("PERSON_T"));
    // A plain column has no named type.
    EXPECT_EQ(param(st.h, 1, OCI_ATTR_TYPE_NAME), "");
}

TEST_F(ObjectData, RowsFetchIntoInstancesWithTheirNullStructures)
{
    OCIType* tdo = type("PERSON_T");
    Stmt st(s, "select id, member from club order by id");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    sb4 id = 0;
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d1, s.err, 1, &id, sizeof id, SQLT_INT, nullptr, nullptr, nullptr,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d2, s.err, 2, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    dvoid* obj = nullptr;
    dvoid* ind = nullptr;
    ASSERT_EQ(api().OCIDefineObject(d2, s.err, tdo, &obj, nullptr, &ind, nullptr), OCI_SUCCESS) << s.errorText();

    // own, name, addr (own, street, zip), born, boss: the server's layout
    struct Row {
        int id;
        std::string inds, name, street, zip, born;
    } want[] = {
        {1, "0,0,0,0,0,0,-1", "Ann", "Main St", "12345", "1990-2-3"},
        {2, "0,0,-1,-1,-1,-1,-1", "Bob", "", "", ""},
        {3, "-1,-1,-1,-1,-1,-1,-1", "", "", "", ""},
        {4, "0,0,0,-1,0,-1,-1", "Cy", "", "7", ""},
    };
    dvoid* first = nullptr;
    for (const Row& w : want) {
        ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(id, w.id);
        ASSERT_NE(obj, nullptr);
        ASSERT_NE(ind, nullptr);
        if (!first)
            first = obj;
        EXPECT_EQ(obj, first) << "the instance is filled again for every row";
        EXPECT_EQ(inds(static_cast<OCIInd*>(ind), 7), w.inds) << w.id;
        dvoid* own = nullptr;
        ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, obj, &own), OCI_SUCCESS);
        EXPECT_EQ(own, ind);
        EXPECT_EQ(text(obj, tdo, {"NAME"}), w.name) << w.id;
        EXPECT_EQ(text(obj, tdo, {"addr", "street"}), w.street) << w.id;
        EXPECT_EQ(number(obj, tdo, {"ADDR", "ZIP"}), w.zip) << w.id;
        std::string born;
        if (auto* d = static_cast<OCIDate*>(value(obj, tdo, {"BORN"})))
            born = std::to_string(d->OCIDateYYYY) + "-" + std::to_string(d->OCIDateMM) + "-" +
                   std::to_string(d->OCIDateDD);
        EXPECT_EQ(born, w.born) << w.id;
    }
    EXPECT_EQ(st.fetch(1), OCI_NO_DATA);
}

TEST_F(ObjectData, AttributePathsWorkInQueriesAndChanges)
{
    EXPECT_EQ(rows(s, "select c.id, c.member.name, c.member.addr.zip from club c where c.member.addr.zip > 10 "
                      "order by 1"),
              "1|Ann|12345");
    s.run("update club c set c.member = person_t('Dee', address_t('Oak', 99), null, null) where c.id = 3");
    EXPECT_EQ(rows(s, "select c.member.addr.street, c.member.addr.zip + 1 from club c where id = 3"), "Oak|100");
    // Names of attributes in any case, quoted as written.
    EXPECT_EQ(rows(s, "select c.MEMBER.\"NAME\" from club c where id = 2"), "Bob");
    // A NULL object has NULL attributes.
    s.run("update club set member = null where id = 3");
    EXPECT_EQ(rows(s, "select count(*) from club c where c.member.name is null"), "1");
}

TEST_F(ObjectData, WrongObjectValuesFailAsOnAServer)
{
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        {"insert into club values (9, person_t('x'))", 2315},
        {"insert into club values (9, person_t('x', 'not an address', null, null))", 932},
        {"insert into club values (9, person_t('x', null, 'no date', null))", 1861},
        {"insert into club values (9, person_t('x', address_t('s', 'five'), null, null))", 1722},
        {"insert into club values (9, person_t('a name longer than twenty', null, null, null))", 6502},
        {"select c.member.nope from club c", 904},
        {"create table bad of no_such_t", 902},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(s.errorCode(), c.code) << c.sql << ": " << s.errorText();
    }
    EXPECT_EQ(rows(s, "select count(*) from club"), "4");
    // An object column is no text: a character define is refused.
    EXPECT_EQ(rows(s, "select member from club where id = 1"), "ORA-00932");
}

TEST_F(ObjectData, RefsPointAtRowsOfObjectTables)
{
    s.run("create table people of person_t");
    s.run("insert into people values ('Eve', address_t('Elm', 5), null, null)");
    s.run("insert into people select c.member.name, c.member.addr, null, null from club c where c.id = 1");
    s.run("create table desks (id number, owner ref person_t scope is people)");
    s.run("insert into desks select 10, ref(p) from people p where p.name = 'Eve'");
    s.run("insert into desks values (11, null)");
    // An object table's rows are objects: their attributes are columns, VALUE() the object.
    EXPECT_EQ(rows(s, "select name, p.addr.street from people p order by name"), "Ann|Main St;Eve|Elm");
    EXPECT_EQ(rows(s, "select value(p).name, deref(d.owner).addr.zip, d.owner.name from people p, desks d "
                      "where d.owner = ref(p)"),
              "Eve|5|Eve");

    OCIType* tdo = type("PERSON_T");
    Stmt st(s, "select id, owner from desks order by id");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(dataType(st.h, 2), SQLT_REF);
    EXPECT_EQ(param(st.h, 2, OCI_ATTR_TYPE_NAME), "PERSON_T");
    OCIDefine* d = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d, s.err, 2, nullptr, 0, SQLT_REF, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    OCIRef* ref = nullptr;
    OCIInd refInd = 0;
    OCIInd* refIndp = &refInd;
    ASSERT_EQ(api().OCIDefineObject(d, s.err, tdo, reinterpret_cast<dvoid**>(&ref), nullptr,
                                    reinterpret_cast<dvoid**>(&refIndp), nullptr),
              OCI_SUCCESS)
        << s.errorText();
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(refInd, OCI_IND_NOTNULL);
    EXPECT_FALSE(api().OCIRefIsNull(s.env, ref));

    // The hex text gives the same REF back, which pins the row object.
    const std::string h = hex(ref);
    OCIRef* back = nullptr;
    ASSERT_EQ(api().OCIRefFromHex(s.env, s.err, s.svc, reinterpret_cast<const OraText*>(h.data()),
                                  static_cast<ub4>(h.size()), &back),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(hex(back), h);
    dvoid* obj = nullptr;
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, back, nullptr, OCI_PIN_LATEST, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 &obj),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(text(obj, tdo, {"NAME"}), "Eve");
    EXPECT_EQ(number(obj, tdo, {"ADDR", "ZIP"}), "5");
    // A pin shows the row as it is now; the same REF pins the same instance.
    s.run("update people set name = 'Eva' where name = 'Eve'");
    dvoid* again = nullptr;
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, ref, nullptr, OCI_PIN_LATEST, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 &again),
              OCI_SUCCESS);
    EXPECT_EQ(again, obj);
    EXPECT_EQ(text(obj, tdo, {"NAME"}), "Eva");

    // A NULL REF column fetches as a null REF.
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(refInd, OCI_IND_NULL);
    EXPECT_TRUE(api().OCIRefIsNull(s.env, ref));

    // A REF to a deleted row is dangling: pinning it fails, navigating it gives NULL.
    s.run("delete from people where name = 'Eva'");
    EXPECT_EQ(api().OCIObjectPin(s.env, s.err, back, nullptr, OCI_PIN_LATEST, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 &obj),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 21700);
    EXPECT_EQ(rows(s, "select id, d.owner.name from desks d order by id"), "10|;11|");
    api().OCIObjectFree(s.env, s.err, back, 0);
}

TEST_F(ObjectData, ObjectTablesAndTheirTypesDependOnEachOther)
{
    s.run("create table people of person_t (primary key (name))");
    EXPECT_EQ(s.exec("insert into people values ('Ann', null, null, null)"), OCI_SUCCESS);
    EXPECT_EQ(s.exec("insert into people values ('Ann', null, null, null)"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1);
    // The type is in use by the table (and by club's column) until they go.
    EXPECT_EQ(s.exec("drop type person_t"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 2303);
    s.run("drop table people");
    s.run("drop table club");
    s.run("drop type person_t");
}
