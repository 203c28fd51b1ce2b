// Object types through the client: CREATE and DROP TYPE, the dictionary views of types, and
// the describe of a type with its attributes, nested types, collections and REFs to type
// descriptors, as a client of a server sees them.
#include "OciRows.h"

#include <QProcess>

#include <cstring>

using namespace octest;

namespace {

// Fixture with one describe handle shared by all describes of a test. The tests finish reading one
// type's parameters before they describe the next with the same handle.
struct Types : ::testing::Test {
    TestDb db;
    Session s;
    OCIDescribe* dsc = nullptr;
    void SetUp() override
    {
        // If the logon fails, SetUp returns here with dsc still null, and TearDown runs all the
        // same.
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        // The types are created in the order of their dependence: ADDRESS_T is embedded in
        // PERSON_T, which is the element of PEOPLE_T. CITY is measured in characters and STREET in
        // bytes, a difference that shows in the described sizes.
        s.run("create type address_t as object (street varchar2(30), city varchar2(20 char), zip number(5))");
        s.run("create or replace type person_t as object (name varchar2(30), addr address_t, born date, "
              "salary number, ratio number(5,2), big number(10), small number(9), seen timestamp(3), "
              "notes clob, photo raw(16), boss ref person_t, cv sys.xmltype) not final;");
        s.run("create type phones_t as varray(3) of varchar2(20)");
        s.run("create type people_t as table of person_t");
        // The handle comes from the session's environment, so it can be allocated only after the
        // logon. TearDown frees it while the session member still exists.
        ASSERT_EQ(api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&dsc), OCI_HTYPE_DESCRIBE, 0, nullptr),
                  OCI_SUCCESS);
    }
    void TearDown() override
    {
        if (dsc)
            api().OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE);
    }

    // The describe's top parameter for a type named as a server would take it.
    OCIParam* describe(const std::string& name)
    {
        // A failure is returned as nullptr and not recorded as a test failure, so that tests of
        // bad names can go on to check the session's error code. The const_cast is there because
        // OCI takes the name through an untyped, non-const pointer.
        sword rc = api().OCIDescribeAny(s.svc, s.err, const_cast<char*>(name.c_str()), static_cast<ub4>(name.size()),
                                        OCI_OTYPE_NAME, OCI_DEFAULT, OCI_PTYPE_TYPE, dsc);
        if (rc != OCI_SUCCESS)
            return nullptr;
        return topParam();
    }
    OCIParam* topParam()
    {
        // Reads whatever the handle described last, so it also serves after a describe by pointer
        // that did not go through describe().
        OCIParam* p = nullptr;
        EXPECT_EQ(api().OCIAttrGet(dsc, OCI_HTYPE_DESCRIBE, &p, nullptr, OCI_ATTR_PARAM, s.err), OCI_SUCCESS);
        return p;
    }
    template <class T>
    T get(OCIParam* p, ub4 attr)
    {
        // OCI writes through an untyped pointer, so T must have exactly the attribute's width: ub1
        // for a precision, sb1 for a scale, ub2 for a data type. A narrower T would be written
        // past its end.
        T v{};
        EXPECT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &v, nullptr, attr, s.err), OCI_SUCCESS)
            << "attribute " << attr << ": " << s.errorText();
        return v;
    }
    std::string text(OCIParam* p, ub4 attr)
    {
        // OCI gives a pointer and a byte length, and the string is built from both. No text comes
        // back as an empty string, which callers use to tell that a type has no schema.
        char* t = nullptr;
        ub4 n = 0;
        EXPECT_EQ(api().OCIAttrGet(p, OCI_DTYPE_PARAM, &t, &n, attr, s.err), OCI_SUCCESS) << s.errorText();
        return t ? std::string(t, n) : std::string();
    }
    // name:type:typename:size:precision:scale:typecode of every attribute.
    std::string attributes(OCIParam* type)
    {
        const ub2 n = get<ub2>(type, OCI_ATTR_NUM_TYPE_ATTRS);
        OCIParam* list = get<OCIParam*>(type, OCI_ATTR_LIST_TYPE_ATTRS);
        std::string out;
        // Parameter positions count from 1, so the last attribute is at n itself.
        for (ub4 i = 1; i <= n; ++i) {
            OCIParam* a = nullptr;
            EXPECT_EQ(api().OCIParamGet(list, OCI_DTYPE_PARAM, s.err, reinterpret_cast<dvoid**>(&a), i), OCI_SUCCESS);
            // A failed lookup has already been recorded. Stopping here keeps the null parameter
            // out of the reads below.
            if (!a)
                break;
            // Built-in types have no schema, and then the dot is left out too: NAME gives
            // "NAME:1:VARCHAR2:30:0:0:9", while ADDR gives
            // "ADDR:108:SCOTT.ADDRESS_T:2000:0:0:108".
            std::string schema = text(a, OCI_ATTR_SCHEMA_NAME);
            out += (i > 1 ? ";" : "") + text(a, OCI_ATTR_NAME) + ":" + std::to_string(get<ub2>(a, OCI_ATTR_DATA_TYPE)) +
                   ":" + (schema.empty() ? "" : schema + ".") + text(a, OCI_ATTR_TYPE_NAME) + ":" +
                   std::to_string(get<ub2>(a, OCI_ATTR_DATA_SIZE)) + ":" +
                   std::to_string(get<ub1>(a, OCI_ATTR_PRECISION)) + ":" +
                   std::to_string(get<sb1>(a, OCI_ATTR_SCALE)) + ":" + std::to_string(get<OCITypeCode>(a, OCI_ATTR_TYPECODE));
        }
        return out;
    }
    // Fetches one attribute by its place in the declaration, from 1: in PERSON_T, 2 is ADDR and 3
    // is BORN.
    OCIParam* attribute(OCIParam* type, ub4 pos)
    {
        OCIParam* list = get<OCIParam*>(type, OCI_ATTR_LIST_TYPE_ATTRS);
        OCIParam* a = nullptr;
        EXPECT_EQ(api().OCIParamGet(list, OCI_DTYPE_PARAM, s.err, reinterpret_cast<dvoid**>(&a), pos), OCI_SUCCESS);
        return a;
    }
};

} // namespace

