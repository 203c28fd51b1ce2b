// Queries against the embedded client: batch fetch and row counts, array
// DML with failing rows, error positions, variables, the select list's
// buffer choice and field getters, LONG columns and the threaded query.

#include "EmbeddedDb.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "Screen.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "OracleDateText.h"
#include "OracleQueryThread.h"
#include "OracleTimestamp.h"
#include "OracleVisual.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace {

class QueryTest : public qztest::LoggedOnDb {
protected:
    void SetUp() override
    {
        LoggedOnDb::SetUp();
        if (HasFatalFailure())
            return;
        q.SetSession(s.get());
    }

    void sql(const QString& text)
    {
        q.SQL().Clear();
        q.SQL().SetText(text);
    }

    // A table with rows 1 to count in its column n.
    void numbers(int count, const QString& table = QStringLiteral("t"))
    {
        s->ExecSQL(QStringLiteral("create table %1 (n number(9) primary key)").arg(table), false);
        if (count == 0)
            return;
        TOracleQuery insert;
        insert.SetSession(s.get());
        insert.SQL().Add(QStringLiteral("insert into %1 values (:n)").arg(table));
        insert.DeclareVariable(QStringLiteral("n"), SQLT_INT);
        QList<Variant> values;
        for (int i = 1; i <= count; ++i)
            values.append(Variant(int32_t(i)));
        insert.SetVariable(QStringLiteral("n"), Variant::array(values));
        insert.Execute();
    }

    TOracleQuery q;
};

} // namespace

TEST_F(QueryTest, BatchesAndRowCount)
{
    struct Case {
        int rows, readBuffer, fetches;
    } cases[] = {{10, 5, 3}, {7, 5, 2}, {3, 25, 1}, {0, 5, 1}, {4, 0, 5}};
    int table = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("t%1").arg(++table);
        numbers(c.rows, name);
        TOracleQuery r;
        r.SetSession(s.get());
        r.SetReadBuffer(c.readBuffer);
        EXPECT_EQ(r.ReadBuffer(), std::max(1, c.readBuffer));
        r.SQL().Add(QStringLiteral("select n from %1 order by n").arg(name));
        r.Execute();
        int seen = 0;
        if (c.rows > 0) {
            EXPECT_EQ(r.RowCount(), 1);
        }
        while (!r.Eof()) {
            ++seen;
            EXPECT_EQ(r.FieldAsInteger(0), seen);
            EXPECT_EQ(r.RowCount(), seen);
            r.Next();
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(r.RowCount(), c.rows);
        EXPECT_EQ(r.FetchCount(), c.fetches) << c.rows << " rows by " << c.readBuffer;
    }
}

TEST_F(QueryTest, AfterQueryOnceAtTheEnd)
{
    numbers(3);
    int before = 0, after = 0;
    q.BeforeQuery = [&](TOracleQuery*) { ++before; };
    q.AfterQuery = [&](TOracleQuery*) { ++after; };
    sql(QStringLiteral("select n from t"));
    q.Execute();
    EXPECT_EQ(after, 0);
    while (!q.Eof())
        q.Next();
    q.Next();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(q.ExecuteArray(0, 0), 0);
    EXPECT_EQ(before, 1) << "an empty range runs nothing";
}

TEST_F(QueryTest, ArrayInsertWithFailingRows)
{
    numbers(0);
    run(*s, {"insert into t values (3)"});
    sql(QStringLiteral("insert into t values (:n)"));
    q.DeclareVariable(QStringLiteral("n"), SQLT_INT);
    QList<Variant> values;
    for (int v : {1, 2, 3, 4, 5})
        values.append(Variant(int32_t(v)));
    q.SetVariable(QStringLiteral("n"), Variant::array(values));

    QList<int> failed;
    q.OnArrayError = [&](TOracleQuery*, int index, int code, const QString& message, bool& cont) {
        failed.append(index);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(message.startsWith(QLatin1String("ORA-00001"))) << message.toStdString();
        EXPECT_TRUE(cont);
    };
    const int processed = q.ExecuteArray(-1, -1);
    EXPECT_EQ(failed, QList<int>{2});
    TOracleQuery count;
    count.SetSession(s.get());
    count.SQL().Add(QStringLiteral("select count(*) from t"));
    count.Execute();
    EXPECT_EQ(processed, 4);
    EXPECT_EQ(count.FieldAsInteger(0), 5);

    // Without a handler the failure is raised, for a range as well.
    q.OnArrayError = nullptr;
    run(*s, {"delete from t where n <> 3"});
    try {
        q.ExecuteArray(1, 3);
        FAIL() << "a failing range passed as success";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 1);
    }
    count.SQL().Clear();
    count.SQL().Add(QStringLiteral("select count(*) from t where n = 2"));
    count.Execute();
    EXPECT_EQ(count.FieldAsInteger(0), 1) << "the range starts at element 1";
}

