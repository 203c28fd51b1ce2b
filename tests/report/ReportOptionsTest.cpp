// The Layout and Options pages against the current report, the lock, the
// result commands, the toolbar and the window's keys. Offscreen; boxes and
// dialogs are answered through the presenter and the dialog runners.

#include "EmbeddedDb.h"
#include "AboutUnit.h"
#include "CSSEditForm.h"
#include "CSSLibrary.h"
#include "ColorPickerButton.h"
#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonGrid.h"
#include "EllipseEdit.h"
#include "HTMLViewFrame.h"
#include "MRU.h"
#include "MessageBoxPresenter.h"
#include "OracleLogon.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleVisual.h"
#include "PasswordUnit.h"
#include "ReportCommon.h"
#include "Translations.h"
#include "VantrelMainUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QPrinter>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ReportOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON"),
                             QStringLiteral("LIBRARY=") + qztest::sourceDir()
                                 + QStringLiteral("/resources/ReportStyles.lib")});
    }
    void TearDown() override
    {
        ResetProgramArguments();
        ReadOnlyMode = false;
    }
    // Boxes are recorded and get their default answer; a logon is cancelled.
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter{[this](const plat::MessageBoxRequest& r) {
        if (qobject_cast<TLogOnForm*>(r.dialog))
            return plat::mrCancel;
        boxes << r.text;
        return r.defaultButton;
    }};
};

// A window whose toolbar commands are counted instead of run.
class CountingForm : public TReportForm {
public:
    int logons = 0;
    void ConnectBtnClick() override { ++logons; }
};

} // namespace

TEST_F(ReportOptions, GridShowsTheReportAndEditsGoBackIntoIt)
{
    TReportForm form;
    TReport& report = *form.Report();
    report.Title->Description = QStringLiteral("Salaries");
    report.Title->Style = QStringLiteral("Custom...");
    report.Variables->Enabled = false;
    report.TabularTables->Enabled = true;
    report.DefaultField->HeaderStyle = QStringLiteral("th");
    TReportItemStyle* salary = report.AddFieldStyle();
    salary->Name = QStringLiteral("SALARY");
    salary->Align = 4;
    salary->Format = QStringLiteral("9G990D00");
    salary->Break = brNone;
    salary->Function = 3;
    TReportItemStyle* dept = report.AddFieldStyle();
    dept->Name = QStringLiteral("DEPT");
    dept->Enabled = false;
    dept->Break = brBreakHeader;
    form.ShowReport();

    ASSERT_EQ(form.StyleGrid->Rows(), 7);
    const struct {
        int col, row;
        const char* text;
        bool fixed;
    } cells[] = {
        {1, 1, "Y", false},           {2, 1, "Report Title", true}, {3, 1, "Salaries", false},
        {4, 1, "Custom...", false},    {5, 1, "", true},             {1, 2, "N", false},
        {1, 3, "", true},              {3, 4, "", true},             {5, 5, "th", false},
        {7, 5, "", true},              {2, 6, "SALARY", true},       {6, 6, "Right", false},
        {7, 6, "9G990D00", false},     {8, 6, "", false},            {9, 6, "Sum per Break & Report", false},
        {1, 7, "N", false},            {8, 7, "Break + Header", false}, {6, 7, "", false},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " row " << c.row);
        EXPECT_EQ(form.StyleCell(c.col, c.row), QString::fromUtf8(c.text));
        EXPECT_EQ(form.IsFixedCell(c.col, c.row), c.fixed);
    }

    // Edits of the grid, as the cell editors leave them.
    form.SetStyleCell(3, 6, QStringLiteral("Salary"));
    form.SetStyleCell(6, 6, QStringLiteral("Center"));
    form.SetStyleCell(8, 7, QString());
    form.SetStyleCell(9, 6, QStringLiteral("sum per report "));
    form.SetStyleCell(1, 7, QStringLiteral("Y"));
    form.Modified = false;
    form.StyleGridEndCellEdit();
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(salary->Description, QStringLiteral("Salary"));
    EXPECT_EQ(salary->Align, 3);
    EXPECT_EQ(salary->Function, 2);
    EXPECT_EQ(dept->Break, brNone);
    EXPECT_TRUE(dept->Enabled);
    EXPECT_EQ(report.Title->Description, QStringLiteral("Salaries"));
    EXPECT_FALSE(report.Variables->Enabled);
    // The three items without a check box are off after any grid edit.
    EXPECT_FALSE(report.TabularTables->Enabled);
    EXPECT_FALSE(report.FormTables->Enabled);
    EXPECT_FALSE(report.DefaultField->Enabled);
}

