/*
 * Exercises the platform helpers behind forms, window messages, the busy cursor and message boxes,
 * by calling them and checking what Qt then reports. Messages, cursor changes and box requests
 * also come from worker threads, so the tests check on which thread, and when, these take effect.
 * The override cursor, the unattended switch and the stack of presenters belong to the whole
 * process, so a test has to leave them as it found them. A modal box blocks its caller, so its
 * answer is arranged before it is shown.
 */
#include "Component.h"
#include "MessageBoxPresenter.h"
#include "Messages.h"
#include "Screen.h"
#include "Thread.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <tuple>
#include <unistd.h>

namespace {

// Q_OBJECT gives the class a meta-object of its own; without it the class name read at run time
// would be QWidget's.
class TSampleForm : public QWidget {
    Q_OBJECT
};

namespace inner {
// Sits in a named namespace so that its class name carries a qualifier, which the form key has to
// drop.
class TNestedForm : public QObject {
    Q_OBJECT
};
} // namespace inner

// Records every message it receives and answers WParam + 1.
class Receiver : public QObject {
public:
    // Event type, Msg, WParam and LParam, in order of arrival.
    std::vector<std::tuple<int, int, intptr_t, intptr_t>> got;

    bool event(QEvent* e) override
    {
        // Told by its C++ type, since the event type number differs from message to message.
        if (auto* m = dynamic_cast<plat::TMessageEvent*>(e)) {
            got.emplace_back(int(e->type()), m->Msg, m->WParam, m->LParam);
            // The sender of a sent message gets this back: WParam 41 gives 42. For a posted one
            // nobody is waiting for it.
            m->Result = m->WParam + 1;
            return true;
        }
        return QObject::event(e);
    }
};

// Standard error of this process while fn runs.
QByteArray captureStderr(const std::function<void()>& fn)
{
    qztest::TempDir dir;
    const QByteArray path = dir.file(QStringLiteral("stderr.txt")).toLocal8Bit();
    // Text still buffered from before must go to the real standard error, not into the file.
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Descriptor 2 now refers to the file by itself, so this one is no longer needed.
    close(fd);
    fn();
    // Flushed before descriptor 2 is put back, or the last output of fn would miss the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return dir.read(QStringLiteral("stderr.txt"));
}

} // namespace

