// The stored form of object values: what a schema file holds must decode exactly or be
// refused, whatever the file holds.
#include "ObjectValues.h"

#include <gtest/gtest.h>

using namespace qzdb;

TEST(ObjectValues, RecordsRoundTripExactly)
{
    ObjRecord addr;
    addr.typeKey = "SCOTT.ADDRESS_T";
    addr.fields = {{ObjField::Scalar, "Main", nullptr}, {ObjField::Scalar, "12345", nullptr}};
    ObjRecord person;
    person.typeKey = "SCOTT.PERSON_T";
    // text with the record's own marks and separators stays what it was
    person.fields = {{ObjField::Scalar, "A\x1eO3:x:N", nullptr},
                     {ObjField::Record, "", std::make_shared<ObjRecord>(addr)},
                     {ObjField::Null, "", nullptr},
                     {ObjField::Scalar, "", nullptr}};
    const std::string text = encodeRecord(person);
    EXPECT_EQ(text, "\x1eO14:SCOTT.PERSON_T4:S8:A\x1eO3:x:NR37:\x1eO15:SCOTT.ADDRESS_T2:S4:MainS5:12345NS0:");
    std::optional<ObjRecord> back = decodeRecord(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(encodeRecord(*back), text);
    ASSERT_EQ(back->fields.size(), 4u);
    EXPECT_EQ(back->fields[0].text, "A\x1eO3:x:N");
    ASSERT_TRUE(back->fields[1].record);
    EXPECT_EQ(back->fields[1].record->fields[1].text, "12345");
    EXPECT_EQ(back->fields[2].kind, ObjField::Null);
}

TEST(ObjectValues, DamagedTextIsNoRecord)
{
    std::string deep = "N";
    for (int i = 0; i < 80; ++i) {
        const std::string inner = deep;
        deep = "\x1eO3:A.B1:R" + std::to_string(inner.size()) + ":" + inner;
    }
    for (const std::string& bad : {std::string("plain text"), std::string("\x1eO"), std::string("\x1eO99:A.B0:"),
                                   std::string("\x1eO3:A.B2:N"), std::string("\x1eO3:A.B1:S9:ab"),
                                   std::string("\x1eO3:A.B1:NX"), std::string("\x1eO3:A.B1:R3:abc"),
                                   std::string("\x1eO3:A.B99999999999999999999:N"), std::string("\x1eX3:A.B0:"),
                                   std::string("\x1eO3:A.B-1:"), std::string("\x1eO03:A.B0:"),
                                   std::string("\x1eO3:A.B01:N"), deep})
        EXPECT_FALSE(decodeRecord(bad)) << bad;
}

TEST(ObjectValues, RowRefsParseOnlyTheirOwnForm)
{
    std::optional<RowRef> r = parseRowRef(rowRefValue("SCOTT", "PEOPLE", 42, 7));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->owner, "SCOTT");
    EXPECT_EQ(r->table, "PEOPLE");
    EXPECT_EQ(r->rowid, 42);
    EXPECT_EQ(r->oid, 7);
    EXPECT_EQ(refOfColumnText(refColumnText("R:A.B:1:2")), "R:A.B:1:2");
    for (const char* bad : {"T:SCOTT.PERSON_T", "R:SCOTT:1:1", "R:.B:1:1", "R:A.:1:1", "R:A.B:x:1", "R:A.B:1x:1",
                            "R:A.B:1", "R:A.B:1:", "R:A.B::1"})
        EXPECT_FALSE(parseRowRef(bad)) << bad;
    EXPECT_FALSE(refOfColumnText("R:A.B:1:2"));
}