// A report with something in every kind of cell, custom rules and a
// connection: what the pages show of it and what is saved.
void FillReport(TReport& report)
{
    report.Title->Description = QStringLiteral("Salaries");
    report.Title->Style = QStringLiteral("Custom...");
    report.Title->HeaderStyle = QStringLiteral("default field header");
    report.Variables->Enabled = false;
    report.FormTables->Enabled = true;
    report.FormTables->Format = QStringLiteral("0D00");
    report.DefaultField->HeaderStyle = QStringLiteral("th");
    TReportItemStyle* salary = report.AddFieldStyle();
    salary->Name = QStringLiteral("SALARY");
    salary->Style = QStringLiteral("Amount");
    salary->Align = 4;
    salary->Format = QStringLiteral("9G990D00");
    salary->Function = 3;
    TReportItemStyle* dept = report.AddFieldStyle();
    dept->Name = QStringLiteral("DEPT");
    dept->Enabled = false;
    dept->Break = brBreakHeader;
    report.Connect = true;
    report.Username = QStringLiteral("scott");
    report.ConnectAs = QStringLiteral("SYSDBA");
    report.LeftMargin = 12;
}

TEST_F(ReportOptions, ThePagesAreBuiltWhenFirstShownOrUsedAndShowTheReportAsIfBuiltAtOnce)
{
    TReportForm form;
    EXPECT_FALSE(form.PagesBuilt());
    EXPECT_EQ(form.findChild<QObject*>(QStringLiteral("StyleGrid")), nullptr);
    FillReport(*form.Report());
    form.ShowReport();
    // Until the grid is built its cells are read from the report.
    QStringList before;
    for (int row = 1; row <= 7; ++row)
        for (int col = 1; col <= 9; ++col)
            before << form.StyleCell(col, row) + (form.IsFixedCell(col, row) ? QStringLiteral("|fixed") : QString());
    EXPECT_FALSE(form.PagesBuilt());

    form.show();
    form.PageControl->setCurrentWidget(form.OptionsSheet);
    ASSERT_TRUE(form.PagesBuilt());
    EXPECT_TRUE(form.ConnectCheck->isVisible());
    EXPECT_TRUE(form.ConnectCheck->isChecked());
    EXPECT_EQ(form.UsernameEdit->text(), QStringLiteral("scott"));
    EXPECT_EQ(form.ConnectAsList->currentText(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(form.LeftMarginEdit->value(), 12);
    EXPECT_FALSE(form.Modified) << "building the pages is no change";
    ASSERT_EQ(form.StyleGrid->Rows(), 7);
    QStringList after;
    for (int row = 1; row <= 7; ++row)
        for (int col = 1; col <= 9; ++col)
            after << form.StyleCell(col, row) + (form.IsFixedCell(col, row) ? QStringLiteral("|fixed") : QString());
    EXPECT_EQ(before, after);
    // The page's commands work once built.
    form.PageControl->setCurrentWidget(form.LayoutSheet);
    EXPECT_TRUE(form.StyleGrid->isVisible());
    form.DatabaseEdit->setText(QStringLiteral("PROD"));
    EXPECT_EQ(form.Report()->Database, QStringLiteral("PROD"));
    EXPECT_TRUE(form.Modified);
}

TEST_F(ReportOptions, AReportIsSavedAlikeWithThePagesBuiltOrNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray saved[2];
    for (int built = 0; built < 2; ++built) {
        TReportForm form;
        FillReport(*form.Report());
        form.ShowReport();
        if (built)
            form.BuildPages();
        const QString file = dir.filePath(QStringLiteral("r%1.rep").arg(built));
        form.SetReportFileName(file);
        ASSERT_TRUE(form.SaveReport());
        EXPECT_EQ(form.PagesBuilt(), bool(built)) << "saving needs no page";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The connection's password is scrambled anew at each save.
        QString text = QString::fromLatin1(f.readAll());
        text.remove(QRegularExpression(QStringLiteral("\r\nPassword=[^\r]*")));
        saved[built] = text.toLatin1();
    }
    EXPECT_TRUE(saved[0].contains("\r\nAmount\r\n{\r\n")) << "the library rule a field names goes with the report";
    EXPECT_FALSE(saved[0].contains("\r\ndefault field header\r\n{")) << "the title has no header style";
    EXPECT_EQ(saved[0], saved[1]);
}

TEST_F(ReportOptions, OptionsMapBothWaysAndOnlyLayoutOptionsRerun)
{
    TReportForm form;
    TReport& report = *form.Report();
    report.Connect = true;
    report.Username = QStringLiteral("scott");
    report.Database = QStringLiteral("DEMO");
    report.ConnectAs = QStringLiteral("sysoper");
    report.LockMode = 2;
    report.BkgColor = 0x00FF00;
    report.FormLayout = true;
    report.LeftMargin = 12;
    report.PageBreak = 40;
    report.AddSQL = true;
    form.ShowReport();
    EXPECT_TRUE(form.ConnectCheck->isChecked());
    EXPECT_EQ(form.UsernameEdit->text(), QStringLiteral("scott"));
    EXPECT_EQ(form.ConnectAsList->currentText(), QStringLiteral("SYSOPER"));
    EXPECT_EQ(form.LockGroup->checkedId(), 2);
    EXPECT_EQ(form.BkgColorPicker->SelectionColor(), TColor(0x00FF00));
    EXPECT_TRUE(form.FormLayoutCheck->isChecked());
    EXPECT_EQ(form.LeftMarginEdit->value(), 12);
    EXPECT_EQ(form.PageBreakEdit->value(), 40);
    EXPECT_TRUE(form.AddSQLCheck->isChecked());
    EXPECT_FALSE(form.Modified) << "showing a report is no change";
    // Edits need the unlocked pages.
    report.LockMode = 0;
    form.ShowReport();
    ASSERT_TRUE(form.PageControl->isEnabled());

    form.DatabaseEdit->setText(QStringLiteral("PROD"));
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(report.Database, QStringLiteral("PROD"));
    form.ConnectAsList->setCurrentIndex(0);
    EXPECT_EQ(report.ConnectAs, QStringLiteral("Normal"));
    form.TopMarginEdit->setValue(1000);
    form.TopMarginEdit->setValue(5000);
    EXPECT_EQ(report.TopMargin, 1000);
    form.OnlyNBSPCheck->click();
    EXPECT_TRUE(report.OnlyNBSP);
    form.BkgColorPickerDefaultSelect();
    EXPECT_EQ(report.BkgColor, clWindow);
    form.LockGroup->button(0)->click();
    EXPECT_EQ(report.LockMode, 0);
}

TEST_F(ReportOptions, CustomStylesAreKeptUnderTheirItemsKeys)
{
    TReportForm form;
    TReport& report = *form.Report();
    report.AddFieldStyle()->Name = QStringLiteral("ENAME");
    form.ShowReport();
    const int libraryRules = StyleLibrary().Count();
    bool answerOk = true;
    plat::ScopedMessageBoxPresenter dialogs([&](const plat::MessageBoxRequest& r) {
        auto* editor = qobject_cast<TCSSEditForm*>(r.dialog);
        if (!editor)
            return r.defaultButton;
        editor->SelectRule(0);
        editor->SelectedRule()->Lines.Add(QStringLiteral("Color: #800000;"));
        return answerOk ? plat::mrOk : plat::mrCancel;
    });
    const struct {
        int col, row;
        QString key;
    } cases[] = {
        {4, 6, QStringLiteral("*4-ENAME")},
        {4, 1, report.CustomRuleName(report.Title.get(), false)},
        {5, 5, report.CustomRuleName(report.DefaultField.get(), true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(form.CustomRuleKey(c.col, c.row), c.key);
        answerOk = false;
        form.Modified = false;
        form.StyleGridButtonClick(c.col, c.row);
        EXPECT_EQ(report.StyleSheet.Find(c.key), nullptr) << "cancelled";
        EXPECT_FALSE(form.Modified);
        answerOk = true;
        form.StyleGridButtonClick(c.col, c.row);
        EXPECT_EQ(form.StyleCell(c.col, c.row), QStringLiteral("Custom..."));
        const TCSSItem* rule = report.StyleSheet.Find(c.key);
        ASSERT_NE(rule, nullptr);
        EXPECT_TRUE(rule->Lines.Text().contains(QStringLiteral("#800000")));
        EXPECT_TRUE(form.Modified);
        // A second edit overwrites the rule instead of adding one.
        const int count = report.StyleSheet.Count();
        form.StyleGridButtonClick(c.col, c.row);
        EXPECT_EQ(report.StyleSheet.Count(), count);
    }
    EXPECT_EQ(report.FieldStyles[0]->Style, QStringLiteral("Custom..."));
    EXPECT_EQ(StyleLibrary().Count(), libraryRules) << "the library itself never changes here";

    // Pruning keeps the rules of items still in the grid and copies in the
    // library rules the grid names.
    report.StyleSheet.Add(QStringLiteral("*4-GONE"));
    report.StyleSheet.Add(QStringLiteral("td"));
    ASSERT_GT(StyleLibrary().Count(), 0);
    const QString libraryRule = StyleLibrary().Items(0)->Name;
    form.SetStyleCell(5, 6, libraryRule);
    form.PruneReportStyleSheet();
    EXPECT_EQ(report.StyleSheet.Find(QStringLiteral("*4-GONE")), nullptr);
    EXPECT_NE(report.StyleSheet.Find(QStringLiteral("*4-ENAME")), nullptr);
    EXPECT_NE(report.StyleSheet.Find(report.CustomRuleName(report.Title.get(), false)), nullptr);
    EXPECT_NE(report.StyleSheet.Find(libraryRule), nullptr);
}

TEST_F(ReportOptions, TheFieldGridsContextMenuOpensOnTheGrid)
{
    TReportForm form;
    form.Report()->AddFieldStyle()->Name = QStringLiteral("ENAME");
    form.ShowReport();
    form.show();
    form.PageControl->setCurrentWidget(form.LayoutSheet);
    QCoreApplication::processEvents();
    // A right click on a field row, as the user gives it.
    const QRect cell = form.StyleGrid->visualRect(form.StyleGrid->model()->index(5, 1));
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(), form.StyleGrid->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(form.StyleGrid->viewport(), &click);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.GridPopupMenu->isVisible());
    QStringList items;
    for (QAction* a : form.GridPopupMenu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"Style Library...", "Refresh Fields", "Delete all Fields", "Delete Field"}));
    EXPECT_TRUE(form.DeleteAllFieldsMenu->isEnabled());
    form.GridPopupMenu->hide();
}

TEST_F(ReportOptions, DeletingFieldsAndTheModifiedFlag)
{
    TReportForm form;
    TReport& report = *form.Report();
    for (const char* name : {"A", "B", "C"})
        report.AddFieldStyle()->Name = QString::fromLatin1(name);
    form.ShowReport();
    form.Modified = false;
    form.StyleGrid->setCurrentCell(2, 3);
    form.GridPopupMenuPopup();
    EXPECT_FALSE(form.DeleteFieldMenu->isEnabled());
    form.DeleteFieldMenuClick();
    EXPECT_EQ(report.FieldStyles.size(), 3u) << "a fixed row is never deleted";
    form.StyleGrid->setCurrentCell(6, 3);
    form.GridPopupMenuPopup();
    EXPECT_TRUE(form.DeleteFieldMenu->isEnabled());
    form.DeleteFieldMenuClick();
    ASSERT_EQ(report.FieldStyles.size(), 2u);
    EXPECT_EQ(report.FieldStyles[1]->Name, QStringLiteral("C"));
    EXPECT_EQ(form.StyleGrid->Rows(), 7);
    EXPECT_EQ(form.StyleCell(2, 7), QStringLiteral("C"));
    EXPECT_TRUE(form.Modified) << "a deleted style is not lost at close";
    form.Modified = false;
    form.DeleteAllFieldsMenuClick();
    EXPECT_TRUE(report.FieldStyles.empty());
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(form.StyleGrid->Rows(), 5);
    form.GridPopupMenuPopup();
    EXPECT_FALSE(form.DeleteAllFieldsMenu->isEnabled());
}

TEST_F(ReportOptions, LockOpensOnlyWithItsPassword)
{
    const QString oldForm = QStringLiteral("key");
    const QString hashed = HashLockPassword(QStringLiteral("Key"));
    const struct {
        const char* name;
        int lockMode;
        bool connect;
        QString stored;
        const char* answer;
        bool readOnly;
        bool prompted;
        bool opens;
    } cases[] = {
        {"unlocked", 0, false, QString(), nullptr, false, false, true},
        {"hash, right answer in any case", 2, false, hashed, "KEY", false, true, true},
        {"hash, wrong answer", 2, false, hashed, "kez", false, true, false},
        {"old form, right answer", 1, false, oldForm, "Key", false, true, true},
        {"old form, wrong answer", 1, false, oldForm, "", false, true, false},
        {"others, own connection, no password", 1, true, QString(), "", false, false, false},
        {"all users, no password, empty answer", 2, true, QString(), "", false, true, true},
        {"read-only mode, locked", 1, false, oldForm, "key", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int prompts = 0;
        ScopedPasswordFormRunner runner([&](TPasswordForm& f) {
            ++prompts;
            f.PasswordEdit->setText(QString::fromUtf8(c.answer));
            return int(plat::mrOk);
        });
        TReportForm form;
        ReadOnlyMode = c.readOnly;
        form.resize(800, 600);
        TReport& report = *form.Report();
        report.LockMode = c.lockMode;
        report.Connect = c.connect;
        report.LockedPassword = c.stored;
        form.ShowReport();
        EXPECT_EQ(form.LockBtn->isChecked(), c.lockMode == 0);
        EXPECT_EQ(form.PageControl->isEnabled(), c.lockMode == 0);
        EXPECT_EQ(form.LockBtn->isEnabled(), !(c.readOnly && c.lockMode > 0));
        form.LockBtn->click();
        EXPECT_EQ(prompts, c.prompted ? 1 : 0);
        const bool open = c.lockMode == 0 ? !form.LockBtn->isChecked() : form.LockBtn->isChecked();
        // An unlocked report's click closes the panel; a locked one opens
        // only with the password.
        EXPECT_EQ(open, c.opens);
        if (c.lockMode > 0) {
            EXPECT_EQ(form.PageControl->isEnabled(), c.opens);
        }
        EXPECT_EQ(form.VSplitterCanResize(200), form.LockBtn->isChecked() ? 200 : 1);
    }
    EXPECT_EQ(HashLockPassword(QString()), QString());
    EXPECT_NE(HashLockPassword(QStringLiteral("key")), HashLockPassword(QStringLiteral("key"))) << "salted";
}

TEST_F(ReportOptions, ToolbarFollowsTheWindowsState)
{
    const struct {
        const char* name;
        bool running, modified, hasResults, readOnly;
        int lockMode;
        bool execute, brk, save, saveAs, print, lock;
    } cases[] = {
        {"idle", false, false, false, false, 0, true, false, false, true, false, true},
        {"modified", false, true, false, false, 0, true, false, true, true, false, true},
        {"running", true, true, false, false, 0, false, true, true, true, false, true},
        {"results", false, false, true, false, 0, true, false, false, true, true, true},
        {"read-only", false, true, false, true, 0, true, false, false, false, false, true},
        {"read-only, locked", false, false, false, true, 1, true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportForm form;
        ReadOnlyMode = c.readOnly;
        form.Running = c.running;
        form.Modified = c.modified;
        form.HasResults = c.hasResults;
        form.Report()->LockMode = c.lockMode;
        form.UpdateToolbar();
        EXPECT_EQ(form.ExecuteBtn->isEnabled(), c.execute);
        EXPECT_EQ(form.ConnectBtn->isEnabled(), c.execute);
        EXPECT_EQ(form.BreakBtn->isEnabled(), c.brk);
        EXPECT_EQ(form.SaveReportBtn->isEnabled(), c.save);
        EXPECT_EQ(form.SaveAsBtn->isEnabled(), c.saveAs);
        EXPECT_EQ(form.PrintPortraitBtn->isEnabled(), c.print);
        EXPECT_EQ(form.PrintLandscapeBtn->isEnabled(), c.print);
        EXPECT_EQ(form.LockBtn->isEnabled(), c.lock);
        EXPECT_FALSE(form.RefreshBtn->isEnabled()) << "not logged on";
        EXPECT_FALSE(form.QueryBuilderBtn->isEnabled());
        form.ExtraPopupMenuPopup();
        EXPECT_EQ(form.ReportClearItem->isEnabled(), !c.running);
        form.Running = false;
        form.Modified = false;
        ReadOnlyMode = false;
    }
}

TEST_F(ReportOptions, KeysNeedTheirExactModifiersAndAreClearedWhenTheButtonIsOff)
{
    CountingForm form;
    const Qt::KeyboardModifiers none;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool running;
        bool handled;
        int logons;
    } cases[] = {
        {Qt::Key_L, Qt::ControlModifier, false, true, 1},
        {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, false, false, 0},
        {Qt::Key_L, Qt::ControlModifier, true, true, 0},
        {Qt::Key_L, none, false, false, 0},
        {Qt::Key_O, Qt::ControlModifier | Qt::AltModifier, false, false, 0},
        {Qt::Key_F8, none, true, true, 0},
        {Qt::Key_F8, Qt::ShiftModifier, false, false, 0},
        {Qt::Key_Escape, Qt::ShiftModifier, false, true, 0},
        {Qt::Key_Escape, none, false, false, 0},
        {Qt::Key_F5, none, false, true, 0},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << int(c.modifiers));
        form.logons = 0;
        form.Running = c.running;
        form.UpdateToolbar();
        EXPECT_EQ(form.FormKeyDown(c.key, c.modifiers), c.handled);
        EXPECT_EQ(form.logons, c.logons);
        form.Running = false;
    }
    // A key reaching a control of the window is handled by the window
    // first and never reaches the control.
    form.UpdateToolbar();
    form.logons = 0;
    form.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, QStringLiteral("l"));
    const QString before = form.SQLEdit->text();
    QApplication::sendEvent(form.SQLEdit, &press);
    EXPECT_EQ(form.logons, 1);
    EXPECT_EQ(form.SQLEdit->text(), before);
    EXPECT_FALSE(form.AutoUpdateCheck->isChecked()) << "F5 restores the check box";
    form.hide();
}

