// The streaming zip writer, read back by libzip (which checks every entry's
// check sum) and by unzip: entries of awkward sizes around the deflate
// chunks, and more entries than the classic end record can count.

#include "ZipWriter.h"
#include "XLSXTestSupport.h"

#include "Judges.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace xlsxtest;

namespace {

constexpr size_t chunk = size_t(512) << 10;

std::string pattern(size_t size, bool random)
{
    std::string s(size, '\0');
    std::mt19937 gen(size);
    for (size_t i = 0; i < size; ++i)
        s[i] = random ? char(gen()) : "<row r=\"1\"><c>text</c></row>\r\n"[i % 31];
    return s;
}

} // namespace

TEST(ZipWriterTest, EntriesOfEverySizeAroundTheChunksReadBackExactly)
{
    struct Case {
        const char* name;
        size_t size;
        bool random;
        size_t piece; // bytes per write() call
    };
    const Case cases[] = {
        {"empty", 0, false, 1},
        {"one byte", 1, false, 1},
        {"just under a chunk", chunk - 1, false, 4093},
        {"a chunk exactly", chunk, false, chunk},
        {"a chunk and a byte", chunk + 1, false, 7},
        {"many chunks", 9 * chunk + 12345, false, 65536},
        // Incompressible bytes make the deflated chunks larger than their input.
        {"random over chunks", 3 * chunk + 99, true, 100000},
    };
    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("sizes.zip"));
    xlsx::ZipWriter zip;
    ASSERT_TRUE(zip.open(path));
    for (const Case& c : cases) {
        const std::string data = pattern(c.size, c.random);
        ASSERT_TRUE(zip.beginEntry(c.name));
        for (size_t at = 0; at < data.size(); at += c.piece)
            zip.write(data.data() + at, std::min(c.piece, data.size() - at));
        ASSERT_TRUE(zip.endEntry()) << zip.errorString().toStdString();
    }
    ASSERT_TRUE(zip.finish("a comment"));

    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_EQ(a.comment, QByteArray("a comment"));
    ASSERT_EQ(a.names.size(), qsizetype(std::size(cases)));
    for (const Case& c : cases) {
        const std::string data = pattern(c.size, c.random);
        EXPECT_EQ(a.parts.at(QLatin1String(c.name)), QByteArray(data.data(), qsizetype(data.size()))) << c.name;
    }
    if (qztest::haveJudge("unzip")) {
        const ToolRun t = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
        EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
    }
}

// Past 65535 entries the counts go into the ZIP64 end records.
TEST(ZipWriterTest, MoreEntriesThanTheClassicEndRecordCounts)
{
    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("many.zip"));
    const int count = 70000;
    {
        xlsx::ZipWriter zip;
        ASSERT_TRUE(zip.open(path));
        for (int i = 0; i < count; ++i) {
            zip.beginEntry("e" + std::to_string(i));
            zip.write(std::to_string(i));
        }
        ASSERT_TRUE(zip.finish(std::string()));
    }
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_EQ(a.names.size(), count);
    EXPECT_EQ(a.names.last(), QStringLiteral("e69999"));
    EXPECT_EQ(a.parts.at(QStringLiteral("e65536")), QByteArray("65536"));
    if (qztest::haveJudge("unzip")) {
        const ToolRun t = runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
        EXPECT_EQ(t.exitCode, 0) << t.output.left(2000).toStdString();
    }
}

TEST(ZipWriterTest, NothingReachesTheTargetWithoutFinish)
{
    qztest::TempDir dir;
    const QString path = dir.write(QStringLiteral("kept.zip"), "old");
    {
        xlsx::ZipWriter zip;
        ASSERT_TRUE(zip.open(path));
        zip.beginEntry("part");
        const std::string data = pattern(5 * chunk, false);
        zip.write(data);
    }
    EXPECT_EQ(dir.read(path), QByteArray("old"));
    xlsx::ZipWriter none;
    EXPECT_FALSE(none.open(dir.file(QStringLiteral("no/folder/x.zip"))));
    EXPECT_FALSE(none.errorString().isEmpty());
    EXPECT_FALSE(none.beginEntry("part"));
    EXPECT_FALSE(none.finish(std::string()));
}
