// Object data through the client: object columns and object tables, constructors and
// attribute paths in SQL, REF columns with REF() and DEREF, XMLTYPE values, collection
// columns, and the fetch of each into the object cache with OCIDefineObject.
#include "ObjectData.h"

#include <QProcess>

using namespace octest;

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
    // One attribute changes, the others stay; a NULL object has no attribute to change.
    s.run("update club c set c.member.addr.zip = '54321', c.member.name = upper(c.member.name) where c.id = 1");
    EXPECT_EQ(rows(s, "select c.member.name, c.member.addr.street, c.member.addr.zip from club c where id = 1"),
              "ANN|Main St|54321");
    EXPECT_EQ(s.exec("update club c set c.member.addr.zip = 1 where c.id = 2"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 6530);
    EXPECT_EQ(s.exec("update club c set c.member.addr.zip = 'x' where c.id = 1"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1722);
    EXPECT_EQ(s.exec("update club c set c.member.name = 'a', id = 1, c.member.born = null"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 957);
    // Views and tables made from queries take the same expressions.
    s.run("create view members as select c.id, c.member.name name, c.member.addr addr from club c");
    EXPECT_EQ(rows(s, "select m.name, m.addr.street from members m where m.id = 3"), "Dee|Oak");
    s.run("create table names as select c.member.name name from club c where c.id < 3");
    EXPECT_EQ(rows(s, "select name from names order by 1"), "ANN;Bob");
    // The column list of an INSERT may name the table's alias.
    s.run("insert into club c (c.id, c.member) values (5, person_t('Eve', address_t('Elm', 7), null, null))");
    EXPECT_EQ(rows(s, "select c.member.addr.street from club c where c.id = 5"), "Elm");
    s.run("delete from club where id = 5");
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
        {"create table bad of phones_t", 902},
        {"create table odd (c \"Odd t\")", 3001},
        {"create table bad (r ref no_such_t)", 902},
    };
    s.run("create type phones_t as varray(2) of number");
    s.run("create type \"Odd t\" as object (a number)");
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
    // An object of the table's type is a row.
    s.run("insert into people values (person_t('Bea', address_t('Elm', 3), null, null))");
    EXPECT_EQ(rows(s, "select name, p.addr.zip from people p order by name"), "Ann|;Bea|3");
    // The type is in use by the table (and by club's column) until they go.
    EXPECT_EQ(s.exec("drop type person_t"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 2303);
    s.run("drop table people");
    s.run("drop table club");
    s.run("drop type person_t");
}

TEST_F(ObjectData, XmlTypeValuesKeepTheirTextAndAnswerTheirMethods)
{
    s.run("create table docs (id number, body sys.xmltype)");
    s.run("insert into docs values (1, xmltype('<a><b>x &amp; y</b></a>'))");
    s.run("insert into docs values (2, sys.xmltype.createxml('<c/>'))");
    s.run("insert into docs values (3, null)");
    EXPECT_EQ(rows(s, "select id, d.body.getclobval(), d.body.getStringVal() from docs d order by id"),
              "1|<a><b>x &amp; y</b></a>|<a><b>x &amp; y</b></a>;2|<c/>|<c/>;3||");
    EXPECT_EQ(s.exec("insert into docs values (4, xmltype('no markup'))"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 31011);

    OCIType* xml = nullptr;
    ASSERT_EQ(api().OCITypeByName(s.env, s.err, s.svc, reinterpret_cast<const OraText*>("SYS"), 3,
                                  reinterpret_cast<const OraText*>("XMLTYPE"), 7, nullptr, 0, OCI_DURATION_SESSION,
                                  OCI_TYPEGET_ALL, &xml),
              OCI_SUCCESS);
    Stmt st(s, "select body from docs order by id");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(dataType(st.h, 1), SQLT_NTY);
    EXPECT_EQ(param(st.h, 1, OCI_ATTR_TYPE_NAME), "XMLTYPE");
    EXPECT_EQ(param(st.h, 1, OCI_ATTR_SCHEMA_NAME), "SYS");
    OCIDefine* d = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d, s.err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    dvoid* obj = nullptr;
    dvoid* ind = nullptr;
    ASSERT_EQ(api().OCIDefineObject(d, s.err, xml, &obj, nullptr, &ind, nullptr), OCI_SUCCESS);

    // The text is read as the access library reads it: the fetched instance bound to a block.
    OCILobLocator* lob = nullptr;
    ASSERT_EQ(api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&lob), OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(api().OCILobCreateTemporary(s.svc, s.err, lob, 0, SQLCS_IMPLICIT, OCI_TEMP_CLOB, FALSE,
                                          OCI_DURATION_SESSION),
              OCI_SUCCESS);
    Stmt block(s, "declare\n  norq_object sys.xmltype;\n  xmldata clob;\nbegin\n  norq_object := :norq_object;\n"
                  "  xmldata := norq_object.getclobval();\n  sys.dbms_lob.trim(:xmldata, 0);\n"
                  "  sys.dbms_lob.append(:xmldata, xmldata);\nend;");
    OCIBind* b1 = nullptr;
    OCIBind* b2 = nullptr;
    ASSERT_EQ(api().OCIBindByName(block.h, &b1, s.err, reinterpret_cast<const OraText*>(":norq_object"), -1, nullptr,
                                  0, SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIBindObject(b1, s.err, xml, &obj, nullptr, &ind, nullptr), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(api().OCIBindByName(block.h, &b2, s.err, reinterpret_cast<const OraText*>(":xmldata"), -1, &lob,
                                  sizeof lob, SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    auto clobText = [&] {
        ub4 len = 0;
        EXPECT_EQ(api().OCILobGetLength(s.svc, s.err, lob, &len), OCI_SUCCESS);
        std::string buf(len * 4 + 1, '\0');
        ub4 amount = len;
        if (len) {
            EXPECT_EQ(api().OCILobRead(s.svc, s.err, lob, &amount, 1, buf.data(), static_cast<ub4>(buf.size()),
                                       nullptr, nullptr, 0, SQLCS_IMPLICIT),
                      OCI_SUCCESS)
                << s.errorText();
        }
        buf.resize(len ? amount : 0);
        return buf;
    };
    for (const char* want : {"<a><b>x &amp; y</b></a>", "<c/>"}) {
        ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(*static_cast<OCIInd*>(ind), OCI_IND_NOTNULL);
        ASSERT_EQ(block.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(clobText(), want);
    }
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS);
    EXPECT_EQ(*static_cast<OCIInd*>(ind), OCI_IND_NULL);
    ASSERT_EQ(block.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(clobText(), "");
    api().OCILobFreeTemporary(s.svc, s.err, lob);
    api().OCIDescriptorFree(lob, OCI_DTYPE_LOB);
}

TEST_F(ObjectData, CollectionColumnsHoldTheirElements)
{
    s.run("create type phones_t as varray(3) of varchar2(20)");
    s.run("create type crew_t as table of address_t");
    s.run("create type card_t as object (who varchar2(10), phones phones_t, note sys.xmltype)");
    s.run("create table book (id number, phones phones_t, crew crew_t, card card_t) "
          "nested table crew store as crew_tab");
    s.run("insert into book values (1, phones_t('1', null, '333'), crew_t(address_t('A', 1)), "
          "card_t('Ann', phones_t('9'), xmltype('<n/>')))");
    s.run("insert into book values (2, phones_t(), null, card_t('Bob', null, null))");
    EXPECT_EQ(s.exec("insert into book values (3, phones_t('1', '2', '3', '4'), null, null)"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 22909);
    EXPECT_EQ(s.exec("insert into book values (3, phones_t(address_t('A', 1)), null, null)"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 932);

    OCIType* phones = type("PHONES_T");
    OCIType* card = type("CARD_T");
    Stmt st(s, "select phones, crew, card from book order by id");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(dataType(st.h, 1), SQLT_NTY);
    EXPECT_EQ(param(st.h, 1, OCI_ATTR_TYPE_NAME), "PHONES_T");
    EXPECT_EQ(param(st.h, 2, OCI_ATTR_TYPE_NAME), "CREW_T");
    OCIDefine* d1 = nullptr;
    OCIDefine* d3 = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d1, s.err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d3, s.err, 3, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    dvoid* coll = nullptr;
    dvoid* collInd = nullptr;
    dvoid* obj = nullptr;
    dvoid* objInd = nullptr;
    ASSERT_EQ(api().OCIDefineObject(d1, s.err, phones, &coll, nullptr, &collInd, nullptr), OCI_SUCCESS);
    ASSERT_EQ(api().OCIDefineObject(d3, s.err, card, &obj, nullptr, &objInd, nullptr), OCI_SUCCESS);

    // A collection or XMLTYPE attribute's slot holds the pointer to its own instance, whose
    // indicator OCIObjectGetInd gives.
    auto pointedInd = [&](const char* name) {
        dvoid* slot = value(obj, card, {name});
        if (!slot)
            return std::string("null");
        dvoid* ind = nullptr;
        EXPECT_EQ(api().OCIObjectGetInd(s.env, s.err, *static_cast<dvoid**>(slot), &ind), OCI_SUCCESS);
        return std::to_string(*static_cast<OCIInd*>(ind));
    };
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(*static_cast<OCIInd*>(collInd), OCI_IND_NOTNULL);
    EXPECT_EQ(inds(static_cast<OCIInd*>(objInd), 4), "0,0,0,0");
    EXPECT_EQ(text(obj, card, {"WHO"}), "Ann");
    EXPECT_EQ(pointedInd("PHONES"), "0");
    EXPECT_EQ(pointedInd("NOTE"), "0");
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(*static_cast<OCIInd*>(collInd), OCI_IND_NOTNULL) << "an empty collection is not null";
    EXPECT_EQ(inds(static_cast<OCIInd*>(objInd), 4), "0,0,-1,-1");
    EXPECT_EQ(pointedInd("PHONES"), "null");

    // Reading elements is not served.
    sb4 size = 0;
    EXPECT_EQ(api().OCICollSize(s.env, s.err, static_cast<OCIColl*>(coll), &size), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 3001);
}

TEST_F(ObjectData, ObjectsAndRefsBindIntoStatements)
{
    OCIType* tdo = type("PERSON_T");
    s.run("create table people of person_t");
    s.run("insert into people values ('Eve', address_t('Elm', 5), null, null)");

    // A fetched instance binds back as the same value; a REF finds its row.
    dvoid* obj = nullptr;
    OCIRef* ref = nullptr;
    {
        Stmt st(s, "select c.member, (select ref(p) from people p) from club c where c.id = 1");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
        OCIDefine* d1 = nullptr;
        OCIDefine* d2 = nullptr;
        ASSERT_EQ(api().OCIDefineByPos(st.h, &d1, s.err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                                       OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(api().OCIDefineObject(d1, s.err, tdo, &obj, nullptr, nullptr, nullptr), OCI_SUCCESS);
        ASSERT_EQ(api().OCIDefineByPos(st.h, &d2, s.err, 2, nullptr, 0, SQLT_REF, nullptr, nullptr, nullptr,
                                       OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(api().OCIDefineObject(d2, s.err, nullptr, reinterpret_cast<dvoid**>(&ref), nullptr, nullptr, nullptr),
                  OCI_SUCCESS)
            << s.errorText();
        ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    }
    {
        Stmt ins(s, "insert into club (id, member) values (5, :m)");
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":m"), -1, nullptr, 0,
                                      SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(api().OCIBindObject(b, s.err, tdo, &obj, nullptr, nullptr, nullptr), OCI_SUCCESS);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
        // The caller's null structure says what is null: a null object binds as NULL.
        dvoid* ind = nullptr;
        ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, obj, &ind), OCI_SUCCESS);
        static_cast<OCIInd*>(ind)[1] = OCI_IND_NULL; // NAME
        Stmt ins2(s, "insert into club (id, member) values (6, :m)");
        ASSERT_EQ(api().OCIBindByName(ins2.h, &b, s.err, reinterpret_cast<const OraText*>(":m"), -1, nullptr, 0,
                                      SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(api().OCIBindObject(b, s.err, tdo, &obj, nullptr, nullptr, nullptr), OCI_SUCCESS);
        ASSERT_EQ(ins2.execute(1), OCI_SUCCESS) << s.errorText();
        static_cast<OCIInd*>(ind)[0] = OCI_IND_NULL;
        Stmt ins3(s, "insert into club (id, member) values (7, :m)");
        ASSERT_EQ(api().OCIBindByName(ins3.h, &b, s.err, reinterpret_cast<const OraText*>(":m"), -1, nullptr, 0,
                                      SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(api().OCIBindObject(b, s.err, tdo, &obj, nullptr, nullptr, nullptr), OCI_SUCCESS);
        ASSERT_EQ(ins3.execute(1), OCI_SUCCESS) << s.errorText();
    }
    EXPECT_EQ(rows(s, "select c.id, c.member.name, c.member.addr.street, c.member.born from club c "
                      "where c.id in (1, 5, 6, 7) order by 1"),
              "1|Ann|Main St|03-FEB-90;5|Ann|Main St|03-FEB-90;6||Main St|03-FEB-90;7|||");
    EXPECT_EQ(rows(s, "select count(*) from club where member is null"), "2");

    Stmt q(s, "select p.name from people p where ref(p) = :r");
    OCIBind* b = nullptr;
    ASSERT_EQ(api().OCIBindByName(q.h, &b, s.err, reinterpret_cast<const OraText*>(":r"), -1, nullptr, 0, SQLT_REF,
                                  nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIBindObject(b, s.err, nullptr, reinterpret_cast<dvoid**>(&ref), nullptr, nullptr, nullptr),
              OCI_SUCCESS);
    char name[21] = {};
    OCIDefine* d = nullptr;
    ASSERT_EQ(q.execute(0), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(api().OCIDefineByPos(q.h, &d, s.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(q.fetch(1), OCI_SUCCESS) << s.errorText();
    EXPECT_STREQ(name, "Eve");
}

// A C program written from the published interface fetches an object and pins a row object
// as it would on a server.
TEST(ObjectClient, APlainCClientFetchesObjectsAndPinsRows)
{
    TestDb db;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("OBJECT_CLIENT_PASSWORD", "tiger");
    p.setProcessEnvironment(e);
    p.start(QZ_OBJECT_CLIENT, {"scott", QString::fromStdString(db.path())});
    ASSERT_TRUE(p.waitForFinished(qztest::kHangLimitMs));
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out << p.readAllStandardError().toStdString();
    EXPECT_EQ(out,
              "made the tables\n"
              "column 1 type 108 of EMP_T\n"
              "column 2 type 110\n"
              "indicators: object 0 name 0 home 0 street -1 zip 0 hired -1\n"
              "holder name Lee zip 12 street (null) hired (null)\n"
              "owner indicator 0, hex round trip gives the same text\n"
              "pinned object indicator 0\n"
              "owner name Kim zip 4711 street Hill Rd hired 2020-01-15\n"
              "done\n");
}

TEST_F(ObjectData, TheDictionaryShowsObjectColumnsAndObjectTables)
{
    s.run("create table people of person_t");
    s.run("create table desks (id number, owner ref person_t, doc xmltype)");
    EXPECT_EQ(rows(s, "select table_name, column_name, data_type, data_type_mod, data_type_owner from "
                      "user_tab_columns where table_name in ('CLUB', 'DESKS', 'PEOPLE') order by table_name, column_id"),
              "CLUB|ID|NUMBER||;CLUB|MEMBER|PERSON_T||SCOTT;DESKS|ID|NUMBER||;DESKS|OWNER|PERSON_T|REF|SCOTT;"
              "DESKS|DOC|XMLTYPE||SYS;PEOPLE|NAME|VARCHAR2||;PEOPLE|ADDR|ADDRESS_T||SCOTT;PEOPLE|BORN|DATE||;"
              "PEOPLE|BOSS|PERSON_T|REF|SCOTT");
    // An object table is no relational table.
    EXPECT_EQ(rows(s, "select table_name from user_tables where table_name in ('CLUB', 'PEOPLE')"), "CLUB");
    EXPECT_EQ(rows(s, "select table_name, table_type_owner, table_type from user_object_tables"),
              "PEOPLE|SCOTT|PERSON_T");
    s.run("drop table people");
    EXPECT_EQ(rows(s, "select count(*) from all_object_tables"), "0");
}

TEST_F(ObjectData, TypesOfAnotherSchemaServeItsTables)
{
    db.addUser("adams", "secret");
    Session a;
    ASSERT_EQ(a.logon("adams", "secret", db.path()), OCI_SUCCESS) << a.errorText();
    a.run("create table post (id number, addr scott.address_t)");
    a.run("insert into post values (1, scott.address_t('Far Lane', 42))");
    EXPECT_EQ(rows(a, "select p.addr.street, p.addr.zip from post p"), "Far Lane|42");
    EXPECT_EQ(rows(a, "select data_type, data_type_owner from user_tab_columns where column_name = 'ADDR'"),
              "ADDRESS_T|SCOTT");
    Stmt st(a, "select addr from post");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << a.errorText();
    OCIParam* p = nullptr;
    ASSERT_EQ(api().OCIParamGet(st.h, OCI_HTYPE_STMT, a.err, reinterpret_cast<dvoid**>(&p), 1), OCI_SUCCESS);
    char* schema = nullptr;
    ub4 n = 0;
    ASSERT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &schema, &n, OCI_ATTR_SCHEMA_NAME, a.err), OCI_SUCCESS);
    EXPECT_EQ(std::string(schema, n), "SCOTT");
    // The owner cannot take the type away from under the other schema's table.
    EXPECT_EQ(s.exec("drop table club"), OCI_SUCCESS);
    EXPECT_EQ(s.exec("drop type person_t"), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.exec("drop type address_t"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 2303);
}

TEST_F(ObjectData, ExpressionsOfObjectsAreNamedByTheirText)
{
    Stmt st(s, "select c.member.name, c.member.addr.zip z, deref(c.member.boss), c.id from club c");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(param(st.h, 1, OCI_ATTR_NAME), "C.MEMBER.NAME");
    EXPECT_EQ(param(st.h, 2, OCI_ATTR_NAME), "Z");
    EXPECT_EQ(param(st.h, 3, OCI_ATTR_NAME), "DEREF(C.MEMBER.BOSS)");
    EXPECT_EQ(param(st.h, 4, OCI_ATTR_NAME), "ID");
}

TEST_F(ObjectData, ARefToADeletedRowFindsNoLaterRow)
{
    s.run("create table people of person_t");
    s.run("insert into people values ('Ann', null, null, null)");
    s.run("insert into people values ('Bob', null, null, null)");
    s.run("create table desks (id number, owner ref person_t)");
    s.run("insert into desks select 1, ref(p) from people p where name = 'Bob'");
    // SQLite gives the deleted last row's rowid to the next row.
    s.run("delete from people where name = 'Bob'");
    s.run("insert into people values ('Cy', null, null, null)");
    EXPECT_EQ(rows(s, "select d.owner.name, deref(d.owner).name from desks d"), "|");
    s.run("insert into desks select 2, ref(p) from people p where name = 'Cy'");
    EXPECT_EQ(rows(s, "select d.id, d.owner.name from desks d order by 1"), "1|;2|Cy");
}

TEST_F(ObjectData, EveryKindOfAttributeReadsWithItsType)
{
    s.run("create type kinds_t as object (n number(10,2), big number, s varchar2(10), c char(3), d date, "
          "t timestamp(3), r raw(4), l clob, x sys.xmltype, p ref person_t)");
    s.run("create table people of person_t");
    s.run("insert into people values ('Eve', null, null, null)");
    s.run("create table bag (k kinds_t)");
    s.run("insert into bag select kinds_t(12.5, '123456789012345678901234567890', 'abc', 'x', date '2001-02-03', "
          "timestamp '2001-02-03 04:05:06.789', '0A0B', 'long text', xmltype('<x/>'), ref(p)) "
          "from people p");
    OCIType* tdo = type("KINDS_T");
    Stmt st(s, "select k from bag");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIDefine* d = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d, s.err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    dvoid* obj = nullptr;
    ASSERT_EQ(api().OCIDefineObject(d, s.err, tdo, &obj, nullptr, nullptr, nullptr), OCI_SUCCESS);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();

    auto numberText = [&](const char* name) {
        char buf[64];
        ub4 len = sizeof buf;
        EXPECT_EQ(api().OCINumberToText(s.err, static_cast<OCINumber*>(value(obj, tdo, {name})),
                                        reinterpret_cast<const OraText*>("TM9"), 3, nullptr, 0, &len,
                                        reinterpret_cast<OraText*>(buf)),
                  OCI_SUCCESS)
            << s.errorText();
        return std::string(buf, len);
    };
    EXPECT_EQ(numberText("N"), "12.5");
    EXPECT_EQ(numberText("BIG"), "123456789012345678901234567890");
    EXPECT_EQ(text(obj, tdo, {"S"}), "abc");
    EXPECT_EQ(text(obj, tdo, {"C"}), "x  ");
    auto* date = static_cast<OCIDate*>(value(obj, tdo, {"D"}));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->OCIDateYYYY * 10000 + date->OCIDateMM * 100 + date->OCIDateDD, 20010203);
    auto** ts = static_cast<OCIDateTime**>(value(obj, tdo, {"T"}));
    ASSERT_NE(ts, nullptr);
    char tsText[64];
    ub4 tsLen = sizeof tsText;
    ASSERT_EQ(api().OCIDateTimeToText(s.env, s.err, *ts, reinterpret_cast<const OraText*>("YYYY-MM-DD HH24:MI:SS.FF3"),
                                      25, 3, nullptr, 0, &tsLen, reinterpret_cast<OraText*>(tsText)),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(std::string(tsText, tsLen), "2001-02-03 04:05:06.789");
    auto** raw = static_cast<OCIRaw**>(value(obj, tdo, {"R"}));
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(api().OCIRawSize(s.env, *raw), 2u);
    EXPECT_EQ(api().OCIRawPtr(s.env, *raw)[1], 0x0B);
    auto** lob = static_cast<OCILobLocator**>(value(obj, tdo, {"L"}));
    ASSERT_NE(lob, nullptr);
    ub4 len = 0;
    ASSERT_EQ(api().OCILobGetLength(s.svc, s.err, *lob, &len), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(len, 9u);
    auto** xml = static_cast<dvoid**>(value(obj, tdo, {"X"}));
    ASSERT_NE(xml, nullptr);
    dvoid* xmlInd = nullptr;
    ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, *xml, &xmlInd), OCI_SUCCESS);
    EXPECT_EQ(*static_cast<OCIInd*>(xmlInd), OCI_IND_NOTNULL);
    auto** ref = static_cast<OCIRef**>(value(obj, tdo, {"P"}));
    ASSERT_NE(ref, nullptr);
    dvoid* row = nullptr;
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, *ref, nullptr, OCI_PIN_LATEST, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 &row),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(text(row, type("PERSON_T"), {"NAME"}), "Eve");
}

TEST_F(ObjectData, ATypeChangedByAnotherSessionIsReadAgain)
{
    EXPECT_EQ(rows(s, "select c.member.addr.zip from club c where id = 1"), "12345");
    s.run("commit");
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    other.run("drop table club");
    other.run("drop type person_t");
    other.run("create or replace type address_t as object (line varchar2(40), zip number(5), country char(2))");
    other.run("create table mail (a address_t)");
    s.run("insert into mail values (address_t('1 Main St', 123, 'GB'))");
    EXPECT_EQ(rows(s, "select m.a.country, m.a.zip from mail m"), "GB|123");
}

TEST_F(ObjectData, BlocksHoldObjectsInVariables)
{
    Stmt st(s, "declare\n  v person_t;\nbegin\n  v := person_t('Zed', address_t('Quay', 9), null, null);\n"
               "  :n := v.name;\n  :z := v.addr.zip;\n  insert into club values (8, v);\n"
               "  select member into v from club where id = 1;\n  :m := v.addr.street;\nend;");
    char n[21] = {}, m[31] = {};
    sb4 z = 0;
    OCIBind* b = nullptr;
    ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), -1, n, sizeof n, SQLT_STR,
                                  nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":z"), -1, &z, sizeof z, SQLT_INT,
                                  nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":m"), -1, m, sizeof m, SQLT_STR,
                                  nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_STREQ(n, "Zed");
    EXPECT_EQ(z, 9);
    EXPECT_STREQ(m, "Main St");
    EXPECT_EQ(rows(s, "select c.member.addr.street from club c where id = 8"), "Quay");
}

TEST_F(ObjectData, ObjectExpressionsAreDescribedWithoutRows)
{
    s.run("create table people of person_t");
    Stmt st(s, "select person_t('x', null, null, null), ref(p), value(p) v, p.name from people p");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(dataType(st.h, 1), SQLT_NTY);
    EXPECT_EQ(param(st.h, 1, OCI_ATTR_TYPE_NAME), "PERSON_T");
    EXPECT_EQ(dataType(st.h, 2), SQLT_REF);
    EXPECT_EQ(param(st.h, 2, OCI_ATTR_SCHEMA_NAME), "SCOTT");
    EXPECT_EQ(dataType(st.h, 3), SQLT_NTY);
    EXPECT_EQ(param(st.h, 3, OCI_ATTR_NAME), "V");
    EXPECT_EQ(dataType(st.h, 4), SQLT_CHR);
}

TEST_F(ObjectData, AnEmbeddedObjectOfANotFinalTypeIsReachedThroughAPointer)
{
    s.run("create type base_t as object (v number) not final");
    s.run("create type holder_t as object (id number, b base_t, a address_t)");
    s.run("create table holders (h holder_t)");
    s.run("insert into holders values (holder_t(1, base_t(7), address_t('Elm', 2)))");
    OCIType* tdo = type("HOLDER_T");
    Stmt st(s, "select h from holders");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIDefine* d = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d, s.err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    dvoid* obj = nullptr;
    dvoid* ind = nullptr;
    ASSERT_EQ(api().OCIDefineObject(d, s.err, tdo, &obj, nullptr, &ind, nullptr), OCI_SUCCESS);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    // own, id, b (own, v), a (own, street, zip)
    EXPECT_EQ(inds(static_cast<OCIInd*>(ind), 7), "0,0,0,0,0,0,0");
    dvoid* b = *static_cast<dvoid**>(value(obj, tdo, {"B"}));
    dvoid* bInd = nullptr;
    ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, b, &bInd), OCI_SUCCESS);
    EXPECT_EQ(bInd, static_cast<OCIInd*>(ind) + 2);
    EXPECT_EQ(number(obj, tdo, {"B", "V"}), "7");
    // A FINAL type's object is the value itself.
    dvoid* a = value(obj, tdo, {"A"});
    dvoid* aInd = nullptr;
    ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, a, &aInd), OCI_SUCCESS);
    EXPECT_EQ(aInd, static_cast<OCIInd*>(ind) + 4);
}

TEST_F(ObjectData, AnArrayFetchFillsOneInstancePerRow)
{
    OCIType* tdo = type("PERSON_T");
    Stmt st(s, "select member from club order by id");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIDefine* d = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d, s.err, 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    dvoid* objs[4] = {};
    dvoid* inds[4] = {};
    ASSERT_EQ(api().OCIDefineObject(d, s.err, tdo, objs, nullptr, inds, nullptr), OCI_SUCCESS);
    ASSERT_EQ(st.fetch(4), OCI_SUCCESS) << s.errorText();
    std::string names;
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(objs[i], nullptr);
        names += (i ? "," : "") + std::to_string(*static_cast<OCIInd*>(inds[i])) + ":" + text(objs[i], tdo, {"NAME"});
    }
    EXPECT_EQ(names, "0:Ann,0:Bob,-1:,0:Cy");
}

TEST_F(ObjectData, BlocksAssignObjectsToObjectBinds)
{
    OCIType* tdo = type("PERSON_T");
    OCIType* xml = nullptr;
    ASSERT_EQ(api().OCITypeByName(s.env, s.err, s.svc, reinterpret_cast<const OraText*>("SYS"), 3,
                                  reinterpret_cast<const OraText*>("XMLTYPE"), 7, nullptr, 0, OCI_DURATION_SESSION,
                                  OCI_TYPEGET_ALL, &xml),
              OCI_SUCCESS);
    Stmt st(s, "begin :p := person_t('Quin', address_t('Bay', 4), null, null); :x := xmltype('<q/>'); :n := null; "
               "end;");
    dvoid* p = nullptr;
    dvoid* x = nullptr;
    dvoid* n = nullptr;
    for (auto [name, obj, t] : {std::tuple{":p", &p, tdo}, std::tuple{":x", &x, xml}, std::tuple{":n", &n, tdo}}) {
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(name), -1, nullptr, 0, SQLT_NTY,
                                      nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(api().OCIBindObject(b, s.err, t, obj, nullptr, nullptr, nullptr), OCI_SUCCESS);
    }
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(text(p, tdo, {"NAME"}), "Quin");
    EXPECT_EQ(number(p, tdo, {"ADDR", "ZIP"}), "4");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(n, nullptr);
    dvoid* ind = nullptr;
    ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, x, &ind), OCI_SUCCESS);
    EXPECT_EQ(*static_cast<OCIInd*>(ind), OCI_IND_NOTNULL);
    ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, n, &ind), OCI_SUCCESS);
    EXPECT_EQ(*static_cast<OCIInd*>(ind), OCI_IND_NULL);
}

TEST_F(ObjectData, NumberAttributesKeepEveryDigitOfTheirLiterals)
{
    s.run("create type amount_t as object (v number, w number)");
    s.run("create type purse_t as object (a amount_t)");
    s.run("create table ledger (id number, a amount_t, p purse_t)");
    // Statement, then the query that reads the attribute back and its text.
    struct Case {
        const char* sql;
        const char* query;
        const char* shown;
    } cases[] = {
        {"insert into ledger values (1, amount_t(12345678901234567890.125, null), null)",
         "select to_char(l.a.v) from ledger l where id = 1", "12345678901234567890.125"},
        {"insert into ledger values (2, amount_t(-12345678901234567890.125, 1), null)",
         "select l.a.v from ledger l where id = 2", "-12345678901234567890.125"},
        {"insert into ledger values (3, amount_t(1, 123456789012345678901234567890), null)",
         "select to_char(l.a.w) from ledger l where id = 3", "123456789012345678901234567890"},
        {"insert into ledger values (4, null, purse_t(amount_t(0.12345678901234567891, 2)))",
         "select to_char(l.p.a.v) from ledger l where id = 4", ".12345678901234567891"},
        {"update ledger l set l.a.w = 98765432109876543210.5, l.a.v = 7 where id = 1",
         "select l.a.v || ' ' || to_char(l.a.w) from ledger l where id = 1", "7 98765432109876543210.5"},
        // short literals stay what they were
        {"insert into ledger values (5, amount_t(1.5, -2), null)", "select l.a.v || ' ' || l.a.w from ledger l where id = 5",
         "1.5 -2"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(s.exec(c.sql), OCI_SUCCESS) << c.sql << ": " << s.errorText();
        EXPECT_EQ(rows(s, c.query), c.shown) << c.sql;
    }
}