TEST_F(Types, TheDictionaryShowsTypesAsDeclared)
{
    // Columns are joined by "|" and rows by ";". A collection counts 0 attributes, and PERSON_T is
    // the one type declared NOT FINAL.
    EXPECT_EQ(rows(s, "select type_name, typecode, attributes, final from user_types order by type_name"),
              "ADDRESS_T|OBJECT|3|YES;PEOPLE_T|COLLECTION|0|YES;PERSON_T|OBJECT|12|NO;PHONES_T|COLLECTION|0|YES");
    // The chosen attributes cover the different forms: sized text, an embedded object, numbers
    // with and without precision, a timestamp, a REF and a type of SYS. Only user-defined and SYS
    // types have an owner, and only the REF has a modifier.
    EXPECT_EQ(rows(s, "select attr_name, attr_type_mod, attr_type_owner, attr_type_name, length, precision, scale, "
                      "character_set_name from user_type_attrs where type_name = 'PERSON_T' and attr_no in "
                      "(1, 2, 4, 5, 8, 11, 12) order by attr_no"),
              "NAME|||VARCHAR2|30|||CHAR_CS;ADDR||SCOTT|ADDRESS_T||||;SALARY|||NUMBER|22|||;"
              "RATIO|||NUMBER|22|5|2|;SEEN|||TIMESTAMP(3)|11||3|;BOSS|REF|SCOTT|PERSON_T||||;CV||SYS|XMLTYPE||||");
    // The nested table has no upper bound and the varray has 3. The length of 20 belongs to the
    // VARCHAR2 element, and an object element has none.
    EXPECT_EQ(rows(s, "select type_name, coll_type, upper_bound, elem_type_owner, elem_type_name, length from "
                      "all_coll_types where owner = 'SCOTT' order by type_name"),
              "PEOPLE_T|TABLE||SCOTT|PERSON_T|;PHONES_T|VARYING ARRAY|3||VARCHAR2|20");
    // Types are objects of their schema.
    EXPECT_EQ(rows(s, "select object_name from user_objects where object_type = 'TYPE' order by 1"),
              "ADDRESS_T;PEOPLE_T;PERSON_T;PHONES_T");
}

