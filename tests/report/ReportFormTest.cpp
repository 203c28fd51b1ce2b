// The main window's life cycle: caption, start-up message, placement and the
// questions asked when it closes. Offscreen; the boxes are answered through
// the message-box presenter.

#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "Judges.h"
#include "DravikCommonEditor.h"
#include "DravikCommonGraphics.h"
#include "MessageBoxPresenter.h"
#include "OracleLogon.h"
#include "Registry.h"
#include "TextEditUnit.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexersql.h>

#include "DravikCommonGrid.h"
#include "DravikForm.h"
#include "HTMLViewFrame.h"
#include "CSSLibrary.h"
#include "ReportCommon.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QScreen>
#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTreeView>
#include <QTimer>
#include <QFileDialog>
#include <QRegularExpression>
#include <QProcess>
#include <QPrinter>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kVantrelKey = QStringLiteral("\\Software\\Quorvex\\Vantrel");
const QString kPlacementKey = kVantrelKey + QStringLiteral("\\Report Window");

void ClearSettings()
{
    plat::TRegistry reg;
    reg.DeleteKey(kVantrelKey);
}

QStringList ValueNames(const QString& key)
{
    plat::TRegistry reg;
    if (!reg.OpenKeyReadOnly(key))
        return {};
    return reg.GetValueNames();
}

void WritePlacement(const QList<std::pair<QString, int>>& values)
{
    plat::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kPlacementKey, true));
    for (const auto& [name, value] : values)
        reg.WriteInteger(name, value);
}

// What the boxes were asked, and the answers they get.
struct Answers {
    plat::ModalResult closeWhileRunning = plat::mrOk;
    plat::ModalResult saveChanges = plat::mrNo;
    int logonDialogs = 0;
    QStringList asked;
};

std::unique_ptr<plat::ScopedMessageBoxPresenter> Answering(Answers& answers)
{
    return std::make_unique<plat::ScopedMessageBoxPresenter>([&answers](const plat::MessageBoxRequest& request) {
        if (qobject_cast<TLogOnForm*>(request.dialog)) {
            ++answers.logonDialogs;
            return plat::mrCancel;
        }
        if (request.text.contains(QStringLiteral("cannot be closed"))) {
            answers.asked << QStringLiteral("running");
            return answers.closeWhileRunning;
        }
        if (request.text.startsWith(QStringLiteral("Save changes to"))) {
            answers.asked << QStringLiteral("save");
            return answers.saveChanges;
        }
        answers.asked << request.text;
        return request.defaultButton;
    });
}

class ReportForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    }
    void TearDown() override
    {
        ResetProgramArguments();
        ReadOnlyMode = false;
        // A window given HIDE or QUIT carries out its command line
        // unattended, as the program does up to its end.
        plat::setUnattended(false);
        ClearSettings();
    }
};

// A window whose save succeeds or fails as the test says.
class TestReportForm : public TReportForm {
public:
    bool saveSucceeds = true;
    int saves = 0;
    bool SaveReport() override
    {
        ++saves;
        if (saveSucceeds)
            Modified = false;
        return saveSucceeds;
    }
};

} // namespace

