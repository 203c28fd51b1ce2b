// The report run against the embedded client: the run thread, its rows in
// the row sink, the end message, breaking and the select-only mode. The
// window runs offscreen; its boxes are recorded through the presenter.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikCommonText.h"
#include "DravikForm.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "OracleLogon.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "SubstVars.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

class ReportRun : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        ReportWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        form->SetRowSink(&sink);
        logOn();
        run(*form->Session, {"create table t (id number(6), name varchar2(20), amount number(10,2))",
                             "insert into t values (1, 'one', 1.5)", "insert into t values (2, 'two', null)",
                             "commit"});
    }

    void TearDown() override
    {
        SelectOnlyMode = false;
        ReportWindowDb::TearDown();
    }

    void fill(int rows)
    {
        for (int i = 3; i <= rows; ++i)
            form->Session->ExecSQL(QStringLiteral("insert into t values (%1, 'n%1', %1)").arg(i), false);
        form->Session->ExecSQL(QStringLiteral("commit"), false);
    }

    QString status() const { return form->MessagePanel->text(); }

    // Abort to the close question of a running report, Cancel to the save
    // question after it: the window stays.
    plat::ModalResult abortAndKeepTheWindow(const plat::MessageBoxRequest& r)
    {
        boxes << r.text;
        if (r.text.contains(QStringLiteral("cannot be closed")))
            return plat::mrAbort;
        if (r.text.startsWith(QStringLiteral("Save changes to")))
            return plat::mrCancel;
        return r.defaultButton;
    }

    int count(const char* table = "t")
    {
        TOracleQuery q;
        q.SetSession(form->Session);
        q.SetWideSQL(QStringLiteral("select count(*) from ") + QString::fromLatin1(table));
        q.Execute();
        return q.FieldAsInteger(0);
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    TRecordingRowSink sink;
};

} // namespace

TEST_F(ReportRun, TheEndMessageNamesTheRowsTheActionAndTheTime)
{
    struct Case {
        const char* sql;
        const char* status; // up to " in "
        int headers;
        int rows;
    };
    const Case cases[] = {
        {"select * from t where id > 100", "0 rows selected", 1, 0},
        {"select id from t where id = 1;", "1 row selected", 1, 1},
        {"update t set name = 'uno' where id = 1", "1 row updated", 0, 0},
        {"insert into t select id + 10, name, amount from t", "2 rows inserted", 0, 0},
        {"delete from t where id > 10", "2 rows deleted", 0, 0},
        {"create table u (x number)", "0 rows Done", 0, 0},
    };
    const QRegularExpression seconds(QStringLiteral("^ in \\d+(\\.\\d+)? seconds$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        sink.Clear();
        ASSERT_TRUE(execute(QString::fromUtf8(c.sql)));
        const QString text = status();
        const QString head = QString::fromUtf8(c.status);
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_TRUE(seconds.match(text.mid(head.size())).hasMatch()) << text.toStdString();
        EXPECT_EQ(sink.Headers, c.headers);
        EXPECT_EQ(int(sink.Rows.size()), c.rows);
        EXPECT_EQ(sink.Ends, 1);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    }
    // The run neither commits nor rolls back: the change stays in the
    // session's transaction.
    EXPECT_EQ(count(), 2);
}

TEST_F(ReportRun, RowsArriveInOrderAcrossFetchBuffersWithTheirTexts)
{
    fill(250);
    ASSERT_TRUE(execute(QStringLiteral("select id, name, amount from t order by id")));
    EXPECT_EQ(sink.Columns, QStringList({"ID", "NAME", "AMOUNT"}));
    ASSERT_EQ(sink.Rows.size(), 250u);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(sink.Rows[size_t(i)].at(0), QString::number(i + 1)) << "row " << i;
    // NUMBER(10,2) keeps its two decimals; a null number is empty.
    EXPECT_EQ(sink.Rows[0], QStringList({"1", "one", "1.50"}));
    EXPECT_EQ(sink.Rows[1], QStringList({"2", "two", ""}));
    EXPECT_TRUE(sink.Completed);
    EXPECT_TRUE(status().startsWith(QStringLiteral("250 rows selected"))) << status().toStdString();
    EXPECT_EQ(form->ColumnItemCount, 3);
    EXPECT_EQ(form->GridColumns()->GetItem(2)->Scale, 2);
}

TEST_F(ReportRun, SelectOnlyModeRefusesOtherStatementsWithoutRunningThem)
{
    SelectOnlyMode = true;
    ASSERT_TRUE(execute(QStringLiteral("delete from t")));
    EXPECT_EQ(boxes, QStringList({"Statement not allowed"}));
    EXPECT_EQ(status(), QStringLiteral("Statement not allowed"));
    EXPECT_EQ(form->RunThread()->ErrorCode, -1);
    EXPECT_EQ(form->RunThread()->Attempts, 0);
    EXPECT_EQ(count(), 2);

    boxes.clear();
    ASSERT_TRUE(execute(QStringLiteral("-- the rows\nselect * from t")));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sink.Rows.size(), 2u);
}

