// The regular expression functions over long texts: each function with patterns whose naive
// search takes time beyond the text times the pattern (a short alternative beside a long
// one that never completes, nested repetitions), over texts of one repeated letter, with and
// without the letter that completes the long alternative at the end.
//
//   embedded_regexp_bench [LIMIT_SECONDS]   (default 20: a call still running then is broken)
//
// Prints the milliseconds of one call of each form on 8,000 and 64,000 characters, or the limit
// marked "broken" when the call was stopped there.
#include "OraFunctions.h"
#include "OracleSql.h"

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Form {
    const char* name;
    const char* sql; // ?1 the text, ?2 the pattern
};

const Form kForms[] = {
    {"like", "select regexp_like(?1, ?2)"},
    {"count", "select regexp_count(?1, ?2)"},
    {"replace", "select length(regexp_replace(?1, ?2, ''))"},
    {"substr 100th", "select length(regexp_substr(?1, ?2, 1, 100))"},
    {"instr 100th", "select regexp_instr(?1, ?2, 1, 100)"},
};

struct Pattern {
    const char* pattern;
    char letter, last; // the text: the letter repeated, then `last` when not 0
};

const Pattern kPatterns[] = {
    {"a|a*b", 'a', 0},      {"a|a*b", 'a', 'b'},  {"(x+x+)+y", 'x', 0}, {"(x+x+)+y", 'x', 'y'},
    {"a|a[^x]*y", 'a', 0},  {"(a|b|ab)*(c|bc)", 'a', 0},
};

} // namespace

int main(int argc, char** argv)
{
    // (read in the C locale's form, whatever the user's numbers look like)
    double limit = 20.0;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), limit);
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    qzdb::registerOracleFunctions(db);
    std::atomic<bool> stop{false};
    qzdb::setOracleCallBreak(&stop);
    std::printf("%-18s %-14s %12s %12s\n", "pattern", "form", "8000 ms", "64000 ms");
    for (const Pattern& p : kPatterns) {
        for (const Form& f : kForms) {
            std::string label = p.pattern;
            if (p.last)
                label += std::string(" (..") + p.last + ")";
            std::printf("%-18s %-14s", label.c_str(), f.name);
            for (size_t n : {size_t(8000), size_t(64000)}) {
                std::string text(n, p.letter);
                if (p.last)
                    text.back() = p.last;
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(db, f.sql, -1, &st, nullptr);
                sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 2, p.pattern, -1, SQLITE_STATIC);
                stop = false;
                std::mutex mu;
                std::condition_variable cv;
                bool done = false;
                std::thread watchdog([&] {
                    std::unique_lock lock(mu);
                    if (!cv.wait_for(lock, std::chrono::duration<double>(limit), [&] { return done; }))
                        stop = true;
                });
                const auto t0 = std::chrono::steady_clock::now();
                const int rc = sqlite3_step(st);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                {
                    std::lock_guard lock(mu);
                    done = true;
                }
                cv.notify_one();
                watchdog.join();
                if (stop)
                    std::printf(" %12s", (">" + std::to_string(static_cast<int>(limit)) + "s broken").c_str());
                else if (rc != SQLITE_ROW)
                    std::printf(" %12s", sqlite3_errmsg(db));
                else
                    std::printf(" %12.1f", ms);
                std::fflush(stdout);
                sqlite3_finalize(st);
            }
            std::printf("\n");
        }
    }
    qzdb::setOracleCallBreak(nullptr);
    sqlite3_close(db);
    return 0;
}