TEST_F(ReportOptions, ResultCommandsActOnTheLastRunsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tmp00001.html"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></HEAD>"
                  "<BODY>Caf\xE9 \x80</BODY></HTML>");
    }
    TReportForm form;
    form.TempHTMLFileName = file;
    form.HasResults = true;
    form.UpdateToolbar();
    EXPECT_TRUE(form.CopyBtn->isEnabled());
    form.CopyBtnClick();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->hasText());
    EXPECT_TRUE(data->html().contains(QStringLiteral("Café €")));
    EXPECT_TRUE(data->text().contains(QStringLiteral("Café €")));
    EXPECT_TRUE(boxes.isEmpty());

    // Clear Results empties the view, keeps the buttons on the last file.
    form.HTMLClearResultsItemClick();
    EXPECT_FALSE(form.HasResults);
    EXPECT_FALSE(form.PrintPortraitBtn->isEnabled());
    EXPECT_TRUE(form.CopyBtn->isEnabled());
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    EXPECT_TRUE(form.SavePDFBtn->isEnabled());
    EXPECT_EQ(form.TempHTMLFileName, file);
    EXPECT_TRUE(QFile::exists(file));

    // A file that is gone: a clear message naming it.
    form.TempHTMLFileName = dir.filePath(QStringLiteral("gone.html"));
    form.CopyBtnClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Could not load")));
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("gone.html")));

    // New disables them.
    form.ReportClearItemClick();
    EXPECT_FALSE(form.CopyBtn->isEnabled());
    EXPECT_FALSE(form.SaveBtn->isEnabled());
    EXPECT_FALSE(form.SavePDFBtn->isEnabled());
}

