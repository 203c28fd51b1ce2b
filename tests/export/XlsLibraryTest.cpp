// The .xls library's support pieces: hashes, the record table, BIFF strings,
// the palette and the screen units.

#include "XLSUtils.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"

TEST(XlsHashTest, CrcStartsAtItsSeedAndBucketsByRemainder)
{
    EXPECT_EQ(xls::crcHash(QByteArray()), 0x0FFFFFFFu);
    for (uint32_t buckets : {1u, 7u, 1024u, 4095u, 16383u})
        EXPECT_EQ(xls::bucketOf(xls::HashKind::Crc, QByteArray(), buckets), 0x0FFFFFFFu % buckets) << buckets;
    // One byte through the reflected table, no final inversion.
    uint32_t c = 0x0FFFFFFFu ^ 'a';
    for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    EXPECT_EQ(xls::crcHash("a"), c);
    EXPECT_EQ(xls::bucketOf(xls::HashKind::Crc2, "a", 7), c % 7);
}

TEST(XlsHashTest, AdditiveHashReducesAfterEveryByte)
{
    // 'a' + 'b' + 'c' = 294; reduced by 7 after each byte: 97 % 7 = 6,
    // (6 + 98) % 7 = 6, (6 + 99) % 7 = 0.
    EXPECT_EQ(xls::bucketOf(xls::HashKind::Additive, "abc", 7), 0u);
    EXPECT_EQ(xls::bucketOf(xls::HashKind::Additive, "abc", 1000), 294u);
}

TEST(XlsHashTest, ZeroBucketsAreRefused)
{
    // The count is taken as a 16-bit number, so 65536 is none as well.
    const std::function<void(int)> makers[] = {
        [](int n) { THashTable table(n); },
        [](int n) { THashedList list(n, [](THashItem) { return QByteArray(); }); },
        [](int n) { THashedStringList list(n); },
    };
    for (const auto& make : makers)
        for (int buckets : {0, 65536}) {
            try {
                make(buckets);
                ADD_FAILURE() << "a table of no buckets was made: " << buckets;
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Bad hash table size !"));
            }
        }
}

namespace {

struct Named {
    QByteArray name;
};

THashItem itemOf(const Named& n) { return reinterpret_cast<THashItem>(&n); }
QByteArray keyOf(THashItem item) { return reinterpret_cast<const Named*>(item)->name; }

} // namespace

TEST(XlsHashTest, HashTableFindsTheFirstExactKeyOfItsBucket)
{
    const Named a{"Arial"}, b{"arial"}, c{"Arial"}, d{"Tahoma"};
    for (const xls::HashKind kind : {xls::HashKind::Crc, xls::HashKind::Additive, xls::HashKind::Crc2}) {
        SCOPED_TRACE(int(kind));
        // One bucket puts every key in one list; 4095 spreads them.
        for (const int buckets : {1, 4095}) {
            THashTable table(buckets, keyOf, kind);
            EXPECT_EQ(table.BucketCount(), buckets);
            for (const Named* n : {&a, &b, &c, &d})
                table.Add(itemOf(*n));
            EXPECT_EQ(table.Find("Arial"), itemOf(a));
            EXPECT_TRUE(table.Found());
            EXPECT_EQ(table.Find("arial"), itemOf(b));
            EXPECT_EQ(table.Find("ARIAL"), 0);
            EXPECT_FALSE(table.Found());
            // Removing the first of equal keys uncovers the next one.
            table.Remove(itemOf(a));
            EXPECT_EQ(table.Find("Arial"), itemOf(c));
            table.Remove(itemOf(c));
            table.Remove(itemOf(c)); // no longer there: nothing changes
            EXPECT_EQ(table.Find("Arial"), 0);
            EXPECT_EQ(table.Find("Tahoma"), itemOf(d));
        }
    }
    // Without a callback every key is empty: only the empty key finds.
    THashTable bare(7);
    bare.Add(42);
    EXPECT_EQ(bare.GetKey(42), QByteArray());
    EXPECT_EQ(bare.Find(QByteArray()), 42);
    EXPECT_EQ(bare.Find("x"), 0);
}

TEST(XlsHashTest, HashedListKeepsItsItemsInOrder)
{
    const Named cells[] = {{QByteArray("\x00\x00\x01\x00", 4)}, {"B"}, {"C"}};
    THashedList list(16383, keyOf);
    for (const Named& n : cells)
        list.Add(itemOf(n));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Find("B"), itemOf(cells[1]));
    EXPECT_EQ(list.IndexOf("C"), 2);
    // A key of binary bytes is found as it is; the first position is found too.
    EXPECT_EQ(list.IndexOf(QByteArray("\x00\x00\x01\x00", 4)), 0);
    EXPECT_TRUE(list.Found());
    EXPECT_EQ(list.IndexOf("D"), -1);
    EXPECT_EQ(list.Find("D"), 0);
    EXPECT_FALSE(list.Found());
    EXPECT_EQ(list.Items(1), itemOf(cells[1]));
    EXPECT_THROW(list.Items(3), ERangeError);
}

TEST(XlsHashTest, HashedStringListFindsExactTextsInOrder)
{
    THashedStringList list(7);
    EXPECT_EQ(list.Add("SUM"), 0);
    EXPECT_EQ(list.Add("IF"), 1);
    EXPECT_EQ(list.IndexOf("IF"), 1);
    EXPECT_EQ(list.IndexOf("if"), -1);
    EXPECT_EQ(list.Strings(0), QByteArray("SUM"));
    // Many texts stay found: the list grows past its bucket count.
    for (int i = 0; i < 20000; ++i)
        list.Add(QByteArray::number(i));
    EXPECT_EQ(list.IndexOf("19999"), 20001);
    EXPECT_THROW(list.Strings(20002), ERangeError);
}