TEST_F(ReportRun, SelectOnlyKindFallsBackOnTheTextWithoutComments)
{
    struct Case {
        int described;
        const char* text;
        int kind;
    };
    const Case cases[] = {
        {4, "update t set id = 1", 4},
        {5, "select * from t", 5},
        {-1, "/* x */ select 1 from dual", 4},
        {-1, "  -- select\n update t set id = 1", -1},
        {-1, "Select\n1 from dual", 4},
        {-1, "selec", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectOnlyKind(c.described, QString::fromUtf8(c.text)), c.kind) << c.text;
}

TEST_F(ReportRun, PackageStateErrorsAreRetriedOnce)
{
    struct Case {
        const char* rule;
        int attempts;
        int error;
    };
    // The execute command checks the connection three times before the run
    // (one probe each), so the run's own execute is the fourth; a rule
    // counts only the calls that no earlier rule failed.
    const Case cases[] = {
        {"ORA=4068,CALL=OCIStmtExecute,NTH=4", 2, 0},
        {"ORA=29549,CALL=OCIStmtExecute,NTH=4", 2, 0},
        {"ORA=4068,CALL=OCIStmtExecute,NTH=4;ORA=4068,CALL=OCIStmtExecute,NTH=4", 2, 4068},
        {"ORA=942,CALL=OCIStmtExecute,NTH=4", 1, 942},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        boxes.clear();
        sink.Clear();
        {
            qztest::ScopedEnv fault("QZDB_FAULT", c.rule);
            ASSERT_TRUE(execute(QStringLiteral("select id from t")));
        }
        EXPECT_EQ(form->RunThread()->Attempts, c.attempts);
        EXPECT_EQ(form->RunThread()->ErrorCode, c.error);
        if (c.error) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("ORA-%1").arg(c.error, 5, 10, QLatin1Char('0'))))
                << boxes.at(0).toStdString();
            EXPECT_EQ(status(), FirstLine(boxes.at(0)));
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(sink.Rows.size(), 2u);
        }
    }
}

TEST_F(ReportRun, AFailedRunPutsTheCaretAtTheErrorInTheTextAsWritten)
{
    // The variable's value is longer than its reference: the position the
    // server gives is mapped back through the substitution.
    form->ProcessingCommandLine = true;
    form->CommandLineVariables.Add(QStringLiteral("&cols=id, name"));
    ASSERT_TRUE(execute(QStringLiteral("select &cols\n  from t\n where nosuch = 1")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("ORA-00904"))) << boxes.at(0).toStdString();
    int line = 0, column = 0;
    form->SQLEdit->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 7);
}

TEST_F(ReportRun, BreakWhileFetchingStopsAfterTheCurrentRow)
{
    fill(250);
    sink.OnRow = [this](int rows) {
        if (rows == 130)
            form->BreakBtnClick();
    };
    ASSERT_TRUE(execute(QStringLiteral("select id from t order by id")));
    EXPECT_EQ(sink.Rows.size(), 130u);
    EXPECT_FALSE(sink.Completed);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    // The status counts the rows the result shows.
    EXPECT_TRUE(status().startsWith(QStringLiteral("130 rows selected"))) << status().toStdString();
    EXPECT_FALSE(form->StopFlag);
}