TEST_F(ReportForm, CaptionFollowsTheSessionTheFileAndTheQueryText)
{
    TReportForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vantrel - (Not logged on) - [New]"));

    const struct {
        const char* sql;
        const char* file;
        const char* caption;
    } cases[] = {
        {"select *\n  from\tdual  ", "", "Vantrel - (Not logged on) - select * from dual"},
        {"select empno, ename, job, mgr, hiredate, sal from emp", "",
         "Vantrel - (Not logged on) - select empno, ename, job, mgr, hired ..."},
        {"", "/tmp/r.rep", "Vantrel - (Not logged on) - [/tmp/r.rep]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        form.SQLEdit->setText(QString::fromUtf8(c.sql));
        form.SetReportFileName(QString::fromUtf8(c.file));
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
    }
}

TEST_F(ReportForm, StartupMessageIsHandledOnceOverSeveralActivations)
{
    const struct {
        QStringList args;
        int logons;
    } cases[] = {
        {{QStringLiteral("Vantrel")}, 1},
        {{QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        SetProgramArguments(c.args);
        Answers answers;
        auto presenter = Answering(answers);
        TReportForm form;
        form.show();
        for (int i = 0; i < 4; ++i) {
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(&form, &activate);
            QCoreApplication::processEvents();
        }
        QTest::qWait(20);
        EXPECT_EQ(form.StartupCount, 1);
        EXPECT_TRUE(ReportFormStarted);
        EXPECT_EQ(answers.logonDialogs, c.logons);
        EXPECT_TRUE(form.MessagePanel->text().startsWith(QStringLiteral("Vantrel version")));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Vantrel - (Not logged on) - [New]"));
    }
}

TEST_F(ReportForm, ALaterActivationLeavesTheStatusBarAndTheResultViewShowsNoNavigation)
{
    Answers answers;
    auto presenter = Answering(answers);
    TReportForm form;
    form.show();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    ASSERT_TRUE(form.MessagePanel->text().startsWith(QStringLiteral("Vantrel version")));
    // A dialog closes (or the user comes back from another program): what
    // the status bar says stays.
    form.SetStatusText(QString(), QStringLiteral("Report file saved successfully"));
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&form, &activate);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.MessagePanel->text(), QStringLiteral("Report file saved successfully"));
    // The window shows one result at a time: no Back, Forward or Home.
    EXPECT_FALSE(form.HTMLFrame->BrowserToolPanel->isVisible());
    EXPECT_FALSE(form.HTMLFrame->BackBtn->isVisible());
}

TEST_F(ReportForm, PlacementIsSavedOnCloseButNeverInAHiddenRun)
{
    const struct {
        bool hide;
        bool written;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hide ? "HIDE" : "shown");
        ClearSettings();
        QStringList args{QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")};
        if (c.hide)
            args << QStringLiteral("HIDE");
        SetProgramArguments(args);
        {
            TReportForm form;
            if (c.hide) {
                EXPECT_EQ(form.x(), form.screen()->geometry().width() + 10);
            }
            form.show();
            if (c.hide) {
                // The hidden run carries out its command line once shown
                // and ends the event loop by itself.
                QTimer hang;
                hang.setSingleShot(true);
                QObject::connect(&hang, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
                hang.start(qztest::kHangLimitMs);
                EXPECT_EQ(QCoreApplication::exec(), 0);
            } else {
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(form.close());
        }
        const QStringList names = ValueNames(kPlacementKey);
        if (c.written) {
            for (const char* name : {"WindowState", "Top", "Left", "Width", "Height", "Splitter"})
                EXPECT_TRUE(names.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) << name;
        } else {
            EXPECT_TRUE(names.isEmpty()) << names.join(QLatin1Char(',')).toStdString();
            plat::TRegistry reg;
            EXPECT_FALSE(reg.KeyExists(kVantrelKey + QStringLiteral("\\MRU")));
        }
    }
}

TEST_F(ReportForm, StoredPlacementComesBackAndASplitterOfZeroKeepsOnePixel)
{
    const struct {
        int stored;
        int shown;
    } cases[] = {{0, 1}, {-5, 1}, {150, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ClearSettings();
        WritePlacement({{QStringLiteral("Left"), 30}, {QStringLiteral("Top"), 40}, {QStringLiteral("Width"), 700},
                        {QStringLiteral("Height"), 500}, {QStringLiteral("Splitter"), c.stored}});
        TReportForm form;
        EXPECT_EQ(form.size(), QSize(700, 500));
        EXPECT_EQ(form.pos(), QPoint(30, 40));
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.TopPanel->height(), c.shown);
        form.hide();
    }
}

TEST_F(ReportForm, CloseQuestionsFollowTheRunTheChangesAndReadOnlyMode)
{
    using plat::mrAbort;
    using plat::mrCancel;
    using plat::mrNo;
    using plat::mrOk;
    using plat::mrYes;
    const struct {
        const char* name;
        bool running, modified, readOnly;
        plat::ModalResult runAnswer, saveAnswer;
        bool saveSucceeds;
        bool closes;
        QStringList asked;
        int saves;
    } cases[] = {
        {"idle and unchanged", false, false, false, mrOk, mrNo, true, true, {}, 0},
        {"changed, No", false, true, false, mrOk, mrNo, true, true, {"save"}, 0},
        {"changed, Cancel", false, true, false, mrOk, mrCancel, true, false, {"save"}, 0},
        {"changed, Yes and saved", false, true, false, mrOk, mrYes, true, true, {"save"}, 1},
        {"changed, Yes but not saved", false, true, false, mrOk, mrYes, false, false, {"save"}, 1},
        {"changed in read-only mode", false, true, true, mrOk, mrYes, true, true, {}, 0},
        {"running, OK", true, true, false, mrOk, mrNo, true, false, {"running"}, 0},
        {"running, Abort", true, false, false, mrAbort, mrNo, true, true, {"running"}, 0},
        {"running, Abort, changed, Cancel", true, true, false, mrAbort, mrCancel, true, false, {"running", "save"}, 0},
        {"running, Abort in read-only mode", true, true, true, mrAbort, mrYes, true, true, {"running"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        answers.closeWhileRunning = c.runAnswer;
        answers.saveChanges = c.saveAnswer;
        auto presenter = Answering(answers);
        TestReportForm form;
        form.saveSucceeds = c.saveSucceeds;
        form.Running = c.running;
        form.Modified = c.modified;
        ReadOnlyMode = c.readOnly;
        EXPECT_EQ(form.FormCloseQuery(), c.closes);
        EXPECT_EQ(answers.asked, c.asked);
        EXPECT_EQ(form.saves, c.saves);
        const bool aborted = c.running && c.runAnswer == mrAbort;
        EXPECT_EQ(form.Running, c.running && !aborted);
        // Without a thread inside a call nothing holds the session.
        EXPECT_FALSE(form.SessionAbandoned);
        ReadOnlyMode = false;
    }
}

TEST_F(ReportForm, AfterAnAbortLogOnOffersItsDialogAgain)
{
    Answers answers;
    answers.closeWhileRunning = plat::mrAbort;
    auto presenter = Answering(answers);
    TReportForm form;
    form.Running = true;
    ASSERT_TRUE(form.FormCloseQuery());
    form.ConnectBtnClick();
    EXPECT_EQ(answers.logonDialogs, 1);
    EXPECT_FALSE(form.Session->Connected());
}

TEST_F(ReportForm, ButtonColourDepthFollowsTheLaterSwitch)
{
    const struct {
        QStringList extra;
        int depth;
    } cases[] = {
        {{QStringLiteral("NORMALBUTTONS")}, 8},
        {{QStringLiteral("SPECIALBUTTONS")}, 32},
        {{QStringLiteral("NORMALBUTTONS"), QStringLiteral("SPECIALBUTTONS")}, 32},
        {{QStringLiteral("/specialbuttons"), QStringLiteral("normalbuttons")}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.join(QLatin1Char(' ')).toStdString());
        SetProgramArguments(QStringList{QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")} + c.extra);
        TReportForm form;
        EXPECT_EQ(ButtonColorDepth, c.depth);
    }
}

TEST_F(ReportForm, WindowPartsCarryTheirNames)
{
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON"),
                         QStringLiteral("LIBRARY=") + qztest::sourceDir() + QStringLiteral("/resources/ReportStyles.lib")});
    TReportForm form;
    // The Layout page's components come with their first use.
    EXPECT_EQ(form.StyleGrid->Cols(), 9);
    for (const char* name :
         {"Session", "Query", "ReportLogon", "Registry", "ReportOpen", "ReportSave", "ReOpenPopup", "System", "SQLEdit",
          "ExtraPopupMenu", "StyleGrid", "HTMLFrame", "StatusBar", "LEDFrame", "TopPanel", "VSplitter", "PageControl",
          "ExecuteBtn", "BreakBtn", "ConnectBtn", "VORNOpenBtn", "VORNSaveAsBtn", "HelpBtn", "InfoBtn", "SaveReportBtn",
          "SaveAsBtn", "QueryBuilderBtn", "PrintPortraitBtn", "PrintLandscapeBtn", "RefreshBtn", "LockBtn",
          "GradientPaintBox"})
        EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.PageControl->count(), 3);
    EXPECT_EQ(form.PageControl->currentWidget(), form.SQLEditSheet);
    EXPECT_EQ(form.ExecuteBtn->toolTip(), QStringLiteral("Execute (F8)"));
    EXPECT_EQ(form.ConnectBtn->toolTip(), QStringLiteral("Log on  (Ctrl+L)"));
    // The empty report shows its five fixed items only.
    EXPECT_EQ(form.StyleGrid->Rows(), 5);
    EXPECT_EQ(GetLexerName(form.SQLEdit), QStringLiteral("SQL"));
    // No location file of the database file system beside the tests.
    EXPECT_FALSE(form.VORNOpenBtn->isEnabled());
    EXPECT_EQ(GlobalSession(), form.Session);
    EXPECT_EQ(DravikForm().Registry, form.Registry);
    EXPECT_NE(form.Report(), nullptr);
    EXPECT_NE(form.GridColumns(), nullptr);
    EXPECT_GT(StyleLibrary().Count(), 0);
}

TEST_F(ReportForm, StatusBarShowsTheCaretTheMessageAndTheLights)
{
    TReportForm form;
    form.show();
    form.SQLEdit->setText(QStringLiteral("select *\n  from dual\n where 1 = 1"));
    form.SQLEdit->setCursorPosition(2, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.CaretPanel->text(), QStringLiteral("3:5"));

    form.SetStatusText(QStringLiteral("M-TEST"), QStringLiteral("%1 rows selected"), {Variant(int32_t(12))}, true);
    EXPECT_EQ(form.MessagePanel->text(), QStringLiteral("12 rows selected"));
    form.SQLEdit->insert(QStringLiteral("x"));
    // An edit of the query clears a message given with clear-on-edit, and
    // marks the report modified: the save light turns blue.
    EXPECT_TRUE(form.MessagePanel->text().isEmpty());
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(form.SaveLED->palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(form.CompileLED->palette().color(QPalette::Window), QColor(0, 0, 0));
    form.Running = true;
    form.UpdateToolbar();
    EXPECT_EQ(form.CompileLED->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_FALSE(form.ExecuteBtn->isEnabled());
    EXPECT_TRUE(form.BreakBtn->isEnabled());
    form.Running = false;
    form.Modified = false;
    // The lights ask the question their colour answers.
    EXPECT_EQ(form.findChild<QFrame*>(QStringLiteral("SaveLED"))->toolTip(), QStringLiteral("Saved?"));
    EXPECT_EQ(form.findChild<QFrame*>(QStringLiteral("CompileLED"))->toolTip(), QStringLiteral("Executing?"));
}

// A print job and a PDF are named after the report (its file, else its
// title), not after the caption the document was written under, which for a
// report without a file is its SQL text.
TEST_F(ReportForm, PrintJobsAndPdfFilesAreNamedAfterTheReport)
{
    ASSERT_TRUE(qztest::haveJudge("pdfinfo"));
    qztest::TempDir dir;
    const struct {
        const char* file;
        const char* title;
        const char* name;
    } cases[] = {
        {"", "Staff list", "Staff list"},
        {"salaries.rep", "Staff list", "salaries"},
        // Without either, the start of the query, as the caption shows it.
        {"", "", "select ename, sal from emp order by  ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportForm form;
        form.SQLEdit->setText(QStringLiteral("select ename, sal from emp order by ename"));
        form.Report()->Title->Description = QString::fromUtf8(c.title);
        form.SetReportFileName(*c.file ? dir.file(QString::fromUtf8(c.file)) : QString());
        // The document the last run wrote, under the caption of that moment.
        form.TempHTMLFileName = dir.write(QStringLiteral("result.html"),
                                          "<HTML><HEAD><TITLE>Vantrel - (Not logged on) - select ename, sal from emp "
                                          "order by ename</TITLE></HEAD><BODY><TABLE><TR><TD>KING</TD></TR></TABLE>"
                                          "</BODY></HTML>");
        form.HTMLFrame->LoadFile(form.TempHTMLFileName, QString());

        QString printedAs;
        THTMLViewFrame::PrintDialogRunner.set([&](QPrinter& printer) {
            printedAs = printer.docName();
            return false;
        });
        form.PrintPortraitBtnClick(form.PrintPortraitBtn);
        THTMLViewFrame::PrintDialogRunner.set({});
        EXPECT_EQ(printedAs, QString::fromUtf8(c.name));

        const QString pdf = dir.file(QStringLiteral("out.pdf"));
        QString offered;
        {
            qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& dialog) {
                offered = dialog.FileName;
                dialog.FileName = pdf;
                return true;
            });
            form.SavePDFBtnClick();
        }
        // The save dialog offers the same name, left empty for a report without one.
        EXPECT_EQ(offered, *c.title || *c.file ? QString::fromUtf8(c.name) : QString());
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        ASSERT_TRUE(info.waitForFinished(qztest::kHangLimitMs));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Title:\\s+") +
                                                     QRegularExpression::escape(QString::fromUtf8(c.name)) +
                                                     QStringLiteral("\n"))))
            << text.toStdString();
    }
}

// A PDF or a print job of the result keeps the window answering: between
// pages the window handles its events, a progress box counts the pages
// done, and its Cancel stops the output, which leaves no file.
TEST_F(ReportForm, PdfAndPrintOfTheResultAnswerBetweenPagesAndCanBeStopped)
{
    ASSERT_TRUE(qztest::haveJudge("pdfinfo"));
    qztest::TempDir dir;
    TReportForm form;
    form.show();
    QByteArray html = "<HTML><HEAD><TITLE>Staff</TITLE></HEAD><BODY><TABLE>";
    for (int r = 1; r <= 600; ++r)
        html += "<TR><TD>Row " + QByteArray::number(r) + "</TD></TR>\r\n";
    html += "</TABLE></BODY></HTML>";
    form.TempHTMLFileName = dir.write(QStringLiteral("result.html"), html);
    form.HTMLFrame->LoadFile(form.TempHTMLFileName, QString());
    const QString pdf = dir.file(QStringLiteral("out.pdf"));
    qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& dialog) {
        dialog.FileName = pdf;
        return true;
    });
    // Asked from the event loop while the pages are made.
    struct Seen {
        bool during = false;
        QString progress;
    };
    auto watch = [&](Seen& seen, bool stop) {
        QTimer::singleShot(0, &form, [&form, &seen, stop] {
            seen.during = form.MakingOutput;
            // No second output while one is made.
            EXPECT_FALSE(form.ExecuteReport());
            if (auto* box = form.findChild<QProgressDialog*>(QStringLiteral("OutputProgress"))) {
                seen.progress = box->labelText();
                if (stop)
                    box->cancel();
            }
        });
    };
    Seen stopped;
    watch(stopped, true);
    form.SavePDFBtnClick();
    EXPECT_TRUE(stopped.during);
    // The window is answered at once, before the first page is laid out.
    EXPECT_EQ(stopped.progress, QStringLiteral("Writing PDF... 0 pages"));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("result.html")});
    EXPECT_EQ(form.MessagePanel->text(), QStringLiteral("Stopped: nothing was printed or saved"));
    EXPECT_FALSE(form.MakingOutput);

    Seen whole;
    watch(whole, false);
    form.SavePDFBtnClick();
    EXPECT_TRUE(whole.during);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(qztest::kHangLimitMs));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
    ASSERT_TRUE(pages.hasMatch()) << text.toStdString();
    EXPECT_GT(pages.captured(1).toInt(), 5);

    // A print job is stopped the same way, and says it was not printed.
    const QString printed = dir.file(QStringLiteral("printed.pdf"));
    THTMLViewFrame::PrintDialogRunner.set([&](QPrinter& printer) {
        printer.setOutputFileName(printed);
        return true;
    });
    Seen print;
    watch(print, true);
    EXPECT_FALSE(form.PrintResult(true));
    THTMLViewFrame::PrintDialogRunner.set({});
    EXPECT_TRUE(print.during);
    EXPECT_EQ(print.progress, QStringLiteral("Printing... 0 pages"));
    EXPECT_TRUE(form.HTMLFrame->OutputCancelled());
}

