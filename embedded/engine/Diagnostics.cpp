/*
 * Reads the QZDB_ environment variables anew at each call and acts on them, so a test can change
 * them while the process runs. traceLine appends lines to the trace file, and matchFault decides
 * for faultFor and faultAt whether a call must fail. The parsed rules and their counters are
 * shared by the whole process, and diagMutex guards them as well as the trace writes.
 */
#include "Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace qzdb {

namespace {

std::mutex& diagMutex()
{
    static std::mutex m;
    return m;
}

struct FaultRule {
    int ora = 0;
    std::string call; // empty: any call
    long nth = 0;     // 0: every call
    long seen = 0;
};

struct FaultState {
    std::string source; // the QZDB_FAULT text the rules came from
    std::vector<FaultRule> rules;
};

FaultState& faults()
{
    static FaultState s;
    return s;
}

void parseRules(const std::string& text, std::vector<FaultRule>& out)
{
    out.clear();
    std::istringstream all(text);
    for (std::string part; std::getline(all, part, ';');) {
        FaultRule r;
        std::istringstream fields(part);
        for (std::string kv; std::getline(fields, kv, ',');) {
            auto eq = kv.find('=');
            if (eq == std::string::npos)
                continue;
            std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
            while (!k.empty() && k.front() == ' ') k.erase(0, 1);
            if (k == "ORA")
                r.ora = std::atoi(v.c_str());
            else if (k == "CALL")
                r.call = v == "*" ? std::string() : v;
            else if (k == "NTH")
                r.nth = std::atol(v.c_str());
        }
        if (r.ora > 0)
            out.push_back(r);
    }
}

} // namespace

bool traceEnabled()
{
    const char* p = std::getenv("QZDB_TRACE");
    return p && *p;
}

void traceLine(std::string_view line)
{
    const char* path = std::getenv("QZDB_TRACE");
    if (!path || !*path)
        return;
    std::lock_guard<std::mutex> lock(diagMutex());
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    std::string s(line);
    s.push_back('\n');
    // Line and newline go out in one write, so that O_APPEND keeps them together when several
    // processes trace to one file.
    ssize_t ignored = ::write(fd, s.data(), s.size());
    (void)ignored;
    ::close(fd);
}

namespace {

int matchFault(std::string_view call, bool namedOnly)
{
    const char* p = std::getenv("QZDB_FAULT");
    if (!p || !*p)
        return 0;
    std::lock_guard<std::mutex> lock(diagMutex());
    FaultState& st = faults();
    // New text reparses the rules and so restarts the counts; unchanged text keeps them.
    if (st.source != p) {
        st.source = p;
        parseRules(st.source, st.rules);
    }
    for (auto& r : st.rules) {
        if (r.call.empty() ? namedOnly : r.call != call)
            continue;
        // A rule that fires ends the scan, so later rules do not count that call: with
        // ORA=1,NTH=2;ORA=3,NTH=2 call 2 returns 1 and call 3 returns 3.
        ++r.seen;
        if (r.nth == 0 || r.seen == r.nth)
            return r.ora;
    }
    return 0;
}

} // namespace

int faultFor(std::string_view call) { return matchFault(call, false); }

int faultAt(std::string_view point) { return matchFault(point, true); }

int slowFetchMs()
{
    const char* p = std::getenv("QZDB_SLOW_FETCH_MS");
    return p && *p ? std::atoi(p) : 0;
}

} // namespace qzdb
