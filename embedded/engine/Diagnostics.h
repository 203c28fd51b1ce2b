// Test aids switched on only by the environment, never by SQL:
//
//   QZDB_TRACE=/path/file     append every statement and bind value received
//                             (passwords never: IDENTIFIED BY values are masked,
//                             logon and password-change calls are not traced)
//   QZDB_FAULT=ORA=n[,CALL=name][,NTH=k][;...]
//                             fail the k-th call (counted from the first call that
//                             saw this setting) of entry point `name` (any entry
//                             point when CALL is absent or "*") with ORA-n; without
//                             NTH every matching call fails; an inner step of the
//                             engine (CALL=Unit::keep: a statement's changes joining
//                             the session's transaction) fails only where named
//   QZDB_SLOW_FETCH_MS=ms     every fetch call waits ms milliseconds first (a break
//                             ends the wait with ORA-01013)
#pragma once

#include <string>
#include <string_view>

namespace qzdb {

void traceLine(std::string_view line);
bool traceEnabled();

// 0, or the ORA number the named entry point must fail with now.
int faultFor(std::string_view call);
// The same for an inner step of the engine: only a rule that names the step reaches it, so a
// rule for every entry point leaves the steps inside a call alone.
int faultAt(std::string_view point);

int slowFetchMs();

} // namespace qzdb
