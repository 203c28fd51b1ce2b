// Persistent objects through the client: objects of an object table made, changed, flushed,
// committed and rolled back through the object calls, and the values the table refuses.
#include "ObjectData.h"

using namespace octest;

namespace {

// Persistent objects of the object table PEOPLE, made and changed through the object calls.
struct PersistentObjects : ObjectData {
    OCIType* tdo = nullptr;
    dvoid* table = nullptr;
    void SetUp() override
    {
        ObjectData::SetUp();
        s.run("create table people of person_t");
        tdo = type("PERSON_T");
        ASSERT_EQ(api().OCIObjectPinTable(s.env, s.err, s.svc, reinterpret_cast<const OraText*>("SCOTT"), 5,
                                          reinterpret_cast<const OraText*>("PEOPLE"), 6, nullptr, OCI_DURATION_SESSION,
                                          &table),
                  OCI_SUCCESS)
            << s.errorText();
    }
    dvoid* newPerson()
    {
        dvoid* obj = nullptr;
        EXPECT_EQ(api().OCIObjectNew(s.env, s.err, s.svc, OCI_TYPECODE_OBJECT, tdo, table, OCI_DURATION_SESSION, FALSE,
                                     &obj),
                  OCI_SUCCESS)
            << s.errorText();
        return obj;
    }
    sword setAttr(dvoid* obj, std::vector<std::string> path, OCIInd status, const dvoid* value)
    {
        std::vector<const OraText*> names;
        std::vector<ub4> lengths;
        for (const std::string& p : path) {
            names.push_back(reinterpret_cast<const OraText*>(p.c_str()));
            lengths.push_back(static_cast<ub4>(p.size()));
        }
        dvoid* ind = nullptr;
        api().OCIObjectGetInd(s.env, s.err, obj, &ind);
        return api().OCIObjectSetAttr(s.env, s.err, obj, ind, tdo, names.data(), lengths.data(),
                                      static_cast<ub4>(names.size()), nullptr, 0, status, nullptr, value);
    }
    void setName(dvoid* obj, const std::string& name)
    {
        OCIString* str = nullptr;
        ASSERT_EQ(api().OCIStringAssignText(s.env, s.err, reinterpret_cast<const OraText*>(name.data()),
                                            static_cast<ub4>(name.size()), &str),
                  OCI_SUCCESS)
            << s.errorText();
        ASSERT_EQ(setAttr(obj, {"NAME"}, OCI_IND_NOTNULL, str), OCI_SUCCESS) << s.errorText();
    }
    void setZip(dvoid* obj, long zip)
    {
        OCINumber n;
        ASSERT_EQ(api().OCINumberFromInt(s.err, &zip, sizeof zip, OCI_NUMBER_SIGNED, &n), OCI_SUCCESS);
        ASSERT_EQ(setAttr(obj, {"ADDR", "ZIP"}, OCI_IND_NOTNULL, &n), OCI_SUCCESS) << s.errorText();
    }
};

} // namespace