TEST_F(Types, TypeStatementsFailAsOnAServer)
{
    // Each statement must fail with its own code. SELF_T is refused because it would embed itself,
    // while PERSON_T in SetUp may refer to itself through a REF. ADDRESS_T can be neither dropped
    // nor replaced as long as PERSON_T holds it.
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        {"create type address_t as object (a number)", 955},
        {"create type bad_t as object (a no_such_t)", 902},
        {"create type self_t as object (a number, me self_t)", 902},
        {"create type dup_t as object (a number, a date)", 957},
        {"create type long_t as object (a long)", 902},
        {"create type m_t as object (a number, member function f return number)", 3001},
        {"create type sub_t under person_t (x number)", 3001},
        {"drop type address_t", 2303},       // person_t holds it
        {"create or replace type address_t as object (a number)", 2303},
        {"drop type no_such_t", 4043},
        {"drop type sys.xmltype", 1031},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(s.errorCode(), c.code) << c.sql << ": " << s.errorText();
    }
    // Nothing of the failed statements stays behind.
    EXPECT_EQ(rows(s, "select count(*) from user_types"), "4");
    // The three are STREET, CITY and ZIP. Had the refused replace taken effect, a single attribute
    // A would be left.
    EXPECT_EQ(rows(s, "select count(*) from user_type_attrs where type_name = 'ADDRESS_T'"), "3");

    // Dependents go first, or FORCE drops the type anyway.
    s.run("drop type people_t");
    // Possible only now that PEOPLE_T, whose element it is, has gone. Dropping it in turn frees
    // ADDRESS_T for the replace that failed with 2303 above.
    s.run("drop type person_t");
    s.run("create or replace type address_t as object (line varchar2(80))");
    EXPECT_EQ(rows(s, "select attr_name from user_type_attrs where type_name = 'ADDRESS_T'"), "LINE");
    s.run("create type holder_t as object (a address_t)");
    // HOLDER_T still has an attribute of this type, so a plain DROP would fail. With FORCE the
    // type goes and HOLDER_T stays listed.
    s.run("drop type address_t force");
    EXPECT_EQ(rows(s, "select type_name from user_types order by 1"), "HOLDER_T;PHONES_T");
}

