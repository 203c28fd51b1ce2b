// The main window as a report writer meets it, logged on to the embedded
// client: styles chosen in the Layout grid reaching the result and the
// saved report, the page the view shows while a run starts, the toolbar by
// page, the logon dialog's labels and the status bar's error texts.
// Offscreen; boxes are answered through the presenter.

#include "EmbeddedDb.h"

#include "CSSLibrary.h"
#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "HTMLViewFrame.h"
#include "MessageBoxPresenter.h"
#include "OracleLogon.h"
#include "OracleSession.h"
#include "ReportCommon.h"
#include "SubstVarForm.h"
#include "VantrelMainUnit.h"

#include "DravikCommonGrid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ReportWindow : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON"),
                             QStringLiteral("LIBRARY=") + qztest::sourceDir()
                                 + QStringLiteral("/resources/ReportStyles.lib")});
        form = std::make_unique<TReportForm>();
        form->Session->SetLogonUsername(QStringLiteral("scott"));
        form->Session->SetLogonPassword(QStringLiteral("tiger"));
        form->Session->SetLogonDatabase(path_);
        form->Session->LogOn();
        run(*form->Session, {"create table t (id number(6), amount number(10,2))", "insert into t values (1, 1.5)",
                             "insert into t values (2, 20)", "commit"});
    }

    void TearDown() override
    {
        form.reset();
        ResetProgramArguments();
    }

    ::testing::AssertionResult execute()
    {
        form->ExecuteBtnClick();
        return qztest::waitUntil([this] { return !form->Running; }, "the report run to end");
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    QStringList boxes;
    int logonDialogs = 0;
    QStringList logonLabels;
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        if (auto* logon = qobject_cast<TLogOnForm*>(r.dialog)) {
            ++logonDialogs;
            logonLabels = {logon->Label1->text(), logon->Label2->text(), logon->Label3->text(),
                           logon->Label4->text()};
            return plat::mrCancel;
        }
        boxes << r.text;
        return r.defaultButton;
    }};
    qztest::TempDir files;
    std::unique_ptr<TReportForm> form;
};

} // namespace

TEST_F(ReportWindow, ALibraryStyleChosenInTheGridReachesTheResultAndTheSavedReport)
{
    const TCSSItem* amount = StyleLibrary().Find(QStringLiteral("Amount"));
    ASSERT_NE(amount, nullptr) << "the shipped library has the rule";
    form->SQLEdit->setText(QStringLiteral("select id, amount from t order by id"));
    form->RefreshBtnClick();
    ASSERT_EQ(form->StyleCell(2, 7), QStringLiteral("AMOUNT"));
    // A custom rule of a field that is no longer in the report.
    form->Report()->StyleSheet.Add(QStringLiteral("*4-GONE"));
    // "Amount" picked from the style library for the field's cells, as the
    // cell's dialog leaves it.
    form->SetStyleCell(4, 7, QStringLiteral("Amount"));
    form->StyleGridEndCellEdit();

    ASSERT_TRUE(execute());
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    const QByteArray document = readAll(form->TempHTMLFileName);
    const QByteArray name = amount->GetClassName().toUtf8();
    EXPECT_TRUE(document.contains(" td." + name + ", th." + name + "\r\n {\r\n")) << document.toStdString();
    EXPECT_TRUE(document.contains("Liberation Mono")) << "the library rule's declarations";
    EXPECT_TRUE(document.contains("class=\"" + amount->GetClassName().toUtf8() + "\"")) << document.toStdString();
    // While the run started the view said that the result was coming.
    EXPECT_EQ(form->HTMLFrame->TextList(), QStringList{QStringLiteral("One moment...")});

    const QString file = files.file(QStringLiteral("amounts.rep"));
    form->SetReportFileName(file);
    ASSERT_TRUE(form->SaveReport());
    const QByteArray saved = readAll(file);
    const qsizetype css = saved.indexOf("[CSS]\r\n");
    ASSERT_GE(css, 0) << saved.toStdString();
    EXPECT_TRUE(saved.mid(css).contains("\r\nAmount\r\n{\r\n")) << saved.mid(css).toStdString();
    EXPECT_FALSE(saved.contains("*4-GONE")) << "custom rules of removed fields do not pile up";
}