TEST_F(PersistentObjects, ANewObjectBecomesARowWhenFlushedAndItsChangesUpdateThatRow)
{
    dvoid* ann = newPerson();
    setName(ann, "Ann");
    setZip(ann, 12345);
    EXPECT_EQ(rows(s, "select count(*) from people"), "0");
    ASSERT_EQ(api().OCIObjectFlush(s.env, s.err, ann), OCI_SUCCESS) << s.errorText();
    // The zip gave the embedded address a value; its street stays null.
    EXPECT_EQ(rows(s, "select name, p.addr.street, p.addr.zip, nvl2(p.addr, 'set', 'null') from people p"),
              "Ann||12345|set");

    // A change reaches the row only once it is marked updated: then one flush of the cache
    // writes it to the same row.
    setName(ann, "Anna");
    ASSERT_EQ(api().OCIObjectFlush(s.env, s.err, ann), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select name from people"), "Ann");
    ASSERT_EQ(api().OCIObjectMarkUpdate(s.env, s.err, ann), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(api().OCICacheFlush(s.env, s.err, s.svc, nullptr, nullptr, nullptr), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select name, p.addr.zip from people p"), "Anna|12345");
    // A null attribute is written as null.
    ASSERT_EQ(setAttr(ann, {"ADDR"}, OCI_IND_NULL, nullptr), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(api().OCIObjectMarkUpdate(s.env, s.err, ann), OCI_SUCCESS);
    ASSERT_EQ(api().OCIObjectFlush(s.env, s.err, ann), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select name, nvl2(p.addr, 'set', 'null') from people p"), "Anna|null");
    // An embedded object takes the value of an instance of its type.
    dvoid* addr = nullptr;
    ASSERT_EQ(api().OCIObjectNew(s.env, s.err, s.svc, OCI_TYPECODE_OBJECT, type("ADDRESS_T"), nullptr,
                                 OCI_DURATION_SESSION, TRUE, &addr),
              OCI_SUCCESS);
    OCIString* street = nullptr;
    ASSERT_EQ(api().OCIStringAssignText(s.env, s.err, reinterpret_cast<const OraText*>("Oak"), 3, &street), OCI_SUCCESS);
    ASSERT_EQ(setAttr(addr, {"STREET"}, OCI_IND_NOTNULL, street), OCI_SUCCESS) << s.errorText();
    dvoid* addrInd = nullptr;
    ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, addr, &addrInd), OCI_SUCCESS);
    *static_cast<OCIInd*>(addrInd) = OCI_IND_NOTNULL;
    ASSERT_EQ(setAttr(ann, {"ADDR"}, OCI_IND_NOTNULL, addr), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(api().OCIObjectMarkUpdate(s.env, s.err, ann), OCI_SUCCESS);
    ASSERT_EQ(api().OCIObjectFlush(s.env, s.err, ann), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select name, p.addr.street, p.addr.zip from people p"), "Anna|Oak|");
    api().OCIObjectFree(s.env, s.err, addr, 0);
    // The row is an object of the table like any other: REF() finds it and pins this instance.
    EXPECT_EQ(rows(s, "select count(*) from people p where ref(p) is not null and p.name = 'Anna'"), "1");
}

TEST_F(PersistentObjects, ACommitWritesNewAndChangedObjectsAndARollbackDropsTheirRows)
{
    dvoid* bob = newPerson();
    setName(bob, "Bob");
    dvoid* cy = newPerson();
    setName(cy, "Cy");
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.errorText();
    // Written in creation order, committed for every session.
    EXPECT_EQ(rows(other, "select name from people order by rowid"), "Bob;Cy");

    setName(cy, "Cyd");
    ASSERT_EQ(api().OCIObjectMarkUpdate(s.env, s.err, cy), OCI_SUCCESS);
    dvoid* dee = newPerson();
    setName(dee, "Dee");
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(other, "select name from people order by name"), "Bob;Cyd;Dee");

    // A flushed row is part of the transaction: a rollback takes it back.
    dvoid* eve = newPerson();
    setName(eve, "Eve");
    ASSERT_EQ(api().OCICacheFlush(s.env, s.err, s.svc, nullptr, nullptr, nullptr), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select count(*) from people"), "4");
    ASSERT_EQ(api().OCITransRollback(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(rows(s, "select name from people order by name"), "Bob;Cyd;Dee");
    // Nothing is left to write: the next commit adds no row.
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(other, "select count(*) from people"), "3");
}

TEST_F(PersistentObjects, APinnedRowObjectMarkedUpdatedChangesItsRow)
{
    s.run("insert into people values ('Max', address_t('Elm', 5), null, null)");
    Stmt st(s, "select ref(p) from people p");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIDefine* d = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(st.h, &d, s.err, 1, nullptr, 0, SQLT_REF, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    OCIRef* ref = nullptr;
    ASSERT_EQ(api().OCIDefineObject(d, s.err, tdo, reinterpret_cast<dvoid**>(&ref), nullptr, nullptr, nullptr),
              OCI_SUCCESS);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    dvoid* max = nullptr;
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, ref, nullptr, OCI_PIN_LATEST, OCI_DURATION_SESSION, OCI_LOCK_NONE, &max),
              OCI_SUCCESS)
        << s.errorText();
    setZip(max, 6);
    ASSERT_EQ(api().OCIObjectMarkUpdate(s.env, s.err, max), OCI_SUCCESS);
    // A pin before the flush keeps the change that waits to be written.
    dvoid* again = nullptr;
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, ref, nullptr, OCI_PIN_LATEST, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 &again),
              OCI_SUCCESS);
    EXPECT_EQ(again, max);
    EXPECT_EQ(number(max, tdo, {"ADDR", "ZIP"}), "6");
    ASSERT_EQ(api().OCIObjectFlush(s.env, s.err, max), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select name, p.addr.street, p.addr.zip from people p"), "Max|Elm|6");

    // A row deleted meanwhile cannot be written.
    s.run("delete from people");
    ASSERT_EQ(api().OCIObjectMarkUpdate(s.env, s.err, max), OCI_SUCCESS);
    EXPECT_EQ(api().OCIObjectFlush(s.env, s.err, max), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 21700);
    EXPECT_EQ(rows(s, "select count(*) from people"), "0");
}

TEST_F(PersistentObjects, WrongTablesAndValuesFail)
{
    dvoid* t = nullptr;
    struct Case {
        const char* schema;
        const char* table;
        int code;
    } tables[] = {{"SCOTT", "CLUB", 4043}, {"SCOTT", "NOSUCH", 4043}, {"", "PEOPLE", 0}};
    for (const Case& c : tables) {
        const sword rc = api().OCIObjectPinTable(s.env, s.err, s.svc, reinterpret_cast<const OraText*>(c.schema),
                                                 static_cast<ub4>(std::strlen(c.schema)),
                                                 reinterpret_cast<const OraText*>(c.table),
                                                 static_cast<ub4>(std::strlen(c.table)), nullptr, OCI_DURATION_SESSION,
                                                 &t);
        EXPECT_EQ(rc, c.code ? OCI_ERROR : OCI_SUCCESS) << c.table;
        if (c.code) {
            EXPECT_EQ(s.errorCode(), c.code) << c.table;
        }
    }
    // The table of no schema is the session's: the same table object.
    EXPECT_EQ(t, table);
    // An object of another type is no row of this table.
    dvoid* obj = nullptr;
    EXPECT_EQ(api().OCIObjectNew(s.env, s.err, s.svc, OCI_TYPECODE_OBJECT, type("ADDRESS_T"), table,
                                 OCI_DURATION_SESSION, FALSE, &obj),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 932);
    // A name that is no attribute; a value the row does not take leaves the object to write.
    dvoid* p = newPerson();
    OCIString* str = nullptr;
    const std::string longName(30, 'x');
    ASSERT_EQ(api().OCIStringAssignText(s.env, s.err, reinterpret_cast<const OraText*>(longName.data()),
                                        static_cast<ub4>(longName.size()), &str),
              OCI_SUCCESS);
    EXPECT_EQ(setAttr(p, {"NICK"}, OCI_IND_NOTNULL, str), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 22305);
    ASSERT_EQ(setAttr(p, {"NAME"}, OCI_IND_NOTNULL, str), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(api().OCIObjectFlush(s.env, s.err, p), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 12899);
    setName(p, "Fay");
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select name from people"), "Fay");
}