TEST_F(ReportOptions, AboutWindowShowsTheClientAndNoTranslatorLinkWithoutTranslation)
{
    TInfoForm about;
    EXPECT_TRUE(about.VersionLabel->text().startsWith(QStringLiteral("Version ")));
    EXPECT_TRUE(about.OCIVLabel->text().startsWith(QStringLiteral("OCI: ")));
    EXPECT_TRUE(about.OCIFLabel->text().startsWith(QStringLiteral("DLL: ")));
    EXPECT_TRUE(about.DBLabel->text().isEmpty()) << "not logged on";
    EXPECT_FALSE(about.LinkLabel->isVisibleTo(&about));
    EXPECT_EQ(about.size(), about.InfoImage->pixmap().size());
    EXPECT_EQ(about.VersionLabel->pos(), QPoint(18, 210));
    EXPECT_EQ(about.CopyRightLabel->geometry().bottom() + 1, 339);
    EXPECT_NE(about.findChild<QLabel*>(QStringLiteral("VersionLabelShadow")), nullptr);
}

class ReportOptionsDb : public qztest::EmbeddedDb {
protected:
    void TearDown() override { ResetProgramArguments(); }
};

TEST_F(ReportOptionsDb, RefreshKeepsReordersAndDeletesFieldStyles)
{
    {
        auto s = connected();
        run(*s, {"create table emp (empno number, ename varchar2(20), sal number, comm number)"});
        s->Commit();
    }
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    });
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    TReportForm form;
    TReport& report = *form.Report();
    TReportItemStyle* sal = report.AddFieldStyle();
    sal->Name = QStringLiteral("sal");
    sal->Format = QStringLiteral("9G990D00");
    sal->Function = 2;
    report.AddFieldStyle()->Name = QStringLiteral("GONE");
    form.ShowReport();

    // Not logged on and no connection of the report's own: nothing changes.
    form.SQLEdit->setText(QStringLiteral("select ename, sal from emp"));
    form.RefreshBtnClick();
    EXPECT_EQ(report.FieldStyles.size(), 2u);
    EXPECT_TRUE(boxes.isEmpty());

    form.Session->SetLogonUsername(QStringLiteral("scott"));
    form.Session->SetLogonPassword(QStringLiteral("tiger"));
    form.Session->SetLogonDatabase(path_);
    form.Session->LogOn();
    form.UpdateToolbar();
    EXPECT_TRUE(form.RefreshBtn->isEnabled());
    form.SQLEdit->setText(QStringLiteral("  select ename, sal, empno, sal from emp;  "));
    form.Modified = false;
    form.RefreshBtnClick();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    QStringList names;
    for (const auto& style : report.FieldStyles)
        names << style->Name;
    EXPECT_EQ(names, (QStringList{"ENAME", "sal", "EMPNO", "SAL2"}));
    EXPECT_EQ(report.FieldStyles[1].get(), sal) << "the kept style keeps its settings";
    EXPECT_EQ(sal->Format, QStringLiteral("9G990D00"));
    EXPECT_TRUE(report.FieldStyles[0]->Enabled);
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(form.StyleGrid->Rows(), 9);
    EXPECT_EQ(form.StyleCell(2, 6), QStringLiteral("ENAME"));
    EXPECT_EQ(form.StyleCell(7, 7), QStringLiteral("9G990D00"));

    // A statement that is not a query has no columns.
    form.SQLEdit->setText(QStringLiteral("delete from emp"));
    form.RefreshBtnClick();
    EXPECT_TRUE(report.FieldStyles.empty());
    EXPECT_EQ(form.StyleGrid->Rows(), 5);

    // An error goes to the status panel and a box.
    form.SQLEdit->setText(QStringLiteral("select nothing from nowhere"));
    form.RefreshBtnClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(form.MessagePanel->text().isEmpty());
    form.Session->LogOff();
}

