#pragma once
// The background thread of a Threaded query: each wake-up executes the
// statement and walks its rows, reporting through the query's four thread
// events, then parks until the next Execute.

#include "Thread.h"

class TOracleQuery;

class TQueryThread : public plat::TThread {
public:
    explicit TQueryThread(TOracleQuery* query) : query_(query) {}
    ~TQueryThread() override { TerminateAndWait(); }

protected:
    void Execute() override;

private:
    template <class Fn> void deliver(Fn&& fn);
    TOracleQuery* query_;
};
