#include "Exception.h"
#include "Thread.h"
#include "ThreadList.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <semaphore>

namespace {

// The parked-between-runs shape of the report and query threads: one piece
// of work per wake-up, then park.
class CountingThread : public plat::TThread {
public:
    ~CountingThread() override { TerminateAndWait(); }

    std::atomic<int> runs{0};
    std::function<void(int run)> during;

protected:
    void Execute() override
    {
        const int run = ++runs;
        if (during)
            during(run);
        Suspend();
    }
};

bool onGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

} // namespace

TEST(TThread, ResumeSuspendTerminateCycles)
{
    CountingThread t;
    EXPECT_TRUE(t.Suspended());
    EXPECT_TRUE(t.WaitUntilParked(0));
    EXPECT_EQ(t.runs, 0); // created parked
    for (int i = 1; i <= 5; ++i) {
        t.Resume();
        ASSERT_TRUE(t.WaitUntilParked(qztest::kHangLimitMs));
        EXPECT_EQ(t.runs, i);
        EXPECT_TRUE(t.Suspended());
        EXPECT_FALSE(t.Finished());
    }
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
    EXPECT_FALSE(t.Suspended());
    t.Resume(); // an ended thread stays ended
    EXPECT_EQ(t.runs, 5);
}

TEST(TThread, AResumeDuringARunIsNotLost)
{
    std::binary_semaphore entered{0}, release{0};
    CountingThread t;
    t.during = [&](int run) {
        if (run == 1) {
            entered.release();
            release.acquire();
        }
    };
    t.Resume();
    entered.acquire();
    EXPECT_FALSE(t.Suspended());
    EXPECT_FALSE(t.WaitUntilParked(30)); // still inside the first run
    t.Resume();                           // arrives before the thread parks
    release.release();
    ASSERT_TRUE(t.WaitUntilParked(qztest::kHangLimitMs));
    EXPECT_EQ(t.runs, 2);
}

TEST(TThread, TerminatedBeforeTheFirstRunNeverRuns)
{
    CountingThread t;
    t.Terminate();
    t.Resume(); // the class library's "terminate, resume, wait" at close
    t.WaitFor();
    EXPECT_EQ(t.runs, 0);
    EXPECT_TRUE(t.Terminated());
}

TEST(TThread, ARunWithoutSuspendEndsTheThread)
{
    QThread* terminateRanOn = nullptr;
    plat::TThread t([](plat::TThread& self) { self.ReturnValue = 42; }, true);
    t.OnTerminate = [&](plat::TThread&) { terminateRanOn = QThread::currentThread(); };
    t.Resume();
    EXPECT_EQ(t.WaitFor(), 42);
    EXPECT_TRUE(t.Finished());
    EXPECT_EQ(terminateRanOn, QCoreApplication::instance()->thread());

    std::atomic<bool> ran{false};
    plat::TThread running([&](plat::TThread&) { ran = true; }); // created running
    running.WaitFor();
    EXPECT_TRUE(ran);
}

TEST(TThread, AnExceptionEndsTheThreadAndIsKept)
{
    plat::TThread t([](plat::TThread&) { throw EConvertError(QStringLiteral("bad value")); });
    t.WaitFor();
    ASSERT_TRUE(t.FatalException());
    try {
        std::rethrow_exception(t.FatalException());
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("bad value"));
    }
    // A thread cannot wait for itself.
    plat::TThread selfWait([](plat::TThread& me) {
        try {
            me.WaitFor();
        } catch (const Exception&) {
            me.ReturnValue = 1;
        }
    });
    EXPECT_EQ(selfWait.WaitFor(), 1);
}

