// The time of the statement that runs. Oracle reads the clock once a statement: SYSDATE,
// SYSTIMESTAMP and their kin give one value for every reference and every row of one run of a
// statement, its later fetches included, while each statement a PL/SQL block runs has a time
// of its own.
#pragma once

#include <sys/time.h>

namespace qzdb {

struct StatementTime {
    timeval at{};
    bool taken = false;
    // Reads the clock: called when the statement starts to run.
    void take();
};

// While a scope lives, the functions called on this thread read `t`; it gives the time it
// stood for back when it ends, so that a statement run inside another (the SQL of a PL/SQL
// function a query calls) leaves the outer statement's time as it was. A time not taken yet
// (a statement that never ran) changes nothing.
class StatementTimeScope {
public:
    explicit StatementTimeScope(const StatementTime& t);
    ~StatementTimeScope();
    StatementTimeScope(const StatementTimeScope&) = delete;
    StatementTimeScope& operator=(const StatementTimeScope&) = delete;

private:
    const StatementTime* was_;
};

// The time of the statement whose functions run on this thread; null outside every scope
// (the engine's own statements, which read the clock themselves).
const StatementTime* currentStatementTime();

} // namespace qzdb
