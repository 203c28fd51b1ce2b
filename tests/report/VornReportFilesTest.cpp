// Reports saved to and opened from the database file system through the
// main window's commands and their dialog, against the embedded server.

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "MessageBoxPresenter.h"
#include "OracleVisual.h"
#include "OracleSession.h"
#include "Registry.h"
#include "ReportCommon.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"
#include "Vorn.h"
#include "VornDialog.h"
#include "AnyFile.h"
#include "VornManager.h"

#include "../foundation/VornTestDb.h"


#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QToolButton>

#include <functional>

namespace {

const QString kVantrelKey = QStringLiteral("\\Software\\Quorvex\\Vantrel");

// The file's bytes with the scrambled password in clear: it is scrambled
// with a fresh key at every write, everything else is written as read.
QByteArray passwordInClear(const QByteArray& file)
{
    QList<QByteArray> lines = file.split('\n');
    for (QByteArray& line : lines)
        if (line.startsWith("Password=")) {
            const bool cr = line.endsWith('\r');
            const QByteArray value = line.mid(9, line.size() - 9 - (cr ? 1 : 0));
            line = "Password=<" + UnscramblePassword(QString::fromLatin1(value)).toUtf8().toHex() + ">" +
                   (cr ? "\r" : "");
        }
    return lines.join('\n');
}

class VornReportFiles : public vorntest::VornDb {
protected:
    VornReportFiles() { ownProgramFolder_ = false; }
    void SetUp() override
    {
        VornDb::SetUp();
        if (IsSkipped())
            return;
        plat::TRegistry().DeleteKey(kVantrelKey);
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
        locations(QStringLiteral("[Rep]\r\nDatabase=%1\r\nSchema=SCOTT\r\nUser=scott\r\nPassword=tiger\r\n").arg(path_));
        presenter_ = std::make_unique<plat::ScopedMessageBoxPresenter>([this](const plat::MessageBoxRequest& r) {
            boxes_ << r.text;
            return r.defaultButton;
        });
    }
    void TearDown() override
    {
        presenter_.reset();
        VornDb::TearDown();
        ResetProgramArguments();
        plat::TRegistry().DeleteKey(kVantrelKey);
    }
    // Answers the next database file system dialog with the steps.
    static void answerDialog(std::function<void(TVornFileDialogFrm&)> steps)
    {
        qztest::answerModal<TVornFileDialogFrm>(std::move(steps)).release();
    }
    static void choose(TVornFileDialogFrm& d, const QString& folder, const QString& name)
    {
        d.Navigate(folder, true);
        d.FillList();
        d.cbFileName->setFocus();
        d.cbFileName->setEditText(name);
        d.actSelect->trigger();
        if (d.isVisible())
            d.reject();
    }

    std::unique_ptr<plat::ScopedMessageBoxPresenter> presenter_;
    QStringList boxes_;
};

} // namespace