TEST_F(QueryTest, HandlerTakesAPlainExecutionError)
{
    numbers(1);
    sql(QStringLiteral("insert into t values (1)"));
    int index = -1;
    q.OnArrayError = [&](TOracleQuery*, int i, int, const QString&, bool&) { index = i; };
    EXPECT_NO_THROW(q.Execute());
    EXPECT_EQ(index, 0);
}

TEST_F(QueryTest, ArraysOfDifferentSizesAreRefused)
{
    run(*s, {"create table t2 (a number(5), b number(5))"});
    sql(QStringLiteral("insert into t2 values (:a, :b)"));
    q.DeclareVariable(QStringLiteral("a"), SQLT_INT);
    q.DeclareVariable(QStringLiteral("b"), SQLT_INT);
    q.SetVariable(QStringLiteral("a"), Variant::array({Variant(1), Variant(2), Variant(3)}));
    q.SetVariable(QStringLiteral("b"), Variant::array({Variant(1), Variant(2), Variant(3), Variant(4)}));
    try {
        q.Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("All arrays must be of equal size for Array DML"));
    }
}

TEST_F(QueryTest, BusyCursorGoesAwayWhateverFails)
{
    run(*s, {"create table t2 (a number(5), b number(5))", "create table docs (id number(5), body clob)"});
    struct Case {
        const char* name;
        std::function<void(TOracleQuery&)> prepare;
    } cases[] = {
        {"unequal arrays",
         [](TOracleQuery& query) {
             query.SQL().SetText(QStringLiteral("insert into t2 values (:a, :b)"));
             query.DeclareVariable(QStringLiteral("a"), SQLT_INT);
             query.DeclareVariable(QStringLiteral("b"), SQLT_INT);
             query.SetVariable(QStringLiteral("a"), Variant::array({Variant(1), Variant(2)}));
             query.SetVariable(QStringLiteral("b"), Variant::array({Variant(1), Variant(2), Variant(3)}));
         }},
        {"no LOB locator",
         [](TOracleQuery& query) {
             query.SQL().SetText(QStringLiteral("insert into docs values (1, :v)"));
             query.DeclareVariable(QStringLiteral("v"), SQLT_CLOB);
         }},
        {"server error", [](TOracleQuery& query) { query.SQL().SetText(QStringLiteral("select nope from dual")); }},
    };
    ASSERT_EQ(plat::Screen::cursor(), plat::crDefault);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOracleQuery query;
        query.SetSession(s.get());
        query.Cursor = plat::crHourGlass;
        c.prepare(query);
        EXPECT_THROW(query.Execute(), Exception);
        EXPECT_EQ(plat::Screen::cursor(), plat::crDefault);
    }
}

TEST_F(QueryTest, OwnTimestampVariableTakesTheReturnedNullState)
{
    QZ_REQUIRE_OCI8_MODE();
    TOracleTimestamp ts(s.get(), 187);
    q.DeclareVariable(QStringLiteral("t"), SQLT_TIMESTAMP);
    q.SetComplexVariable(QStringLiteral("t"), &ts);
    ASSERT_TRUE(ts.IsNull());
    sql(QStringLiteral("begin :t := systimestamp; end;"));
    q.Execute();
    EXPECT_FALSE(ts.IsNull());
    EXPECT_NEAR(ts.AsDateTime(), Now(), 1.0 / 24);
    sql(QStringLiteral("begin :t := null; end;"));
    q.Execute();
    EXPECT_TRUE(ts.IsNull());
    EXPECT_EQ(ts.AsDateTime(), 0);
}

TEST_F(QueryTest, ErrorLineAndPosition)
{
    // CR LF counts as one line break; the error is at the start of line 3.
    sql(QStringLiteral("select 1\r\nfrom dual\r\n) x"));
    try {
        q.Execute();
        FAIL();
    } catch (const EOracleError&) {
        // Expected: the statement is wrong on line 3.
    }
    EXPECT_EQ(q.ErrorLine(), 3);
    EXPECT_EQ(q.ErrorPosition(), 1);
    sql(QStringLiteral("select 1 from dual"));
    q.Execute();
    EXPECT_EQ(q.ErrorLine(), 0);
}

