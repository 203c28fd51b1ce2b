// A run of the main window writes its result document through the default
// row sink: one file per run, the last run's file deleted.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "HTMLViewFrame.h"
#include "ReportHTMLSink.h"
#include "MessageBoxPresenter.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QToolButton>

namespace {

class ReportHTMLSink : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        ReportWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logOn();
        run(*form->Session, {"create table t (id number(6), name varchar2(20))", "insert into t values (1, 'one')",
                             "insert into t values (2, 'two<b>')", "commit"});
    }
    // The result document of a run of the text.
    QByteArray execute(const QString& sql)
    {
        EXPECT_TRUE(ReportWindowDb::execute(sql));
        QFile f(form->TempHTMLFileName);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << form->TempHTMLFileName.toStdString();
        return f.readAll();
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    plat::ScopedMessageBoxPresenter presenter_{[](const plat::MessageBoxRequest& r) {
        ADD_FAILURE() << r.text.toStdString();
        return r.defaultButton;
    }};
};

} // namespace

TEST_F(ReportHTMLSink, EachRunWritesItsDocumentAndDropsTheLastOne)
{
    const QByteArray first = execute(QStringLiteral("select id, name from t order by id"));
    EXPECT_TRUE(first.startsWith("<HTML>\r\n<HEAD>\r\n")) << first.constData();
    EXPECT_TRUE(first.contains("  <TD align=\"right\">1</TD>\r\n  <TD align=\"left\">one</TD>\r\n"))
        << first.constData();
    EXPECT_TRUE(first.contains(">two<B></TD>") || first.contains(">two<b></TD>")) << first.constData();
    EXPECT_TRUE(first.endsWith("</TABLE>\r\n</BODY>\r\n</HTML>\r\n"));
    const QString firstFile = form->TempHTMLFileName;
    // the window shows the document of the run that has just ended
    EXPECT_EQ(form->HTMLFrame->CurrentLocation(), firstFile);

    const QByteArray second = execute(QStringLiteral("select name from t where id = 2"));
    EXPECT_NE(form->TempHTMLFileName, firstFile);
    EXPECT_FALSE(QFile::exists(firstFile));
    EXPECT_FALSE(second.contains(">1</TD>"));
    EXPECT_TRUE(second.contains("</HTML>\r\n"));
}

// A run that fails after its first rows keeps them in a document that ends
// properly and says it is not the whole result.
TEST_F(ReportHTMLSink, ADocumentCutByAnErrorSaysItIsIncomplete)
{
    THTMLDocumentSink cut;
    cut.ErrorNote = QStringLiteral("ORA-03113: end-of-file on <communication> channel");
    form->SetRowSink(&cut);
    form->SQLEdit->setText(QStringLiteral("select id, name from t order by id"));
    form->ExecuteBtnClick();
    waitForEnd();
    form->SetRowSink(nullptr);
    QFile f(cut.FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains(">one</TD>"));
    EXPECT_TRUE(text.contains("The run ended with an error: this result is incomplete.")) << text.toStdString();
    EXPECT_TRUE(text.contains("ORA-03113: end-of-file on &lt;communication&gt; channel")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("</BODY>\r\n</HTML>\r\n"));
}

