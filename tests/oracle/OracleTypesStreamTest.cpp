// The "Data" stream of query variables: the fixtures of every version, the
// round trip, malformed streams, and the copy of variables between queries.

#include "OracleTypes.h"

#include "DateTime.h"
#include "Exception.h"
#include "OracleText.h"
#include "OracleTypesTestSupport.h"
#include "Judges.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

using oratest::VariablesQuery;

QByteArray fixture(const char* name)
{
    QFile f(qztest::sourceDir() + QStringLiteral("/tests/fixtures/variables/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void readInto(VariablesQuery& q, const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    q.vars.ReadData(buffer);
}

QString readError(const QByteArray& bytes)
{
    VariablesQuery q;
    try {
        readInto(q, bytes);
    } catch (const Exception& e) {
        return e.Message;
    }
    return QString();
}

QByteArray i32(int32_t v)
{
    const int32_t le = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}

QByteArray name16(const QString& s)
{
    QByteArray b;
    for (const QChar c : s) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return i32(int32_t(b.size())) + b;
}

// What a test expects of one variable after reading.
struct Expect {
    QString name;
    int type;
    Variant value; // Null: element 0 is null
    int tableSize = 0; // above 0: a PL/SQL table of that size
    int32_t elementSize = -1;
};

void check(const VariablesQuery& q, const std::vector<Expect>& expected, const char* what)
{
    ASSERT_EQ(q.vars.Count(), int(expected.size())) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const TVariableData* v = q.vars.Items(int(i));
        const Expect& e = expected[i];
        EXPECT_EQ(v->Name, e.name) << what;
        EXPECT_EQ(v->DataType, e.type) << what << " " << e.name.toStdString();
        EXPECT_EQ(v->ElementValue(0, nullptr), e.value) << what << " " << e.name.toStdString();
        EXPECT_EQ(v->IsTable, e.tableSize > 0) << what << " " << e.name.toStdString();
        if (e.tableSize > 0) {
            EXPECT_EQ(v->ArraySize, e.tableSize) << what << " " << e.name.toStdString();
        }
        if (e.elementSize >= 0) {
            EXPECT_EQ(v->BufferSize, e.elementSize) << what << " " << e.name.toStdString();
        }
    }
}

TEST(VariablesStreamTest, FixtureOfEveryVersion)
{
    struct Case {
        const char* file;
        std::vector<Expect> expected;
    };
    const std::vector<Case> cases = {
        // Version 1 declares only.
        {"v1.bin",
         {{":A", 5, Variant::Null(), 0, 4001}, {QStringLiteral(":NOTE_\u00c4"), 8, Variant::Null(), 0, 0}}},
        {"v2.bin",
         {{":N", 3, Variant(42)}, {":S", 5, Variant::fromAnsi("hi"), 0, 4001}, {":D", 12, Variant::Null()}}},
        {"v3.bin",
         {{":T", 5, Variant::Null(), 10, 31},
          {":R", 24, Variant::fromBytes(QByteArray("\x01\x02\x03", 3)), 0, 3},
          {":X", 4, Variant(2.5)}}},
        {"v4.bin",
         {{":NAME", 5, Variant::fromAnsi("Zo\xEB")},
          {":WHEN", 12, Variant::fromDate(EncodeDateTime(2024, 2, 29, 13, 45, 30, 0))},
          {":IDS", 3, Variant::Null(), 5, 4},
          {":TXT", 1, Variant::fromAnsi("abc"), 0, 4},
          {":L", 8, Variant::Null()},
          {":CUR", 116, Variant::Null()}}},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = fixture(c.file);
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        VariablesQuery q;
        q.DeclareVariable(QStringLiteral("stale"), SQLT_INT);
        readInto(q, bytes);
        check(q, c.expected, c.file);
    }
}

TEST(VariablesStreamTest, FixturesAreWhatTheirScriptMakes)
{
    if (!qztest::haveJudge("python3"))
        return;
    qztest::TempDir out;
    const int rc = QProcess::execute(QStringLiteral("python3"),
                                     {qztest::sourceDir() + QStringLiteral("/tests/fixtures/variables/make_fixtures.py"),
                                      out.path()});
    ASSERT_EQ(rc, 0);
    for (const char* name : {"v1.bin", "v2.bin", "v3.bin", "v4.bin"})
        EXPECT_EQ(out.read(QLatin1String(name)), fixture(name)) << name;
}

TEST(VariablesStreamTest, WriterProducesTheCurrentFixture)
{
    const QByteArray bytes = fixture("v4.bin");
    VariablesQuery q;
    readInto(q, bytes);
    EXPECT_EQ(q.vars.DataBytes(), bytes);
    // A VARCHAR2 value read back has the length it had when assigned.
    EXPECT_EQ(q.vars.Find(QStringLiteral("txt"))->ValueLength, 3);
}

TEST(VariablesStreamTest, RoundTrip)
{
    VariablesQuery a;
    a.DeclareVariable(QStringLiteral("s"), SQLT_STR);
    a.SetVariable(QStringLiteral("s"), Variant(QStringLiteral("caf\u00e9")));
    a.DeclareVariable(QStringLiteral("n"), SQLT_INT);
    a.SetVariable(QStringLiteral("n"), Variant(-5));
    a.DeclareVariable(QStringLiteral("nothing"), SQLT_FLT);
    a.DeclareVariable(QStringLiteral("long"), SQLT_LNG);
    a.SetVariable(QStringLiteral("long"), Variant(QString(70000, QLatin1Char('L'))));
    a.DeclareVariable(QStringLiteral("raw"), SQLT_LBI);
    a.SetVariable(QStringLiteral("raw"), Variant::fromBytes(QByteArray(3, '\0')));
    a.DeclareVariable(QStringLiteral("d"), SQLT_DAT);
    a.SetVariable(QStringLiteral("d"), Variant::fromDate(EncodeDate(1999, 12, 31)));
    a.DeclareVariable(QStringLiteral("tab"), SQLT_STR);
    a.DimTable(QStringLiteral("tab"), 20, 100);
    a.DeclareVariable(QStringLiteral("\u65e5\u672c"), SQLT_AVC);

    const QByteArray bytes = a.vars.DataBytes();
    VariablesQuery b;
    readInto(b, bytes);
    EXPECT_TRUE(b.vars.SameData(a.vars));
    EXPECT_EQ(b.vars.DataBytes(), bytes);
    EXPECT_EQ(b.GetVariable(QStringLiteral("long")).toAnsi().size(), 70000);
    EXPECT_TRUE(b.GetVariable(QStringLiteral("nothing")).isNull());
    EXPECT_EQ(b.vars.Find(QStringLiteral("tab"))->ArraySize, 20);
    EXPECT_EQ(b.vars.Items(7)->Name, QStringLiteral(":\u65e5\u672c"));
}

TEST(VariablesStreamTest, NullValueIsWrittenAsLengthZero)
{
    VariablesQuery a;
    a.DeclareVariable(QStringLiteral("x"), SQLT_STR);
    a.SetVariable(QStringLiteral("x"), Variant::Null());
    const QByteArray expected = i32(4) + i32(1) + name16(":X") + i32(5) + i32(0) + i32(0);
    EXPECT_EQ(a.vars.DataBytes(), expected);
    VariablesQuery b;
    readInto(b, expected);
    EXPECT_TRUE(b.GetVariable(QStringLiteral("x")).isNull());
}

TEST(VariablesStreamTest, RefusedStreams)
{
    const QString invalidVersion = QStringLiteral("Invalid version of Query variables");
    const QString invalidData = QStringLiteral("Invalid Query variables data: ");
    const QByteArray head = i32(4) + i32(1) + name16(":S") + i32(5);
    struct Case {
        const char* what;
        QByteArray bytes;
        QString error; // the text the message starts with
    };
    const std::vector<Case> cases = {
        {"version 5", i32(5) + i32(0), invalidVersion},
        {"version 0", i32(0) + i32(0), invalidVersion},
        {"no bytes", QByteArray(), invalidData},
        {"negative count", i32(4) + i32(-1), invalidData},
        {"count without variables", i32(4) + i32(0x7FFFFFFF), invalidData},
        {"name longer than the stream", i32(4) + i32(1) + i32(1000) + "ab", invalidData},
        {"negative name length", i32(4) + i32(1) + i32(-4), invalidData},
        {"odd UTF-16 name length", i32(4) + i32(1) + i32(3) + "abc" + i32(5) + i32(0) + i32(0), invalidData},
        {"empty name", i32(4) + i32(1) + i32(0) + i32(5) + i32(0) + i32(0), invalidData},
        {"unsupported type", i32(4) + i32(1) + name16(":S") + i32(2) + i32(0) + i32(0), "Unsupported variable type"},
        // The value must fit the buffer its declaration gives.
        {"value longer than the buffer", head + i32(5000) + QByteArray(4999, 'x') + '\0' + i32(0),
         invalidData + "the value of :S is 5000 bytes, its buffer holds 4001"},
        {"integer value of 8 bytes", i32(4) + i32(1) + name16(":N") + i32(3) + i32(8) + QByteArray(8, '\1') + i32(0),
         invalidData},
        {"value longer than the stream", head + i32(0x7FFFFFF0) + "abc", invalidData},
        {"string without its zero byte", head + i32(3) + "abc" + i32(0), invalidData},
        {"value for a complex variable", i32(4) + i32(1) + name16(":C") + i32(116) + i32(8) + QByteArray(8, '\1') + i32(0),
         invalidData + "a value for the complex variable :C"},
        {"table flag 7", head + i32(0) + i32(7), invalidData},
        {"table without its sizes", head + i32(0) + i32(1) + i32(3), invalidData},
    };
    for (const auto& c : cases) {
        const QString error = readError(c.bytes);
        EXPECT_TRUE(error.startsWith(c.error)) << c.what << ": " << error.toStdString();
    }
}

TEST(VariablesStreamTest, EveryCutOfAStreamIsRefusedAndChangesNothing)
{
    const QByteArray bytes = fixture("v4.bin");
    ASSERT_FALSE(bytes.isEmpty());
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        VariablesQuery q;
        q.DeclareVariable(QStringLiteral("kept"), SQLT_INT);
        QString error;
        try {
            readInto(q, bytes.left(n));
        } catch (const Exception& e) {
            error = e.Message;
        }
        EXPECT_TRUE(error.startsWith(QLatin1String("Invalid Query variables data: "))) << n;
        ASSERT_EQ(q.vars.Count(), 1) << n;
        EXPECT_EQ(q.vars.Items(0)->Name, QStringLiteral(":KEPT"));
    }
}