TEST_F(QueryTest, CarriageReturnsInsideLiteralsReachTheDatabase)
{
    // a script statement run whole: its line breaks are CR LF, its values hold CR, CR LF and LF
    s->ExecSQL(QStringLiteral("create table lines (id number, v varchar2(20))"), false);
    s->ExecSQL(QStringLiteral("insert into lines (id, v)\r\nvalues (1, 'a\rb')"), false);
    s->ExecSQL(QStringLiteral("insert into lines (id, v)\rvalues (2, q'[c\r\nd's]') -- it's\r"), false);
    s->ExecSQL(QStringLiteral("insert into lines (id, v) values (3, 'e\nf')"), false);
    s->Preferences().SetConvertCRLF(false); // the values as stored
    sql(QStringLiteral("select v from lines order by id"));
    q.Execute();
    QStringList values;
    for (; !q.Eof(); q.Next())
        values.append(q.FieldAsString(0));
    EXPECT_EQ(values, QStringList({QStringLiteral("a\rb"), QStringLiteral("c\r\nd's"), QStringLiteral("e\nf")}));
}

TEST_F(QueryTest, VariableNamesAndValues)
{
    sql(QStringLiteral("select :abc + 1 from dual"));
    q.DeclareVariable(QStringLiteral("abc"), SQLT_INT);
    for (const char* spelling : {":ABC", ":abc", "ABC"})
        EXPECT_EQ(q.VariableIndex(QString::fromUtf8(spelling)), 0) << spelling;
    q.SetVariable(QStringLiteral(":abc"), Variant(41));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 42);
    EXPECT_EQ(q.GetVariable(QStringLiteral("ABC")).toInt(), 41);

    try {
        q.SetVariable(QStringLiteral("missing"), Variant(1));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Variable missing not declared"));
    }
    try {
        q.GetVariable(QStringLiteral("missing"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown variable: missing"));
    }
    try {
        q.VariableType(5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Variable 5 does not exist"));
    }
}

TEST_F(QueryTest, NullSubstitutionDisappears)
{
    sql(QStringLiteral("select 7 n from dual &where"));
    q.DeclareVariable(QStringLiteral("where"), QZ_TYPE_SUBSTITUTION);
    q.SQL().SetText(QStringLiteral("select 7 n from dual :where"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 7);
    q.SetVariable(QStringLiteral("where"), Variant(QStringLiteral("where 1 = 0")));
    q.Execute();
    EXPECT_TRUE(q.Eof());
}

TEST_F(QueryTest, BufferChoiceByColumnType)
{
    run(*s, {"create table c (i number(5), f number(10,2), u number, r raw(4), d date, v varchar2(20))"});
    TOracleQuery insert;
    insert.SetSession(s.get());
    insert.SQL().Add(QStringLiteral("insert into c values (12345, 1234.5, 12345678901234567, :r,"
                                    " to_date('2020-02-03', 'yyyy-mm-dd'), 'text')"));
    insert.DeclareVariable(QStringLiteral("r"), SQLT_LBI);
    insert.SetVariable(QStringLiteral("r"), Variant::fromBytes(QByteArray::fromHex("0A0B0C0D")));
    insert.Execute();
    sql(QStringLiteral("select i, f, u, r, d, v from c"));
    q.Execute();
    ASSERT_EQ(q.FieldCount(), 6);
    struct Case {
        const char* name;
        int type, size;
    } cases[] = {{"I", 3, 0}, {"F", 4, 0}, {"U", 4, 0}, {"R", 5, 8}, {"D", 12, 0}, {"V", 5, 20}};
    for (const auto& c : cases) {
        const int i = q.FieldIndex(QString::fromUtf8(c.name).toLower());
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(q.FieldType(i), c.type) << c.name;
        EXPECT_EQ(q.FieldSize(i), c.size) << c.name;
    }
    EXPECT_EQ(q.FieldAsString(3), QStringLiteral("0A0B0C0D"));
    // An unconstrained NUMBER keeps all its digits where it is shown as text.
    EXPECT_EQ(q.FieldAsString(2), QStringLiteral("12345678901234567"));
    EXPECT_DOUBLE_EQ(q.FieldAsFloat(2), 12345678901234567.0);
    EXPECT_DOUBLE_EQ(q.FieldAsFloat(1), 1234.5);
    EXPECT_EQ(q.FieldAsInteger(1), 1234);
    EXPECT_EQ(q.FieldIndex(QStringLiteral("nope")), -1);
    try {
        q.FieldByName(QStringLiteral("nope"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field nope does not exist"));
    }
    try {
        q.FieldName(6);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 6 does not exist"));
    }
    EXPECT_THROW(q.FieldAsFloat(5), EConvertError);
    EXPECT_THROW(q.Field(9), EListError);
    // under a decimal comma the exact text is read with it
    run(*s, {"alter session set nls_numeric_characters = ',.'", "update c set u = 2.5"});
    q.Execute();
    EXPECT_DOUBLE_EQ(q.FieldAsFloat(2), 2.5);
}

TEST(NumberText, KeepsOnlyTheDigitsTheValueHas)
{
    // Exact text where the column is declared wider than a double or the
    // value is a long integer; 15 significant digits for everything else,
    // such as the quotient of a long integer (precision 0: computed).
    struct Case {
        const char* server;
        int precision;
        const char* shown;
    } cases[] = {
        {"1234567890123456.7", 0, "1.23456789012346E15"},
        {"1234567890123456.7", 20, "1234567890123456.7"},
        {"12345678901234567", 0, "12345678901234567"},
        {"-12345678901234567", 0, "-12345678901234567"},
        {"123456789012345", 0, "123456789012345"},
        {".333333333333333333333333333333333333", 0, "0.333333333333333"},
        {".333333333333333333333333333333333333", 38, "0.333333333333333333333333333333333333"},
        {"-.5", 0, "-0.5"},
        {"-.5", 16, "-0.5"},
        {"1E-130", 0, "1E-130"},
        // the server writes the session's decimal character
        {"-,5", 0, "-0.5"},
        {"1234567890123456,7", 20, "1234567890123456.7"},
    };
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = QLatin1Char('.');
    ScopedFormatSettings pinned(fs);
    for (const Case& c : cases)
        EXPECT_EQ(NumberFetchText(c.server, c.precision), QString::fromLatin1(c.shown))
            << c.server << " " << c.precision;
}

TEST_F(QueryTest, DatesShowTheirTimeOnlyWhenTheyHaveOne)
{
    TFormatSettings fs = FormatSettings();
    fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    ScopedFormatSettings pinned(fs);
    sql(QStringLiteral("select to_date('2021-05-06', 'yyyy-mm-dd') d0,"
                       " to_date('2021-05-06 07:08:09', 'yyyy-mm-dd hh24:mi:ss') d1 from dual"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("2021-05-06"));
    EXPECT_EQ(q.FieldAsString(1), QStringLiteral("2021-05-06 07:08:09"));
    EXPECT_DOUBLE_EQ(q.FieldAsDate(0), EncodeDate(2021, 5, 6));
}

TEST_F(QueryTest, NullFieldsFollowNullValue)
{
    sql(QStringLiteral("select cast(null as varchar2(5)) v, cast(null as number(5)) n from dual"));
    q.Execute();
    EXPECT_TRUE(q.FieldIsNull(0));
    EXPECT_TRUE(q.Field(0).isEmpty());
    EXPECT_EQ(q.FieldAsString(0), QString());
    EXPECT_EQ(q.FieldAsInteger(1), 0);
    s->NullValue = nvNull;
    EXPECT_TRUE(q.Field(1).isNull());
    EXPECT_EQ(q.FieldAsString(1), QString());
}

TEST_F(QueryTest, NoFieldDataBeyondEof)
{
    sql(QStringLiteral("select 1 one from dual"));
    q.Execute();
    q.Next();
    ASSERT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldName(0), QStringLiteral("ONE"));
    EXPECT_EQ(q.FieldType(0), SQLT_FLT);
    try {
        q.FieldAsString(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("You cannot access field data beyond Eof"));
    }
}

TEST_F(QueryTest, LongNamesAreKeptWhole)
{
    const QString name = QStringLiteral("a_column_name_that_is_longer_than_thirty_characters");
    sql(QStringLiteral("select 1 as %1 from dual").arg(name));
    q.Execute();
    EXPECT_EQ(q.FieldName(0), name.toUpper());
    EXPECT_EQ(q.FieldIndex(name), 0);
}

TEST_F(QueryTest, LongColumnFetchesRowByRowInPieces)
{
    run(*s, {"create table l (id number(5), txt long)"});
    const QString big(70000, QLatin1Char('x'));
    TOracleQuery insert;
    insert.SetSession(s.get());
    insert.SQL().Add(QStringLiteral("insert into l values (:id, :txt)"));
    insert.DeclareVariable(QStringLiteral("id"), SQLT_INT);
    insert.DeclareVariable(QStringLiteral("txt"), SQLT_LNG);
    for (int id = 1; id <= 3; ++id) {
        insert.SetVariable(QStringLiteral("id"), Variant(id));
        insert.SetVariable(QStringLiteral("txt"), Variant(id == 2 ? big : QStringLiteral("short %1").arg(id)));
        insert.Execute();
    }
    q.SetReadBuffer(100);
    sql(QStringLiteral("select id, txt from l order by id"));
    q.Execute();
    QStringList texts;
    while (!q.Eof()) {
        texts.append(q.FieldAsString(1));
        q.Next();
    }
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], big);
    EXPECT_EQ(texts[2], QStringLiteral("short 3"));
    EXPECT_EQ(q.FetchCount(), 4) << "a LONG column fetches one row per round trip";
}

TEST_F(QueryTest, PackageStateErrorThenRetrySucceeds)
{
    sql(QStringLiteral("select 5 from dual"));
    {
        qztest::ScopedEnv fault("QZDB_FAULT", QByteArray("ORA=4068,CALL=") + qztest::queryExecuteCall() + ",NTH=1");
        try {
            q.Execute();
            FAIL() << "the fault hook did not fire";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.ErrorCode, 4068);
        }
        // The report run executes once more after this error.
        q.Execute();
    }
    EXPECT_EQ(q.FieldAsInteger(0), 5);
}

TEST_F(QueryTest, DebugShowsTheStatementAndItsValues)
{
    QString shown;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        shown = r.text;
        return plat::mrOk;
    });
    UseLibraryMessageBoxes();
    q.Debug = true;
    sql(QStringLiteral("select :v from dual"));
    q.DeclareVariable(QStringLiteral("v"), SQLT_STR);
    q.SetVariable(QStringLiteral("v"), Variant(QStringLiteral("abc")));
    q.Execute();
    EXPECT_EQ(shown, QStringLiteral("select :v from dual\r\n\r:V = abc"));
}

