// The matcher of the regular expression functions: its answers, and the work it does, counted
// in steps of its automaton: a search is bounded by the text times the pattern, and a break is
// answered within a bound of steps whatever the pattern.

#include "OraFunctions.h"
#include "OracleSqlTestDb.h"
#include "RegexpMatcher.h"
#include "Allocations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace qzdb::regex;

std::shared_ptr<const Program> program(const std::wstring& pattern, Options o = {})
{
    Compiled c = compile(pattern, o);
    EXPECT_EQ(c.fault, Fault::None) << std::string(pattern.begin(), pattern.end());
    return c.program;
}

// The whole match and each group as "text|group1|group2..." (an unmatched group empty), or "-".
std::string find(const std::wstring& pattern, const std::wstring& text, Options o = {})
{
    auto p = program(pattern, o);
    if (!p)
        return "refused";
    Match m;
    Budget b;
    if (!search(*p, text, 0, m, b))
        return "-";
    std::string out;
    for (size_t g = 0; g < m.groups(); ++g) {
        if (g)
            out += '|';
        if (m.matched(g))
            for (size_t i = m.begin_(g); i < m.end_(g); ++i)
                out += static_cast<char>(text[i]);
    }
    return out;
}

TEST(RegexpMatcher, FindsTheLeftmostLongestMatch)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        const char* expected;
    } cases[] = {
        {L"a|ab", L"xabc", "ab"},               // the longest of the matches at the leftmost start
        {L"xab|a", L"xab", "xab"},              // the earliest start wins over an earlier end
        {L"(a|b)+", L"abba", "abba|a"},         // a group keeps its last round
        {L"(a*)(a)", L"aaa", "aaa|aa|a"},
        {L"a{2,3}", L"aaaa", "aaa"},
        {L"(x)?y", L"y", "y|"},                  // a group that took no part
        {L"^b", L"ab", "-"},
        {L"b$", L"ab\nb", "b"},
        {L"", L"abc", ""},
        {L"[^a-c]+", L"abxyzc", "xyz"},
        {L"[]a]+", L"]a]b", "]a]"},
        {L"[a-]+", L"-a-b", "-a-"},
        {L"[[:digit:][:upper:]]+", L"abC12d", "C12"},
        {L"[[.a.]-c]+", L"xcab", "cab"},
        {L"\\d+\\.\\d", L"v1.25", "1.2"},
        {L"a**", L"aab", "aa"},                  // a repetition of a repetition
        {L"(a*)*b", L"aab", "aab|aa"},          // an empty loop ends
        {L"*a", L"x*a", "*a"},                   // nothing to repeat: the character itself
        {L"a{x", L"a{x", "a{x"},                 // no interval: the brace itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.pattern, c.text), c.expected) << std::string(c.pattern, c.pattern + wcslen(c.pattern));
}

TEST(RegexpMatcher, OptionsChangeCaseDotAndLines)
{
    Options icase;
    icase.icase = true;
    EXPECT_EQ(find(L"smith", L"Mr SMITH", icase), "SMITH");
    EXPECT_EQ(find(L"[[:lower:]]+", L"ABc", icase), "ABc");
    EXPECT_EQ(find(L"[a-c]+", L"xABCd", icase), "ABC");
    EXPECT_EQ(find(L"a.b", L"a\nb"), "-");
    Options dotAll;
    dotAll.dotAll = true;
    EXPECT_EQ(find(L"a.b", L"a\nb", dotAll), "a\nb");
    Options lines;
    lines.multiline = true;
    EXPECT_EQ(find(L"^b$", L"a\nb\nc", lines), "b");
    EXPECT_EQ(find(L"^b$", L"a\nb\nc"), "-");
    Options blanks;
    blanks.extended = true;
    EXPECT_EQ(find(L"a b  c", L"abc", blanks), "abc");
}

