/*
 * Fills a schema before each test and turns the pointers and indicators that OCI hands back into
 * strings and numbers a test can compare. type() gives the descriptor that text() and number()
 * need to read an instance. Both go through value(), which turns a null attribute into nullptr, so
 * they show null as an empty string. param(), dataType() and refTdo() start from a statement and a
 * select-list position instead, and hex() makes a REF comparable as text. A failed OCI call in
 * these helpers is recorded with EXPECT, so the test goes on.
 */
#pragma once
// The object data of the client's object tests: a database with the types ADDRESS_T and
// PERSON_T and the table CLUB of persons, SCOTT logged on, and readers of instances and of
// describes.

#include "OciRows.h"

#include <cstring>
#include <string>
#include <vector>

namespace octest {

struct ObjectData : ::testing::Test {
    // Declared before the session, so it is destroyed after it.
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create type address_t as object (street varchar2(30), zip number(5))");
        // ADDRESS_T must exist by now because a person embeds one. BOSS may name the type being
        // created because a REF only points to it.
        s.run("create type person_t as object (name varchar2(20), addr address_t, born date, boss ref person_t)");
        s.run("create table club (id number, member person_t)");
        // The four rows are null at different depths: 1 has only a null boss, 2 a null address
        // inside a person, 3 no person at all, and 4 an address with a null street but zip 7.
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
        // A string's slot holds a pointer to the OCIString, hence the extra dereference.
        OCIString* str = *static_cast<OCIString**>(v);
        return std::string(reinterpret_cast<const char*>(api().OCIStringPtr(s.env, str)), api().OCIStringSize(s.env, str));
    }
    std::string number(dvoid* obj, OCIType* tdo, std::vector<std::string> path)
    {
        dvoid* v = value(obj, tdo, path);
        if (!v)
            return "";
        // A number's slot is the OCINumber itself. Returning text keeps a null ("") apart from a
        // zero ("0").
        sb8 n = 0;
        EXPECT_EQ(api().OCINumberToInt(s.err, static_cast<OCINumber*>(v), sizeof n, OCI_NUMBER_SIGNED, &n),
                  OCI_SUCCESS);
        return std::to_string(n);
    }
    // The attribute's value slot when it is not null, else nullptr.
    dvoid* value(dvoid* obj, OCIType* tdo, std::vector<std::string> path)
    {
        // These pointers lead into the strings of path, which is this call's own copy and outlives
        // the OCI call.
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
        // Indicators 0 and -1 come out as "0,-1". The caller must know that n entries exist.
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
        // n goes in as the buffer's size and comes back as the length written, to which the string
        // is then cut.
        ub4 n = api().OCIRefHexSize(s.env, r);
        std::string h(n, '\0');
        EXPECT_EQ(api().OCIRefToHex(s.env, s.err, r, reinterpret_cast<OraText*>(h.data()), &n), OCI_SUCCESS);
        h.resize(n);
        return h;
    }
};

} // namespace octest
