// The regular expression functions over any pattern, match parameter and text: the input is
// split at its first two zero bytes into pattern, parameters and source text. Each function
// must answer a value or an ORA error, never crash, and stay within bounded time and stack.
//
// The searches of one call take steps of the text times the pattern: a search may look through
// every instruction of the pattern at each character, and those after the first of a call skip
// what cannot end in a match. A pattern with back references backtracks instead: each search may
// take its bound of the rest of the text times the pattern, so the steps of a call may grow with
// the text's square, and the whole backtracking bound besides. That work is the engine's rule,
// not a fault, but a few such inputs would fill a short run: so each input calls one function
// (chosen by its length) and its text is cut to what the pattern's size lets a call do in a
// fraction of a second, by the text or its square as the pattern has back references or not.

#include "FuzzSupport.h"

#include "OracleSql.h"
#include "RegexpMatcher.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

sqlite3* database()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        qzdb::registerOracleFunctions(d);
        return d;
    }();
    return db;
}

void run(const char* sql, const std::string& pattern, const std::string& params, const std::string& text)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(database(), sql, -1, &st, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 3, params.data(), static_cast<int>(params.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ERROR)
        QZ_FUZZ_CHECK(std::string(sqlite3_errmsg(database())).rfind("ORA-", 0) == 0,
                      QString::fromUtf8(sqlite3_errmsg(database())));
    sqlite3_finalize(st);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const size_t a = in.find('\0');
    const size_t b = a == std::string::npos ? std::string::npos : in.find('\0', a + 1);
    const std::string pattern = in.substr(0, a);
    const std::string params = a == std::string::npos ? std::string() : in.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    std::string text = b == std::string::npos ? std::string("abc ABC 123\nxyz") : in.substr(b + 1);
    const qzdb::regex::Compiled compiled = qzdb::regex::compile(QString::fromUtf8(pattern).toStdWString(), {});
    if (compiled.program) {
        // steps per instruction x instructions x characters (squared with back references),
        // within some millions
        constexpr double work = 1e7;
        const size_t instructions = qzdb::regex::instructionCount(*compiled.program);
        const double perCharacter = double(qzdb::regex::kStepsPerInstruction) * double(instructions);
        bool backrefs = false;
        for (size_t i = 0; i + 1 < pattern.size(); ++i)
            backrefs = backrefs || (pattern[i] == '\\' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9');
        size_t keep = std::max<size_t>(1, size_t(backrefs ? std::sqrt(work / perCharacter) : work / perCharacter));
        // beyond what the searcher may hold of a text it searches as a single search does
        keep = std::min(keep, qzdb::regex::kMaxReachableWords / ((instructions + 63) / 64) - 1);
        if (text.size() > keep)
            text.resize(keep);
    }
    static const char* const calls[] = {
        "select regexp_like(?1, ?2, ?3)",
        "select regexp_count(?1, ?2, 1, ?3)",
        "select regexp_instr(?1, ?2, 1, 2, 1, ?3, 1)",
        "select regexp_substr(?1, ?2, 1, 1, ?3, 1)",
        "select regexp_replace(?1, ?2, '<\\1>', 1, 0, ?3)",
    };
    run(calls[size % 5], pattern, params, text);
    return 0;
}