TEST_F(QueryTest, ThreadedQueryEventsInOrderOnTheGuiThread)
{
    numbers(3);
    QStringList events;
    bool finished = false;
    const auto gui = QThread::currentThread();
    auto note = [&](const QString& what) {
        EXPECT_EQ(QThread::currentThread(), gui) << what.toStdString();
        events.append(what);
    };
    int debugBoxes = 0;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest&) {
        EXPECT_EQ(QThread::currentThread(), gui) << "the debug box left the GUI thread";
        ++debugBoxes;
        return plat::mrOk;
    });
    UseLibraryMessageBoxes();
    q.Debug = true;
    q.Threaded = true;
    q.OnThreadExecuted = [&](TOracleQuery*) { note(QStringLiteral("executed")); };
    q.OnThreadRecord = [&](TOracleQuery* query) { note(QStringLiteral("row %1").arg(query->FieldAsInteger(0))); };
    q.OnThreadFinished = [&](TOracleQuery*) {
        note(QStringLiteral("finished"));
        finished = true;
    };
    q.OnThreadError = [&](TOracleQuery*, int code, const QString& message) {
        note(QStringLiteral("error %1 %2").arg(code).arg(message));
    };
    sql(QStringLiteral("select n from t order by n"));
    q.Execute();
    EXPECT_THROW(q.Execute(), Exception);
    ASSERT_TRUE(qztest::waitUntil([&] { return finished; }, "the threaded run to finish"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("executed"), QStringLiteral("row 1"), QStringLiteral("row 2"),
                                   QStringLiteral("row 3"), QStringLiteral("finished")}));
    EXPECT_EQ(debugBoxes, 1);

    // A second run reports a failure through the error event.
    events.clear();
    finished = false;
    ASSERT_TRUE(q.Thread()->WaitUntilParked(qztest::kHangLimitMs));
    sql(QStringLiteral("select n from no_such_table"));
    q.Execute();
    ASSERT_TRUE(qztest::waitUntil([&] { return finished; }, "the failing threaded run to finish"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events[0].startsWith(QLatin1String("error 942 ORA-00942"))) << events[0].toStdString();
    EXPECT_EQ(events[1], QStringLiteral("finished"));
}