TEST(RegexpMatcher, RefusesWhatItCannotServe)
{
    struct Case {
        const wchar_t* pattern;
        Fault fault;
    } cases[] = {
        {L"(a", Fault::Paren},         {L"a)", Fault::Paren},         {L"[a", Fault::Bracket},
        {L"[[:alpha:]", Fault::Bracket}, {L"[z-a]", Fault::Range},     {L"a{3,2}", Fault::Range},
        {L"[[:nope:]]", Fault::Class}, {L"[[.ab.]]", Fault::Class},   {L"a{256}", Fault::TooLarge},
        {L"((a{200}){200}){200}", Fault::TooLarge},                   {L"a{0111111111", Fault::TooLarge},
        {L"(a)\\1", Fault::None},     {L"(a)\\2", Fault::BackRef},   {L"\\1", Fault::BackRef},
        {L"a+?", Fault::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compile(c.pattern, {}).fault, c.fault) << std::string(c.pattern, c.pattern + wcslen(c.pattern));
}

// A back reference matches the text its group matched, in the same case unless 'i' is given;
// one to a group that took no part, or has not ended, matches nothing.
TEST(RegexpMatcher, BackReferencesMatchTheTextOfTheirGroup)
{
    Options icase;
    icase.icase = true;
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        const char* expected;
        Options o = {};
    } cases[] = {
        {L"(abc)\\1", L"xabcabc", "abcabc|abc"},
        {L"^(a)\\1$", L"aa", "aa|a"},
        {L"(a|b)\\1", L"abba", "bb|b"},
        {L"(abc|def)xy\\1", L"abcxydef defxydef", "defxydef|def"},
        {L"(abc|def)xy\\1", L"abcxy", "-"},
        {L"(\\w+) \\1", L"hello world world", "world world|world"},
        {L"(a+)\\1", L"aaaaa", "aaaa|aa"},          // the longest match, not the first found
        {L"(a*)b\\1", L"aabaaa", "aabaa|aa"},
        {L"(a+?)\\1", L"aaaa", "aa|a"},             // lazy: the preferred match
        {L"((a)\\2)*", L"aaaab", "aaaa|aa|a"},      // in a repetition: the group of that round
        {L"(a*)*\\1b", L"aab", "aab|a"},            // an empty round ends the loop
        {L"(x)?y\\1", L"y", "-"},                   // the group took no part
        {L"(a)|b\\1", L"b", "-"},
        {L"(a\\1)", L"aa", "-"},                    // the group has not ended
        {L"(a)\\1", L"aA", "-"},
        {L"(a)\\1", L"aA", "aA|a", icase},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.pattern, c.text, c.o), c.expected) << std::string(c.pattern, c.pattern + wcslen(c.pattern));
}

// A pattern with back references is matched by backtracking, whose time has no bound of the
// text times the pattern: the search has a bound of steps of its own, and ends as stopped there.
TEST(RegexpMatcher, ABacktrackingSearchEndsAtItsOwnBound)
{
    const std::wstring text(40, L'a');
    for (const wchar_t* pattern : {L"(a*)*\\1b", L"((a|aa)*)*\\1c", L"(x+x+)+y\\1"}) {
        auto p = program(pattern);
        ASSERT_TRUE(p);
        Budget b;
        Match m;
        const std::wstring t = pattern[1] == L'x' ? std::wstring(40, L'x') : text;
        EXPECT_FALSE(search(*p, t, 0, m, b));
        EXPECT_TRUE(b.exhausted()) << std::string(pattern, pattern + wcslen(pattern));
        EXPECT_LE(b.steps(), kMaxBacktrackSteps + kStepsPerInstruction * (t.size() + 1) * instructionCount(*p) + 1);

        int looks = 0;
        Budget brk([&] { return ++looks >= 3; }, 1000);
        EXPECT_FALSE(search(*p, t, 0, m, brk));
        EXPECT_TRUE(brk.stopped());
        EXPECT_FALSE(brk.exhausted());
        EXPECT_LE(brk.steps(), 3000u);
    }
}

// Patterns that make a backtracking matcher, or one that tries each start position to the end
// of the text, take time beyond any bound on such texts.
const wchar_t* const kHardPatterns[] = {L"a*b", L"(a|aa)*c", L"(a*)*b", L"(x+x+)+y", L"a|a[^x]*y",
                                        L"(a|b|ab)*(c|bc)"};

TEST(RegexpMatcher, ASearchIsBoundedByTheTextTimesThePattern)
{
    const std::wstring text(20000, L'a');
    for (const wchar_t* pattern : kHardPatterns) {
        auto p = program(pattern);
        ASSERT_TRUE(p);
        Budget b;
        Match m;
        for (size_t from : {size_t(0), size_t(19000)}) {
            const uint64_t before = b.steps();
            search(*p, text, from, m, b);
            const uint64_t bound = kStepsPerInstruction * (text.size() - from + 1) * instructionCount(*p);
            EXPECT_LE(b.steps() - before, bound) << std::string(pattern, pattern + wcslen(pattern)) << " from " << from;
        }
        EXPECT_FALSE(b.stopped());
    }
}

TEST(RegexpMatcher, ABreakIsAnsweredWithinABoundOfSteps)
{
    const std::wstring text(200000, L'a');
    for (const wchar_t* pattern : kHardPatterns) {
        auto p = program(pattern);
        ASSERT_TRUE(p);
        // The break arrives before the third look.
        int looks = 0;
        Budget b([&] { return ++looks >= 3; }, 1000);
        Match m;
        EXPECT_FALSE(search(*p, text, 0, m, b));
        EXPECT_TRUE(b.stopped());
        EXPECT_EQ(looks, 3);
        EXPECT_LE(b.steps(), 3000u) << std::string(pattern, pattern + wcslen(pattern));
    }
}