TEST_F(ReportRun, ASecondBreakOrABreakWhileExecutingBreaksTheServerCall)
{
    fill(150);
    // Statements that keep the server busy for long: the count works
    // through 150^4 rows; the second one returns its first 100 rows at once
    // and then works on a counting subquery for the rows after them.
    struct Case {
        const char* name;
        int breaksAtRow; // 0: while the statement executes
        const char* sql;
    };
    const Case cases[] = {
        {"while executing", 0, "select count(*) from t a, t b, t c, t d"},
        {"second press while fetching", 100,
         "select id from t a where id <= 100 or (select count(*) from t b, t c, t d where b.id >= a.id) < 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        sink.Clear();
        form->SQLEdit->setText(QString::fromUtf8(c.sql));
        form->ExecuteBtnClick();
        ASSERT_TRUE(form->Running);
        ASSERT_TRUE(qztest::waitUntil([&] { return int(sink.RowCount) >= c.breaksAtRow; }, "the first rows"));
        ASSERT_EQ(int(sink.RowCount), c.breaksAtRow);
        if (c.breaksAtRow) {
            form->BreakBtnClick(); // fetching: only the stop flag
            EXPECT_TRUE(form->StopFlag);
        } else {
            QThread::msleep(100);
        }
        // A break that reaches the session between two of its calls is lost,
        // as a server's is, and on a loaded machine the run may not have
        // reached its call yet: press again, as a user would, until the run
        // ends. Unbroken, the statement works for far longer than the wait.
        QDeadlineTimer nextPress(0);
        ASSERT_TRUE(qztest::waitUntil(
            [&] {
                if (nextPress.hasExpired()) {
                    form->BreakBtnClick();
                    nextPress.setRemainingTime(250);
                }
                return !form->Running;
            },
            "the breaks to end the run"));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("ORA-01013"))) << boxes.at(0).toStdString();
        EXPECT_EQ(int(sink.RowCount), c.breaksAtRow);
    }
}

TEST_F(ReportRun, RunsBackToBackAlwaysFindTheThreadParked)
{
    sink.CountOnly = true;
    for (int i = 0; i < 100; ++i) {
        if (form->RunThread()) {
            ASSERT_TRUE(form->RunThread()->Suspended()) << "run " << i;
            ASSERT_FALSE(form->RunThread()->Busy) << "run " << i;
        }
        ASSERT_TRUE(execute(i % 2 ? QStringLiteral("select id from t") : QStringLiteral("update t set id = id")))
            << "run " << i;
    }
    EXPECT_EQ(sink.Ends, 100);
    EXPECT_EQ(sink.RowCount, 100);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReportRun, ASecondRunIsRefusedWhileOneIsActive)
{
    qztest::ScopedEnv slow("QZDB_SLOW_FETCH_MS", "300");
    form->SQLEdit->setText(QStringLiteral("select id from t"));
    ASSERT_TRUE(form->ExecuteReport());
    EXPECT_FALSE(form->ExecuteReport());
    form->ConnectBtnClick();
    EXPECT_EQ(boxes, QStringList({"You cannot log on as another user while\r\na report is still executing"}));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(sink.Ends, 1);
    EXPECT_TRUE(form->Session->Connected());
}

TEST_F(ReportRun, AValueThatFailsItsTypeStopsTheRunOnEveryPath)
{
    const QString sql = QStringLiteral("select id from t where id = &<name=n type=integer>");
    // From the command line.
    form->ProcessingCommandLine = true;
    form->CommandLineVariables.Add(QStringLiteral("&n=abc"));
    ASSERT_TRUE(execute(sql));
    EXPECT_EQ(sink.Ends, 0);
    EXPECT_EQ(form->RunThread(), nullptr);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.at(0).contains(QStringLiteral("'abc' is not a valid integer value"))) << boxes.at(0).toStdString();

    // Carried over from an earlier run into a run that does not prompt.
    form->ProcessingCommandLine = false;
    form->CommandLineVariables.Clear();
    form->Exporting = true;
    boxes.clear();
    ASSERT_EQ(form->SubstVars()->Count(), 1);
    form->SubstVars()->Item(0)->Value = QStringLiteral("1 or 1=1");
    ASSERT_TRUE(execute(sql));
    EXPECT_EQ(sink.Ends, 0);
    EXPECT_EQ(form->RunThread(), nullptr);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.at(0).contains(QStringLiteral("'1 or 1=1' is not a valid integer value")))
        << boxes.at(0).toStdString();
    form->Exporting = false;
}

TEST_F(ReportRun, ClosingWithAbortBreaksTheRunAndWaitsForIt)
{
    plat::ScopedMessageBoxPresenter abort([this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.text.contains(QStringLiteral("cannot be closed")) ? plat::mrAbort : r.defaultButton;
    });
    fill(150);
    // The break must reach the run however busy the machine is: only a hang
    // may exhaust the wait that would give the session up.
    form->AbortWaitMs = qztest::kHangLimitMs;
    form->SQLEdit->setText(QStringLiteral("select count(*) from t a, t b, t c, t d"));
    form->Modified = false;
    ASSERT_TRUE(form->ExecuteReport());
    QThread::msleep(100);
    // Waits for the run, which only the break ends.
    EXPECT_TRUE(form->FormCloseQuery());
    ASSERT_NE(form->RunThread(), nullptr) << "the broken run was given up";
    EXPECT_TRUE(form->RunThread()->Suspended());
    // The broken run came back: its session is the window's as before.
    EXPECT_FALSE(form->SessionAbandoned);
    // The broken run's end message finds the run given up and shows nothing.
    boxes.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(sink.Ends, 0);
    form.reset();
}

