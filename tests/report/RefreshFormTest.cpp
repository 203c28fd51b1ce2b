// The main window's automatic refresh against the embedded client: the
// timer button works only while logged on, runs the report at once, and
// stops on an edit, on a failed run and on a logoff.

#include "ReportWindowTestDb.h"

#include "AutoRefresh.h"
#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QThread>
#include <QToolButton>

#include <memory>

namespace {

class RefreshForm : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        ReportWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        form->SetRowSink(&sink);
    }
    void logOn()
    {
        ReportWindowDb::logOn();
        form->UpdateToolbar();
    }
    void press(bool down)
    {
        form->RefreshTimerButton->setChecked(down);
        form->RefreshTimerButtonClick();
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    plat::ScopedMessageBoxPresenter presenter_{[](const plat::MessageBoxRequest& r) { return r.defaultButton; }};
    TRecordingRowSink sink;
};

} // namespace

TEST_F(RefreshForm, TheRefreshRunsOnlyWhileLoggedOnAndStopsByItsRules)
{
    EXPECT_FALSE(form->RefreshTimerButton->isEnabled());
    EXPECT_EQ(form->RefreshTimerButton->toolTip(), QStringLiteral("Auto refresh timer (5 sec)"));
    press(true);
    EXPECT_FALSE(form->RefreshTimer->Active());

    logOn();
    ASSERT_TRUE(form->RefreshTimerButton->isEnabled());
    form->SQLEdit->setText(QStringLiteral("select 1 as n from dual"));
    press(true);
    EXPECT_TRUE(form->RefreshTimer->Active());
    EXPECT_GE(form->RefreshTimer->IntervalMs(), 1000);
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(sink.Rows.empty()); // one run at once
    EXPECT_TRUE(form->RefreshTimer->Active());

    // An edit of the SQL text stops it.
    form->SQLEdit->setText(QStringLiteral("select no_such_column from dual"));
    EXPECT_FALSE(form->RefreshTimer->Active());
    EXPECT_FALSE(form->RefreshTimerButton->isChecked());

    // A failed run stops it.
    press(true);
    ASSERT_TRUE(waitForEnd());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->RefreshTimer->Active());
    EXPECT_FALSE(form->RefreshTimerButton->isChecked());

    // A logoff stops it at the next toolbar update.
    form->SQLEdit->setText(QStringLiteral("select 1 as n from dual"));
    press(true);
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(form->RefreshTimer->Active());
    form->Session->LogOff();
    form->UpdateToolbar();
    EXPECT_FALSE(form->RefreshTimer->Active());
    EXPECT_FALSE(form->RefreshTimerButton->isEnabled());
}

TEST_F(RefreshForm, ConfigureChangesTheDelaysTheMenuOffers)
{
    QMenu* menu = form->RefreshTimerMenu;
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->property("tag").toInt() != kDelayItemTag && a->text() != QStringLiteral("0"))
            items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Start"), QStringLiteral("Stop"), QStringLiteral("Start All"),
                                  QStringLiteral("Stop All"), QStringLiteral("Configure...")}));

    const TAutoRefreshSettings before = AutoRefreshSettings();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("4, 8"));
        dialog->accept();
    });
    QAction* configure = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Configure..."))
            configure = a;
    ASSERT_NE(configure, nullptr);
    configure->trigger();
    emit menu->aboutToShow();
    QStringList delays;
    for (QAction* a : menu->actions())
        if (a->property("tag").toInt() == kDelayItemTag)
            delays << a->text();
    EXPECT_EQ(delays, (QStringList{QStringLiteral("4 (sec)"), QStringLiteral("8")}));
    AutoRefreshSettings() = before;
}
