#include "StatementTime.h"

#include "ThreadSlot.h"

namespace qzdb {

namespace {

ThreadSlot<const StatementTime>& currentSlot()
{
    static ThreadSlot<const StatementTime> slot;
    return slot;
}

} // namespace

void StatementTime::take()
{
    gettimeofday(&at, nullptr);
    taken = true;
}

StatementTimeScope::StatementTimeScope(const StatementTime& t) : was_(currentSlot().get())
{
    if (t.taken)
        currentSlot().set(&t);
}

StatementTimeScope::~StatementTimeScope() { currentSlot().set(was_); }

const StatementTime* currentStatementTime() { return currentSlot().get(); }

} // namespace qzdb