TEST(VariablesStreamTest, ShouldWriteData)
{
    VariablesQuery a, b;
    EXPECT_FALSE(a.vars.ShouldWriteData(nullptr));
    a.DeclareVariable(QStringLiteral("x"), SQLT_STR);
    EXPECT_TRUE(a.vars.ShouldWriteData(nullptr));
    b.DeclareVariable(QStringLiteral("x"), SQLT_STR);
    EXPECT_FALSE(a.vars.ShouldWriteData(&b.vars));
    a.SetVariable(QStringLiteral("x"), Variant("v"));
    EXPECT_TRUE(a.vars.ShouldWriteData(&b.vars));
    b.SetVariable(QStringLiteral("x"), Variant("v"));
    EXPECT_FALSE(a.vars.ShouldWriteData(&b.vars));
    b.DimTable(QStringLiteral("x"), 3, 4000);
    EXPECT_TRUE(a.vars.ShouldWriteData(&b.vars));
}

TEST(VariablesTest, AssignToAnotherQuery)
{
    VariablesQuery from, to;
    from.DeclareVariable(QStringLiteral("a"), SQLT_STR);
    from.SetVariable(QStringLiteral("a"), Variant("text"));
    from.DeclareVariable(QStringLiteral("t"), SQLT_STR);
    from.DimTable(QStringLiteral("t"), 7, 40);
    from.DeclareVariable(QStringLiteral("n"), SQLT_INT);
    to.DeclareVariable(QStringLiteral("old"), SQLT_INT);

    from.vars.AssignTo(to.vars);
    ASSERT_EQ(to.vars.Count(), 3);
    EXPECT_EQ(to.GetVariable(QStringLiteral("a")), Variant::fromAnsi("text"));
    EXPECT_TRUE(to.vars.Find(QStringLiteral("t"))->IsTable);
    EXPECT_EQ(to.vars.Find(QStringLiteral("t"))->ArraySize, 7);
    EXPECT_EQ(to.vars.Find(QStringLiteral("t"))->BufferSize, 41);
    EXPECT_TRUE(to.GetVariable(QStringLiteral("n")).isNull());
    EXPECT_EQ(to.vars.IndexOf(QStringLiteral("old")), -1);

    TVariables loose;
    EXPECT_THROW(from.vars.AssignTo(loose), EConvertError);
    EXPECT_THROW(loose.AssignTo(to.vars), EConvertError);
}

TEST(VariablesTest, NamesAndDeclarations)
{
    TVariables vars;
    vars.Declare(QStringLiteral("abc"), 5);
    vars.Declare(QStringLiteral("x"), 3);
    for (const char* spelling : {"abc", ":ABC", ":abc", "ABC"})
        EXPECT_EQ(vars.IndexOf(QLatin1String(spelling)), 0) << spelling;
    // A second declaration replaces the first in its place.
    vars.Declare(QStringLiteral(":ABC"), 12);
    ASSERT_EQ(vars.Count(), 2);
    EXPECT_EQ(vars.Items(0)->DataType, SQLT_DAT);
    EXPECT_THROW(vars.Declare(QString(), 5), Exception);
    EXPECT_THROW(vars.Items(2), EListError);
    EXPECT_EQ(TVariables::NormalizeName(QStringLiteral("\u00e4\u0101")), QStringLiteral(":\u00c4\u0101"));
}

} // namespace
