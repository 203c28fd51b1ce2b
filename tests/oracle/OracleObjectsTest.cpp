// TOracleObject against the embedded client: a type's attributes described, nested
// objects flattened into one list, the library's data types, null indicators of a new
// object and the errors of the type lookup.
#include "OracleObjects.h"
#include "EmbeddedDb.h"

#include "OracleCI.h"
#include "OracleErrors.h"
#include "OracleQuery.h"
#include "OracleSession.h"

namespace {

class ObjectTest : public qztest::LoggedOnDb {
protected:
    void SetUp() override
    {
        LoggedOnDb::SetUp();
        if (HasFatalFailure())
            return;
        run(*s, {"create type address_t as object (street varchar2(30), city varchar2(20), zip number(5))",
                 "create type person_t as object (name varchar2(30), addr address_t, born date, salary number, "
                 "ratio number(5,2), big number(10), small number(9), seen timestamp(3), boss ref person_t, "
                 "cv sys.xmltype) not final",
                 "create type phones_t as varray(3) of varchar2(20)"});
    }
};

using qztest::raised;

} // namespace

TEST_F(ObjectTest, AttributesAreDescribedWithNestedObjectsFlattened)
{
    // The type name is upper-cased, so lower case finds the type.
    TOracleObject o(s.get(), QStringLiteral("scott.person_t"));
    EXPECT_FALSE(o.IsCollection());
    struct Expected {
        const char* name;
        int dataType;
        const char* typeName;
        int precision, scale;
    } expected[] = {
        {"NAME", 5, "", 0, 0},
        {"ADDR", 108, "SCOTT.ADDRESS_T", 0, 0},
        {"ADDR.STREET", 5, "", 0, 0},
        {"ADDR.CITY", 5, "", 0, 0},
        {"ADDR.ZIP", 3, "", 5, 0},
        {"BORN", 12, "", 0, 0},
        {"SALARY", 4, "", 0, 0}, // NUMBER without precision is a float
        {"RATIO", 4, "", 5, 2},  // a scale makes a float
        {"BIG", 4, "", 10, 0},   // more than nine digits do not fit an integer
        {"SMALL", 3, "", 9, 0},
        {"SEEN", 187, "", 0, 3},
        {"BOSS", 110, "SCOTT.PERSON_T", 0, 0},
        {"CV", 108, "SYS.XMLTYPE", 0, 0},
    };
    ASSERT_EQ(o.AttrCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < o.AttrCount(); ++i) {
        const TObjectAttribute* a = o.GetAttr(i);
        const Expected& e = expected[i];
        EXPECT_EQ(a->Name, QLatin1String(e.name));
        EXPECT_EQ(a->DataType, e.dataType) << e.name;
        EXPECT_EQ(a->TypeName, QLatin1String(e.typeName)) << e.name;
        EXPECT_EQ(a->Precision, e.precision) << e.name;
        EXPECT_EQ(a->Scale, e.scale) << e.name;
        EXPECT_FALSE(a->IsCollection) << e.name;
        // Every attribute has an indicator of its own, in description order.
        EXPECT_EQ(a->IndicatorOffset, 2 * (i + 1)) << e.name;
    }
    EXPECT_EQ(o.FindAttr(QStringLiteral("name"), false)->DataSize, 30);
    EXPECT_EQ(o.FindAttr(QStringLiteral("NAME"), false)->CharSetId, 873);
    // An embedded object takes no slot of its own: its first attribute starts where it does.
    EXPECT_EQ(o.FindAttr(QStringLiteral("addr"), true)->ValueOffset,
              o.FindAttr(QStringLiteral("addr.street"), true)->ValueOffset);
}