TEST_F(ReportWindow, TheQueryBuilderButtonWorksFromTheSqlPageOnly)
{
    const struct {
        QWidget* page;
        bool enabled;
    } pages[] = {{form->LayoutSheet, false}, {form->OptionsSheet, false}, {form->SQLEditSheet, true}};
    for (const auto& p : pages) {
        form->PageControl->setCurrentWidget(p.page);
        EXPECT_EQ(form->QueryBuilderBtn->isEnabled(), p.enabled) << p.page->objectName().toStdString();
    }
}

TEST_F(ReportWindow, TheLogonDialogTakesTheOptionsPagesLabels)
{
    // As a language file translates the Options page.
    form->UsernameLabel->setText(QStringLiteral("Benutzer"));
    form->PasswordLabel->setText(QStringLiteral("Kennwort"));
    form->DatabaseLabel->setText(QStringLiteral("Datenbank"));
    form->ConnectAsLabel->setText(QStringLiteral("Anmelden als"));
    form->ConnectBtnClick();
    EXPECT_EQ(logonDialogs, 1);
    EXPECT_EQ(logonLabels, (QStringList{"Benutzer", "Kennwort", "Datenbank", "Anmelden als"}));
}

TEST_F(ReportWindow, AnErrorTextInTheStatusBarIsShownAsWritten)
{
    form->SQLEdit->setText(QStringLiteral("begin raise_application_error(-20001, '<img src=/dev/zero>'); end;"));
    ASSERT_TRUE(execute());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(form->MessagePanel->text().contains(QStringLiteral("<img src=/dev/zero>")))
        << form->MessagePanel->text().toStdString();
    EXPECT_EQ(form->MessagePanel->textFormat(), Qt::PlainText);
}

namespace {

QString viewText(TReportForm& form) { return form.HTMLFrame->FrameViewer->document()->toPlainText().trimmed(); }

// The commands on the result on screen: copy, save, PDF and printing.
QStringList enabledResultCommands(TReportForm& form)
{
    QStringList on;
    for (QToolButton* b : {form.CopyBtn, form.SaveBtn, form.SavePDFBtn, form.PrintPortraitBtn, form.PrintLandscapeBtn})
        if (b->isEnabled())
            on << b->objectName();
    return on;
}

const QStringList kAllResultCommands{"CopyBtn", "SaveBtn", "SavePDFBtn", "PrintPortraitBtn", "PrintLandscapeBtn"};

} // namespace