// Through SQL: each match is sought from where the last one ended, so the steps of
// a call follow its text (a search from the start for every match would make them grow
// with its square). So do they where each match's search could follow an alternative
// that never completes to the text's end.
TEST(RegexpMatcher, TheFunctionsSeekEachMatchFromTheLastOne)
{
    qztest::OracleSqlDb db;
    struct Case {
        const char* call;
        int times, over; // the answer is the text's length times `times` over `over`
    } cases[] = {
        {"regexp_count(rpad('ab', %d, 'ab'), 'b$|b', 1, 'm')", 1, 2},
        {"length(regexp_replace(rpad('ab', %d, 'ab'), 'b', 'c'))", 1, 1},
        {"regexp_count(rpad('a', %d, 'a'), 'a|a*b')", 1, 1},
        {"regexp_count(rpad('x', %d, 'x'), '(x+x+)+y|x')", 1, 1},
        {"length(regexp_replace(rpad('a', %d, 'a'), 'a|a[^x]*y', 'c'))", 1, 1},
        {"regexp_instr(rpad('a', %1$d, 'a'), '(a|b|ab)*(c|bc)|a', 1, %1$d)", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(qztest::growsLinearly(
            [&](int n) {
                char sql[200];
                std::snprintf(sql, sizeof sql, c.call, n);
                const uint64_t before = qzdb::regex::stepsOnThisThread();
                const std::string r = db.run(std::string("select ") + sql + " from dual");
                EXPECT_EQ(r, std::to_string(n * c.times / c.over)) << sql;
                return qzdb::regex::stepsOnThisThread() - before;
            },
            3000))
            << c.call;
    }
}

// Through SQL: a call whose break flag is up answers ORA-01013, however long its work would be.
TEST(RegexpMatcher, TheFunctionsAnswerTheBreakOfTheirCall)
{
    qztest::OracleSqlDb db;
    std::atomic<bool> broken{true};
    const std::atomic<bool>* before = qzdb::oracleCallBreak();
    qzdb::setOracleCallBreak(&broken);
    EXPECT_EQ(db.run("select regexp_count(rpad('a', 20000, 'a'), 'a|a[^x]*y') from dual"), "ORA-01013");
    EXPECT_EQ(db.run("select regexp_replace(rpad('a', 20000, 'a'), 'a|a[^x]*y', 'b') from dual"), "ORA-01013");
    broken = false;
    EXPECT_EQ(db.run("select regexp_count(rpad('a', 200, 'a'), 'a|a[^x]*y') from dual"), "200");
    qzdb::setOracleCallBreak(before);
}

// Through SQL: back references in the pattern of each function. A pattern whose backtracking
// goes past its bound answers as a break does.
TEST(RegexpMatcher, TheFunctionsServeBackReferences)
{
    qztest::OracleSqlDb db;
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select regexp_substr('abcabc', '(abc)\\1') from dual", "abcabc"},
        {"select count(*) from dual where regexp_like('aa', '^(a)\\1$')", "1"},
        {"select count(*) from dual where regexp_like('ab', '^(a)\\1$')", "0"},
        {"select count(*) from dual where regexp_like('ABab', '^(ab)\\1$', 'i')", "1"},
        {"select count(*) from dual where regexp_like('abcxyabc', '^(abc|def)xy\\1$')", "1"},
        {"select count(*) from dual where regexp_like('defxydef', '^(abc|def)xy\\1$')", "1"},
        {"select count(*) from dual where regexp_like('abcxydef', '^(abc|def)xy\\1$')", "0"},
        {"select count(*) from dual where regexp_like('byebye', '^(.*)\\1$')", "1"},
        {"select regexp_replace('the the cat sat sat', '(\\w+) \\1', '\\1') from dual", "the cat sat"},
        {"select regexp_count('aabbcd', '(.)\\1') from dual", "2"},
        {"select regexp_instr('xyzabab', '(ab)\\1') from dual", "4"},
        {"select regexp_instr('xyzabab', '(ab)\\1', 1, 1, 1) from dual", "8"},
        {"select regexp_substr('k=v;v', '(\\w)=(\\w);\\2', 1, 1, null, 2) from dual", "v"},
        {"select regexp_substr('abab', '(ab)\\2') from dual", "ORA-12727"},
        {"select regexp_substr('abab', '\\1(ab)') from dual", "~"}, // no match: NULL
        {"select count(*) from dual where regexp_like(rpad('a', 40, 'a'), '(a*)*\\1b')", "ORA-01013"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db.run(c.sql), c.expected) << c.sql;
}

} // namespace