// The report file dialog lists sizes, types and modification times whole:
// those columns are as wide as their texts once the folder is read.
TEST_F(ReportForm, TheReportFileDialogShowsWholeSizesTypesAndDates)
{
    qztest::TempDir dir;
    dir.write(QStringLiteral("staff.rep"), "[Report]\r\n" + QByteArray(269, ';'));
    TReportForm form;
    form.ReportOpen->InitialDir = dir.path();
    // A dialog closed at once is not taken for one that never showed.
    const TDialogMode mode = DialogMode();
    SetDialogMode(TDialogMode::Normal);
    // At the dialog's own size (0) and at one the user gave it.
    for (int width : {0, 800}) {
        SCOPED_TRACE(width);
        bool looked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            // The size hints are public on the item view it is.
            const QAbstractItemView* items = view;
            if (width > 0)
                dialog->resize(width, 500);
            // The size, type and date columns fit their texts, and the date
            // is in view without scrolling.
            EXPECT_TRUE(qztest::waitUntil(
                [&] {
                    bool fit = view->model()->rowCount(view->rootIndex()) > 0;
                    for (int column = 1; column <= 3 && fit; ++column)
                        fit = items->sizeHintForColumn(column) > 0
                              && view->columnWidth(column) >= items->sizeHintForColumn(column);
                    return fit && view->header()->sectionPosition(3) + view->columnWidth(3) <= view->viewport()->width();
                },
                "the size, type and date columns to fit their texts in view"))
                << view->columnWidth(1) << " / " << items->sizeHintForColumn(1) << ", " << view->columnWidth(2) << " / "
                << items->sizeHintForColumn(2) << ", " << view->columnWidth(3) << " / " << items->sizeHintForColumn(3)
                << "; ends at " << view->header()->sectionPosition(3) + view->columnWidth(3) << " of "
                << view->viewport()->width();
            looked = true;
            dialog->reject();
        });
        EXPECT_FALSE(ExecuteOpenDialog(*form.ReportOpen));
        EXPECT_TRUE(looked);
    }
    SetDialogMode(mode);
}