TEST_F(ObjectTest, ANewObjectIsNullAndSoAreItsAttributes)
{
    s->NullValue = nvNull;
    TOracleObject o(s.get(), QStringLiteral("SCOTT.PERSON_T"));
    EXPECT_TRUE(o.IsNull());
    for (const char* name : {"name", "Addr", "addr.zip", "born", "boss", "cv"}) {
        EXPECT_TRUE(o.AttrIsNull(QLatin1String(name))) << name;
        EXPECT_TRUE(o.FindAttr(QLatin1String(name), true)->GetValue().isNull()) << name;
    }
    s->NullValue = nvUnAssigned;
    EXPECT_TRUE(o.FindAttr(QStringLiteral("born"), true)->GetValue().isEmpty());
    EXPECT_EQ(o.FindAttr(QStringLiteral("nope"), false), nullptr);
    EXPECT_EQ(raised([&] { o.AttrIsNull(QStringLiteral("nope")); }), QStringLiteral("Unknown attribute: nope"));
}

TEST_F(ObjectTest, ACollectionTypeHasItsElementAsOnlyAttribute)
{
    TOracleObject o(s.get(), QStringLiteral("phones_t"));
    EXPECT_TRUE(o.IsCollection());
    EXPECT_EQ(o.CollectionKind(), OCI_TYPECODE_VARRAY);
    ASSERT_EQ(o.AttrCount(), 1);
    const TObjectAttribute* e = o.GetAttr(0);
    EXPECT_EQ(e, o.ElementAttr());
    EXPECT_TRUE(e->Name.isEmpty());
    EXPECT_EQ(e->DataType, SQLT_STR);
    EXPECT_EQ(e->DataSize, 20);
}

TEST_F(ObjectTest, TypesThatCannotBeFoundAreReported)
{
    EXPECT_EQ(raised([&] { TOracleObject o(s.get(), QString()); }), QStringLiteral("You must supply an object type"));
    // A type named in mixed case would need quotes, and the name is upper-cased.
    run(*s, {"create type \"Mixed_t\" as object (a number)"});
    for (const char* name : {"scott.no_such_t", "\"Mixed_t\"", "Mixed_t"}) {
        try {
            TOracleObject o(s.get(), QLatin1String(name));
            ADD_FAILURE() << name << " was found";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.ErrorCode, 4043) << name;
        }
    }
    EXPECT_TRUE(OracleObjectList.lock()->empty());
}

TEST_F(ObjectTest, ReferenceAttributesAreCachedPerNameAndMarkTheirObject)
{
    TOracleObject o(s.get(), QStringLiteral("SCOTT.PERSON_T"));
    TOracleReference* boss = o.RefAttr(QStringLiteral("boss"));
    EXPECT_EQ(o.RefAttr(QStringLiteral("BOSS")), boss);
    EXPECT_EQ(boss->TypeName, QStringLiteral("SCOTT.PERSON_T"));
    EXPECT_TRUE(boss->IsNull());
    EXPECT_EQ(boss->AsHexString(), QString());
    EXPECT_EQ(raised([&] { o.RefAttr(QStringLiteral("name")); }), QStringLiteral("Attribute name is not a reference"));

    // Clearing gives the REF a value of its own (null), so the object is no longer null.
    boss->Clear();
    EXPECT_FALSE(o.IsNull());
    EXPECT_TRUE(o.AttrIsNull(QStringLiteral("boss")));

    // A change inside an embedded object gives that object a value, not its other attributes.
    TOracleObject p(s.get(), QStringLiteral("SCOTT.PERSON_T"));
    p.AttributeChanged(QStringLiteral("ADDR.CITY"));
    EXPECT_FALSE(p.IsNull());
    EXPECT_FALSE(p.AttrIsNull(QStringLiteral("addr")));
    EXPECT_TRUE(p.AttrIsNull(QStringLiteral("addr.city")));
    EXPECT_TRUE(p.AttrIsNull(QStringLiteral("addr.zip")));
}

TEST_F(ObjectTest, AReferenceOfItsOwnLooksItsTypeUp)
{
    TOracleReference r(s.get(), QStringLiteral("scott.address_t"));
    EXPECT_TRUE(r.IsNull());
    EXPECT_EQ(r.AsHexString(), QString());
    try {
        TOracleReference bad(s.get(), QStringLiteral("scott.no_such_t"));
        ADD_FAILURE() << "an unknown type was found";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 4043);
    }
    EXPECT_EQ(OracleReferenceList.lock()->size(), 1u);
}