TEST_F(Types, DescribeGivesEveryAttributeWithItsType)
{
    // The name is taken by the rules of SQL: unquoted lower case finds the type.
    OCIParam* t = describe("scott.person_t");
    ASSERT_NE(t, nullptr) << s.errorText();
    EXPECT_EQ(get<ub1>(t, OCI_ATTR_PTYPE), OCI_PTYPE_TYPE);
    EXPECT_EQ(get<OCITypeCode>(t, OCI_ATTR_TYPECODE), OCI_TYPECODE_OBJECT);
    EXPECT_EQ(get<ub1>(t, OCI_ATTR_IS_FINAL_TYPE), 0);
    // NOTES, a CLOB, is what makes this 1.
    EXPECT_EQ(get<ub1>(t, OCI_ATTR_HAS_LOB), 1);
    EXPECT_EQ(text(t, OCI_ATTR_NAME), "PERSON_T");
    EXPECT_EQ(text(t, OCI_ATTR_SCHEMA_NAME), "SCOTT");
    // SALARY, declared without a precision, is told by precision 0 and scale -127, while BIG,
    // NUMBER(10), has 10 and 0. SEEN carries its fractional digits in the scale. CV shares data
    // type 108 with ADDR, and only the typecode, 58 against 108, tells them apart.
    EXPECT_EQ(attributes(t),
              "NAME:1:VARCHAR2:30:0:0:9;ADDR:108:SCOTT.ADDRESS_T:2000:0:0:108;BORN:12:DATE:7:0:0:12;"
              "SALARY:2:NUMBER:22:0:-127:2;RATIO:2:NUMBER:22:5:2:2;BIG:2:NUMBER:22:10:0:2;"
              "SMALL:2:NUMBER:22:9:0:2;SEEN:187:TIMESTAMP:11:0:3:187;NOTES:112:CLOB:4000:0:0:112;"
              "PHOTO:23:RAW:16:0:0:95;BOSS:110:SCOTT.PERSON_T:36:0:0:110;CV:108:SYS.XMLTYPE:2000:0:0:58");
    OCIParam* name = attribute(t, 1);
    EXPECT_EQ(get<ub2>(name, OCI_ATTR_CHARSET_ID), 873);
    EXPECT_EQ(get<ub1>(name, OCI_ATTR_CHARSET_FORM), SQLCS_IMPLICIT);
    EXPECT_EQ(get<ub2>(attribute(t, 3), OCI_ATTR_CHARSET_ID), 0); // a date has no character set

    // The nested object's type is reached through its descriptor's REF, as a client walks it.
    OCIRef* ref = get<OCIRef*>(attribute(t, 2), OCI_ATTR_REF_TDO);
    ASSERT_NE(ref, nullptr);
    OCIType* addr = nullptr;
    // Pinning turns the REF into a pointer to the type descriptor, which the describe below takes
    // in place of a name.
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, ref, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 reinterpret_cast<dvoid**>(&addr)),
              OCI_SUCCESS)
        << s.errorText();
    // The length is 0 because the object is given by pointer. This reuses the fixture's handle, so
    // from here on the parameters are those of ADDRESS_T, and t is not used again.
    ASSERT_EQ(api().OCIDescribeAny(s.svc, s.err, addr, 0, OCI_OTYPE_PTR, OCI_DEFAULT, OCI_PTYPE_TYPE, dsc),
              OCI_SUCCESS)
        << s.errorText();
    // CITY, declared as 20 characters, is described as 80 bytes, four for each character. STREET
    // was declared in bytes and stays at 30.
    EXPECT_EQ(attributes(topParam()), "STREET:1:VARCHAR2:30:0:0:9;CITY:1:VARCHAR2:80:0:0:9;ZIP:2:NUMBER:22:5:0:2");
    api().OCIObjectUnpin(s.env, s.err, addr);

    // The same descriptor by name, from the environment's cache.
    OCIType* byName = nullptr;
    ASSERT_EQ(api().OCITypeByName(s.env, s.err, s.svc, reinterpret_cast<const OraText*>("SCOTT"), 5,
                                  reinterpret_cast<const OraText*>("ADDRESS_T"), 9, nullptr, 0, OCI_DURATION_SESSION,
                                  OCI_TYPEGET_ALL, &byName),
              OCI_SUCCESS)
        << s.errorText();
    // The pointers are compared, not the contents: both ways must lead to one descriptor in the
    // environment.
    EXPECT_EQ(byName, addr);
}

TEST_F(Types, CollectionsDescribeTheirElement)
{
    // One collection of a built-in type and one of an object type, named in upper and lower case.
    // A bound of 0 stands for a nested table, which has no limit.
    struct Case {
        const char* type;
        OCITypeCode kind;
        ub4 bound;
        std::string element; // data type:type name:size:typecode
    } cases[] = {
        {"PHONES_T", OCI_TYPECODE_VARRAY, 3, "1:VARCHAR2:20:9"},
        {"people_t", OCI_TYPECODE_TABLE, 0, "108:SCOTT.PERSON_T:2000:108"},
    };
    for (const Case& c : cases) {
        OCIParam* t = describe(c.type);
        ASSERT_NE(t, nullptr) << c.type << ": " << s.errorText();
        // The typecode is the same for both kinds. Whether it is a varray or a table shows only in
        // the collection typecode.
        EXPECT_EQ(get<OCITypeCode>(t, OCI_ATTR_TYPECODE), OCI_TYPECODE_NAMEDCOLLECTION) << c.type;
        EXPECT_EQ(get<OCITypeCode>(t, OCI_ATTR_COLLECTION_TYPECODE), c.kind) << c.type;
        EXPECT_EQ(get<ub2>(t, OCI_ATTR_NUM_TYPE_ATTRS), 0) << c.type;
        // A collection has no attribute list. Its element is a parameter of its own, which also
        // carries the bound.
        OCIParam* e = get<OCIParam*>(t, OCI_ATTR_COLLECTION_ELEMENT);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(get<ub1>(e, OCI_ATTR_PTYPE), OCI_PTYPE_TYPE_COLL);
        EXPECT_EQ(get<ub4>(e, OCI_ATTR_NUM_ELEMS), c.bound) << c.type;
        const std::string schema = text(e, OCI_ATTR_SCHEMA_NAME);
        // The same form as in attributes(), without name, precision and scale: PHONES_T gives
        // "1:VARCHAR2:20:9".
        EXPECT_EQ(std::to_string(get<ub2>(e, OCI_ATTR_DATA_TYPE)) + ":" + (schema.empty() ? "" : schema + ".") +
                      text(e, OCI_ATTR_TYPE_NAME) + ":" + std::to_string(get<ub2>(e, OCI_ATTR_DATA_SIZE)) + ":" +
                      std::to_string(get<OCITypeCode>(e, OCI_ATTR_TYPECODE)),
                  c.element)
            << c.type;
    }
}

