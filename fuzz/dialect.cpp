// The SQL dialect translation, over any statement text: with and without a
// current schema, through the engine's own entry (which completes the
// statement kind), the masking of secrets for traces, and the rowid texts
// that come back from clients. A translation that runs past its time is
// broken off by a watchdog, as a break from the client would, and reported:
// no text may keep the translator busy (a loop without progress once hung a
// prepare for good). DML through a view is rewritten against a made-up view as well.

#include "FuzzSupport.h"

#include "OraFunctions.h"
#include "OracleSql.h"
#include "Rowid.h"
#include "SqlGate.h"
#include "ViewDml.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Longer than any translation of an input of the fuzzer's size takes, even unoptimised
// under the sanitizers, and shorter than the fuzzer's own time-out (10 s). It is the
// processor time of the translating thread, which other work on the machine does not stretch.
constexpr long long kTranslationLimitNs = 5'000'000'000LL;

std::atomic<clockid_t> gClock{CLOCK_THREAD_CPUTIME_ID}; // the fuzzing thread's processor clock
std::atomic<long long> gStartedNs{0}; // its reading when the running translation began, 0 when idle
std::atomic<bool> gOverdue{false};

long long readNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void watchdog()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long long started = gStartedNs.load();
        if (started && readNs(gClock.load()) - started > kTranslationLimitNs)
            gOverdue = true;
    }
}

// Runs one translation under the watchdog; a break it answered means it ran past the limit.
template <typename F>
qzdb::Translation timed(F&& translate)
{
    gOverdue = false;
    qzdb::setOracleCallBreak(&gOverdue);
    gStartedNs = std::max(1LL, readNs(gClock.load()));
    qzdb::Translation t = translate();
    gStartedNs = 0;
    qzdb::setOracleCallBreak(nullptr);
    QZ_FUZZ_CHECK(!gOverdue.load(), QStringLiteral("a translation ran past %1 s").arg(kTranslationLimitNs / 1'000'000'000LL));
    return t;
}

void checkTranslation(const qzdb::Translation& t, size_t size)
{
    QZ_FUZZ_CHECK((t.errorCode == 0) == (t.errorOffset == -1),
                  QStringLiteral("ORA-%1 at %2").arg(t.errorCode).arg(t.errorOffset));
    QZ_FUZZ_CHECK(t.errorOffset <= int(size), QStringLiteral("error offset %1 of %2 bytes").arg(t.errorOffset).arg(size));
    QZ_FUZZ_CHECK(t.errorCode == 0 || !t.errorText.empty(),
                  QStringLiteral("ORA-%1 without a text").arg(t.errorCode));
    const std::set<std::string> distinct(t.bindNames.begin(), t.bindNames.end());
    QZ_FUZZ_CHECK(distinct.size() == t.bindNames.size(), QStringLiteral("a bind name is listed twice"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // the inputs come on the thread that initialises the fuzzer
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0)
        gClock = clock;
    std::thread(watchdog).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    checkTranslation(timed([&] { return qzdb::translateOracleSql(sql); }), size);
    qzdb::TranslateContext context;
    context.currentSchema = "SCOTT";
    context.currentDatabase = "SCOTT";
    // every table has columns of the types the translation judges comparisons by
    context.tableColumns = [](const std::string&, const std::string&) {
        return std::vector<std::pair<std::string, std::string>>{
            {"N", "NUMBER"}, {"C", "CHAR(5)"}, {"V", "VARCHAR2(10)"}, {"D", "DATE"}, {"T", "TIMESTAMP"}};
    };
    checkTranslation(timed([&] { return qzdb::translateOracleSql(sql, context); }), size);
    checkTranslation(timed([&] { return qzdb::translateStatement(sql, "SCOTT"); }), size);
    // DML through a view: every name but T is a view of T WITH CHECK OPTION, with an
    // expression column X; what the rewriting gives is translated in turn
    const qzdb::ViewDmlLookup views{
        [](const std::string&, const std::string& name) {
            if (name == "T")
                return std::vector<std::string>{};
            return std::vector<std::string>{"C", "Y", "T", "N\x1fN\x1eV\x1fV\x1eX\x1f\x1e",
                                            "SELECT T.ROWID AS QZ_RID, N AS \"N\", V AS \"V\", N + 1 AS \"X\" FROM T "
                                            "WHERE N > 0",
                                            "T", "N > 0"};
        },
        context.tableColumns, {}};
    const qzdb::ViewDmlRewrite viewDml = qzdb::rewriteViewDml(sql, views);
    QZ_FUZZ_CHECK(viewDml.errorCode == 0 || !viewDml.errorText.empty(), QStringLiteral("a view's refusal without a text"));
    if (viewDml.changed)
        checkTranslation(timed([&] { return qzdb::translateOracleSql(viewDml.sql, context); }), viewDml.sql.size());
    qzdb::maskSecrets(sql);
    for (const char* type : {"VARCHAR2(30)", "NUMBER(10,2)"})
        qzdb::parseOracleDeclType(type);
    qzdb::parseOracleDeclType(sql);
    // A rowid a client sends back is read only in the form the engine gave it.
    if (const auto key = qzdb::rowidFromText(sql))
        QZ_FUZZ_CHECK(qzdb::rowidText(*key) == sql, QStringLiteral("a rowid text of another form was read"));
    return 0;
}
