#pragma once
// Worker threads in the class library's manner, without suspending threads.
//
// A TThread owns one OS thread whose loop is parked on a condition variable.
// Each wake-up (Resume) runs Execute() once. A run that calls Suspend()
// parks the thread again when Execute returns; a run that does not ends the
// thread, as the end of Execute did in the class library. So
//     "repeat work; suspend until terminated"
// becomes an Execute() that does one piece of work and calls Suspend().
//
// A Resume that arrives while a run is still going is kept: the thread runs
// once more instead of parking, so a wake-up is never lost between "the
// worker decided to park" and "the worker is parked".
//
// The deadlock rule: the GUI thread never blocks on a thread that may be
// inside a blocking call to it. Workers reach the GUI thread only through
// Synchronize (or by posting messages, which never blocks); WaitFor and
// WaitUntilParked on the GUI thread run the pending Synchronize calls while
// they wait, so waiting for a worker that is inside Synchronize finishes.
// Other blocking calls into the GUI thread (a BlockingQueuedConnection of
// one's own) are not served while waiting and must not be used by workers.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

// True on the thread of the application object, and when there is none.
bool isGuiThread();

// Runs fn on the GUI thread and returns when it is done; an exception that
// fn throws is thrown again here. On the GUI thread (or without an
// application object) fn runs at once.
void synchronize(const std::function<void()>& fn);

// Runs the Synchronize calls that wait for the GUI thread; does nothing on
// any other thread. True when at least one ran. The event loop calls it on
// its own; a long computation on the GUI thread may call it to keep
// workers moving.
bool checkSynchronize();

class TThread {
public:
    using Body = std::function<void(TThread&)>;

    // For subclasses that override Execute: created parked; Resume() (or
    // Start()) begins the first run. A subclass cannot be created running,
    // since its Execute does not exist until its constructor has finished.
    TThread();
    // Runs body as Execute; the first run starts at once unless
    // createSuspended.
    explicit TThread(Body body, bool createSuspended = false);
    // Terminates and waits. A subclass whose Execute uses its own members
    // must call TerminateAndWait() in its own destructor, before they go.
    // Never delete a thread from its own run or from its OnTerminate (the
    // thread ends only after OnTerminate returns); post the deletion.
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Wakes the thread to run Execute once more. No effect once it ended.
    void Resume();
    void Start() { Resume(); }
    // Parks the thread when the current run ends instead of ending it.
    // Called by Execute itself, or by another thread during a run.
    void Suspend();
    // Sets Terminated and wakes a parked thread so that it ends; a run in
    // progress is not interrupted and should look at Terminated().
    void Terminate();
    // Waits until the thread has ended and returns ReturnValue. On the GUI
    // thread, pending Synchronize calls run while it waits. A thread cannot
    // wait for itself (Exception).
    int WaitFor();
    void TerminateAndWait()
    {
        Terminate();
        WaitFor();
    }
    // Waits until the thread is parked with no wake-up pending, or has
    // ended; false when timeoutMs (-1: no limit) passed first. Serves
    // Synchronize calls on the GUI thread like WaitFor.
    bool WaitUntilParked(int timeoutMs = -1);

    bool Terminated() const { return terminated_; }
    // Parked (or not started) and no wake-up pending.
    bool Suspended() const;
    bool Finished() const { return finished_; }
    std::thread::id ThreadID() const { return id_; }

    void Synchronize(const std::function<void()>& fn) { synchronize(fn); }

    // Called on the GUI thread (through Synchronize) after the last run,
    // before WaitFor returns. Set it before the thread can end.
    Body OnTerminate;
    // Set by Execute; WaitFor returns it.
    int ReturnValue = 0;
    // An exception that escaped Execute; it ends the thread.
    std::exception_ptr FatalException() const;

protected:
    // One run. The default runs the body given to the constructor.
    virtual void Execute();

private:
    enum class State { Parked, Running, Ended };

    void threadMain();
    bool waitForState(const std::function<bool()>& done, int timeoutMs);

    Body body_;
    mutable std::mutex m_;
    std::condition_variable wake_;
    State state_ = State::Parked;
    bool wakePending_ = false;
    bool parkRequested_ = false;
    std::exception_ptr fatal_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> parked_{true}; // state_ == Parked && !wakePending_, for waiters
    std::mutex joinMutex_;
    std::thread::id id_;
    std::thread worker_; // last: it starts once everything above exists
};

} // namespace plat
