// Values read back from the server against the values a record holds.
#include "OracleValueCompare.h"

#include "OracleCompress.h"

#include "DateTime.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Fills just the three settings the table rows vary. The other members keep their defaults, and
// tests that need them set them on the result. Rows in which the length plays no part leave the
// data size at 0.
TValueComparison column(plat::TFieldType type, int oracleType, int dataSize = 0)
{
    TValueComparison c;
    c.FieldType = type;
    c.OracleType = oracleType;
    c.DataSize = dataSize;
    return c;
}

} // namespace

TEST(FieldValueEquals, ByTheColumnsType)
{
    const TDateTime day = EncodeDate(2020, 3, 15);
    // A TDateTime counts in days, so one second is 1/86400 of its unit.
    const double second = 1.0 / 86400;
    // The name identifies a failing row, f is the record's value and v the server's. Null equals
    // blank text and an empty BLOB but not the number 0. At 0.1 a float difference of 1e-12 passes
    // and 1e-9 does not. Dates may be one second apart and timestamps one millisecond, but not
    // two. Trailing blanks are ignored in string columns and count in a CLOB. A data size of 4
    // leaves room for three characters, so abcdef is cut to abc before comparing, but not in a
    // wide field.
    const struct {
        const char* name;
        TValueComparison field;
        Variant f;
        Variant v;
        bool equal;
    } rows[] = {
        {"both null", column(plat::ftFloat, 4), Variant::Null(), Variant::Null(), true},
        {"null and unassigned", column(plat::ftFloat, 4), Variant::Null(), Variant(), true},
        {"null and zero", column(plat::ftFloat, 4), Variant::Null(), Variant(0.0), false},
        {"blank text is empty", column(plat::ftString, 5), Variant::Null(), Variant("   "), true},
        {"blank record text is empty", column(plat::ftString, 5), Variant(" "), Variant::Null(), true},
        {"empty blob is empty", column(plat::ftBlob, 113), Variant::fromBytes({}), Variant::Null(), true},
        {"float rounding", column(plat::ftFloat, 4), Variant(0.1), Variant(0.1 + 1e-12), true},
        {"float change", column(plat::ftFloat, 4), Variant(0.1), Variant(0.1 + 1e-9), false},
        {"float near zero", column(plat::ftFloat, 4), Variant(1e-11), Variant(0.0), true},
        {"float off zero", column(plat::ftFloat, 4), Variant(1e-9), Variant(0.0), false},
        {"integer value of float column", column(plat::ftInteger, 4), Variant(int32_t(7)), Variant(7.0), true},
        {"char padding", column(plat::ftString, 96, 11), Variant("AB"), Variant("AB        "), true},
        {"varchar trailing blank", column(plat::ftString, 5, 11), Variant("AB"), Variant("AB "), true},
        {"leading blank counts", column(plat::ftString, 5, 11), Variant("AB"), Variant(" AB"), false},
        {"case counts", column(plat::ftString, 5, 11), Variant("ab"), Variant("AB"), false},
        {"server text cut to the field", column(plat::ftString, 5, 4), Variant("abc"), Variant("abcdef"), true},
        {"wide field not cut", column(plat::ftWideString, 5, 4), Variant("abc"), Variant("abcdef"), false},
        {"date a second later", column(plat::ftDateTime, 12), Variant::fromDate(day), Variant::fromDate(day + second),
         true},
        {"date two seconds later", column(plat::ftDateTime, 12), Variant::fromDate(day),
         Variant::fromDate(day + 2 * second), false},
        {"timestamp within a millisecond", column(plat::ftDateTime, 187), Variant::fromDate(day),
         Variant::fromDate(day + second / 1000), true},
        {"timestamp two milliseconds later", column(plat::ftDateTime, 187), Variant::fromDate(day),
         Variant::fromDate(day + 2 * second / 1000), false},
        {"clob", column(plat::ftOraClob, 112), Variant("long text"), Variant("long text"), true},
        {"clob trailing blank", column(plat::ftOraClob, 112), Variant("x"), Variant("x "), false},
        {"raw bytes", column(plat::ftBlob, 24), Variant::fromBytes("\x01\x02"), Variant::fromBytes("\x01\x02"), true},
        {"raw bytes differ", column(plat::ftBlob, 24), Variant::fromBytes("\x01\x02"), Variant::fromBytes("\x01\x03"),
         false},
        {"number column", column(plat::ftInteger, 3), Variant(int32_t(5)), Variant(int64_t(5)), true},
        {"number column differs", column(plat::ftInteger, 3), Variant(int32_t(5)), Variant(int32_t(6)), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FieldValueEquals(r.field, r.f, r.v), r.equal) << r.name;

    // With CompareWithOld set, a wide memo is taken as equal even when the texts differ. Clearing
    // the flag on the same column brings the difference back, so the flag alone decides.
    TValueComparison oldWideMemo = column(plat::ftWideMemo, 112);
    oldWideMemo.CompareWithOld = true;
    EXPECT_TRUE(FieldValueEquals(oldWideMemo, Variant("a"), Variant("b")));
    oldWideMemo.CompareWithOld = false;
    EXPECT_FALSE(FieldValueEquals(oldWideMemo, Variant("a"), Variant("b")));
}

TEST(FieldValueEquals, TextHeldAsUtf8BytesMeetsDecodedText)
{
    TValueComparison c = column(plat::ftWideString, 5, 21);
    // Tells the comparison that byte text in this column is UTF-8. In that form the name has seven
    // bytes for six characters, so comparing without decoding could not match.
    c.Utf8Column = true;
    const Variant bytes = Variant::fromAnsi(QStringLiteral("Müller").toUtf8());
    EXPECT_TRUE(FieldValueEquals(c, Variant(QStringLiteral("Müller")), bytes));
    // The bytes are now on the record's side, so decoding has to work for either argument. The two
    // trailing blanks are ignored after it, as for other string columns.
    EXPECT_TRUE(FieldValueEquals(c, bytes, Variant(QStringLiteral("Müller  "))));
    EXPECT_FALSE(FieldValueEquals(c, Variant(QStringLiteral("Muller")), bytes));
}

TEST(FieldValueEquals, CompressedServerValuesAreExpandedFirst)
{
    const QByteArray plain("a value stored compressed, a value stored compressed");
    // The length is given because the second byte is zero. Taken as a plain C string the signature
    // would end after its first byte.
    const QByteArray signature("\x91\x00\xA6\x38\x88\xB7\xCC\x1B", 8);
    TValueComparison c = column(plat::ftBlob, 113);
    // The callback changes the bytes in place and recognises a compressed value by its signature.
    // A value without it, like the plain record value, passes through as it is. The signature has
    // to be cut off first, since it is not part of the compressed data.
    c.ExpandBlob = [&](QByteArray& bytes) {
        if (bytes.startsWith(signature))
            bytes = DecompressBytes(QByteArrayView(bytes).sliced(signature.size()));
    };
    // The stored form is the signature followed by the compressed bytes, which is what the
    // callback above takes apart.
    const Variant stored = Variant::fromBytes(signature + CompressBytes(plain));
    EXPECT_TRUE(FieldValueEquals(c, Variant::fromBytes(plain), stored));
    // One more character on the record's side must still be noticed, so expansion does not simply
    // make the values equal.
    EXPECT_FALSE(FieldValueEquals(c, Variant::fromBytes(plain + "!"), stored));
    // Without the expansion the stored bytes are what counts.
    c.ExpandBlob = nullptr;
    EXPECT_FALSE(FieldValueEquals(c, Variant::fromBytes(plain), stored));
}
