#include "Thread.h"

#include "Exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <deque>

namespace plat {

namespace {

struct SyncCall {
    const std::function<void()>* fn = nullptr;
    bool done = false;
    std::exception_ptr error;
};

// Calls waiting for the GUI thread. Its condition variable also tells
// waiters on the GUI thread that a thread changed state, so that one wait
// covers both "a call arrived" and "the thread parked or ended".
struct SyncQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<SyncCall*> calls;
};

SyncQueue& syncQueue()
{
    static SyncQueue q;
    return q;
}

void notifyWaiters()
{
    SyncQueue& q = syncQueue();
    { std::lock_guard<std::mutex> lock(q.m); }
    q.cv.notify_all();
}

} // namespace

bool isGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void synchronize(const std::function<void()>& fn)
{
    if (isGuiThread()) {
        fn();
        return;
    }
    SyncQueue& q = syncQueue();
    SyncCall call;
    call.fn = &fn;
    {
        std::lock_guard<std::mutex> lock(q.m);
        q.calls.push_back(&call);
    }
    q.cv.notify_all(); // a GUI thread inside WaitFor runs it from there
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { checkSynchronize(); }, Qt::QueuedConnection);
    {
        std::unique_lock<std::mutex> lock(q.m);
        q.cv.wait(lock, [&] { return call.done; });
    }
    if (call.error)
        std::rethrow_exception(call.error);
}

bool checkSynchronize()
{
    if (!isGuiThread())
        return false;
    SyncQueue& q = syncQueue();
    bool ran = false;
    for (;;) {
        SyncCall* call;
        {
            std::lock_guard<std::mutex> lock(q.m);
            if (q.calls.empty())
                break;
            call = q.calls.front();
            q.calls.pop_front();
        }
        try {
            (*call->fn)();
        } catch (...) {
            call->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(q.m);
            call->done = true;
        }
        q.cv.notify_all();
        ran = true;
    }
    return ran;
}

// The worker reads id_ and body_ only inside a run, which starts after a
// Resume has passed through m_, so they are complete by then.
TThread::TThread() : worker_([this] { threadMain(); }) { id_ = worker_.get_id(); }

TThread::TThread(Body body, bool createSuspended) : body_(std::move(body))
{
    worker_ = std::thread([this] { threadMain(); });
    id_ = worker_.get_id();
    if (!createSuspended)
        Resume();
}

TThread::~TThread()
{
    Terminate();
    // The loop still runs on this object after Execute returns, so a thread
    // must be deleted by another one.
    if (std::this_thread::get_id() == id_)
        qFatal("plat::TThread deleted from its own run");
    WaitFor();
}

void TThread::Execute()
{
    if (body_)
        body_(*this);
}

void TThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        if (state_ == State::Ended)
            return;
        wakePending_ = true;
        parked_ = false;
    }
    wake_.notify_one();
}

void TThread::Suspend()
{
    std::lock_guard<std::mutex> lock(m_);
    parkRequested_ = true;
}

void TThread::Terminate()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        terminated_ = true;
    }
    wake_.notify_one();
}

bool TThread::Suspended() const
{
    std::lock_guard<std::mutex> lock(m_);
    return state_ == State::Parked && !wakePending_;
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard<std::mutex> lock(m_);
    return fatal_;
}

bool TThread::waitForState(const std::function<bool()>& done, int timeoutMs)
{
    SyncQueue& q = syncQueue();
    const bool serve = QCoreApplication::instance() && isGuiThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(q.m);
    for (;;) {
        if (done())
            return true;
        if (serve && !q.calls.empty()) {
            lock.unlock();
            checkSynchronize();
            lock.lock();
            continue;
        }
        auto woken = [&] { return done() || (serve && !q.calls.empty()); };
        if (timeoutMs < 0)
            q.cv.wait(lock, woken);
        else if (!q.cv.wait_until(lock, deadline, woken))
            return done();
    }
}

int TThread::WaitFor()
{
    if (std::this_thread::get_id() == id_)
        throw Exception(QStringLiteral("A thread cannot wait for itself"));
    waitForState([this] { return finished_.load(); }, -1);
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (worker_.joinable())
        worker_.join();
    return ReturnValue;
}

bool TThread::WaitUntilParked(int timeoutMs)
{
    return waitForState([this] { return parked_.load() || finished_.load(); }, timeoutMs);
}

void TThread::threadMain()
{
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return wakePending_ || terminated_; });
        if (terminated_)
            break;
        wakePending_ = false;
        parkRequested_ = false;
        state_ = State::Running;
        lock.unlock();
        std::exception_ptr error;
        try {
            Execute();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            fatal_ = error;
            break;
        }
        if (terminated_ || (!parkRequested_ && !wakePending_))
            break;
        if (!wakePending_) {
            state_ = State::Parked;
            parked_ = true;
            notifyWaiters();
        }
    }
    state_ = State::Ended;
    wakePending_ = false;
    lock.unlock();
    if (OnTerminate) {
        try {
            synchronize([this] { OnTerminate(*this); });
        } catch (...) {
            // The thread is over; there is nobody left to report to.
        }
    }
    finished_ = true;
    notifyWaiters();
}

} // namespace plat