// A fetch that fails at row 150, in the run's second fetch buffer, still
// gives the rows before it: the document shows every row fetched, then
// says it is incomplete.
TEST_F(ReportHTMLSink, ARunThatFailsMidFetchShowsEveryRowBeforeTheError)
{
    QStringList boxes;
    plat::ScopedMessageBoxPresenter recorded{[&](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    form->SQLEdit->setText(
        QStringLiteral("select level as n, 1 / (150 - level) as q from dual connect by level <= 200"));
    form->ExecuteBtnClick();
    ASSERT_TRUE(waitForEnd());
    QFile f(form->TempHTMLFileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << form->TempHTMLFileName.toStdString();
    const QByteArray text = f.readAll();
    for (int n : {1, 100, 101, 149})
        EXPECT_TRUE(text.contains("<TD align=\"right\">" + QByteArray::number(n) + "</TD>")) << n;
    EXPECT_FALSE(text.contains("<TD align=\"right\">150</TD>"));
    EXPECT_TRUE(text.contains("this result is incomplete.")) << text.right(400).toStdString();
    EXPECT_TRUE(form->ResultIncomplete);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(u"ORA-01476")) << boxes[0].toStdString();
}

// The run start deletes the last document: a statement that writes none
// leaves no result to copy or save, and the view is cleared; a query of no
// rows shows its document but gives nothing to copy.
TEST_F(ReportHTMLSink, ARunWithoutADocumentLeavesNoEarlierResult)
{
    QStringList boxes;
    plat::ScopedMessageBoxPresenter recorded{[&](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    for (const char* sql : {"update t set name = name where id = 1", "select nosuch from t"}) {
        SCOPED_TRACE(sql);
        execute(QStringLiteral("select id, name from t order by id"));
        const QString shown = form->TempHTMLFileName;
        EXPECT_EQ(form->HTMLFrame->CurrentLocation(), shown);
        EXPECT_TRUE(form->CopyBtn->isEnabled());
        form->SQLEdit->setText(QString::fromLatin1(sql));
        form->ExecuteBtnClick();
        EXPECT_TRUE(waitForEnd());
        EXPECT_TRUE(form->TempHTMLFileName.isEmpty());
        EXPECT_FALSE(QFile::exists(shown));
        EXPECT_TRUE(form->HTMLFrame->CurrentLocation().isEmpty());
        EXPECT_TRUE(form->HTMLFrame->FrameViewer->toPlainText().trimmed().isEmpty());
        EXPECT_FALSE(form->CopyBtn->isEnabled());
        EXPECT_FALSE(form->SaveBtn->isEnabled());
        EXPECT_FALSE(form->SavePDFBtn->isEnabled());
    }
    execute(QStringLiteral("select id from t where id < 0"));
    EXPECT_FALSE(form->TempHTMLFileName.isEmpty());
    EXPECT_EQ(form->HTMLFrame->CurrentLocation(), form->TempHTMLFileName);
    EXPECT_FALSE(form->CopyBtn->isEnabled());
    EXPECT_TRUE(form->ExportBtn->isEnabled());
}

// An unattended run writes its document on the run thread as it reads the
// records: the file is byte for byte the one the window's thread writes,
// with group breaks over many fetches of records, and also when the fetch
// fails on the last rows.
TEST_F(ReportHTMLSink, ADocumentWrittenOnTheRunThreadIsTheOneTheWindowWrites)
{
    run(*form->Session, {"create table g (id number(6), grp varchar2(10), amount number(8,2))"});
    for (int i = 1; i <= 60; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into g values (%1, 'g%2', %3.25)").arg(i).arg(i / 7).arg(i * 3), false);
    run(*form->Session, {"commit"});
    const QString sqls[] = {
        // 3,600 records in groups, the group column a break.
        QStringLiteral("select a.grp, null \"break\", a.id, b.id id2, b.amount, 'r<' || b.grp note, "
                       "date '2024-02-29' + b.id / 7 d from g a, g b order by a.grp, a.id, b.id"),
        // Unsorted, so that the error comes with the last rows' fetch.
        QStringLiteral("select a.id, b.amount, b.grp || ' \u03a9<&' g, "
                       "to_number(case when a.id * 100 + b.id < 6050 then '1' else 'x' end) n from g a, g b"),
    };
    // The second run's error is shown at its end.
    plat::ScopedMessageBoxPresenter accept{[](const plat::MessageBoxRequest& r) { return r.defaultButton; }};
    for (const QString& sql : sqls) {
        SCOPED_TRACE(sql.toStdString());
        QByteArray documents[2];
        for (const bool onRunThread : {false, true}) {
            THTMLDocumentSink sink;
            sink.WritesOnRunThread = onRunThread;
            form->SetRowSink(&sink);
            form->SQLEdit->setText(sql);
            form->ExecuteBtnClick();
            EXPECT_TRUE(waitForEnd());
            form->SetRowSink(nullptr);
            QFile f(sink.FileName());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            documents[onRunThread] = f.readAll();
        }
        EXPECT_GT(documents[0].count("<TR>"), 3000);
        EXPECT_EQ(documents[1].size(), documents[0].size());
        EXPECT_TRUE(documents[1] == documents[0]);
    }
}