TEST_F(ReportOptions, SaveAsHTMLStartsFromTheTitleAndSaysWhenTheCopyFailed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tmp00002.html"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<HTML><BODY>rows</BODY></HTML>");
    }
    TReportForm form;
    form.Report()->Title->Description = QStringLiteral("Sales: Q1/Q2");
    form.TempHTMLFileName = file;
    QString offered, startedIn, answer;
    qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& dialog) {
        offered = dialog.FileName;
        startedIn = dialog.InitialDir;
        dialog.FileName = answer;
        return true;
    });
    answer = dir.filePath(QStringLiteral("out"));
    form.SaveBtnClick();
    EXPECT_EQ(offered, QStringLiteral("Sales Q1Q2"));
    QFile saved(answer + QStringLiteral(".html"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("<HTML><BODY>rows</BODY></HTML>"));
    EXPECT_TRUE(boxes.isEmpty());
    form.SaveBtnClick();
    EXPECT_EQ(startedIn, dir.path() + QLatin1Char('/')) << "the folder of the last HTML save";

    // A folder that does not exist: the old file stays and the user is told.
    answer = dir.filePath(QStringLiteral("missing/out.html"));
    form.SaveBtnClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Could not save")));
    // It says why: the folder is not there, or the result is gone.
    const auto reason = [](const QString& box) { return box.section(QStringLiteral("\r\n"), 1).trimmed(); };
    EXPECT_FALSE(reason(boxes[0]).isEmpty()) << boxes[0].toStdString();
    QFile::remove(file);
    answer = dir.filePath(QStringLiteral("again.html"));
    form.SaveBtnClick();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(reason(boxes[1]).contains(file)) << boxes[1].toStdString();
    EXPECT_FALSE(QFile::exists(answer));
}