TEST_F(Types, NamesThatDoNotResolveAreReported)
{
    // A quoted name keeps its case, and no type is named in lower case.
    for (const char* name : {"\"person_t\"", "no_such_t", "scott.", "a.b.c"}) {
        // The other names are one that does not exist, one with nothing after the dot and one with
        // too many parts. They all give the same code.
        EXPECT_EQ(describe(name), nullptr) << name;
        EXPECT_EQ(s.errorCode(), 4043) << name << ": " << s.errorText();
    }
    // SYS.XMLTYPE is there in every database.
    OCIParam* x = describe("sys.xmltype");
    ASSERT_NE(x, nullptr) << s.errorText();
    EXPECT_EQ(get<OCITypeCode>(x, OCI_ATTR_TYPECODE), OCI_TYPECODE_OPAQUE);
}

TEST_F(Types, TypeReferencesRoundTripThroughHex)
{
    OCIParam* t = describe("PERSON_T");
    ASSERT_NE(t, nullptr);
    OCIRef* tdoRef = get<OCIRef*>(t, OCI_ATTR_REF_TDO);

    // A new REF takes the descriptor's REF and pins the type, as the access library does.
    OCIRef* own = nullptr;
    // A REF is made without a type descriptor and starts out null. The assignment below fills it.
    ASSERT_EQ(api().OCIObjectNew(s.env, s.err, s.svc, OCI_TYPECODE_REF, nullptr, nullptr, OCI_DURATION_SESSION, 1,
                                 reinterpret_cast<dvoid**>(&own)),
              OCI_SUCCESS);
    EXPECT_TRUE(api().OCIRefIsNull(s.env, own));
    ASSERT_EQ(api().OCIRefAssign(s.env, s.err, tdoRef, &own), OCI_SUCCESS);
    EXPECT_FALSE(api().OCIRefIsNull(s.env, own));

    const ub4 size = api().OCIRefHexSize(s.env, own);
    ASSERT_GT(size, 0u);
    // The buffer has exactly the size OCI asked for. len goes in as that capacity and comes back
    // as the length written.
    std::string hex(size, '\0');
    ub4 len = size;
    ASSERT_EQ(api().OCIRefToHex(s.env, s.err, own, reinterpret_cast<OraText*>(hex.data()), &len), OCI_SUCCESS);
    EXPECT_EQ(len, size);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    // Two hex digits are one byte, so this buffer is one byte short. The call must refuse it and
    // leave the text in hex usable, since OCIRefFromHex reads it next.
    ub4 tooShort = size - 2;
    EXPECT_EQ(api().OCIRefToHex(s.env, s.err, own, reinterpret_cast<OraText*>(hex.data()), &tooShort), OCI_ERROR);

    // Starting from null, the call makes a new REF, which is freed with the others at the end.
    OCIRef* back = nullptr;
    ASSERT_EQ(api().OCIRefFromHex(s.env, s.err, s.svc, reinterpret_cast<const OraText*>(hex.data()), len, &back),
              OCI_SUCCESS);
    OCIType* a = nullptr;
    OCIType* b = nullptr;
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, own, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 reinterpret_cast<dvoid**>(&a)),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIObjectPin(s.env, s.err, back, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION, OCI_LOCK_NONE,
                                 reinterpret_cast<dvoid**>(&b)),
              OCI_SUCCESS);
    // The REF rebuilt from text must lead to the very descriptor that the first one does.
    EXPECT_EQ(a, b);

    // Text that no REF gave is refused, and a null REF pins nothing.
    for (const char* bad : {"ABC", "ZZ", "00FF"}) {
        OCIRef* r = nullptr;
        EXPECT_EQ(api().OCIRefFromHex(s.env, s.err, s.svc, reinterpret_cast<const OraText*>(bad),
                                      static_cast<ub4>(std::strlen(bad)), &r),
                  OCI_ERROR)
            << bad;
    }
    OCIRef* empty = nullptr;
    ASSERT_EQ(api().OCIObjectNew(s.env, s.err, s.svc, OCI_TYPECODE_REF, nullptr, nullptr, OCI_DURATION_SESSION, 1,
                                 reinterpret_cast<dvoid**>(&empty)),
              OCI_SUCCESS);
    dvoid* none = nullptr;
    EXPECT_EQ(api().OCIObjectPin(s.env, s.err, empty, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION, OCI_LOCK_NONE, &none),
              OCI_ERROR);
    // Frees the three REFs made here. tdoRef is left out because it came from the describe.
    for (OCIRef* r : {own, back, empty})
        EXPECT_EQ(api().OCIObjectFree(s.env, s.err, r, 0), OCI_SUCCESS);
}

