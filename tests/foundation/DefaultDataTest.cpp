#include "DefaultData.h"

#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A fixture file of this test tree, found through the source folder the test
// main knows (a compiler cache may turn __FILE__ into a relative path).
QString fixturePath(const QString& name)
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

const QByteArray kPlain("SelectOnly=1\r\nReadOnly=true\r\ndefault language=DE\r\nsetup note=Welcome\r\n");
// kPlain scrambled, worked out by hand from the documented seeds, band and
// addend; the fixture default.dat holds exactly these bytes.
const QByteArray kScrambled = QByteArray::fromHex(
    "5f62676f6674446e67793e3f0d0a5b66656b446c6179367472756d0d0a67666060756f742c6b6a6462756a676e3e4a4c0d0a"
    "73667475702461647467305c6d6f60696c660d0a");

QString fixture() { return fixturePath(QStringLiteral("defaults/default.dat")); }

} // namespace

TEST(DefaultData, ScramblerIsItsOwnInverseWithAFixedKeyStream)
{
    EXPECT_EQ(ScrambleDefaults(kPlain), kScrambled);
    EXPECT_EQ(ScrambleDefaults(kScrambled), kPlain);

    // Bytes outside the band pass unchanged and do not advance the key
    // stream, so putting them anywhere changes nothing else.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QByteArray once = ScrambleDefaults(all);
    for (int b = 0; b < 256; ++b) {
        const bool inBand = b >= 0x20 && b < 0x70;
        if (!inBand)
            EXPECT_EQ(uint8_t(once[b]), b) << b;
        else
            EXPECT_EQ(uint8_t(once[b]) & 0xF0, b & 0xF0) << b; // stays in its group of 16
    }
    EXPECT_EQ(ScrambleDefaults(once), all);
    QByteArray spread = "\x01\x7F\xC4";
    spread += kPlain;
    spread.insert(20, "\x80\xFF\t");
    QByteArray expected = "\x01\x7F\xC4";
    expected += kScrambled;
    expected.insert(20, "\x80\xFF\t");
    EXPECT_EQ(ScrambleDefaults(spread), expected);

    TAnsiStringList list;
    list.SetText(kPlain);
    ScrambleDefaults(list);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Text(), kScrambled);
}

TEST(DefaultData, ReadsTheStoredFile)
{
    EXPECT_EQ(LoadDefaultData(fixture()), QString::fromLatin1(kPlain));
    EXPECT_EQ(ReadDefaultValue(QStringLiteral("DEFAULT LANGUAGE"), QStringLiteral("*")), QStringLiteral("DE"));
    EXPECT_EQ(ReadDefaultValue(QStringLiteral("setup note"), QString()), QStringLiteral("Welcome"));
    EXPECT_EQ(ReadDefaultValue(QStringLiteral("setup note "), QStringLiteral("d")), QStringLiteral("d")); // untrimmed names
    EXPECT_TRUE(ReadDefaultBool(QStringLiteral("SelectOnly"), false));
    EXPECT_TRUE(ReadDefaultBool(QStringLiteral("readonly"), false));
}

TEST(DefaultData, BooleanRules)
{
    struct Case { const char* line; bool def; bool expected; };
    const Case cases[] = {
        {"", false, false},          {"", true, true},           {"Flag=1", false, true},
        {"Flag=true", false, true},  {"Flag=TRUE", false, true}, {"Flag=0", true, false},
        {"Flag=False", true, false}, {"Flag=yes", false, false}, {"Flag=yes", true, true},
        {"Flag=-1", false, true},    {"Flag=", true, true},      {"Flag=2.5", false, true},
    };
    for (const auto& c : cases) {
        qztest::TempDir dir;
        const QString file = dir.write(QStringLiteral("default.dat"), ScrambleDefaults(QByteArray(c.line) + "\r\n"));
        LoadDefaultData(file);
        EXPECT_EQ(ReadDefaultBool(QStringLiteral("Flag"), c.def), c.expected) << c.line << " default " << c.def;
    }
}

TEST(DefaultData, MissingFileGivesEmptyValues)
{
    qztest::TempDir dir;
    EXPECT_EQ(LoadDefaultData(dir.file(QStringLiteral("none.dat"))), QString());
    EXPECT_EQ(ReadDefaultValue(QStringLiteral("SelectOnly"), QStringLiteral("d")), QStringLiteral("d"));
    // A bare name lies in the program folder, where the tests keep no defaults file.
    EXPECT_EQ(LoadDefaultData(QStringLiteral("no-such-defaults.dat")), QString());
    EXPECT_EQ(LoadDefaultData(QString()), QString());
}
