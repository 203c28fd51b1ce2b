// The query thread: events go to the GUI thread's event loop unless the
// query asks for them on the thread itself.

#include "OracleQueryThread.h"

#include "OracleQuery.h"

// Executes the query, then walks its rows, passing each step to its event through deliver, the one
// place that picks the thread a handler runs on. An exception ends the walk and goes to
// OnThreadError, with code 0 when it is no Oracle error; the finished event still follows.
template <class Fn> void TQueryThread::deliver(Fn&& fn)
{
    if (query_->ThreadSynchronized)
        Synchronize(fn);
    else
        fn();
}

void TQueryThread::Execute()
{
    if (Terminated())
        return;
    try {
        query_->ExecuteArray(-1, -1);
        deliver([this] {
            if (query_->OnThreadExecuted)
                query_->OnThreadExecuted(query_);
        });
        while (!query_->Eof() && !Terminated()) {
            deliver([this] {
                if (query_->OnThreadRecord)
                    query_->OnThreadRecord(query_);
            });
            query_->Next();
        }
    } catch (const EOracleError& e) {
        deliver([&] {
            if (query_->OnThreadError)
                query_->OnThreadError(query_, e.ErrorCode, e.message());
        });
    } catch (const Exception& e) {
        deliver([&] {
            if (query_->OnThreadError)
                query_->OnThreadError(query_, 0, e.message());
        });
    } catch (const std::exception& e) {
        deliver([&] {
            if (query_->OnThreadError)
                query_->OnThreadError(query_, 0, QString::fromUtf8(e.what()));
        });
    }
    // A terminated thread leaves without the finished event, so OnThreadFinished means that the
    // rows ran out or an error ended the run.
    if (Terminated())
        return;
    deliver([this] {
        if (query_->OnThreadFinished)
            query_->OnThreadFinished(query_);
    });
    Suspend();
}