TEST_F(Types, NewInstancesAreNullWithNullAttributes)
{
    OCIType* tdo = nullptr;
    ASSERT_EQ(api().OCITypeByName(s.env, s.err, s.svc, reinterpret_cast<const OraText*>("SCOTT"), 5,
                                  reinterpret_cast<const OraText*>("PERSON_T"), 8, nullptr, 0, OCI_DURATION_SESSION,
                                  OCI_TYPEGET_ALL, &tdo),
              OCI_SUCCESS);
    dvoid* obj = nullptr;
    ASSERT_EQ(api().OCIObjectNew(s.env, s.err, s.svc, OCI_TYPECODE_OBJECT, tdo, nullptr, OCI_DURATION_SESSION, 1, &obj),
              OCI_SUCCESS)
        << s.errorText();
    // This points at the object's own null structure, not a copy. The cases below write to it and
    // pass it to OCIObjectGetAttr.
    OCIInd* ind = nullptr;
    ASSERT_EQ(api().OCIObjectGetInd(s.env, s.err, obj, reinterpret_cast<dvoid**>(&ind)), OCI_SUCCESS);
    // The object's own indicator, then NAME, ADDR's part (its own, STREET, CITY, ZIP), BORN ... CV.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ind[i], OCI_IND_NULL) << i;

    // The indicators lie flat in declaration order, with an embedded object's part in place: 0 is
    // the object, 1 NAME, 2 ADDR, 3 to 5 its attributes, 6 BORN, and so on to 15 for CV. That
    // makes 16 entries for 12 attributes.
    struct Case {
        std::vector<const char*> path;
        int indicator;   // position in the object's null structure
        bool valueIsSlot; // the value is the attribute's own slot (not an embedded object)
    } cases[] = {
        {{"NAME"}, 1, true},
        {{"addr"}, 2, false}, // names are found in any case
        {{"ADDR", "STREET"}, 3, true},
        {{"ADDR", "ZIP"}, 5, true},
        {{"BORN"}, 6, true},
        {{"CV"}, 15, true},
    };
    for (const Case& c : cases) {
        std::vector<const OraText*> names;
        std::vector<ub4> lengths;
        for (const char* n : c.path) {
            names.push_back(reinterpret_cast<const OraText*>(n));
            lengths.push_back(static_cast<ub4>(std::strlen(n)));
        }
        // Each indicator is told apart by its value.
        ind[c.indicator] = static_cast<OCIInd>(OCI_IND_NOTNULL);
        // Starts as null, so a call that leaves it untouched fails the check.
        OCIInd status = OCI_IND_NULL;
        dvoid* nullStruct = nullptr;
        dvoid* value = nullptr;
        OCIType* attrTdo = nullptr;
        ASSERT_EQ(api().OCIObjectGetAttr(s.env, s.err, obj, ind, tdo, names.data(), lengths.data(),
                                         static_cast<ub4>(names.size()), nullptr, 0, &status, &nullStruct, &value,
                                         &attrTdo),
                  OCI_SUCCESS)
            << c.path.back() << ": " << s.errorText();
        EXPECT_EQ(status, OCI_IND_NOTNULL) << c.path.back();
        EXPECT_NE(value, nullptr) << c.path.back();
        // Only the embedded object comes back with a type descriptor, which a caller needs to go
        // on into its attributes.
        EXPECT_EQ(attrTdo != nullptr, !c.valueIsSlot) << c.path.back();
        if (!c.valueIsSlot) {
            // The null structure of ADDR is the part of the parent's that begins at its own
            // indicator, here ind + 2.
            EXPECT_EQ(nullStruct, ind + c.indicator);
        }
        // Put back to null so that the next case again has a single entry set.
        ind[c.indicator] = OCI_IND_NULL;
    }
    // A string attribute's value is its OCIString, empty in a new object.
    const OraText* name = reinterpret_cast<const OraText*>("NAME");
    // Serves both lookups below, as "NAME" and "NOPE" have four letters each.
    ub4 len = 4;
    dvoid* value = nullptr;
    OCIInd status = 0;
    ASSERT_EQ(api().OCIObjectGetAttr(s.env, s.err, obj, ind, tdo, &name, &len, 1, nullptr, 0, &status, nullptr, &value,
                                     nullptr),
              OCI_SUCCESS);
    // The attribute is null, yet its slot already holds an OCIString that can be asked for its
    // size.
    EXPECT_EQ(api().OCIStringSize(s.env, *static_cast<OCIString**>(value)), 0u);

    const OraText* bad = reinterpret_cast<const OraText*>("NOPE");
    EXPECT_EQ(api().OCIObjectGetAttr(s.env, s.err, obj, ind, tdo, &bad, &len, 1, nullptr, 0, &status, nullptr, &value,
                                     nullptr),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 22305);
    EXPECT_EQ(api().OCIObjectFree(s.env, s.err, obj, 0), OCI_SUCCESS);
}


