// The matcher of the regular expression functions: POSIX extended expressions as Oracle reads
// them, compiled into a small automaton that is run over the text breadth-first (every thread
// of the automaton one character at a time), so that neither the stack nor the time depends on
// anything but the size of the pattern and the length of the text.
//
// A search from position `from` of a text of n characters takes at most
// kStepsPerInstruction x (n - from + 1) x (instructions of the program) steps, whatever the
// pattern: every instruction is visited at most once per character. The steps are counted in a
// Budget, which asks its stop function every `interval` steps, so a break is answered within that
// many steps, not after some amount of text.
//
// The match is the leftmost one, and of those the longest, as POSIX has it; groups take the
// values of the automaton's preferred path (the earlier alternative, the greedy repetition).
// A pattern with a lazy quantifier (*?, +?, ??, {m,n}?, preferring fewer repetitions) matches
// by that preference alone: the leftmost match the preferred path reaches first.
//
// A back reference (\1 to \9) matches the text its group matched; one to a group that took no
// part matches nothing. Such a pattern is no automaton: it is matched by backtracking over the
// same program (the same answers: leftmost, then longest or preferred), which can take time
// beyond any bound of the text times the pattern. So that search has a bound of its own: each
// search may take the steps the automaton's bound gives it, and the searches of one budget
// kMaxBacktrackSteps more in all (with kMaxBacktrackDepth choices held at once at most); past
// that it ends as stopped, as a break ends it. A pattern without back references never
// backtracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb::regex {

struct Options {
    bool icase = false;
    bool dotAll = false;    // '.' matches a newline too
    bool multiline = false; // '^' and '$' at every line
    bool extended = false;  // blanks in the pattern (outside brackets) are ignored
};

// Why a pattern was refused.
enum class Fault {
    None,
    Paren,       // unmatched parentheses
    Bracket,     // unmatched bracket
    Range,       // invalid range (also an interval {m,n} with m > n)
    Class,       // unknown character class or collating element
    TooLarge,    // repetitions beyond 255, or a program beyond kMaxInstructions
    BackRef,     // a back reference to a group the pattern does not have
};

// Repetitions are copies of their part: this many instructions at most.
constexpr size_t kMaxInstructions = 60000;
constexpr size_t kMaxRepeat = 255;
constexpr uint64_t kStepsPerInstruction = 4;
constexpr uint64_t kMaxBacktrackSteps = 1000000;
constexpr size_t kMaxBacktrackDepth = 1000000;

class Program;

struct Compiled {
    std::shared_ptr<const Program> program; // null when refused
    Fault fault = Fault::None;
};

Compiled compile(std::wstring_view pattern, const Options& options);

// Instructions of a program; groups of a program (the whole match not counted).
size_t instructionCount(const Program& p);
size_t groupCount(const Program& p);

struct Match {
    size_t begin = 0, end = 0;
    // begin and end of each group, group 0 the whole match; -1 for a group that took no part
    std::vector<std::ptrdiff_t> spans;
    size_t groups() const { return spans.size() / 2; } // with group 0
    bool matched(size_t g) const { return g < groups() && spans[2 * g] >= 0 && spans[2 * g + 1] >= 0; }
    size_t begin_(size_t g) const { return static_cast<size_t>(spans[2 * g]); }
    size_t end_(size_t g) const { return static_cast<size_t>(spans[2 * g + 1]); }
};

// The work of searches, counted in steps of the automaton.
class Budget {
public:
    explicit Budget(std::function<bool()> stop = {}, uint64_t interval = 65536)
        : stop_(std::move(stop)), interval_(interval ? interval : 1), next_(interval_)
    {
    }
    ~Budget();
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;
    uint64_t steps() const { return steps_; }
    bool stopped() const { return stopped_; }
    // true when a backtracking search went past its own bound (stopped() is true too)
    bool exhausted() const { return exhausted_; }
    void exhaust() { stopped_ = exhausted_ = true; }
    // Counts one step of a backtracking search; true when it must end.
    bool backtrackStep()
    {
        if (++backtracked_ > backtrackLimit_)
            exhaust();
        return step();
    }
    void allowBacktrackSteps(uint64_t n) { backtrackLimit_ += n; }
    // Counts one step; true when the search must end.
    bool step()
    {
        if (++steps_ < next_)
            return stopped_;
        next_ += interval_;
        if (!stopped_ && stop_ && stop_())
            stopped_ = true;
        return stopped_;
    }

private:
    std::function<bool()> stop_;
    uint64_t interval_, next_;
    uint64_t steps_ = 0, backtracked_ = 0, backtrackLimit_ = kMaxBacktrackSteps;
    bool stopped_ = false, exhausted_ = false;
};

// The steps of every budget this thread has ended: what a whole SQL call
// cost, for the tests that check how that cost grows with its text.
uint64_t stepsOnThisThread();

// The leftmost-longest match (with a lazy quantifier, the preferred one) at or after `from`
// in text; false when there is none, or when the budget said stop (budget.stopped() tells).
bool search(const Program& p, std::wstring_view text, size_t from, Match& m, Budget& budget);

class Reachable;

// Searches of one text one after another, each from at or after where the last one began (as
// the counting and replacing functions make them, from where each match ended), with the
// answers of search(). A single search may have to follow a thread to the text's end to learn
// that it finds no longer match, and the next search would follow it again. So from its second
// search on, for a pattern without back references, the searcher works out once, backwards
// over the rest of the text, from which instruction at which position a match can still be
// reached (the work of one search, and at most kMaxReachableWords words of memory; past them it
// searches as search() does). Its searches then follow no thread that cannot end in a match and
// start at no position where no match starts, so that all the searches of a text take the
// steps of a few searches, however many matches it has.
class Searcher {
public:
    Searcher(const Program& p, std::wstring_view text, Budget& budget);
    ~Searcher();
    Searcher(const Searcher&) = delete;
    Searcher& operator=(const Searcher&) = delete;
    bool next(size_t from, Match& m);

private:
    const Program& p_;
    std::wstring_view text_;
    Budget& budget_;
    size_t searches_ = 0;
    std::unique_ptr<Reachable> reach_;
};

constexpr size_t kMaxReachableWords = size_t(1) << 22;

} // namespace qzdb::regex
