/*
 * Provides temporary files, environment variables that are put back, bounded waits and prepared
 * answers to modal windows. The waits and the answers both live on the event loop: waitUntil spins
 * it, and a Poller looks for its window from a timer that fires while some loop runs. A
 * ModalAnswer owns its Poller until release() lets go of it, after which the Poller deletes
 * itself.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace qztest {

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/qztest-XXXXXX")) {}

QString TempDir::write(const QString& name, const QByteArray& bytes) const
{
    const QString p = file(name);
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return p;
}

QByteArray TempDir::read(const QString& name) const
{
    // QTemporaryDir::filePath does not accept absolute names, so a full path, such as one write()
    // returned, is used as it is.
    QFile f(name.startsWith(QLatin1Char('/')) ? name : file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The old value is read in the initialisers, before the body overwrites it. had_ is needed because
// qgetenv gives an empty value both for an unset variable and for one set to nothing.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        qputenv(name_.constData(), old_);
    else
        qunsetenv(name_.constData());
}

QString sourceDir() { return qEnvironmentVariable("QZ_SOURCE_DIR", QStringLiteral(QZ_SOURCE_DIR_DEFAULT)); }
QString binaryDir() { return qEnvironmentVariable("QZ_BINARY_DIR", QStringLiteral(QZ_BINARY_DIR_DEFAULT)); }

bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

::testing::AssertionResult waitUntil(const std::function<bool()>& done, const char* what, int limitMs)
{
    const QDeadlineTimer limit(limitMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (limit.hasExpired())
            return ::testing::AssertionFailure() << "still waiting for " << what << " after " << limitMs / 1000 << " s";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps the loop from taking a whole processor while no events arrive.
        QThread::msleep(1);
    }
    return ::testing::AssertionSuccess();
}

// Polls for the modal window from the event loop. It frees itself once it has
// answered, or with its ModalAnswer when that goes first.
class ModalAnswer::Poller : public QObject {
public:
    Poller(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action)
        : match_(std::move(match)), action_(std::move(action))
    {
        connect(&timer_, &QTimer::timeout, this, &Poller::poll);
        timer_.start(5);
    }
    bool answered = false;
    bool released = false;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        // A modal window that does not match is left alone, and the timer goes on looking.
        if (!w || answered || !match_(w))
            return;
        // Marked and stopped before the action runs, since the action may spin an event loop of
        // its own and a further tick would answer twice.
        answered = true;
        timer_.stop();
        // Set up before the action, which may close or even delete the window.
        guardAgainstHang(w);
        action_(w);
        // Once released, no ModalAnswer is left to delete this object. deleteLater puts that off
        // until the timer's signal has returned.
        if (released)
            deleteLater();
    }

    // Lives with the window: a window that is still shown long after its
    // answer is a fault of the code under test, which then fails, not hangs.
    static void guardAgainstHang(QWidget* w)
    {
        // As a child of the window the guard is destroyed with it, so a window deleted in time
        // never reaches the check.
        auto* guard = new QTimer(w);
        guard->setSingleShot(true);
        QPointer<QWidget> window(w);
        QObject::connect(guard, &QTimer::timeout, w, [window, guard] {
            guard->deleteLater();
            if (!window || !window->isVisible() || QApplication::activeModalWidget() != window)
                return;
            ADD_FAILURE() << "the modal window \"" << window->windowTitle().toStdString() << "\" was still open "
                          << kHangLimitMs / 1000 << " s after it was answered";
            // reject() ends a dialog's exec() with the rejected result; other widgets can only be
            // closed.
            if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                dialog->reject();
            else
                window->close();
        });
        guard->start(kHangLimitMs);
    }

    std::function<bool(QWidget*)> match_;
    std::function<void(QWidget*)> action_;
    QTimer timer_;
};

ModalAnswer::ModalAnswer(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action)
    : poller_(new Poller(std::move(match), std::move(action)))
{
}

// The source is left with null, so its destructor deletes nothing and its answered() is false.
ModalAnswer::ModalAnswer(ModalAnswer&& other) noexcept : poller_(std::exchange(other.poller_, nullptr)) {}

ModalAnswer::~ModalAnswer() { delete poller_; }

bool ModalAnswer::answered() const { return poller_ && poller_->answered; }

void ModalAnswer::release()
{
    if (!poller_)
        return;
    poller_->released = true;
    // When the action has already run, poll() will not come round again to free the poller, so it
    // is done here. Otherwise poll() does it after the answer.
    if (poller_->answered)
        poller_->deleteLater();
    poller_ = nullptr;
}

void whenModalShows(std::function<void(QWidget*)> action)
{
    // The temporary is destroyed at the end of this statement; without release() it would take its
    // poller along before a window could show.
    ModalAnswer([](QWidget*) { return true; }, std::move(action)).release();
}

} // namespace qztest
