// Query files: the exact bytes, the encodings, and what a failed load or
// save leaves behind.

#include "QBFile.h"
#include "QBMessageBoxes.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"

#include <QFile>
#include <QStringEncoder>

using qbtest::crlf;
using qbtest::itemsOf;

namespace {

// The same query that emp_dept.q holds. The tests compare bytes, so a change here needs the same
// change in the fixture.
const char* const kQuery = "select e.ename name, d.dname from scott.emp e, dept d where e.deptno = d.deptno\n"
                           "and e.sal > 1000 order by e.ename desc";

// Opened without the text flag, so that the line ends arrive as they are stored. ASSERT cannot be
// used in a function that returns a value; if the open fails, the result is empty and the
// comparison in the caller fails too.
QByteArray fixture(const char* name)
{
    QFile f(qztest::sourceDir() + QStringLiteral("/tests/fixtures/querybuilder/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A builder with fixed box measures, no session and no window.
std::unique_ptr<TQueryBuilder> builder(const QString& sql = QString())
{
    // Saved files contain box positions, and these follow from the measures. A fixed 7 pixels per
    // character keeps the bytes the same whatever fonts the machine has.
    auto b = std::make_unique<TQueryBuilder>();
    b->Metrics.RowHeight = 16;
    b->Metrics.FrameOverhead = 24;
    b->Metrics.TextWidth = [](const QString& s) { return int(s.size()) * 7; };
    // Without SQL the builder stays empty, ready for a LoadFromFile.
    if (!sql.isEmpty()) {
        b->SetSQL(sql);
        b->SyncTables(0, 0);
    }
    return b;
}

} // namespace

TEST(QBFile, WritesTheKnownBytesAndReadsThemBack)
{
    qztest::TempDir dir;
    auto b = builder(crlf(kQuery));
    // Set by hand, so that the check after the save really sees the mark being cleared.
    b->Parts.Modified = true;
    const QString file = dir.file(QStringLiteral("q.q"));
    ASSERT_TRUE(b->SaveToFile(file));
    EXPECT_FALSE(b->Parts.Modified);
    EXPECT_EQ(dir.read(QStringLiteral("q.q")), fixture("emp_dept.q"));

    auto loaded = builder();
    ASSERT_TRUE(loaded->LoadFromFile(qztest::sourceDir() + QStringLiteral("/tests/fixtures/querybuilder/emp_dept.q")));
    EXPECT_FALSE(loaded->Parts.Modified);
    EXPECT_EQ(itemsOf(loaded->Parts.Fields), itemsOf(b->Parts.Fields));
    // The query has no INTO clause, yet loading gives one blank entry for each field, so the two
    // lists stay equally long.
    EXPECT_EQ(itemsOf(loaded->Parts.Into), QStringList({"||", "||"}));
    EXPECT_EQ(loaded->Parts.Into[0]->Text, QStringLiteral(" "));
    EXPECT_EQ(itemsOf(loaded->Parts.From), itemsOf(b->Parts.From));
    EXPECT_EQ(loaded->Parts.Where, crlf("e.deptno = d.deptno\nand e.sal > 1000"));
    EXPECT_EQ(itemsOf(loaded->Parts.OrderBy), QStringList({"e|ename|desc"}));
    ASSERT_EQ(loaded->TableCount(), 2);
    // The second box's automatic place, as worked out from the fixed measures in builder() and
    // stored in the file.
    EXPECT_EQ(loaded->GetTable(1)->Left, 238);
    EXPECT_EQ(loaded->GetSQL(), b->GetSQL());

    // Saved again, the same bytes.
    ASSERT_TRUE(loaded->SaveToFile(file));
    // Loading and saving again must add nothing, not even for the blank INTO entries.
    EXPECT_EQ(dir.read(QStringLiteral("q.q")), fixture("emp_dept.q"));
}

TEST(QBFile, DistinctIsKept)
{
    qztest::TempDir dir;
    auto b = builder(QStringLiteral("select distinct ename from emp"));
    const QString file = dir.file(QStringLiteral("d.q"));
    ASSERT_TRUE(b->SaveToFile(file));
    auto loaded = builder();
    ASSERT_TRUE(loaded->LoadFromFile(file));
    EXPECT_TRUE(loaded->Parts.Distinct);
    EXPECT_EQ(loaded->GetSQL(), b->GetSQL());
}

// A block belongs to the box whose FROM text equals the name in its tag. "[Table nothing]" matches
// no box and is passed over without failing the load.
TEST(QBFile, TableBlocksPlaceTheBoxesByName)
{
    qztest::TempDir dir;
    const QString text = crlf("[From]\n[t]emp e\n[o]\n[i]emp\n[a]e\n\n[t]dept\n[o]\n[i]dept\n[a]\n\n"
                              "[Where]\n[w]a = 1\n[w]and b = 2\n[w]or c = 3\n\n"
                              "[Table nothing]\n[x]500\n[y]500\n\n"
                              "[Table emp e]\n[x]40\n[y]70\n[w]150\n[h]90\n\n"
                              "[Table dept]\n[x]1\n\n[Table dept]\n[x]300\n\n");
    auto b = builder();
    ASSERT_TRUE(b->LoadFromFile(dir.write(QStringLiteral("t.q"), text.toLatin1())));
    ASSERT_EQ(b->TableCount(), 2);
    const TQueryTable* emp = b->GetTable(0);
    EXPECT_EQ(QList<int>({emp->Left, emp->Top, emp->Width, emp->Height}), QList<int>({40, 70, 150, 90}));
    // The later of two blocks of one name wins; a box keeps the rest of its
    // automatic place.
    EXPECT_EQ(b->GetTable(1)->Left, 300);
    // The blocks for dept give only [x], so the top stays at its automatic value of 10.
    EXPECT_EQ(b->GetTable(1)->Top, 10);
    // Each [w] is one line of the clause. They are joined with line breaks, and none is left at
    // the end.
    EXPECT_EQ(b->Parts.Where, crlf("a = 1\nand b = 2\nor c = 3"));
}

TEST(QBFile, NonAnsiTextIsWrittenAsUtf8WithByteOrderMark)
{
    qztest::TempDir dir;
    // Both cases write u.q, and the check after the loop reads what the last one left there, so
    // the café case has to stay last. Its é fits the code page and needs no mark, while Ł does not
    // fit and makes the whole file UTF-8.
    struct Case {
        const char* sql;
        QByteArray start;
    } cases[] = {
        {"select \"Łódź\" from miasta", QByteArray("\xEF\xBB\xBF[Fields]")},
        {"select café from t", QByteArray("[Fields]")},
    };
    for (const Case& c : cases) {
        auto b = builder(QString::fromUtf8(c.sql));
        const QString file = dir.file(QStringLiteral("u.q"));
        ASSERT_TRUE(b->SaveToFile(file));
        const QByteArray bytes = dir.read(QStringLiteral("u.q"));
        EXPECT_TRUE(bytes.startsWith(c.start)) << c.sql;
        auto loaded = builder();
        ASSERT_TRUE(loaded->LoadFromFile(file));
        EXPECT_EQ(loaded->Parts.Fields[0]->Text, b->Parts.Fields[0]->Text) << c.sql;
    }
    // The ANSI file holds the one byte of the code page.
    EXPECT_TRUE(dir.read(QStringLiteral("u.q")).contains("[t]caf\xE9\r\n"));
}

TEST(QBFile, ReadsUtf16WithByteOrderMark)
{
    qztest::TempDir dir;
    const QString text = crlf("[Fields]\n[t]e.ename\n[o]e\n[i]ename\n[a]\n\n[From]\n[t]emp e\n[o]\n[i]emp\n[a]e\n\n");
    // The encoders write no byte order mark of their own by default, so the two marks are put in
    // front by hand.
    QStringEncoder le(QStringEncoder::Utf16LE);
    QStringEncoder be(QStringEncoder::Utf16BE);
    for (const QByteArray& bytes : {QByteArray("\xFF\xFE") + QByteArray(le(text)),
                                    QByteArray("\xFE\xFF") + QByteArray(be(text))}) {
        auto b = builder();
        ASSERT_TRUE(b->LoadFromFile(dir.write(QStringLiteral("w.q"), bytes)));
        EXPECT_EQ(itemsOf(b->Parts.Fields), QStringList({"e|ename|"}));
        EXPECT_EQ(itemsOf(b->Parts.From), QStringList({"|emp|e"}));
    }
}

TEST(QBFile, AFailedLoadKeepsTheQueryAndItsChangeMark)
{
    qztest::TempDir dir;
    // Three ways to fail: no such file, a folder in place of a file, and a file that opens but has
    // "ten" where a number belongs. The last one has a valid FROM block before the error, so the
    // query must not be replaced piece by piece while reading.
    struct Case {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", dir.file(QStringLiteral("missing.q"))},
        {"bad position", dir.write(QStringLiteral("bad.q"),
                                   crlf("[From]\n[t]dept\n[o]\n[i]dept\n[a]\n\n[Table dept]\n[x]ten\n\n").toLatin1())},
        {"folder", dir.path()},
    };
    for (const Case& c : cases) {
        qbtest::MessageRecorder messages;
        auto b = builder(QStringLiteral("select ename from emp"));
        // A builder made here has no window, so the message boxes are attached by hand for the
        // error to be reported and recorded.
        b->Messages = &QBMessageBoxes();
        // The mark is set before the load, so a load that clears it too early is noticed.
        b->Parts.Modified = true;
        EXPECT_FALSE(b->LoadFromFile(c.path)) << c.name;
        EXPECT_TRUE(b->Parts.Modified) << c.name;
        EXPECT_EQ(itemsOf(b->Parts.From), QStringList({"|emp|"})) << c.name;
        ASSERT_EQ(b->TableCount(), 1) << c.name;
        // Exactly one message is expected, and it has to name the path that was asked for.
        ASSERT_EQ(messages.requests.size(), 1u) << c.name;
        EXPECT_EQ(messages.requests[0].text, QStringLiteral("Error opening ") + c.path) << c.name;
        EXPECT_EQ(messages.requests[0].kind, plat::MessageKind::Error);
    }
}

TEST(QBFile, AFailedSaveSaysSoAndKeepsTheChangeMark)
{
    qztest::TempDir dir;
    qbtest::MessageRecorder messages;
    auto b = builder(QStringLiteral("select ename from emp"));
    b->Messages = &QBMessageBoxes();
    b->Parts.Modified = true;
    // The folders do not exist, and saving is expected to fail instead of creating them.
    const QString file = dir.file(QStringLiteral("no/such/folder/q.q"));
    EXPECT_FALSE(b->SaveToFile(file));
    // The changes are still unsaved, so the mark has to survive the failed save.
    EXPECT_TRUE(b->Parts.Modified);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, QStringLiteral("Error saving ") + file);
}

TEST(QBFile, ABoxOfAFromItemOverSeveralLinesKeepsItsPlace)
{
    qztest::TempDir dir;
    auto b = builder();
    // A table tag has to fit on one line, so the line break in the item is written as a blank:
    // "[Table scott.emp e]". Loading must match that tag with the item that still has its break.
    b->Parts.SetFrom(crlf("scott.emp\ne"), true);
    b->SyncTables(0, 0);
    b->GetTable(0)->Left = 77;
    const QString file = dir.file(QStringLiteral("m.q"));
    ASSERT_TRUE(b->SaveToFile(file));
    EXPECT_TRUE(dir.read(QStringLiteral("m.q")).contains("\r\n[Table scott.emp e]\r\n[x]77\r\n"));
    auto loaded = builder();
    ASSERT_TRUE(loaded->LoadFromFile(file));
    ASSERT_EQ(loaded->TableCount(), 1);
    EXPECT_EQ(loaded->GetTable(0)->Left, 77);
}

// Two boxes called "emp" give two blocks with the same tag. They are handed out in order, the
// first to the first box and the second to the second. Only when a single box has the name does a
// later block replace an earlier one.
TEST(QBFile, BoxesOfTheSameNameKeepTheirOwnPlaces)
{
    qztest::TempDir dir;
    auto b = builder(QStringLiteral("select * from emp, emp, dept"));
    ASSERT_EQ(b->TableCount(), 3);
    b->GetTable(0)->Left = 40;
    b->GetTable(1)->Left = 400;
    const QString file = dir.file(QStringLiteral("d.q"));
    ASSERT_TRUE(b->SaveToFile(file));
    auto loaded = builder();
    ASSERT_TRUE(loaded->LoadFromFile(file));
    ASSERT_EQ(loaded->TableCount(), 3);
    EXPECT_EQ(loaded->GetTable(0)->Left, 40);
    EXPECT_EQ(loaded->GetTable(1)->Left, 400);
}

TEST(QBFile, WhatOneSaveReadsBackTheNextSaveWritesAlike)
{
    qztest::TempDir dir;
    QStringEncoder le(QStringEncoder::Utf16LE);
    // The lone surrogate is D800, stored low byte first as 00 D8. Its length is passed explicitly,
    // because a plain C string would end at the zero byte.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        // A value with a line break at its end.
        {"final line break", "[From]\r\n[t]x\r\n[o]scott\r\n[o]\r\n[i]emp\r\n[a]\r\n\r\n"},
        // Empty lines at the end of the WHERE text.
        {"where", "[Where]\r\n[w]x = 1\r\n[w]\r\n[w]\r\n\r\n"},
        // A block whose tag, cut at the first "]", names another box.
        {"bracket in a name", "[From]\r\n[t]emp e\r\n[o]\r\n[i]emp\r\n[a]e\r\n\r\n[t]emp e]1\r\n[o]\r\n[i]emp\r\n"
                              "[a]e]1\r\n\r\n[Table emp e]1]\r\n[x]400\r\n\r\n"},
        // A damaged UTF-16 file: a surrogate without its pair.
        {"lone surrogate", QByteArray("\xFF\xFE") + QByteArray(le(QStringLiteral("[Fields]\r\n[t]a"))) +
                               QByteArray("\x00\xD8", 2) + QByteArray(le(QStringLiteral("\r\n\r\n")))},
    };
    for (const Case& c : cases) {
        auto first = builder();
        ASSERT_TRUE(first->LoadFromFile(dir.write(QStringLiteral("in.q"), c.bytes))) << c.name;
        ASSERT_TRUE(first->SaveToFile(dir.file(QStringLiteral("one.q")))) << c.name;
        auto second = builder();
        ASSERT_TRUE(second->LoadFromFile(dir.file(QStringLiteral("one.q")))) << c.name;
        ASSERT_TRUE(second->SaveToFile(dir.file(QStringLiteral("two.q")))) << c.name;
        // The first save is compared with the second, not with the input: odd input may be tidied
        // once, but after that the file must not change any more.
        EXPECT_EQ(dir.read(QStringLiteral("two.q")), dir.read(QStringLiteral("one.q"))) << c.name;
        // Saving drops the empty lines at the end of the WHERE text, so the second builder has the
        // trimmed form of what the first one read.
        EXPECT_EQ(second->Parts.Where, first->Parts.Where.trimmed()) << c.name;
        for (int i = 0; i < first->Parts.From.Count(); ++i)
            EXPECT_EQ(second->Parts.From[i]->Owner, first->Parts.From[i]->Owner) << c.name;
    }
}

TEST(QBFile, BoxesWhoseNamesHoldABracketKeepTheirPlaces)
{
    qztest::TempDir dir;
    // A block's line is its name in brackets; the name's own "]" must not
    // end it, nor hand the block to a box whose name is the part before.
    const char* froms[] = {"\"Odd]Name\" o", "emp e, emp e]1"};
    for (const char* from : froms) {
        auto b = builder();
        b->Parts.SetFrom(QString::fromUtf8(from), true);
        b->SyncTables(0, 0);
        QList<int> lefts;
        for (int i = 0; i < b->TableCount(); ++i) {
            // Each box gets a left edge of its own, 77 and 377, so a block given to the wrong box
            // shows up.
            b->GetTable(i)->Left = 77 + 300 * i;
            lefts << b->GetTable(i)->Left;
        }
        const QString file = dir.file(QStringLiteral("b.q"));
        ASSERT_TRUE(b->SaveToFile(file)) << from;
        auto loaded = builder();
        ASSERT_TRUE(loaded->LoadFromFile(file)) << from;
        QList<int> loadedLefts;
        for (int i = 0; i < loaded->TableCount(); ++i)
            loadedLefts << loaded->GetTable(i)->Left;
        // Whole lists are compared, so a box missing after the load also counts as a difference.
        EXPECT_EQ(loadedLefts, lefts) << from;
    }
}
