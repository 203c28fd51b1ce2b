// A run of the main window writes its result document through the default
// row sink: one file per run, the last run's file deleted.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "HTMLViewFrame.h"
#include "MessageBoxPresenter.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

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