// The Layout grid's list columns are wide enough for every choice they offer
// and the drop-down button beside it.
TEST_F(ReportForm, LayoutListColumnsShowTheirChoicesWhole)
{
    TReportForm form;
    const QFontMetrics metrics(form.StyleGrid->font());
    const struct {
        int column;
        QString (*text)(int32_t, bool);
    } columns[] = {{6, AlignText}, {8, BreakText}, {9, FunctionText}};
    for (const auto& c : columns)
        for (int32_t value = 0; value <= 3; ++value) {
            const QString choice = c.text(value, false);
            EXPECT_GE(form.StyleGrid->ColWidth(c.column), metrics.horizontalAdvance(choice) + metrics.height())
                << choice.toStdString();
        }
}

// The Layout grid takes the grid look the preferences had when the window was
// made, when the grid is first shown; its heading fits the font.
TEST_F(ReportForm, TheLayoutGridTakesTheGridLookWhenFirstShown)
{
    TReportForm form;
    TIdePreferences& prefs = Preferences();
    const QString name = prefs.GridFontName;
    const int size = prefs.GridFontSize;
    prefs.GridFontSize = size + 5;
    form.resize(800, 600);
    form.show();
    form.PageControl->setCurrentWidget(form.LayoutSheet);
    QCoreApplication::processEvents();
    prefs.GridFontSize = size;
    const QFont font = form.StyleGrid->font();
    EXPECT_EQ(font.family(), name);
    EXPECT_EQ(font.pointSize(), size);
    EXPECT_EQ(form.StyleGrid->horizontalHeader()->font(), font);
    EXPECT_EQ(form.StyleGrid->horizontalHeader()->height(), QFontMetrics(font).boundingRect(QStringLiteral("Hj")).height() + 6);
}