namespace {

// Lines of a trace file that begin with prefix.
int traceLines(const QString& path, const char* prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// Clears DisableQueryOptimize for a test, as the report program does.
struct OptimizeOn {
    OptimizeOn() { DisableQueryOptimize = false; }
    ~OptimizeOn() { DisableQueryOptimize = true; }
};

} // namespace

TEST_F(QueryTest, OptimizedRepeatIsNeitherParsedNorDescribedAgain)
{
    numbers(3);
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    qztest::ScopedEnv tracing("QZDB_TRACE", trace.toUtf8());
    OptimizeOn optimize;
    q.SetReadBuffer(2);
    sql(QStringLiteral("select n from t where n >= :low order by n"));
    q.DeclareVariable(QStringLiteral("low"), SQLT_INT);
    for (int low : {1, 2}) {
        q.SetVariable(QStringLiteral("low"), Variant(low));
        q.Execute();
        QList<int> seen;
        while (!q.Eof()) {
            seen.append(q.FieldAsInteger(0));
            q.Next();
        }
        EXPECT_EQ(seen.first(), low);
        EXPECT_EQ(seen.size(), 4 - low);
    }
    EXPECT_EQ(traceLines(trace, "PREPARE"), 1);
    if (qztest::oci7Run()) {
        // oexfet executes and fetches in one call; the describe's execution served the first.
        EXPECT_EQ(traceLines(trace, "EXECUTE iters=0"), 2);
    } else {
        EXPECT_EQ(traceLines(trace, "EXECUTE iters=0"), 1) << "the repeat fetches its first batch in the execute";
        EXPECT_EQ(traceLines(trace, "EXECUTE iters=2"), 1);
    }

    // Without Optimize every execution parses again.
    q.SetOptimize(false);
    q.Execute();
    EXPECT_EQ(traceLines(trace, "PREPARE"), 2);
}

TEST_F(QueryTest, StatementCacheSession)
{
    QZ_REQUIRE_OCI8_MODE();
    auto cached = session();
    cached->SetStatementCache(true);
    cached->LogOn();
    EXPECT_EQ(cached->StatementCacheInUse(), ClientLevel92);
    TOracleQuery r;
    r.SetSession(cached.get());
    r.SQL().Add(QStringLiteral("select 3 from dual"));
    for (int i = 0; i < 2; ++i) {
        r.Execute();
        EXPECT_EQ(r.FieldAsInteger(0), 3);
    }
}

TEST_F(QueryTest, CutTextIsReportedNotShownAsComplete)
{
    // An interval's text gets 20 bytes a character; one of nine day digits and
    // nine second digits takes 29.
    sql(QStringLiteral("select interval '123456789 02:03:04.123456789' day(9) to second(9) from dual"));
    try {
        q.Execute();
        FAIL() << "a cut value was handed out as " << q.FieldAsString(0).toStdString();
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 1406);
    }
}