TEST(TThread, SynchronizeRunsOnTheGuiThreadWhileItsEventLoopRuns)
{
    // One call per fetched row: a real event loop serves each at once.
    std::vector<bool> onGui;
    QString caught;
    plat::TThread t(
        [&](plat::TThread& self) {
            for (int i = 0; i < 1000; ++i)
                self.Synchronize([&] { onGui.push_back(onGuiThread()); });
            try {
                self.Synchronize([] { throw EConvertError(QStringLiteral("from the GUI thread")); });
            } catch (const EConvertError& e) {
                caught = e.Message;
            }
        },
        true);
    QEventLoop loop;
    bool ended = false;
    t.OnTerminate = [&](plat::TThread&) {
        ended = true;
        loop.quit();
    };
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    t.Resume();
    loop.exec();
    ASSERT_TRUE(ended);
    t.WaitFor();
    ASSERT_EQ(onGui.size(), 1000u);
    EXPECT_TRUE(std::all_of(onGui.begin(), onGui.end(), [](bool b) { return b; }));
    EXPECT_EQ(caught, QStringLiteral("from the GUI thread"));
    // On the GUI thread itself the call is direct.
    bool direct = false;
    plat::synchronize([&] { direct = onGuiThread(); });
    EXPECT_TRUE(direct);
}

TEST(TThread, WaitingOnTheGuiThreadServesSynchronizeWithoutAnEventLoop)
{
    // The GUI thread blocks in WaitFor (no event processing) while the
    // worker needs it a hundred times: it must finish, not deadlock.
    int calls = 0;
    plat::TThread t([&](plat::TThread& self) {
        for (int i = 0; i < 100; ++i)
            self.Synchronize([&] { ++calls; });
    });
    t.WaitFor();
    EXPECT_EQ(calls, 100);

    // Likewise waiting for a run to park, and destroying a thread that is
    // inside Synchronize.
    CountingThread parked;
    parked.during = [&](int) { parked.Synchronize([&] { ++calls; }); };
    parked.Resume();
    ASSERT_TRUE(parked.WaitUntilParked(qztest::kHangLimitMs));
    EXPECT_EQ(calls, 101);

    // The destructor serves the calls the thread makes until it sees the
    // termination, and returns only once the thread's work has ended.
    std::binary_semaphore started{0};
    std::atomic<bool> left{false};
    auto busy = std::make_unique<plat::TThread>([&](plat::TThread& self) {
        started.release();
        while (!self.Terminated())
            self.Synchronize([] {});
        left = true;
    });
    started.acquire();
    busy.reset();
    EXPECT_TRUE(left);
}

TEST(TThreadList, SharedBetweenThreads)
{
    plat::TThreadList<int> list;
    list.Duplicates = dupAccept;
    std::vector<std::unique_ptr<plat::TThread>> workers;
    for (int w = 0; w < 4; ++w)
        workers.push_back(std::make_unique<plat::TThread>([&list, w](plat::TThread&) {
            for (int i = 0; i < 500; ++i)
                list.Add(w * 500 + i);
        }));
    for (auto& w : workers)
        w->WaitFor();
    std::vector<int> items = *list.lock();
    std::sort(items.begin(), items.end());
    std::vector<int> expected(2000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(items, expected);
}

TEST(TThreadList, DuplicatesNestingAndOwnership)
{
    plat::TThreadList<int> list;
    list.Add(1);
    list.Add(1); // ignored by default
    EXPECT_EQ(list.lock()->size(), 1u);
    list.Duplicates = dupError;
    EXPECT_THROW(list.Add(1), EListError);
    list.Remove(1);
    list.Remove(7);
    EXPECT_TRUE(list.lock()->empty());

    std::vector<int>& items = list.LockList();
    {
        auto nested = list.lock(); // the holder may lock again
        nested->push_back(5);
        EXPECT_TRUE(list.LockedByCurrentThread());
        bool otherSeesOwner = true, otherUnlockRefused = false;
        plat::TThread other([&](plat::TThread&) {
            otherSeesOwner = list.LockedByCurrentThread();
            try {
                list.UnlockList();
            } catch (const EListError&) {
                otherUnlockRefused = true;
            }
        });
        other.WaitFor();
        EXPECT_FALSE(otherSeesOwner);
        EXPECT_TRUE(otherUnlockRefused);
    }
    EXPECT_EQ(items.size(), 1u);
    list.UnlockList();
    EXPECT_FALSE(list.LockedByCurrentThread());
}