TEST_F(ReportOptions, PrintingLandscapeLeavesThePrinterAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tmp00003.html"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<HTML><BODY>rows</BODY></HTML>");
    }
    TReportForm form;
    form.HTMLFrame->LoadFile(file);
    QList<QPageLayout::Orientation> asked;
    THTMLViewFrame::PrintDialogRunner.set([&](QPrinter& printer) {
        asked << printer.pageLayout().orientation();
        return false;
    });
    form.PrintLandscapeBtnClick(form.PrintLandscapeBtn);
    form.PrintPortraitBtnClick(form.PrintPortraitBtn);
    THTMLViewFrame::PrintDialogRunner.set({});
    EXPECT_EQ(asked, (QList<QPageLayout::Orientation>{QPageLayout::Landscape, QPageLayout::Portrait}));
    EXPECT_EQ(form.HTMLFrame->PrintOrientation(), QPageLayout::Portrait);
}

TEST_F(ReportOptions, HelpWithoutAManualSaysSoAndInfoShowsTheAboutWindow)
{
    TReportForm form;
    const QString saved = HelpFileName;
    HelpFileName = QStringLiteral("/nonexistent/Vantrel.chm");
    form.HelpBtnClick();
    HelpFileName = saved;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("/nonexistent/Vantrel.chm")));
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("was not found")));

    QString shown;
    plat::ScopedMessageBoxPresenter about([&](const plat::MessageBoxRequest& r) {
        if (r.dialog)
            shown = QString::fromLatin1(r.dialog->metaObject()->className());
        return plat::mrOk;
    });
    form.InfoBtnClick();
    EXPECT_EQ(shown, QStringLiteral("TInfoForm"));
}