TEST_F(ReportRun, ARunThatEndsWhileTheCloseQuestionIsOpenIsNotCalledAborted)
{
    // The question is modal: the run's end is handled while it waits for
    // the answer, so Abort finds nothing left to abort.
    plat::ScopedMessageBoxPresenter answering([this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        if (!r.text.contains(QStringLiteral("cannot be closed")))
            return r.defaultButton;
        EXPECT_TRUE(waitForEnd());
        return plat::mrAbort;
    });
    form->SQLEdit->setText(QStringLiteral("select id from t where id = 1"));
    form->Modified = false;
    ASSERT_TRUE(form->ExecuteReport());
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 row selected"))) << status().toStdString();
    EXPECT_FALSE(form->SessionAbandoned);
    EXPECT_EQ(sink.Ends, 1);
}

TEST_F(ReportRun, AfterAnAbortAndACancelledSaveTheWindowRunsAndLogsOnAgain)
{
    int logonDialogs = 0;
    plat::ScopedMessageBoxPresenter answering([&](const plat::MessageBoxRequest& r) {
        if (qobject_cast<TLogOnForm*>(r.dialog)) {
            ++logonDialogs;
            return plat::mrCancel;
        }
        return abortAndKeepTheWindow(r);
    });
    fill(150);
    // The break must reach the run however busy the machine is: only a hang
    // may exhaust the wait that would give the session up.
    form->AbortWaitMs = qztest::kHangLimitMs;
    form->SQLEdit->setText(QStringLiteral("select count(*) from t a, t b, t c, t d"));
    ASSERT_TRUE(form->Modified);
    ASSERT_TRUE(form->ExecuteReport());
    QThread::msleep(100);
    EXPECT_FALSE(form->FormCloseQuery()) << "the save question was cancelled";
    EXPECT_FALSE(form->Running);
    EXPECT_FALSE(form->SessionAbandoned);
    EXPECT_TRUE(form->Session->Connected());

    // F8 runs the next report on the session, and Log on offers its dialog.
    boxes.clear();
    ASSERT_TRUE(execute(QStringLiteral("select id from t where id = 1")));
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 row selected"))) << status().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    form->ConnectBtnClick();
    EXPECT_EQ(logonDialogs, 1);
}

TEST_F(ReportRun, ARunThatDoesNotComeBackFromItsCallKeepsItsSessionAndTheWindowTakesANewOne)
{
    plat::ScopedMessageBoxPresenter answering([this](const plat::MessageBoxRequest& r) { return abortAndKeepTheWindow(r); });
    TOracleSession* first = form->Session;
    TOracleQuery* firstQuery = form->Query;
    form->SQLEdit->setText(QStringLiteral("select id from t order by id"));
    ASSERT_TRUE(form->Modified);
    // Closing from inside a row call: the run thread waits on that call, so
    // it cannot come back while the window waits for it.
    form->AbortWaitMs = 50;
    bool closes = true;
    sink.OnRow = [&](int row) {
        if (row == 1)
            closes = form->FormCloseQuery();
    };
    ASSERT_TRUE(form->ExecuteReport());
    ASSERT_TRUE(waitForEnd());
    sink.OnRow = nullptr;
    EXPECT_FALSE(closes);
    EXPECT_TRUE(form->SessionAbandoned);
    EXPECT_NE(form->Session, first);
    EXPECT_NE(form->Query, firstQuery);
    EXPECT_EQ(GlobalSession(), form->Session);
    EXPECT_FALSE(form->Session->Connected());
    EXPECT_TRUE(first->Connected()) << "the given-up run keeps its session";
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("(Not logged on)"))) << form->windowTitle().toStdString();
    // The run's end never reaches the window.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(sink.Ends, 0);

    // F8 logs on anew with the same logon and runs on the new session.
    boxes.clear();
    ASSERT_TRUE(execute(QStringLiteral("select name from t where id = 2")));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->Session->Connected());
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 row selected"))) << status().toStdString();
    ASSERT_FALSE(sink.Rows.empty());
    EXPECT_EQ(sink.Rows.back(), QStringList{QStringLiteral("two")});
    form.reset();
}