// A C program written from the published interface walks a type as it would on a server.
TEST_F(Types, APlainCClientDescribesAndPinsTypes)
{
    QProcess p;
    // The process gets this environment in place of the inherited one, so it starts as a copy of
    // the system's to keep what the client needs to run. The password goes in here and not among
    // the arguments.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TYPE_CLIENT_PASSWORD", "tiger");
    p.setProcessEnvironment(e);
    // The client opens the same database from a second process while the fixture's session is
    // still logged on, and must find the types created there.
    p.start(QZ_TYPE_CLIENT, {"scott", QString::fromStdString(db.path()), "person_t"});
    // Also false if the program could not be started, and then there is no output to compare.
    ASSERT_TRUE(p.waitForFinished(qztest::kHangLimitMs));
    // Reading takes the output out of the process's buffer, so it is kept for both checks below.
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out << p.readAllStandardError().toStdString();
    // The figures match those of the describe test, reached here from a separate program. The
    // first line repeats the name as it was given, in lower case. The closing lines say that
    // looking up by name and going through hex both lead back to the pinned descriptor.
    EXPECT_EQ(out,
              "type person_t typecode 108\n"
              "  NAME type 1 size 30 typecode 9 precision 0 scale 0\n"
              "  ADDR type 108 size 2000 typecode 108 precision 0 scale 0 of SCOTT.ADDRESS_T\n"
              "  BORN type 12 size 7 typecode 12 precision 0 scale 0\n"
              "  SALARY type 2 size 22 typecode 2 precision 0 scale -127\n"
              "  RATIO type 2 size 22 typecode 2 precision 5 scale 2\n"
              "  BIG type 2 size 22 typecode 2 precision 10 scale 0\n"
              "  SMALL type 2 size 22 typecode 2 precision 9 scale 0\n"
              "  SEEN type 187 size 11 typecode 187 precision 0 scale 3\n"
              "  NOTES type 112 size 4000 typecode 112 precision 0 scale 0\n"
              "  PHOTO type 23 size 16 typecode 95 precision 0 scale 0\n"
              "  BOSS type 110 size 36 typecode 110 precision 0 scale 0 of SCOTT.PERSON_T\n"
              "  CV type 108 size 2000 typecode 58 precision 0 scale 0 of SYS.XMLTYPE\n"
              "pinned SCOTT.ADDRESS_T\n"
              "    STREET type 1 size 30 typecode 9 precision 0 scale 0\n"
              "    CITY type 1 size 80 typecode 9 precision 0 scale 0\n"
              "    ZIP type 2 size 22 typecode 2 precision 5 scale 0\n"
              "by name: same descriptor\n"
              "from hex: same descriptor\n");
}