TEST(XlsDataTableTest, DistinctRecordsWithReferenceCounts)
{
    TVirtualDataTable table;
    EXPECT_EQ(table.Add("one"), 0);
    EXPECT_EQ(table.Add("one"), 0);
    EXPECT_EQ(table.RefCount(0), 2);
    // An equal replacement changes no count.
    EXPECT_EQ(table.Replace("one", "one"), 0);
    EXPECT_EQ(table.RefCount(0), 2);
    // Another record: one reference moves.
    EXPECT_EQ(table.Replace("one", "two"), 1);
    EXPECT_EQ(table.RefCount(0), 1);
    EXPECT_EQ(table.RefCount(1), 1);
    // Counts never go below 0, and records are never removed.
    table.Release(1);
    table.Release(1);
    EXPECT_EQ(table.RefCount(1), 0);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.IndexOf("two"), 1);
    // Replacing a record that is not there adds the new one only.
    EXPECT_EQ(table.Replace("none", "three"), 2);
    EXPECT_EQ(table.RefCount(2), 1);
}

TEST(XlsErrorTest, CodesSelectTheirMessages)
{
    const struct {
        uint8_t code;
        const char* argument;
        const char* message;
    } cases[] = {
        {0, nullptr, ""},
        {3, nullptr, "Invalid cell value or type"},
        {5, nullptr, "Invalid row or column number"},
        {7, nullptr, "Sheet name must have a length 1..255"},
        {9, "FOO", "Invalid function in formula: FOO"},
        {12, nullptr, "There are no sheets in the workbook"},
        {14, nullptr, "Reading of password-protected workbooks not supported"},
    };
    for (const auto& c : cases) {
        const EXLSError e = c.argument ? EXLSError(c.code, QString::fromLatin1(c.argument)) : EXLSError(c.code);
        EXPECT_EQ(e.Code, c.code);
        EXPECT_EQ(e.message(), QString::fromLatin1(c.message)) << int(c.code);
    }
}

TEST(XlsStringTest, BiffStringBodies)
{
    const struct {
        QByteArray ansi;
        QByteArray body;
    } cases[] = {
        {"abc", QByteArray::fromHex("00616263")},
        {QByteArray(), QByteArray::fromHex("00")},
        // e acute fits in 8 bits and stays one byte.
        {"\xE9", QByteArray::fromHex("00e9")},
        // The euro sign of the Western code page is U+20AC: UTF-16.
        {"a\x80", QByteArray::fromHex("016100ac20")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BIFFStringBody(c.ansi), c.body) << c.ansi.toHex().toStdString();
    EXPECT_EQ(WideToUTF16Bytes(QStringLiteral("A\u20AC")), QByteArray::fromHex("4100ac20"));
    EXPECT_EQ(AnsiToUTF16Bytes("\x80"), QByteArray::fromHex("ac20"));
    EXPECT_EQ(UTF16BytesToWide(QByteArray::fromHex("4100ac2000")), QStringLiteral("A\u20AC"));
}

TEST(XlsPaletteTest, NearestColours)
{
    const struct {
        TColor color; // 00BBGGRR
        int number;
    } cases[] = {
        {0x000000, 1},  // black
        {0xFFFFFF, 2},  // white
        {0x0000FF, 3},  // red
        {0x00FF00, 4},  // green
        {0xFF0000, 5},  // blue
        {0x00FFFF, 6},  // yellow
        {0x0000FE, 3},  // next to red
        {0x808080, 16}, // grey 50% (index 23)
        // Magenta is in the palette twice (numbers 7 and 26): the first wins.
        {0xFF00FF, 7},
        {0xFFFFCC, 20}, // light turquoise, also number 34
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestPaletteColor(c.color), c.number) << std::hex << c.color;
    EXPECT_EQ(PaletteToBIFFColor(3), 10);
    EXPECT_EQ(PaletteToBIFFColor(57), 64);
    EXPECT_EQ(PaletteToBIFFColor(58), 65);
}

TEST(XlsUnitsTest, WidthUnitsFollowTheScreen)
{
    const struct {
        int dpi;
        int pixels;
        double chars;
        int units;
        double points;
    } cases[] = {
        {96, 68, 9.0, 2487, 51.0},
        {96, 64, 59.0 / 7, 2341, 48.0},
        {120, 68, 7.0, 1934, 40.8},
    };
    for (const auto& c : cases) {
        SetXlsScreenDpi(c.dpi);
        EXPECT_DOUBLE_EQ(PixelsToChars(c.pixels), c.chars) << c.dpi;
        EXPECT_EQ(CharsToWidthUnits(PixelsToChars(c.pixels)), c.units) << c.dpi;
        EXPECT_DOUBLE_EQ(PixelsToPoints(c.pixels), c.points) << c.dpi;
    }
    SetXlsScreenDpi(120);
    EXPECT_EQ(XlsScreen().DefaultColWidth, 80);
    EXPECT_EQ(XlsScreen().DefaultRowHeight, 22);
    SetXlsScreenDpi(96);
    EXPECT_EQ(XlsScreen().DefaultColWidth, 64);
    EXPECT_EQ(XlsScreen().DefaultRowHeight, 17);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
}