TEST_F(VornReportFiles, AReportSavedThereOpensBackByteForByte)
{
    ASSERT_TRUE(ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Reports")));
    TReportForm form;
    EXPECT_TRUE(form.VORNOpenBtn->isEnabled());
    EXPECT_TRUE(form.VORNSaveAsBtn->isEnabled());
    form.Report()->Title->Description = QStringLiteral("Monthly sales");
    form.SQLEdit->setText(QStringLiteral("select name, 'Caf\u00e9 \u20ac' from departments\n order by name"));
    QString offered, title;
    answerDialog([&](TVornFileDialogFrm& d) {
        offered = d.cbFileName->currentText();
        title = d.windowTitle();
        choose(d, QStringLiteral("vorn:\\Rep\\Reports"), QStringLiteral("monthly"));
    });
    // Ctrl+Shift+A is the command's key.
    EXPECT_TRUE(form.FormKeyDown(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(offered, QStringLiteral("\"Monthly sales\""));
    EXPECT_EQ(title, QStringLiteral("Save file"));
    const QString path = QStringLiteral("vorn:\\Rep\\Reports\\monthly.rep");
    ASSERT_EQ(form.ReportFileName, path);
    EXPECT_FALSE(form.Modified);
    const QByteArray stored = ReadVornFile(path);
    EXPECT_EQ(passwordInClear(stored), passwordInClear(form.GetReportText()));

    // Opened back in a fresh window, and written again unchanged.
    TReportForm again;
    QString startedAt;
    answerDialog([&](TVornFileDialogFrm& d) {
        startedAt = d.CurrentFullPath();
        title = d.windowTitle();
        choose(d, QStringLiteral("vorn:\\Rep\\Reports"), QStringLiteral("monthly.rep"));
    });
    EXPECT_TRUE(again.FormKeyDown(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(startedAt, QStringLiteral("vorn:\\Rep\\Reports")) << "the save dialog's folder";
    EXPECT_EQ(title, QStringLiteral("Select a file"));
    ASSERT_EQ(again.ReportFileName, path);
    EXPECT_EQ(again.SQLEdit->text(), form.SQLEdit->text());
    EXPECT_EQ(again.Report()->Title->Description, QStringLiteral("Monthly sales"));
    EXPECT_EQ(passwordInClear(again.GetReportText()), passwordInClear(stored));

    // Save as from a database file system file offers its whole path.
    answerDialog([&](TVornFileDialogFrm& d) {
        offered = d.FileName();
        startedAt = d.CurrentFullPath();
        d.reject();
    });
    again.VORNSaveAsBtn->click();
    EXPECT_EQ(offered, path);
    EXPECT_EQ(startedAt, QStringLiteral("vorn:\\Rep\\Reports"));
    EXPECT_EQ(again.ReportFileName, path);
}

TEST_F(VornReportFiles, AFileLockedByAnotherUserIsNotOverwritten)
{
    WriteVornFile(QStringLiteral("vorn:\\Rep\\theirs.rep"), "[theirs]\r\n");
    auto colleague = connected();
    run(*colleague, {"update vorn_items set locked_by = 'colleague' where name = 'theirs.rep'", "commit"});
    TReportForm form;
    form.SQLEdit->setText(QStringLiteral("select 1 from dual"));
    answerDialog([&](TVornFileDialogFrm& d) { choose(d, QStringLiteral("vorn:\\Rep"), QStringLiteral("theirs.rep")); });
    form.VORNSaveAsBtn->click();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("locked by colleague"))) << boxes_[0].toStdString();
    EXPECT_TRUE(form.ReportFileName.isEmpty()) << "the report keeps its old file";
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\theirs.rep")), QByteArray("[theirs]\r\n"));
}

TEST_F(VornReportFiles, WithoutALocationFileTheCommandsAreOff)
{
    // A location file in the current folder is nobody's choice: it does not count.
    ASSERT_TRUE(QFile::remove(appData_ + QStringLiteral("/Dravik/vorn.ldf")));
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    QFile planted(dir_.file(QStringLiteral("vorn.ldf")));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("[Planted]\r\nDatabase=elsewhere\r\n");
    planted.close();
    TReportForm form;
    QDir::setCurrent(cwd);
    EXPECT_FALSE(form.VORNOpenBtn->isEnabled());
    EXPECT_FALSE(form.VORNSaveAsBtn->isEnabled());
    form.UpdateToolbar();
    EXPECT_FALSE(form.VORNSaveAsBtn->isEnabled());
}

TEST_F(VornReportFiles, SavingAgainKeepsTheOldFileAsABackupThere)
{
    ASSERT_TRUE(ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Reports")));
    const QString path = QStringLiteral("vorn:\\Rep\\Reports\\weekly.rep");
    TReportForm form;
    form.SQLEdit->setText(QStringLiteral("select 1 from dual"));
    form.SetReportFileName(path);
    ASSERT_TRUE(form.SaveReport()) << boxes_.join(QLatin1Char('|')).toStdString();
    const QByteArray first = ReadVornFile(path);
    form.SQLEdit->setText(QStringLiteral("select 2 from dual"));
    ASSERT_TRUE(form.SaveReport()) << boxes_.join(QLatin1Char('|')).toStdString();
    const QString backup = QStringLiteral("vorn:\\Rep\\Reports\\weekly.~rep");
    ASSERT_TRUE(AnyFileExists(backup));
    EXPECT_EQ(ReadVornFile(backup), first);
    EXPECT_TRUE(ReadVornFile(path).contains("select 2 from dual"));
}

TEST_F(VornReportFiles, TheCommandLineOpensAReportThereAndCopiesItsResultThere)
{
    ASSERT_TRUE(ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Reports")));
    const QString report = QStringLiteral("vorn:\\Rep\\Reports\\one.rep");
    WriteVornFile(report, "Dravik Report\r\n\r\n[SQL]\r\nselect 'one' as n from dual\r\n\r\n[Options]\r\nConnect=False\r\n");
    SetProgramArguments({QStringLiteral("Vantrel"), report});
    TReportForm form;
    form.Session->SetLogonUsername(QStringLiteral("scott"));
    form.Session->SetLogonPassword(QStringLiteral("tiger"));
    form.Session->SetLogonDatabase(path_);
    form.Session->LogOn();
    // The first parameter names the report as a local file would.
    form.ReadCommandLine();
    EXPECT_EQ(form.ReportFileName, report);
    EXPECT_EQ(form.SQLEdit->text(), QStringLiteral("select 'one' as n from dual"));

    TStringList steps;
    steps.Add(QStringLiteral("EXEC"));
    steps.Add(QStringLiteral("HTML=vorn:\\Rep\\Reports\\one.html"));
    form.ProcessParameters(steps);
    EXPECT_EQ(form.CommandLineFailures, 0) << boxes_.join(QLatin1Char('|')).toStdString();
    QFile local(form.TempHTMLFileName);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\Reports\\one.html")), local.readAll());
}