TEST_F(QueryTest, SessionCharacterFacts)
{
    EXPECT_GT(s->DateFormatLength(), 0);
    EXPECT_LE(s->DateFormatLength(), 40);
    s->SetBytesPerCharacter(bcAutoDetect);
    const int width = s->GetBytesPerCharacter();
    EXPECT_GE(width, 1);
    EXPECT_LE(width, 4);
    // The longest string bind: 4000 bytes (2000 in OCI 7 mode) in characters of the database.
    if (qztest::oci7Run())
        EXPECT_EQ(s->MaxVarcharLength(), 2000 / width);
    else
        EXPECT_EQ(s->MaxVarcharLength(), s->IsUTF8Database() ? 4000 : 4000 / width);
}

TEST(QueryFloatText, SameTextAsFloatToStr)
{
    TFormatSettings fs = FormatSettings();
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        fs.DecimalSeparator = separator;
        ScopedFormatSettings pinned(fs);
        for (double v : {1.0, -1.0, 0.5, 1234.5, -99999.99, 9999999.99, 0.000123, 0.0000123, 0.00000123, 1e14,
                         1e15, 123456789012345.0, 1234567890123456.0, 1.0 / 3, -2.0 / 3, 999.999999, 1e-5, 1e-6,
                         0.1 + 0.2, 5e-324, 1.7976931348623157e308, 0.0, std::nan(""), HUGE_VAL, 0.1, -0.05,
                         0.00001, 0.0000099999, 0.000012345678901234, 99999999999999.9, 999999999999999.9,
                         123456789.123456, 1234567890.123456, 2052000.4, 315.751468, 1e-20})
            EXPECT_EQ(FastFloatToStr(v), FloatToStr(v)) << v;
        // Values of every length of digits, a few of them ones whose
        // shortest text is longer than 15 digits, and the appended form.
        uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            return state * 0x2545F4914F6CDD1Dull;
        };
        for (int i = 0; i < 20000; ++i) {
            const double unit = double(next() >> 11) / 9007199254740992.0;
            const double scale = std::pow(10.0, double(int(next() % 24)) - 8);
            const int decimals = int(next() % 8);
            double v = (unit - 0.5) * scale;
            if (i % 3 == 0)
                v = std::round(v * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
            QString appended = QStringLiteral("x");
            AppendFloatText(v, appended);
            ASSERT_EQ(appended, QStringLiteral("x") + FloatToStr(v)) << v;
        }
    }
}

