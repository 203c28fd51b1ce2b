// Three tables of the demo database put in the diagram as a user does:
// each added table is offered its foreign-key joins, and the boxes show the
// tables' columns with the join lines between them. With
// QZ_DIAGRAM_SCREENSHOT set, the window is saved to that file (run under a
// real display to look at it).

#include "EmbeddedDb.h"
#include "QBForeignKeyDialog.h"
#include "QBTestSupport.h"
#include "QBWindowStandIn.h"

#include "DemoData.h"

#include <QListWidget>
#include <QPixmap>
#include <QTableWidget>
#include <QTest>

using qbtest::StandInWindow;

namespace {

class QBDiagramDemoTest : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = connected();
        for (const std::string& sql : qzdb::demoScript())
            session_->ExecSQL(QString::fromStdString(sql), false);
    }

    void TearDown() override
    {
        SetDictionarySession(nullptr);
        session_.reset();
        EmbeddedDb::TearDown();
    }

    std::unique_ptr<TOracleSession> session_;
    qbtest::PreferencesGuard preferences;
};

} // namespace

TEST_F(QBDiagramDemoTest, ThreeJoinedTablesOfTheDemoDatabase)
{
    qbtest::MessageRecorder messages;
    StandInWindow w;
    w.resize(820, 420);
    w.show();
    w.builder.SetSession(session_.get());
    QStringList offered;
    ScopedKeyFormRunner runner([&](TQBKeyForm& form) {
        for (int i = 0; i < form.ListBox->count(); ++i) {
            offered << form.ListBox->item(i)->text();
            form.ListBox->item(i)->setCheckState(Qt::Checked);
        }
        return int(QDialog::Accepted);
    });
    const std::pair<const char*, const char*> tables[] = {{"departments", "d"}, {"employees", "e"}, {"customers", "c"}};
    for (const auto& [name, a] : tables) {
        QString alias = QString::fromLatin1(a);
        ASSERT_TRUE(w.diagram->AddTableToQuery(alias, QString(), 0, 0, false, QString::fromLatin1(name))) << name;
    }
    EXPECT_EQ(offered, (QStringList{"EMPLOYEES_DEPT_FK (e -> d)", "CUSTOMERS_MGR_FK (c -> e)"}));
    EXPECT_EQ(w.builder.Parts.Where.trimmed(), QStringLiteral("d.dept_id = e.dept_id\r\nand e.emp_id = c.account_mgr_id"));
    ASSERT_EQ(w.diagram->Frames().size(), 3);
    EXPECT_EQ(w.diagram->JoinLines().size(), 2);

    // Each box shows its table's columns, side by side without overlap.
    TTableFrame* emp = w.frame(1);
    EXPECT_EQ(emp->TableGrid->item(0, 2)->text(), QStringLiteral("EMP_ID"));
    EXPECT_GT(emp->RowCount(), 5);
    for (int i = 0; i + 1 < 3; ++i)
        EXPECT_FALSE(w.frame(i)->geometry().intersects(w.frame(i + 1)->geometry())) << i;

    // A few fields ticked, as a user would.
    w.frame(0)->ToggleRow(1);
    emp->ToggleRow(1);
    emp->ToggleRow(2);
    EXPECT_TRUE(messages.requests.empty());

    const QString shot = qEnvironmentVariable("QZ_DIAGRAM_SCREENSHOT");
    if (!shot.isEmpty()) {
        emp->ActivateBox();
        QTest::qWait(300);
        EXPECT_TRUE(w.grab().save(shot));
    }
}