TEST(GridColumns, AttributesAreLinkedToTheirObjectColumn)
{
    TGridColumns columns;
    const struct {
        const char* name;
        int type;
    } items[] = {{"O", 108}, {"O.A", 1}, {"O.B", 108}, {"O.B.C", 2}, {"OX", 2}, {"P", 108}};
    for (const auto& i : items) {
        TGridColumnItem item;
        item.DisplayName = QString::fromLatin1(i.name);
        item.DataType = i.type;
        columns.Add(item);
    }
    columns.LinkAttributes();
    const auto names = [&](int index) {
        QStringList out;
        for (const TGridColumnItem* child : columns.GetItem(index)->Children)
            out << child->DisplayName;
        return out;
    };
    EXPECT_EQ(names(0), QStringList({"O.A", "O.B"}));
    EXPECT_EQ(names(2), QStringList({"O.B.C"}));
    EXPECT_TRUE(names(5).isEmpty());
    EXPECT_EQ(columns.GetItem(3)->Parent, columns.GetItem(2));
    EXPECT_EQ(columns.GetItem(4)->Parent, nullptr);
    EXPECT_EQ(columns.GetItem(6), nullptr);
}

TEST(FixedDecimalText, RoundsTheDecimalTextToTheScale)
{
    ScopedFormatSettings fs(TFormatSettings::english());
    struct Case {
        const char* text;
        int scale;
        const char* fixed;
    };
    const Case cases[] = {
        {"1.5", 2, "1.50"},
        {"0", 2, "0.00"},
        {".5", 1, "0.5"},
        {"-2.345", 2, "-2.35"},
        {"9.995", 2, "10.00"},
        {"-0.004", 2, "0.00"},
        {"99.996", 2, "100.00"},
        {"-99.996", 2, "-100.00"},
        {"-0.005", 2, "-0.01"},
        {" 7 ", 3, "7.000"},
        {"12,5", 1, "12.5"},
        // Beyond a double's digits.
        {"123456789012345678.99", 2, "123456789012345678.99"},
        {"1E+3", 2, "1000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedDecimalText(QString::fromLatin1(c.text), c.scale, [] { return 1000.0; }),
                  QString::fromLatin1(c.fixed))
            << c.text;
}

TEST(FixedDecimalText, APlainNumberCellHasTheTextOfItsFieldTextToTheScale)
{
    // A number cell's text is made from its value on the writing thread; it
    // must be the field's text brought to the column's scale.
    TFormatSettings comma = TFormatSettings::english();
    comma.DecimalSeparator = QLatin1Char(',');
    for (const TFormatSettings& settings : {TFormatSettings::english(), comma}) {
        ScopedFormatSettings fs(settings);
        const auto expected = [](double value, int scale) {
            return FixedDecimalText(FastFloatToStr(value), scale, [value] { return value; });
        };
        const auto cellText = [](double value, int scale) {
            TPlainCell cell;
            cell.Kind = TFieldValueKind::Float;
            cell.Value = value;
            cell.Scale = scale;
            QString text;
            AppendPlainCellText(cell, text);
            return text;
        };
        struct Case {
            double value;
            int scale;
        };
        const Case cases[] = {
            {0.0, 2}, {-0.0, 2}, {1.5, 2}, {-1.5, 2}, {0.05, 2}, {-0.05, 2}, {0.001, 2}, {0.005, 2},
            {9.995, 2}, {123456789012.34, 2}, {9999999999999.99, 2}, {99999999999999.99, 2},
            {1e-5, 6}, {0.000012, 6}, {0.0000125, 6}, {1e-6, 6}, {999.999999, 6}, {0.1, 14},
            {12345678.123456, 6}, {1e15, 2}, {1e20, 2}, {-7.0, 3}, {1.0 / 3.0, 6}, {2.0 / 3.0, 2},
            {std::numeric_limits<double>::infinity(), 2}, {std::nan(""), 2}, {0.1, 15}, {0.5, 1},
        };
        for (const Case& c : cases)
            EXPECT_EQ(cellText(c.value, c.scale), expected(c.value, c.scale)) << c.value << " " << c.scale;
        // Values of a few decimals, as a NUMBER(p,s) column holds them.
        std::mt19937_64 random(58);
        for (int i = 0; i < 20000; ++i) {
            const int scale = int(random() % 8) + 1;
            const int decimals = int(random() % 9);
            const double value = double(int64_t(random() % 2000000000000ll) - 1000000000000ll) / std::pow(10.0, decimals);
            ASSERT_EQ(cellText(value, scale), expected(value, scale)) << value << " " << scale;
        }
    }
}