TEST(QueryUTF8Text, AppendsAsFromUtf8Decodes)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("plain ASCII"),
        QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 emoji"),
        QByteArray("\xEF\xBB\xBF" "a byte-order mark first"),
        QByteArray("ascii then \xEF\xBB\xBF" "a mark"),
        QByteArray("a cut sequence \xE2\x82"),
        QByteArray("\xC3"),
        QByteArray("stray \x80\xBF continuation bytes"),
        QByteArray("overlong \xC0\xAF and \xE0\x80\xAF"),
        QByteArray("encoded surrogate \xED\xA0\x80"),
        QByteArray("beyond U+10FFFF \xF4\x90\x80\x80"),
        QByteArray("\xFF\xFE"),
    };
    for (const QByteArray& bytes : cases) {
        QString appended = QStringLiteral("\u00E9");
        AppendUTF8Text(bytes.constData(), bytes.size(), appended);
        EXPECT_EQ(appended, QStringLiteral("\u00E9") + QString::fromUtf8(bytes)) << bytes.toHex().constData();
    }
}

TEST(QueryDateText, SameTextAsFormatDateTime)
{
    struct Formats {
        const char *date, *time;
    } formats[] = {{"M/d/yyyy", "h:nn:ss AMPM"}, {"dd.mm.yyyy", "hh:nn:ss"}, {"yyyy-mm-dd", "hh:mm:ss"},
                   {"d/m/yy", "h:nn am/pm"},     {"'day' d", "H:N:S a/p"},  {"ddd d mmm", "hh:nn"},
                   {"dd/mm/yyyy", "tt"},         {"yyyy", "h 'h' nn"}};
    const TDateTime values[] = {EncodeDate(2021, 5, 6), EncodeDate(2021, 5, 6) + EncodeTime(0, 0, 1, 0),
                                EncodeDate(1999, 12, 31) + EncodeTime(12, 30, 0, 0),
                                EncodeDate(2000, 1, 2) + EncodeTime(23, 59, 59, 0),
                                EncodeDate(1, 1, 1) + EncodeTime(13, 5, 7, 0), EncodeDate(1899, 12, 30) - 1.25};
    for (const auto& f : formats) {
        TFormatSettings fs = FormatSettings();
        fs.ShortDateFormat = QString::fromUtf8(f.date);
        fs.LongTimeFormat = QString::fromUtf8(f.time);
        fs.DateSeparator = QLatin1Char('-');
        fs.TimeSeparator = QLatin1Char('.');
        ScopedFormatSettings pinned(fs);
        for (TDateTime v : values) {
            const QString expected =
                FormatDateTime(v == std::floor(v) ? QStringLiteral("ddddd") : QStringLiteral("ddddd tt"), v);
            EXPECT_EQ(FastDateText(v), expected) << f.date << " " << f.time << " " << v;
        }
    }
}