TEST_F(ReportOptions, TranslationToolHarvestsEveryWindowIntoTheMasterFile)
{
    const QString master = GetMasterLanguageFileName();
    if (QFile::exists(master))
        GTEST_SKIP() << "a master file is already in the program folder: " << master.toStdString();
    TReportForm form;
    form.TranslateBtnClick();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(master + QStringLiteral(" created or modified")));
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("0 items to ")));
    TLanguageFile file;
    ASSERT_TRUE(file.LoadFromFile(master));
    QSet<QByteArray> formKeys;
    QSet<QByteArray> windowNames;
    for (int i = 0; i < file.Count(); ++i) {
        formKeys.insert(file.GetItem(i)->FormKey);
        if (file.GetItem(i)->FormKey == "ReportForm")
            windowNames.insert(file.GetItem(i)->Name);
    }
    // The pages' components, though the pages were never opened.
    for (const char* name : {"AutoUpdateCheck", "UsernameLabel", "LockGroupBox"})
        EXPECT_TRUE(windowNames.contains(QByteArray(name))) << name;
    QFile::remove(master);
    for (const char* key : {"ReportForm", "InfoForm", "PasswordForm", "CSSEditForm", "TextEditForm", "SubstVarForm",
                            "QueryBuilderForm", "QBPrefForm", "QBKeyForm", "PropForm", "GraphWizardForm", "SetupForm",
                            "SetupConfirmForm"})
        EXPECT_TRUE(formKeys.contains(QByteArray(key))) << key;
}