TEST(Component, FormKeyAndTag)
{
    struct Case { const char* className; const char* key; };
    // One leading T goes unless a lower-case letter follows: "Tab" stays whole, "TTabSheet" loses
    // only its first T, and a lone "T" leaves nothing. Any namespace is cut off first, as in
    // "qz::TReportForm".
    const Case cases[] = {
        {"TReportForm", "ReportForm"}, {"Tab", "Tab"}, {"T", ""}, {"TX", "X"}, {"T_Frame", "_Frame"},
        {"T2Form", "2Form"}, {"QWidget", "QWidget"}, {"qz::TReportForm", "ReportForm"}, {"TTabSheet", "TabSheet"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::stripClassPrefix(QString::fromLatin1(c.className)), QString::fromLatin1(c.key)) << c.className;

    TSampleForm form;
    EXPECT_EQ(plat::formKey(&form), QStringLiteral("SampleForm"));
    inner::TNestedForm nested;
    EXPECT_EQ(plat::formKey(&nested), QStringLiteral("NestedForm"));
    // The property takes precedence over the real class name and loses its T in the same way.
    form.setProperty("formClass", QStringLiteral("TVornFileDialogFrm"));
    EXPECT_EQ(plat::formKey(&form), QStringLiteral("VornFileDialogFrm"));
    EXPECT_EQ(plat::formKey(nullptr), QString());

    EXPECT_EQ(plat::tagOf(&form), 0);
    plat::setTag(&form, 990);
    EXPECT_EQ(plat::tagOf(&form), 990);
    // The tag is kept as an ordinary Qt property, so code that knows only the QObject can read it
    // too.
    EXPECT_EQ(form.property("tag").toInt(), 990);
}

TEST(Messages, PostedWithTheirNumbersAndParameters)
{
    // The offset from WM_USER carries over to QEvent::User: 0x464 - 0x400 = 0x64, which is 100.
    EXPECT_EQ(plat::userEventType(0x401), QEvent::User + 1);
    EXPECT_EQ(plat::userEventType(0x464), QEvent::User + 100);
    EXPECT_EQ(plat::userEventType(plat::WM_USER), QEvent::User);

    Receiver r;
    // Posted before the worker exists, so this message is certain to be the first in the queue.
    plat::postMessage(&r, 0x401);
    plat::TThread worker([&](plat::TThread&) { plat::postMessage(&r, 0x464, 7, intptr_t(&r)); });
    worker.WaitFor();
    EXPECT_TRUE(r.got.empty()); // posted, not sent
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.got.size() == 2; }, qztest::kHangLimitMs));
    EXPECT_EQ(r.got[0], std::make_tuple(QEvent::User + 1, 0x401, intptr_t(0), intptr_t(0)));
    EXPECT_EQ(r.got[1], std::make_tuple(QEvent::User + 100, 0x464, intptr_t(7), intptr_t(&r)));

    // Sending runs the receiver before it returns, so the answer and the third entry are there
    // without an event loop.
    EXPECT_EQ(plat::sendMessage(&r, 0x402, 41), 42);
    EXPECT_EQ(r.got.size(), 3u);

    // A target that is gone before delivery never sees its message.
    auto* gone = new Receiver;
    // Destroying a QObject drops the events still queued for it, so the delivery below has nothing
    // to hand to the deleted receiver.
    plat::postMessage(gone, 0x405);
    delete gone;
    QCoreApplication::sendPostedEvents();
}