// A long line scrolls the editor sideways; once it is replaced by a short
// one, the view comes back to the left edge and shows the line whole.
TEST_F(ReportForm, TheEditorScrollsBackWhenALongLineGivesWayToAShortOne)
{
    TReportForm form;
    form.resize(800, 600);
    form.show();
    TSyntaxMemo* editor = form.SQLEdit;
    editor->setFocus();
    editor->setText(QStringLiteral("select '") + QString(400, u'x') + QStringLiteral("' from dual"));
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_GT(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
    // The text replaced, as opening a report or the query builder replaces it.
    editor->setText(QStringLiteral("select 1 from dual"));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
    // The line selected whole and typed over.
    editor->setText(QStringLiteral("select '") + QString(400, u'x') + QStringLiteral("' from dual"));
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(editor, QStringLiteral("select 2 from dual"));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(editor->text(), QStringLiteral("select 2 from dual"));
    EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
}

// Ctrl+K n sets bookmark n where the caret is, Ctrl+Q n brings the caret back
// to that line and column; the gutter shows the bookmark's digit.
TEST_F(ReportForm, EditorBookmarksShowInTheGutterAndReturnToTheirColumn)
{
    TReportForm form;
    form.show();
    TSyntaxMemo* editor = form.SQLEdit;
    editor->setText(QStringLiteral("select ename\n  from emp\n where deptno = 10\n   and sal > 1000"));
    auto key = [&](Qt::Key first, Qt::Key second) {
        QTest::keyClick(editor, first, Qt::ControlModifier);
        QTest::keyClick(editor, second);
    };
    editor->setCursorPosition(2, 9);
    key(Qt::Key_K, Qt::Key_2);
    editor->setCursorPosition(3, 14);
    key(Qt::Key_K, Qt::Key_7);
    // Moving a bookmark: setting it again elsewhere takes it from its old line.
    editor->setCursorPosition(1, 4);
    key(Qt::Key_K, Qt::Key_2);

    // Some margin is wide enough to draw and shows the bookmark markers of the lines.
    const unsigned lineMarkers1 = editor->markersAtLine(1);
    const unsigned lineMarkers3 = editor->markersAtLine(3);
    EXPECT_EQ(editor->markersAtLine(2), 0u);
    bool shown1 = false, shown3 = false;
    for (int margin = 0; margin < editor->margins(); ++margin) {
        if (editor->marginWidth(margin) < 8 || editor->marginType(margin) != QsciScintilla::SymbolMargin)
            continue;
        const unsigned mask = unsigned(editor->marginMarkerMask(margin));
        shown1 = shown1 || (mask & lineMarkers1) != 0;
        shown3 = shown3 || (mask & lineMarkers3) != 0;
    }
    EXPECT_TRUE(shown1);
    EXPECT_TRUE(shown3);

    struct Case {
        Qt::Key bookmark;
        int line;
        int column;
    } cases[] = {{Qt::Key_7, 3, 14}, {Qt::Key_2, 1, 4}};
    for (const Case& c : cases) {
        editor->setCursorPosition(0, 0);
        key(Qt::Key_Q, c.bookmark);
        int line = -1, column = -1;
        editor->getCursorPosition(&line, &column);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
    }
    // A line that became shorter takes the caret to its end.
    editor->setSelection(3, 6, 3, 17);
    editor->removeSelectedText();
    editor->setCursorPosition(0, 0);
    key(Qt::Key_Q, Qt::Key_7);
    int line = -1, column = -1;
    editor->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 6);
}