TEST_F(QueryTest, TextBeyondTheAnsiCodePageRoundTrips)
{
    const QString bound = QStringLiteral("Zürich € Ωmega 日本");
    const QString literal = QStringLiteral("Müller Øresund");
    run(*s, {"create table u (b varchar2(100), l varchar2(100), g long)"});
    TOracleQuery insert;
    insert.SetSession(s.get());
    insert.SQL().Add(QStringLiteral("insert into u values (:b, '%1', :g)").arg(literal));
    insert.DeclareVariable(QStringLiteral("b"), SQLT_STR);
    insert.DeclareVariable(QStringLiteral("g"), SQLT_LNG);
    insert.SetVariable(QStringLiteral("b"), Variant(bound));
    insert.SetVariable(QStringLiteral("g"), Variant(bound));
    EXPECT_EQ(insert.GetVariable(QStringLiteral("b")).toString(), bound);
    EXPECT_EQ(insert.GetVariable(QStringLiteral("g")).toString(), bound);
    insert.Execute();
    sql(QStringLiteral("select b, l, g, b || '€' \"Wert €\" from u"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), bound);
    EXPECT_EQ(q.FieldAsWideString(0), bound);
    EXPECT_EQ(q.Field(0).toString(), bound);
    EXPECT_EQ(q.FieldAsString(1), literal);
    EXPECT_EQ(q.FieldAsString(2), bound);
    EXPECT_EQ(q.FieldName(3), QStringLiteral("Wert €"));
}

TEST_F(QueryTest, AppendedFieldTextIsTheWideString)
{
    // Each kind of column the export reads appended, after text already
    // there, is what FieldAsWideString gives: nulls, integers, floats, the
    // exact digits of wide numbers, dates with and without a time, texts
    // with line breaks, quotes, emoji and a byte-order mark, and a CLOB.
    run(*s, {"create table a (i number(9), f number(12,2), r number(10,6), x number(30), d date, t varchar2(100),"
             " c clob)",
             "insert into a values (-42, -1234.5, 0.000012, 123456789012345678901234567890,"
             " to_date('2021-05-06', 'YYYY-MM-DD'), 'line\r\nbreak \"quoted\" \U0001F600', 'clob \u00E9')",
             "insert into a values (7, 9999999999.99, 999.999999, -1, to_date('9999-12-31 23:59:59',"
             " 'YYYY-MM-DD HH24:MI:SS'), '\uFEFFmark and \u20AC', null)",
             "insert into a values (null, null, null, null, null, null, null)"});
    // OCI 7 mode reads no LOB columns: there the CLOB is left out.
    sql(qztest::oci7Run() ? QStringLiteral("select i, f, r, x, d, t from a order by i")
                               : QStringLiteral("select i, f, r, x, d, t, c from a order by i"));
    q.Execute();
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows)
        for (int i = 0; i < q.FieldCount(); ++i) {
            QString appended = QStringLiteral("\u00E9;");
            q.AppendFieldText(i, appended);
            EXPECT_EQ(appended, QStringLiteral("\u00E9;") + q.FieldAsWideString(i)) << "row " << rows << " field " << i;
        }
    EXPECT_EQ(rows, 3);
}

TEST_F(QueryTest, TimestampVariablesAndColumns)
{
    QZ_REQUIRE_OCI8_MODE();
    run(*s, {"create table ts (id number(5), t timestamp)"});
    const TDateTime when = EncodeDate(2022, 3, 4) + EncodeTime(5, 6, 7, 0);
    TOracleQuery insert;
    insert.SetSession(s.get());
    insert.SQL().Add(QStringLiteral("insert into ts values (:id, :t)"));
    insert.DeclareVariable(QStringLiteral("id"), SQLT_INT);
    insert.DeclareVariable(QStringLiteral("t"), SQLT_TIMESTAMP);
    insert.SetVariable(QStringLiteral("id"), Variant(1));
    insert.SetVariable(QStringLiteral("t"), Variant::fromDate(when));
    insert.Execute();
    EXPECT_DOUBLE_EQ(insert.GetVariable(QStringLiteral("t")).toDateTime(), when);
    insert.SetVariable(QStringLiteral("id"), Variant(2));
    insert.SetVariable(QStringLiteral("t"), Variant());
    insert.Execute();

    TFormatSettings fs = FormatSettings();
    fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    ScopedFormatSettings pinned(fs);
    q.SetReadBuffer(1);
    sql(QStringLiteral("select t from ts order by id"));
    q.Execute();
    EXPECT_EQ(q.FieldType(0), SQLT_TIMESTAMP);
    EXPECT_NEAR(q.FieldAsDate(0), when, 1e-8);
    EXPECT_NEAR(q.Field(0).toDateTime(), when, 1e-8);
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("2022-03-04 05:06:07"));
    EXPECT_THROW(q.FieldAsInteger(0), Exception);
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_TRUE(q.FieldIsNull(0));
    EXPECT_EQ(q.FieldAsString(0), QString());
}