TEST_F(ReportOptions, BusyCursorSparesTheSplitterAndTheActiveEditorIsTheVisibleOne)
{
    TReportForm form;
    form.show();
    QSplitterHandle* handle = form.VSplitter->handle(1);
    ASSERT_NE(handle, nullptr);
    const Qt::CursorShape splitShape = handle->cursor().shape();
    form.SetBusyCursor(true);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(form.StyleGrid->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(handle->cursor().shape(), splitShape);
    form.SetBusyCursor(false);
    EXPECT_EQ(form.StyleGrid->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(handle->cursor().shape(), splitShape);

    form.PageControl->setCurrentWidget(form.SQLEditSheet);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.ActiveEditor(), form.SQLEdit);
    form.PageControl->setCurrentWidget(form.LayoutSheet);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.ActiveEditor(), nullptr);
    form.hide();
}

TEST_F(ReportOptions, ConnectionPasswordIsWrittenOnlyWhenTypedIntoTheReport)
{
    TReportForm form;
    const auto writtenPassword = [&form] {
        const QString text = QString::fromLatin1(form.GetReportText());
        const QRegularExpression line(QStringLiteral("\r\nPassword=([^\r]*)\r\n"));
        const auto m = line.match(text);
        return m.hasMatch() ? UnscramblePassword(m.captured(1)) : QStringLiteral("<none>");
    };
    form.UsernameEdit->setText(QStringLiteral("scott"));
    form.Session->SetLogonUsername(QStringLiteral("scott"));
    form.Session->SetLogonPassword(QStringLiteral("tiger"));
    EXPECT_EQ(writtenPassword(), QString()) << "the session's password stays out of the file";
    form.PasswordEdit->setText(QStringLiteral("tiger"));
    EXPECT_EQ(writtenPassword(), QStringLiteral("tiger"));
    EXPECT_TRUE(form.PasswordEdit->toolTip().contains(QStringLiteral("recover")));
    EXPECT_TRUE(form.LockGroupBox->toolTip().contains(QStringLiteral("not a protection")));
}

TEST_F(ReportOptions, OldScrambledLockPasswordIsReadAndSavedAsAHash)
{
    TAnsiStringList lines;
    for (const QString& line : {QStringLiteral("Dravik Report"), QString(), QStringLiteral("[SQL]"),
                                QStringLiteral("select 1 from dual"), QString(), QStringLiteral("[Options]"),
                                QStringLiteral("LockMode=2"),
                                QStringLiteral("LockedPassword=") + ScramblePassword(QStringLiteral("Schlüssel"))})
        lines.Add(line.toUtf8());
    TReportForm form;
    form.LoadReportText(lines);
    EXPECT_TRUE(LockPasswordMatches(form.Report()->LockedPassword, QStringLiteral("SCHLüSSEL")));
    const QString written = QString::fromUtf8(UnscrambleReportBytes(form.GetReportText().split('\n').mid(3).join('\n')));
    const QRegularExpression line(QStringLiteral("\r\nLockedPassword=([^\r]*)\r\n"));
    const auto m = line.match(written);
    ASSERT_TRUE(m.hasMatch()) << written.toStdString();
    EXPECT_TRUE(m.captured(1).startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(written.contains(QStringLiteral("Schlüssel")));
    EXPECT_TRUE(LockPasswordMatches(m.captured(1), QStringLiteral("schlüssel")));
    EXPECT_FALSE(LockPasswordMatches(m.captured(1), QStringLiteral("schlussel")));
    // An older reader takes the hash for a password it cannot decode: it
    // finds no digit groups in it and reads an empty text.
    EXPECT_EQ(UnscramblePassword(m.captured(1)), QString());
}

TEST_F(ReportOptions, ALockedReportStaysClosedWhenTheWindowIsFirstShown)
{
    TReportForm form;
    form.resize(800, 600);
    form.Report()->LockMode = 2;
    form.Report()->LockedPassword = QStringLiteral("key");
    form.ShowReport();
    form.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.LockBtn->isChecked());
    EXPECT_LE(form.TopPanel->height(), 1);
    // Dragging the splitter open does not open it either.
    form.VSplitter->setSizes({200, 300});
    emit form.VSplitter->splitterMoved(200, 1);
    EXPECT_LE(form.TopPanel->height(), 1);
    form.hide();
}