// Each language of the window's analysers is coloured by a lexer of its own,
// in the colours of the preferences: a Java keyword, an XML or HTML tag; the
// Oracle languages share the SQL lexer; plain text stays unstyled. (The
// keyword file lies beside the program, not the tests: the SQL rows use no
// keywords.)
TEST_F(ReportForm, EachLanguageIsStyledByItsOwnLexer)
{
    TReportForm form;
    form.show();
    const long kNoStyle = -1;
    const struct {
        const char* lexer;
        const char* text;
        const char* word; // where the style is read
        int style;
        long colour; // the foreground of that style; kNoStyle: not checked
    } cases[] = {
        {"SQL", "select 'a' from dual", "'a'", QsciLexerSQL::SingleQuotedString, 0xFF0000},
        {"PL/SQL", "begin null; -- done", "done", QsciLexerSQL::CommentLine, 0x0000FF},
        {"COMMAND", "define x = 1.5", "1.5", QsciLexerSQL::Number, 0xFF0000},
        {"JAVA", "class A extends B { }", "extends", QsciLexerJava::Keyword, 0x808000},
        {"JAVA", "int x; // select from", "select", QsciLexerJava::CommentLine, 0x0000FF},
        {"XML", "<order id=\"7\">x</order>", "order", QsciLexerHTML::Tag, 0x808000},
        {"XML", "<order id=\"7\">x</order>", "id", QsciLexerHTML::Attribute, kNoStyle},
        {"HTML", "<p class=\"a\">select</p>", "p", QsciLexerHTML::Tag, 0x808000},
        {"HTML", "<p class=\"a\">select</p>", "\"a\"", QsciLexerHTML::HTMLDoubleQuotedString, 0xFF0000},
        {"NONE", "select 1 from dual", "from", 0, kNoStyle},
    };
    TSyntaxMemo* editor = form.SQLEdit;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lexer) + ": " + c.text);
        TSyntAnalyzer* analyzer = form.SyntaxAnalyzer(QString::fromLatin1(c.lexer));
        ASSERT_NE(analyzer, nullptr);
        editor->SetSyntAnalyzer(analyzer);
        editor->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(GetLexerName(editor), QString::fromLatin1(c.lexer));
        const int at = int(QString::fromLatin1(c.text).indexOf(QString::fromLatin1(c.word)));
        EXPECT_EQ(editor->StyleAt(at), c.style);
        if (c.colour != kNoStyle) {
            EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, c.style), c.colour);
        }
    }
    // Plain text has no styles at all.
    for (int at = 0; at < editor->TextLength(); ++at)
        EXPECT_EQ(editor->StyleAt(at), 0) << at;
}