TEST(Screen, BusyCursorNestsAndIgnoresOtherThreads)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        plat::BusyCursor busy;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_TRUE(plat::Screen::isBusy());
        {
            // The inner cursor covers the outer one only for its scope; its end brings the wait
            // cursor back.
            plat::BusyCursor hand(plat::crHandPoint);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        plat::TThread worker([](plat::TThread&) {
            // Neither clearing nor setting from a worker may touch the cursor that the GUI thread
            // holds.
            plat::Screen::setBusy(false);
            plat::BusyCursor ignored(plat::crSQLWait);
        });
        worker.WaitFor();
        EXPECT_EQ(plat::Screen::cursor(), plat::crHourGlass);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Two requests in a row, then a single release: had each pushed its own override cursor, one
    // would still be left.
    plat::Screen::setCursor(plat::crSQLWait);
    plat::Screen::setBusy(true);
    plat::Screen::setBusy(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // one entry of ours at most
    EXPECT_EQ(plat::Screen::cursor(), plat::crDefault);
}

TEST(MessageBoxPresenter, TestPresentersAnswerAndNest)
{
    std::vector<plat::MessageBoxRequest> seen;
    {
        plat::ScopedMessageBoxPresenter outer([&](const plat::MessageBoxRequest& r) {
            seen.push_back(r);
            return plat::mrNo;
        });
        {
            // The newest presenter answers alone, so this request never reaches the outer one and
            // seen ends with one entry.
            plat::ScopedMessageBoxPresenter inner([](const plat::MessageBoxRequest&) { return plat::mrRetry; });
            EXPECT_EQ(plat::showMessageBox({}), plat::mrRetry);
        }
        plat::MessageBoxRequest req;
        req.title = QStringLiteral("Vantrel");
        req.text = QStringLiteral("Save changes?");
        req.kind = plat::MessageKind::Confirmation;
        req.buttons = {plat::mrYes, plat::mrNo, plat::mrCancel};
        EXPECT_EQ(plat::showMessageBox(req), plat::mrNo);

        // From a worker the request is shown on the GUI thread.
        bool onGui = false;
        plat::ScopedMessageBoxPresenter threadCheck([&](const plat::MessageBoxRequest&) {
            onGui = QThread::currentThread() == QCoreApplication::instance()->thread();
            return plat::mrOk;
        });
        plat::ModalResult fromWorker = plat::mrNone;
        // The GUI thread is blocked in WaitFor at this point, so the wait itself has to serve the
        // worker's request; otherwise both would wait for each other.
        plat::TThread worker([&](plat::TThread&) { fromWorker = plat::showMessageBox({}); });
        worker.WaitFor();
        EXPECT_EQ(fromWorker, plat::mrOk);
        EXPECT_TRUE(onGui);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Save changes?"));
    EXPECT_EQ(seen[0].buttons.size(), 3);
}

TEST(MessageBoxPresenter, UnattendedPrintsOneLineAndAnswersTheDefault)
{
    plat::setUnattended(true);
    plat::MessageBoxRequest req;
    req.title = QStringLiteral("Vantrel");
    // The line break, CR and LF together, comes out as one space, which keeps the message on one
    // line.
    req.text = QStringLiteral("You cannot log on as another user while\r\na report is still executing");
    req.buttons = {plat::mrYes, plat::mrNo};
    // Not the first button, so the answer shows that the default is taken and not merely the first
    // in the list.
    req.defaultButton = plat::mrNo;
    plat::ModalResult answer = plat::mrNone;
    const QByteArray out = captureStderr([&] {
        answer = plat::showMessageBox(req);
        plat::MessageBoxRequest untitled;
        // With no title the "title: " prefix is left out, and the umlauts must arrive as UTF-8.
        untitled.text = QStringLiteral("Größe");
        plat::showMessageBox(untitled);
    });
    plat::setUnattended(false);
    EXPECT_EQ(answer, plat::mrNo);
    EXPECT_EQ(out, QStringLiteral("Vantrel: You cannot log on as another user while a report is still executing\n"
                                  "Größe\n").toUtf8());
    EXPECT_FALSE(plat::isUnattended());
}

TEST(MessageBoxPresenter, DefaultPresenterShowsTheButtonsAsked)
{
    plat::MessageBoxRequest req;
    req.title = QStringLiteral("Confirm");
    req.text = QStringLiteral("Replace the file?");
    req.kind = plat::MessageKind::Confirmation;
    req.buttons = {plat::mrYes, plat::mrNo, plat::mrCancel};
    req.defaultButton = plat::mrYes;
    req.cancelButton = plat::mrCancel;

    struct Case { const char* what; std::function<void(QWidget*)> act; plat::ModalResult expected; };
    // Captions are compared with their mnemonic ampersand, so "No" would not match "&No".
    auto click = [](const char* caption) {
        return [caption](QWidget* w) {
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->text() == QLatin1String(caption))
                    b->click();
        };
    };
    const Case cases[] = {
        {"No clicked", click("&No"), plat::mrNo},
        {"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, plat::mrYes},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, plat::mrCancel},
    };
    for (const auto& c : cases) {
        QStringList captions;
        // Set up before the call that blocks. The captions are gathered before act runs, since act
        // closes the box.
        qztest::whenModalShows([&, act = c.act](QWidget* w) {
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                captions << b->text();
            act(w);
        });
        EXPECT_EQ(plat::showMessageBox(req), c.expected) << c.what;
        EXPECT_EQ(captions, (QStringList{"&Yes", "&No", "Cancel"})) << c.what;
    }

    // A dialog the caller built returns its own result; rejecting it
    // answers the cancel button.
    QDialog dialog;
    plat::MessageBoxRequest own;
    // The dialog lives on this stack and is shown twice, so showing it must not delete it.
    own.dialog = &dialog;
    own.cancelButton = plat::mrAbort;
    qztest::whenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->done(plat::mrRetry); });
    EXPECT_EQ(plat::showMessageBox(own), plat::mrRetry);
    // Rejecting gives Qt's own code, QDialog::Rejected, which is turned into the request's cancel
    // button, here mrAbort.
    qztest::whenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(plat::showMessageBox(own), plat::mrAbort);
}

#include "VclBasicsTest.moc"