TEST_F(ReportWindow, WhileARunGoesOnTheLastResultAndItsCommandsLeaveTheScreen)
{
    form->SQLEdit->setText(QStringLiteral("select id, amount * 100 as cents from t order by id"));
    ASSERT_TRUE(execute());
    ASSERT_TRUE(viewText(*form).contains(QStringLiteral("2000"))) << viewText(*form).toStdString();
    EXPECT_EQ(enabledResultCommands(*form), kAllResultCommands);

    // The next run has started; the window has not yet taken a row of it.
    form->SQLEdit->setText(QStringLiteral("select id from t where id = 2"));
    form->ExecuteBtnClick();
    ASSERT_TRUE(form->Running);
    EXPECT_EQ(viewText(*form), QStringLiteral("One moment..."));
    EXPECT_EQ(enabledResultCommands(*form), QStringList());
    form->UpdateToolbar();
    EXPECT_EQ(enabledResultCommands(*form), QStringList()) << "a refresh of the toolbar keeps them off";

    ASSERT_TRUE(qztest::waitUntil([this] { return !form->Running; }, "the report run to end"));
    EXPECT_FALSE(viewText(*form).contains(QStringLiteral("2000")));
    EXPECT_EQ(enabledResultCommands(*form), kAllResultCommands);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(ReportWindow, AReportHandedOverByASecondStartClearsTheLastResult)
{
    form->SQLEdit->setText(QStringLiteral("select id, amount * 100 as cents from t order by id"));
    ASSERT_TRUE(execute());
    ASSERT_TRUE(viewText(*form).contains(QStringLiteral("2000")));
    form->Modified = false;
    const QString next = files.write(QStringLiteral("next.rep"), "Dravik Report\r\n\r\n[SQL]\r\nselect 1 from dual\r\n");
    form->OpenRequestedReport(next);
    EXPECT_EQ(form->SQLEdit->text(), QStringLiteral("select 1 from dual"));
    EXPECT_EQ(viewText(*form), QString());
    EXPECT_EQ(enabledResultCommands(*form), QStringList());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// The variables' prompt as a run shows it: a value its type refuses is
// refused in the prompt, where it is mended; Return in a cell's editor
// takes the typed text and presses OK, which runs the report; Cancel ends
// the run and keeps nothing the prompt refused.
TEST_F(ReportWindow, TheVariablesPromptChecksTypedValuesAndCancelKeepsNoneOfThem)
{
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter{[&](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    form->show();
    form->SQLEdit->setText(QStringLiteral("select id from t where amount > &<name=f type=float> and id < &<name=n type=integer>"));
    // Types the text into the Value cell of the row with its editor, then
    // presses Return there.
    auto typeIn = [](TSubstVarForm& dialog, int row, const QString& text) {
        // A new current cell opens its editor.
        dialog.Grid->setCurrentCell(row, 0);
        dialog.Grid->setCurrentCell(row, 1);
        auto openEditor = [&] {
            QLineEdit* open = nullptr;
            for (QLineEdit* line : dialog.Grid->viewport()->findChildren<QLineEdit*>())
                if (line->isVisible())
                    open = line;
            return open;
        };
        if (!openEditor())
            dialog.Grid->editItem(dialog.Grid->item(row, 1));
        QLineEdit* editor = openEditor();
        EXPECT_TRUE(editor);
        if (auto* line = editor) {
            line->selectAll();
            QTest::keyClicks(line, text);
            QTest::keyClick(line, Qt::Key_Return);
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    struct Shown {
        QStringList statuses;
        int result = -1;
    } shown;
    auto answer = [&](std::function<void(TSubstVarForm&)> steps) {
        return ScopedSubstVarFormRunner([&, steps](TSubstVarForm& dialog) {
            QTimer::singleShot(0, &dialog, [&, steps, d = &dialog] {
                steps(*d);
                if (d->isVisible())
                    d->CancelBtnClick();
            });
            shown.result = dialog.exec();
            return shown.result;
        });
    };
    {
        // A refused value, then Cancel.
        auto runner = answer([&](TSubstVarForm& dialog) {
            // Return in the first row's editor goes on to the next row.
            typeIn(dialog, 0, QStringLiteral("abc"));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.Grid->currentRow(), 1);
            // Return in the last one presses OK, which refuses the float.
            typeIn(dialog, 1, QStringLiteral("3"));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.Grid->currentRow(), 0);
            shown.statuses << dialog.StatusBar->currentMessage();
            dialog.CancelBtnClick();
        });
        form->ExecuteBtnClick();
        EXPECT_TRUE(qztest::waitUntil([&] { return !form->Running; }, "the run to end"));
    }
    EXPECT_EQ(shown.result, plat::mrCancel);
    ASSERT_EQ(shown.statuses.size(), 1);
    EXPECT_TRUE(shown.statuses[0].contains(QStringLiteral("abc"))) << shown.statuses[0].toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    // The next run's prompt comes without a box and without the refused text.
    QString offered;
    {
        auto runner = answer([&](TSubstVarForm& dialog) {
            offered = dialog.CellText(0);
            typeIn(dialog, 0, QStringLiteral("1.25"));
            typeIn(dialog, 1, QStringLiteral("3"));
        });
        form->ExecuteBtnClick();
        EXPECT_TRUE(qztest::waitUntil([&] { return !form->Running; }, "the run to end"));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(offered, QStringLiteral("abc"));
    EXPECT_EQ(shown.result, plat::mrOk);
    EXPECT_TRUE(form->MessagePanel->text().startsWith(QStringLiteral("2 rows selected")))
        << form->MessagePanel->text().toStdString();
}