TEST_F(ReportForm, CloseQueryEndsACellEditOfTheStyleGridFirst)
{
    TReportForm form;
    form.show();
    Answers answers;
    auto presenter = Answering(answers);
    form.Report()->AddFieldStyle()->Name = QStringLiteral("DEPT");
    form.ShowReport();
    form.PageControl->setCurrentWidget(form.LayoutSheet);
    QCoreApplication::processEvents();
    form.StyleGrid->SetCell(3, 6, QStringLiteral("old"));
    QTableWidgetItem* item = form.StyleGrid->item(5, 2);
    ASSERT_NE(item, nullptr);
    form.StyleGrid->setCurrentItem(item);
    form.StyleGrid->editItem(item);
    QCoreApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Department"));
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_EQ(item->text(), QStringLiteral("Department"));
    // The ended edit went into the report, which now has changes to save.
    EXPECT_EQ(form.Report()->FieldStyles[0]->Description, QStringLiteral("Department"));
    EXPECT_EQ(answers.asked, QStringList{QStringLiteral("save")});
    EXPECT_FALSE(form.StyleGrid->viewport()->isAncestorOf(QApplication::focusWidget()));
    form.hide();
}

TEST_F(ReportForm, TextEditorWindowsKeepTheirFolderInTheWindowsSettingsAndUpdateItsButtons)
{
    qztest::TempDir folder;
    {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kVantrelKey + QStringLiteral("\\Files"), true));
        reg.WriteString(QStringLiteral("TextFileDir"), folder.path());
    }
    ScopedTextEditFormRunner runner([](TTextEditForm& form) { return form.result(); });
    {
        TReportForm form;
        // A change the buttons do not show yet.
        form.Modified = true;
        ASSERT_FALSE(form.SaveReportBtn->isEnabled());
        QString text = QStringLiteral("source");
        ShowTextEditor(text, true, false);
        EXPECT_EQ(TextFileDir(), folder.path());
        EXPECT_TRUE(form.SaveReportBtn->isEnabled());
        form.Modified = false;
        form.close();
    }
    // Without the window the editor keeps its folder for the run only.
    QString text = QStringLiteral("source");
    ShowTextEditor(text, true, false);
    EXPECT_EQ(TextFileDir(), folder.path());
}