TEST_F(ObjectTest, AttributesOfANullObjectAreNullWhateverTheirOwnIndicators)
{
    // A server leaves the attribute indicators of an atomically null object as they
    // were; only the object's own indicator says null.
    TOracleObject o(s.get(), QStringLiteral("SCOTT.PERSON_T"));
    o.AttributeChanged(QStringLiteral("ADDR.CITY"));
    o.Indicator()[o.FindAttr(QStringLiteral("addr.city"), true)->IndicatorOffset / 2] = 0;
    ASSERT_FALSE(o.AttrIsNull(QStringLiteral("addr.city")));
    // The embedded object made null again hides its attribute's value.
    o.Indicator()[o.FindAttr(QStringLiteral("addr"), true)->IndicatorOffset / 2] = -1;
    EXPECT_TRUE(o.AttrIsNull(QStringLiteral("addr.city")));
    // So does the object itself.
    o.Indicator()[o.FindAttr(QStringLiteral("addr"), true)->IndicatorOffset / 2] = 0;
    *o.Indicator() = -1;
    EXPECT_TRUE(o.AttrIsNull(QStringLiteral("addr")));
    EXPECT_TRUE(o.AttrIsNull(QStringLiteral("addr.city")));
}

TEST_F(ObjectTest, AnObjectCreatedInAnObjectTableIsWrittenToItsRowAtCommit)
{
    run(*s, {"create table people of person_t"});
    TOracleObject o(s.get(), QStringLiteral("person_t"), QStringLiteral("scott.people"));
    EXPECT_TRUE(o.IsNull());
    // A caller puts values into the instance's slots through the client and tells the object.
    auto setName = [&](const QByteArray& text) {
        OCIInd* ind = nullptr;
        auto** slot = static_cast<OCIString**>(o.AttrValue(*o.FindAttr(QStringLiteral("name"), true), &ind));
        o.Check(OCI_FN(OCIStringAssignText)(s->Environment(), o.ErrorHandle(),
                                            reinterpret_cast<const OraText*>(text.constData()),
                                            static_cast<ub4>(text.size()), slot));
        *ind = 0;
        o.AttributeChanged(QStringLiteral("NAME"));
    };
    setName("Ann");
    OCIInd* zipInd = nullptr;
    auto* zip = static_cast<OCINumber*>(o.AttrValue(*o.FindAttr(QStringLiteral("addr.zip"), true), &zipInd));
    const int32_t seven = 7;
    o.Check(OCI_FN(OCINumberFromInt)(o.ErrorHandle(), &seven, sizeof seven, OCI_NUMBER_SIGNED, zip));
    *zipInd = 0;
    o.AttributeChanged(QStringLiteral("ADDR.ZIP"));

    auto people = [&] {
        TOracleQuery q;
        q.SetSession(s.get());
        q.SetWideSQL(QStringLiteral("select name, p.addr.zip, p.addr.city from people p"));
        q.Execute();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldAsString(0) + QLatin1Char('|') + q.FieldAsString(1) + QLatin1Char('|') + q.FieldAsString(2);
        return out.join(QLatin1Char(';'));
    };
    s->Commit();
    EXPECT_EQ(people(), QStringLiteral("Ann|7|"));
    // A later change marked through the object rewrites the same row.
    setName("Bea");
    s->Commit();
    EXPECT_EQ(people(), QStringLiteral("Bea|7|"));

    // A table of another type, or none, is the server's error.
    try {
        TOracleObject wrong(s.get(), QStringLiteral("address_t"), QStringLiteral("people"));
        ADD_FAILURE() << "an object of another type was made in the table";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 932);
    }
    try {
        TOracleObject none(s.get(), QStringLiteral("person_t"), QStringLiteral("scott.nosuch"));
        ADD_FAILURE() << "an object was made in a table that does not exist";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 4043);
    }
}
