#pragma once
// Fixtures shared by every test program.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"' << " (" << b.toHex().toStdString() << ')'; }

namespace qztest {

// A private temporary folder that lives as long as the object; every test
// that writes files makes its own.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    // Absolute path of a file inside the folder.
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Writes bytes to a file inside the folder and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    QByteArray old_;
    bool had_;
};

// Folder of the source tree and of the build tree (set by CTest).
QString sourceDir();
QString binaryDir();

// True when an executable of that name is on PATH: for a helper a test can
// do without. A judge of the output is found with haveJudge (Judges.h).
bool haveTool(const char* name);

// How long a test waits for anything before it calls it a hang: a child
// process, a background run, a window. Minutes, so that only a hang reaches
// it however busy the machine is; a test never asserts on how long work took.
inline constexpr int kHangLimitMs = 5 * 60 * 1000;

// Spins the event loop until done() holds. Fails, naming what it waited for,
// when that has not happened within limitMs.
::testing::AssertionResult waitUntil(const std::function<bool()>& done, const char* what,
                                     int limitMs = kHangLimitMs);

// Answers a modal window from the event loop its modal run spins: queue the
// answer before the call that opens the window. The action runs once, on
// the first modal window that matches. A window still open kHangLimitMs
// after it was answered is rejected and the test fails, so that a fault
// fails the test rather than hanging it. Destroying the answer withdraws it
// when no window came.
class ModalAnswer {
public:
    ModalAnswer(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action);
    ~ModalAnswer();
    ModalAnswer(ModalAnswer&&) noexcept;
    ModalAnswer& operator=(ModalAnswer&&) = delete;
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // True once the action ran.
    bool answered() const;
    // Keeps polling after the object goes, until a window comes.
    void release();

private:
    class Poller;
    Poller* poller_;
};

// The answer to the next modal window of class W.
template <class W>
[[nodiscard]] ModalAnswer answerModal(std::function<void(W&)> action)
{
    return ModalAnswer([](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                       [action](QWidget* w) { action(*qobject_cast<W*>(w)); });
}

// The answer to one given window, once it is the modal one.
template <class W>
[[nodiscard]] ModalAnswer answerModal(W& window, std::function<void()> action)
{
    QWidget* expected = &window;
    return ModalAnswer([expected](QWidget* w) { return w == expected; }, [action](QWidget*) { action(); });
}

// Runs action on the first modal widget that shows up, whenever that is.
void whenModalShows(std::function<void(QWidget*)> action);

} // namespace qztest
