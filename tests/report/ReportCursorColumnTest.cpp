// A report whose select list has a CURSOR(...) column runs, and the column's cells show the
// cursor's placeholder.
#include "EmbeddedDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

namespace {

// Runs one report against the embedded database and searches the HTML it leaves behind. The test
// logs on through the window's session, creates two small tables, starts the run as the Execute
// button does and polls Running until it ends. TearDown puts the program arguments back for later
// tests.
class ReportCursorColumn : public qztest::EmbeddedDb {
protected:
    void TearDown() override { ResetProgramArguments(); }
    ScopedFormatSettings fs_{TFormatSettings::english()};
};

} // namespace

TEST_F(ReportCursorColumn, CellsShowTheCursorPlaceholder)
{
    QStringList boxes;
    // Answers a box with its default button, so that none can hold up the run, and keeps the text
    // for the check below.
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    });
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    TReportForm form;
    form.Session->SetLogonUsername(QStringLiteral("scott"));
    form.Session->SetLogonPassword(QStringLiteral("tiger"));
    form.Session->SetLogonDatabase(path_);
    form.Session->LogOn();
    run(*form.Session, {"create table dept (deptno number(2), dname varchar2(10))",
                        "create table emp (ename varchar2(10), deptno number(2))", "insert into dept values (10, 'A')",
                        "insert into emp values ('KING', 10)", "commit"});
    form.SQLEdit->setText(QStringLiteral(
        "select d.dname, cursor(select e.ename from emp e where e.deptno = d.deptno) emps from dept d"));
    form.ExecuteBtnClick();
    // The run goes on after the click returns, so the HTML file is read once Running is false.
    ASSERT_TRUE(qztest::waitUntil([&] { return !form.Running; }, "the report run to end"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    QFile file(form.TempHTMLFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    // The angle brackets of the placeholder reach the file as HTML entities.
    EXPECT_TRUE(html.contains("&lt;Cursor&gt;")) << html.constData();
    EXPECT_FALSE(html.contains("not supported")) << html.constData();
}
