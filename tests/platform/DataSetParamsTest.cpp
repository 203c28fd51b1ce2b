/*
 * Checks how a parameter settles its data type and value, and how a list of parameters finds,
 * copies and gives away its members. A typed setter fixes both the field type and the variant
 * type, while a plain value decides the type only if none is set yet. The list owns its
 * parameters: copies belong to the new list, and a removed one passes to the caller until another
 * list takes it.
 */
#include "Params.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(DataSetParams, TypedSettersKeepTheirVariantTypeAndFieldType)
{
    TParams params;
    struct Case {
        const char* name;
        std::function<void(TParam&)> set;
        TFieldType type;
        uint16_t vt;
    };
    const Case cases[] = {
        {"I", [](TParam& p) { p.SetAsInteger(7); }, ftInteger, varInteger},
        {"S", [](TParam& p) { p.SetAsSmallInt(7); }, ftSmallint, varSmallint},
        {"L", [](TParam& p) { p.SetAsLargeInt(int64_t(1) << 40); }, ftLargeint, varInt64},
        {"F", [](TParam& p) { p.SetAsFloat(2.5); }, ftFloat, varDouble},
        {"C", [](TParam& p) { p.SetAsCurrency(2.5); }, ftCurrency, varCurrency},
        {"B", [](TParam& p) { p.SetAsBoolean(true); }, ftBoolean, varBoolean},
        {"D", [](TParam& p) { p.SetAsDateTime(45000.5); }, ftDateTime, varDate},
        {"T", [](TParam& p) { p.SetAsString(QStringLiteral("x")); }, ftString, varOleStr},
        {"M", [](TParam& p) { p.SetAsMemo(QStringLiteral("x")); }, ftMemo, varOleStr},
        {"O", [](TParam& p) { p.SetAsBlob(QByteArray("\0\1", 2)); }, ftBlob, varArray | varByte},
    };
    for (const auto& c : cases) {
        // Each parameter starts as ftUnknown, so the type checked below can come from nowhere but
        // the setter.
        TParam* p = params.CreateParam(ftUnknown, QString::fromLatin1(c.name), ptInput);
        c.set(*p);
        EXPECT_EQ(p->DataType(), c.type) << c.name;
        EXPECT_EQ(p->Value().type(), c.vt) << c.name;
        EXPECT_TRUE(p->Bound) << c.name;
    }
    // The lookup ignores case, finding "O" by "o". The blob holds a zero byte, so its length must
    // be kept and not found by scanning.
    EXPECT_EQ(params.ParamByName(QStringLiteral("o"))->AsBlob(), QByteArray("\0\1", 2));
}

TEST(DataSetParams, ValueOnAnUntypedParameterTakesItsTypeFromTheValue)
{
    TParams params;
    TParam* p = params.CreateParam(ftUnknown, QStringLiteral("A"), ptInput);
    p->SetValue(Variant(QStringLiteral("x")));
    EXPECT_EQ(p->DataType(), ftWideString);
    // A typed parameter keeps its type; a new type converts the value.
    p->SetValue(Variant(5));
    EXPECT_EQ(p->DataType(), ftWideString);
    p->SetDataType(ftInteger);
    EXPECT_EQ(p->Value().type(), varInteger);
    // SetAsString makes the parameter a string again, and the text cannot become a float. The type
    // change then yields Null and does not throw.
    p->SetAsString(QStringLiteral("not a number"));
    p->SetDataType(ftFloat);
    EXPECT_TRUE(p->Value().isNull());
    // Null and Unassigned stay apart; both read as no value.
    TParam* q = params.Add();
    EXPECT_TRUE(q->Value().isEmpty());
    EXPECT_TRUE(q->IsNull());
    // Clear turns a value that was never assigned into an explicit Null.
    q->Clear();
    EXPECT_TRUE(q->Value().isNull());
}

TEST(DataSetParams, ListFindsByNameCopiesAndHandsParametersOver)
{
    TParams a;
    a.CreateParam(ftInteger, QStringLiteral("Id"), ptInput)->SetAsInteger(1);
    a.CreateParam(ftString, QStringLiteral("Name"), ptInputOutput)->SetAsString(QStringLiteral("n"));
    EXPECT_EQ(a.IndexOf(QStringLiteral("NAME")), 1);
    EXPECT_EQ(a.FindParam(QStringLiteral("none")), nullptr);
    try {
        a.ParamByName(QStringLiteral("none"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Parameter 'none' not found"));
    }
    // Names are separated by semicolons, the blank after one is skipped, and the values come back
    // as an array in the order of the names.
    const Variant both = a.ParamValues(QStringLiteral("id; name"));
    ASSERT_EQ(both.arrayCount(), 2);
    EXPECT_EQ(both.at(1), Variant(QStringLiteral("n")));

    TParams b;
    b.Assign(a);
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_EQ(b[1]->ParamType, ptInputOutput);
    EXPECT_EQ(b[1]->Collection(), &b);
    b[0]->SetAsInteger(2);
    EXPECT_FALSE(b.IsEqual(a));
    a.AssignValues(b);
    EXPECT_EQ(a[0]->AsInteger(), 2);

    // Ownership moves to the caller, and the parameter's link to its list is cleared.
    std::unique_ptr<TParam> taken = b.RemoveParam(b[0]);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Collection(), nullptr);
    EXPECT_EQ(b.Count(), 1);
    // The list held two parameters, so the new one gets index 2. Deleting the first then shifts it
    // to 1, as the index is the current position.
    TParam* moved = a.AddParam(std::move(taken));
    EXPECT_EQ(moved->Index(), 2);
    a.Delete(0);
    EXPECT_EQ(moved->Index(), 1);
}
