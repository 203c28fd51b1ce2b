#include "RegexpMatcher.h"

#include <algorithm>
#include <locale>
#include <stdexcept>

namespace qzdb::regex {

namespace {

thread_local uint64_t endedSteps = 0;

// Classes and case of letters beyond ASCII, as Oracle's Unicode matching knows them.
const std::ctype<wchar_t>& ctype()
{
    static const std::locale unicode = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    static const std::ctype<wchar_t>& ct = std::use_facet<std::ctype<wchar_t>>(unicode);
    return ct;
}

struct Refused {
    Fault fault;
};

// A bracket expression.
struct CharSet {
    bool negate = false;
    std::vector<wchar_t> chars;
    std::vector<std::pair<wchar_t, wchar_t>> ranges;
    std::vector<std::ctype_base::mask> classes;

    bool contains(wchar_t c) const
    {
        if (std::find(chars.begin(), chars.end(), c) != chars.end())
            return true;
        for (const auto& r : ranges)
            if (c >= r.first && c <= r.second)
                return true;
        for (std::ctype_base::mask m : classes)
            if (ctype().is(m, c))
                return true;
        return false;
    }
};

// BackRef, LoopEnter and LoopBack are only in programs with back references: LoopEnter keeps
// where a repetition without bound began its part, and LoopBack repeats only after the part
// took some text (a backtracking search would go round an empty part for ever).
enum class Op : uint8_t { Char, AnyButNewline, Any, Set, Bol, Eol, Split, Jmp, Save, Match, BackRef, LoopEnter, LoopBack };

struct Inst {
    Op op = Op::Match;
    int x = 0, y = 0; // Split: preferred and other; Jmp: target; Save, LoopEnter: slot; Set: the set;
                      // BackRef: the group; LoopBack: target and slot
    wchar_t ch = 0, lo = 0, up = 0;
};

// The pattern as read, before it becomes instructions.
struct Node {
    enum Kind { Empty, Char, Any, Set, Bol, Eol, Cat, Alt, Group, Rep, BackRef } kind = Empty;
    wchar_t ch = 0;
    int set = -1, group = 0; // group: of a Group, or the one a BackRef names
    int min = 0, max = 0; // Rep; max -1 for no bound
    bool lazy = false;    // Rep: as few repetitions as let the rest match
    std::vector<Node> kids;
    uint64_t size = 0; // instructions it compiles into (saturated beyond the limit)
};

uint64_t capped(uint64_t v) { return std::min<uint64_t>(v, kMaxInstructions + 1); }

} // namespace

class Program {
public:
    std::vector<Inst> code;
    std::vector<CharSet> sets;
    size_t groups = 0;
    bool icase = false, multiline = false;
    // a lazy quantifier makes the match the automaton's preferred one (leftmost, then first
    // by preference), not the longest
    bool firstMatch = false;
    // back references make the search backtrack; loops: the slots of its unbounded repetitions
    bool backrefs = false;
    size_t loops = 0;
};

namespace {

class Parser {
public:
    Parser(std::wstring_view p, const Options& o, Program& prog) : p_(p), o_(o), prog_(prog) {}

    Node parse()
    {
        Node n = alternation(0);
        if (i_ < p_.size()) // a ")" without its "("
            throw Refused{Fault::Paren};
        if (static_cast<size_t>(maxRef_) > prog_.groups)
            throw Refused{Fault::BackRef};
        return n;
    }

private:
    static constexpr int kMaxDepth = 512;

    bool atEnd() { return skipBlanks(), i_ >= p_.size(); }
    wchar_t peek() { return skipBlanks(), p_[i_]; }
    void skipBlanks()
    {
        while (o_.extended && i_ < p_.size() &&
               (p_[i_] == L' ' || p_[i_] == L'\t' || p_[i_] == L'\n' || p_[i_] == L'\r'))
            ++i_;
    }

    static Node leaf(Node::Kind k, wchar_t ch = 0, int set = -1)
    {
        Node n;
        n.kind = k;
        n.ch = ch;
        n.set = set;
        n.size = 1;
        return n;
    }

    Node alternation(int depth)
    {
        if (depth > kMaxDepth)
            throw Refused{Fault::TooLarge};
        Node alt;
        alt.kind = Node::Alt;
        alt.kids.push_back(branch(depth));
        while (!atEnd() && peek() == L'|') {
            ++i_;
            alt.kids.push_back(branch(depth));
        }
        if (alt.kids.size() == 1)
            return std::move(alt.kids.front());
        for (const Node& k : alt.kids)
            alt.size = capped(alt.size + k.size + 2);
        return alt;
    }

    Node branch(int depth)
    {
        Node cat;
        cat.kind = Node::Cat;
        while (!atEnd() && peek() != L'|' && peek() != L')') {
            Node a = atom(depth);
            a = quantified(std::move(a));
            cat.size = capped(cat.size + a.size);
            if (cat.size > kMaxInstructions)
                throw Refused{Fault::TooLarge};
            cat.kids.push_back(std::move(a));
        }
        if (cat.kids.size() == 1)
            return std::move(cat.kids.front());
        if (cat.kids.empty())
            cat.kind = Node::Empty;
        return cat;
    }

    // {m}, {m,} or {m,n} at i_ (on the "{"): false when the text is no interval, which is then
    // taken literally. A count beyond 255 is refused even where no interval is complete.
    bool interval(int& min, int& max)
    {
        size_t k = i_ + 1;
        uint64_t bound[2] = {0, 0};
        bool digits[2] = {false, false};
        int which = 0;
        for (; k < p_.size() && p_[k] != L'}'; ++k) {
            if (p_[k] == L',' && which == 0) {
                which = 1;
            } else if (p_[k] >= L'0' && p_[k] <= L'9') {
                bound[which] = std::min<uint64_t>(bound[which] * 10 + static_cast<uint64_t>(p_[k] - L'0'), 100000);
                digits[which] = true;
            } else {
                break;
            }
        }
        if (bound[0] > kMaxRepeat || bound[1] > kMaxRepeat)
            throw Refused{Fault::TooLarge};
        if (k >= p_.size() || p_[k] != L'}' || !digits[0])
            return false;
        min = static_cast<int>(bound[0]);
        max = which == 0 ? min : digits[1] ? static_cast<int>(bound[1]) : -1;
        if (max >= 0 && max < min)
            throw Refused{Fault::Range};
        i_ = k + 1;
        return true;
    }

    Node quantified(Node a)
    {
        for (;;) {
            if (atEnd())
                return a;
            const wchar_t c = peek();
            int min = 0, max = -1;
            if (c == L'*') {
                ++i_;
            } else if (c == L'+') {
                min = 1;
                ++i_;
            } else if (c == L'?') {
                max = 1;
                ++i_;
            } else if (c == L'{') {
                if (!interval(min, max))
                    return a;
            } else {
                return a;
            }
            Node r;
            r.kind = Node::Rep;
            if (!atEnd() && peek() == L'?') {
                ++i_;
                r.lazy = true;
                prog_.firstMatch = true;
            }
            r.min = min;
            r.max = max;
            const uint64_t s = a.size;
            r.size = capped(s * static_cast<uint64_t>(min) +
                            (max < 0 ? s + 2 : (s + 1) * static_cast<uint64_t>(max - min)));
            if (r.size > kMaxInstructions)
                throw Refused{Fault::TooLarge};
            r.kids.push_back(std::move(a));
            a = std::move(r);
        }
    }

    Node atom(int depth)
    {
        const wchar_t c = peek();
        ++i_;
        switch (c) {
        case L'(': {
            Node g;
            g.kind = Node::Group;
            g.group = static_cast<int>(++prog_.groups);
            g.kids.push_back(alternation(depth + 1));
            if (atEnd() || peek() != L')')
                throw Refused{Fault::Paren};
            ++i_;
            g.size = capped(g.kids.front().size + 2);
            return g;
        }
        case L'.': return o_.dotAll ? leaf(Node::Any) : anyButNewline(); // Oracle's dot takes a newline only with 'n'
        case L'^': return leaf(Node::Bol);
        case L'$': return leaf(Node::Eol);
        case L'[': return leaf(Node::Set, 0, bracket());
        case L'\\': return escape();
        default: return leaf(Node::Char, c); // also "*", "+", "?" where nothing precedes them
        }
    }

    Node anyButNewline()
    {
        Node n = leaf(Node::Any);
        n.ch = L'\n'; // the character it leaves out
        return n;
    }

    int addSet(CharSet s)
    {
        prog_.sets.push_back(std::move(s));
        return static_cast<int>(prog_.sets.size() - 1);
    }

    Node classNode(const char* name, bool negate, wchar_t extra = 0)
    {
        CharSet s;
        s.negate = negate;
        s.classes.push_back(classMask(name));
        if (extra)
            s.chars.push_back(extra);
        return leaf(Node::Set, 0, addSet(std::move(s)));
    }

    Node escape()
    {
        if (i_ >= p_.size())
            return leaf(Node::Char, L'\\'); // a backslash at the end stands for itself
        const wchar_t e = p_[i_++];
        switch (e) {
        case L'd': return classNode("digit", false);
        case L'D': return classNode("digit", true);
        case L'w': return classNode("alnum", false, L'_');
        case L'W': return classNode("alnum", true, L'_');
        case L's': return classNode("space", false);
        case L'S': return classNode("space", true);
        default:
            if (e >= L'1' && e <= L'9') {
                Node r = leaf(Node::BackRef);
                r.group = static_cast<int>(e - L'0');
                maxRef_ = std::max(maxRef_, r.group);
                prog_.backrefs = true;
                return r;
            }
            // a backslash before a character without meaning is that character
            return leaf(Node::Char, e);
        }
    }

    std::ctype_base::mask classMask(std::string_view name) const
    {
        using M = std::ctype_base;
        // case-insensitive matching takes either case for a class of one
        if (o_.icase && (name == "upper" || name == "lower"))
            return M::alpha;
        static const std::pair<const char*, std::ctype_base::mask> names[] = {
            {"alnum", M::alnum}, {"alpha", M::alpha}, {"blank", M::blank}, {"cntrl", M::cntrl},
            {"digit", M::digit}, {"graph", M::graph}, {"lower", M::lower}, {"print", M::print},
            {"punct", M::punct}, {"space", M::space}, {"upper", M::upper}, {"xdigit", M::xdigit},
            {"d", M::digit},     {"s", M::space},     {"w", M::alnum},
        };
        for (const auto& [n, m] : names)
            if (name == n)
                return m;
        throw Refused{Fault::Class};
    }

    // One character of a bracket, or of [.c.] and [=c=] in one: the character.
    wchar_t bracketChar(size_t& j, bool& isClass, CharSet& s)
    {
        isClass = false;
        if (p_[j] == L'[' && j + 1 < p_.size() && (p_[j + 1] == L':' || p_[j + 1] == L'.' || p_[j + 1] == L'=')) {
            const wchar_t kind = p_[j + 1];
            size_t k = j + 2;
            while (k + 1 < p_.size() && !(p_[k] == kind && p_[k + 1] == L']'))
                ++k;
            if (k + 1 >= p_.size())
                throw Refused{Fault::Bracket};
            const std::wstring_view inner = p_.substr(j + 2, k - j - 2);
            j = k + 2;
            if (kind == L':') {
                std::string name;
                for (wchar_t w : inner)
                    name.push_back(w < 0x80 ? static_cast<char>(w) : '?');
                s.classes.push_back(classMask(name));
                if (name == "w")
                    s.chars.push_back(L'_');
                isClass = true;
                return 0;
            }
            if (inner.size() != 1)
                throw Refused{Fault::Class};
            return inner.front();
        }
        return p_[j++];
    }

    int bracket()
    {
        CharSet s;
        size_t j = i_;
        if (j < p_.size() && p_[j] == L'^') {
            s.negate = true;
            ++j;
        }
        bool first = true;
        for (;;) {
            if (j >= p_.size())
                throw Refused{Fault::Bracket};
            if (p_[j] == L']' && !first)
                break;
            first = false;
            bool isClass = false;
            const wchar_t lo = bracketChar(j, isClass, s);
            if (isClass) {
                if (j + 1 < p_.size() && p_[j] == L'-' && p_[j + 1] != L']')
                    throw Refused{Fault::Range};
                continue;
            }
            if (j + 1 < p_.size() && p_[j] == L'-' && p_[j + 1] != L']') {
                ++j;
                bool hiClass = false;
                const wchar_t hi = bracketChar(j, hiClass, s);
                if (hiClass || hi < lo)
                    throw Refused{Fault::Range};
                s.ranges.emplace_back(lo, hi);
                continue;
            }
            s.chars.push_back(lo);
        }
        i_ = j + 1;
        return addSet(std::move(s));
    }

    std::wstring_view p_;
    const Options& o_;
    Program& prog_;
    size_t i_ = 0;
    int maxRef_ = 0;
};

class Emitter {
public:
    explicit Emitter(Program& p) : p_(p) {}

    int emit(Inst in)
    {
        p_.code.push_back(in);
        return static_cast<int>(p_.code.size() - 1);
    }
    int here() const { return static_cast<int>(p_.code.size()); }

    void node(const Node& n)
    {
        switch (n.kind) {
        case Node::Empty: return;
        case Node::Char: {
            Inst in{Op::Char};
            in.ch = n.ch;
            in.lo = ctype().tolower(n.ch);
            in.up = ctype().toupper(n.ch);
            emit(in);
            return;
        }
        case Node::Any: emit(Inst{n.ch == L'\n' ? Op::AnyButNewline : Op::Any}); return;
        case Node::Set: {
            Inst in{Op::Set};
            in.x = n.set;
            emit(in);
            return;
        }
        case Node::Bol: emit(Inst{Op::Bol}); return;
        case Node::Eol: emit(Inst{Op::Eol}); return;
        case Node::BackRef: {
            Inst in{Op::BackRef};
            in.x = n.group;
            emit(in);
            return;
        }
        case Node::Cat:
            for (const Node& k : n.kids)
                node(k);
            return;
        case Node::Alt: {
            std::vector<int> jumps;
            for (size_t i = 0; i < n.kids.size(); ++i) {
                if (i + 1 < n.kids.size()) {
                    const int split = emit(Inst{Op::Split});
                    p_.code[static_cast<size_t>(split)].x = here();
                    node(n.kids[i]);
                    jumps.push_back(emit(Inst{Op::Jmp}));
                    p_.code[static_cast<size_t>(split)].y = here();
                } else {
                    node(n.kids[i]);
                }
            }
            for (int j : jumps)
                p_.code[static_cast<size_t>(j)].x = here();
            return;
        }
        case Node::Group: {
            Inst open{Op::Save};
            open.x = 2 * n.group;
            emit(open);
            node(n.kids.front());
            Inst close{Op::Save};
            close.x = 2 * n.group + 1;
            emit(close);
            return;
        }
        case Node::Rep: {
            const Node& body = n.kids.front();
            for (int i = 0; i < n.min; ++i)
                node(body);
            if (n.max < 0) {
                const int loop = emit(Inst{Op::Split});
                p_.code[static_cast<size_t>(loop)].x = here();
                Inst back{Op::Jmp};
                back.x = loop;
                if (p_.backrefs) {
                    Inst enter{Op::LoopEnter};
                    enter.x = static_cast<int>(2 * (p_.groups + 1) + p_.loops++);
                    emit(enter);
                    back.op = Op::LoopBack;
                    back.y = enter.x;
                }
                node(body);
                emit(back);
                p_.code[static_cast<size_t>(loop)].y = here();
                if (n.lazy)
                    std::swap(p_.code[static_cast<size_t>(loop)].x, p_.code[static_cast<size_t>(loop)].y);
                return;
            }
            std::vector<int> splits;
            for (int i = n.min; i < n.max; ++i) {
                const int split = emit(Inst{Op::Split});
                p_.code[static_cast<size_t>(split)].x = here();
                splits.push_back(split);
                node(body);
            }
            for (int s : splits) {
                p_.code[static_cast<size_t>(s)].y = here();
                if (n.lazy)
                    std::swap(p_.code[static_cast<size_t>(s)].x, p_.code[static_cast<size_t>(s)].y);
            }
            return;
        }
        }
    }

private:
    Program& p_;
};

struct Thread {
    int pc;
    size_t rec; // its group record in the list's records
};

// The threads of the automaton at one position of the text, in the order of their preference,
// each with its record of group positions.
struct ThreadList {
    std::vector<Thread> threads;
    std::vector<std::ptrdiff_t> records;
    void clear()
    {
        threads.clear();
        records.clear();
    }
};

// Whether the instruction that reads one character takes c.
inline bool takesChar(const Program& p, const std::ctype<wchar_t>& ct, const Inst& in, wchar_t c)
{
    switch (in.op) {
    case Op::Char: return c == in.ch || (p.icase && (ct.tolower(c) == in.lo || ct.toupper(c) == in.up));
    case Op::Any: return true;
    case Op::AnyButNewline: return c != L'\n';
    case Op::Set: {
        const CharSet& s = p.sets[static_cast<size_t>(in.x)];
        bool in_ = s.contains(c) || (p.icase && (s.contains(ct.tolower(c)) || s.contains(ct.toupper(c))));
        return in_ != s.negate;
    }
    default: return false;
    }
}

bool sameChar(const Program& p, const std::ctype<wchar_t>& ct, wchar_t a, wchar_t b)
{
    return a == b || (p.icase && (ct.tolower(a) == ct.tolower(b) || ct.toupper(a) == ct.toupper(b)));
}

// The search of a pattern with back references: from each start position in turn, every path
// of the program in the order of its preference, depth first, with the choices not yet taken
// and the group slots to restore on one stack. Of the paths from the first start that has a
// match, the longest match wins (the first of them, as in the automaton), or with a lazy
// quantifier the first path that matches.
bool backtrack(const Program& p, std::wstring_view text, size_t from, Match& m, Budget& budget)
{
    const size_t n = text.size();
    const size_t width = 2 * (p.groups + 1);
    const std::ctype<wchar_t>& ct = ctype();
    // a choice (slot < 0) resumes at pc and position v; else caps[slot] becomes v again
    struct Frame {
        int pc;
        int slot;
        std::ptrdiff_t v;
    };
    std::vector<Frame> stack;
    std::vector<std::ptrdiff_t> caps(width + p.loops, -1), best;
    bool found = false;
    budget.allowBacktrackSteps(kStepsPerInstruction * (n - from + 1) * p.code.size());
    auto atBol = [&](size_t pos) { return pos == 0 || (p.multiline && text[pos - 1] == L'\n'); };
    auto atEol = [&](size_t pos) { return pos == n || (p.multiline && text[pos] == L'\n'); };
    auto set = [&](size_t slot, std::ptrdiff_t v) {
        stack.push_back(Frame{0, static_cast<int>(slot), caps[slot]});
        caps[slot] = v;
    };
    for (size_t start = from; start <= n && !found; ++start) {
        std::fill(caps.begin(), caps.end(), -1);
        stack.assign(1, Frame{0, -1, static_cast<std::ptrdiff_t>(start)});
        bool done = false;
        while (!stack.empty() && !done) {
            const Frame f = stack.back();
            stack.pop_back();
            if (f.slot >= 0) {
                caps[static_cast<size_t>(f.slot)] = f.v;
                continue;
            }
            int pc = f.pc;
            size_t pos = static_cast<size_t>(f.v);
            for (bool alive = true; alive;) {
                if (stack.size() > kMaxBacktrackDepth)
                    budget.exhaust();
                if (budget.backtrackStep())
                    return false;
                const Inst& in = p.code[static_cast<size_t>(pc)];
                switch (in.op) {
                case Op::Char:
                case Op::Any:
                case Op::AnyButNewline:
                case Op::Set:
                    alive = pos < n && takesChar(p, ct, in, text[pos]);
                    ++pc;
                    ++pos;
                    break;
                case Op::Bol:
                    alive = atBol(pos);
                    ++pc;
                    break;
                case Op::Eol:
                    alive = atEol(pos);
                    ++pc;
                    break;
                case Op::Split:
                    stack.push_back(Frame{in.y, -1, static_cast<std::ptrdiff_t>(pos)});
                    pc = in.x;
                    break;
                case Op::Jmp: pc = in.x; break;
                case Op::Save:
                    set(static_cast<size_t>(in.x), static_cast<std::ptrdiff_t>(pos));
                    // a group entered again has not ended yet: a reference inside it matches nothing
                    if (in.x % 2 == 0 && in.x > 0)
                        set(static_cast<size_t>(in.x) + 1, -1);
                    ++pc;
                    break;
                case Op::LoopEnter:
                    set(static_cast<size_t>(in.x), static_cast<std::ptrdiff_t>(pos));
                    ++pc;
                    break;
                case Op::LoopBack:
                    alive = caps[static_cast<size_t>(in.y)] != static_cast<std::ptrdiff_t>(pos);
                    pc = in.x;
                    break;
                case Op::BackRef: {
                    const std::ptrdiff_t b = caps[2 * static_cast<size_t>(in.x)];
                    const std::ptrdiff_t e = caps[2 * static_cast<size_t>(in.x) + 1];
                    alive = b >= 0 && e >= b && static_cast<size_t>(e - b) <= n - pos;
                    for (std::ptrdiff_t k = b; alive && k < e; ++k, ++pos)
                        alive = sameChar(p, ct, text[static_cast<size_t>(k)], text[pos]);
                    ++pc;
                    break;
                }
                case Op::Match:
                    if (!found || caps[1] > best[1]) {
                        best.assign(caps.begin(), caps.begin() + static_cast<std::ptrdiff_t>(width));
                        found = true;
                    }
                    // no later path is preferred, nor longer than the whole text
                    done = p.firstMatch || pos == n;
                    alive = false;
                    break;
                }
            }
        }
    }
    if (!found)
        return false;
    m.begin = static_cast<size_t>(best[0]);
    m.end = static_cast<size_t>(best[1]);
    m.spans = std::move(best);
    return true;
}

} // namespace

// For each position from base to the text's end, the instructions from which a match can be
// reached there: one bit each, `words` words a position.
class Reachable {
public:
    size_t base = 0, words = 0;
    std::vector<uint64_t> bits;

    bool live(int pc, size_t pos) const
    {
        const auto i = static_cast<size_t>(pc);
        return (bits[(pos - base) * words + i / 64] >> (i % 64)) & 1;
    }
    // The first position at or after pos where a match starts; npos when none.
    size_t nextStart(size_t pos) const
    {
        const size_t end = base + bits.size() / words;
        for (; pos < end; ++pos)
            if (live(0, pos))
                return pos;
        return std::wstring_view::npos;
    }
};

namespace {

// Works out the table backwards from the text's end: a match is reachable from an instruction
// that reads a character it takes when it is from the next instruction one position on, and
// from the others when it is from where they lead without reading. False when the budget
// said stop.
bool buildReachable(const Program& p, std::wstring_view text, size_t base, Reachable& r, Budget& budget)
{
    const size_t n = text.size(), m = p.code.size();
    // The instructions that lead to each one without reading a character; Bol and Eol only
    // where they hold.
    struct Edge {
        int from;
        Op cond;
    };
    std::vector<std::vector<Edge>> into(m);
    for (size_t q = 0; q < m; ++q) {
        const Inst& in = p.code[q];
        const int self = static_cast<int>(q);
        switch (in.op) {
        case Op::Jmp: into[static_cast<size_t>(in.x)].push_back({self, Op::Jmp}); break;
        case Op::Split:
            into[static_cast<size_t>(in.x)].push_back({self, Op::Jmp});
            into[static_cast<size_t>(in.y)].push_back({self, Op::Jmp});
            break;
        case Op::Save: into[q + 1].push_back({self, Op::Jmp}); break;
        case Op::Bol:
        case Op::Eol: into[q + 1].push_back({self, in.op}); break;
        default: break;
        }
    }
    r.base = base;
    r.words = (m + 63) / 64;
    r.bits.assign((n - base + 1) * r.words, 0);
    const std::ctype<wchar_t>& ct = ctype();
    std::vector<int> work;
    for (size_t pos = n + 1; pos-- > base;) {
        uint64_t* row = &r.bits[(pos - base) * r.words];
        auto mark = [&](int pc) {
            const auto i = static_cast<size_t>(pc);
            if ((row[i / 64] >> (i % 64)) & 1)
                return;
            row[i / 64] |= uint64_t(1) << (i % 64);
            work.push_back(pc);
        };
        for (size_t q = 0; q < m; ++q) {
            if (budget.step())
                return false;
            const Inst& in = p.code[q];
            if (in.op == Op::Match ||
                (pos < n && takesChar(p, ct, in, text[pos]) && r.live(static_cast<int>(q) + 1, pos + 1)))
                mark(static_cast<int>(q));
        }
        const bool bol = pos == 0 || (p.multiline && text[pos - 1] == L'\n');
        const bool eol = pos == n || (p.multiline && text[pos] == L'\n');
        while (!work.empty()) {
            if (budget.step())
                return false;
            const int t = work.back();
            work.pop_back();
            for (const Edge& e : into[static_cast<size_t>(t)])
                if (e.cond == Op::Jmp || (e.cond == Op::Bol && bol) || (e.cond == Op::Eol && eol))
                    mark(e.from);
        }
    }
    return true;
}

// The search of a pattern without back references, the automaton's threads run side by side;
// with a table, threads from which no match is reachable are dropped where they arise.
bool pike(const Program& p, std::wstring_view text, size_t from, Match& m, Budget& budget, const Reachable* reach);

} // namespace

Compiled compile(std::wstring_view pattern, const Options& options)
{
    Compiled r;
    auto p = std::make_shared<Program>();
    p->icase = options.icase;
    p->multiline = options.multiline;
    try {
        Node root = Parser(pattern, options, *p).parse();
        if (root.size > kMaxInstructions)
            throw Refused{Fault::TooLarge};
        Emitter e(*p);
        Inst open{Op::Save};
        open.x = 0;
        e.emit(open);
        e.node(root);
        Inst close{Op::Save};
        close.x = 1;
        e.emit(close);
        e.emit(Inst{Op::Match});
    } catch (const Refused& f) {
        r.fault = f.fault;
        return r;
    }
    r.program = std::move(p);
    return r;
}

size_t instructionCount(const Program& p) { return p.code.size(); }
size_t groupCount(const Program& p) { return p.groups; }

Budget::~Budget() { endedSteps += steps_; }

uint64_t stepsOnThisThread() { return endedSteps; }

bool search(const Program& p, std::wstring_view text, size_t from, Match& m, Budget& budget)
{
    if (from > text.size())
        return false;
    if (p.backrefs)
        return backtrack(p, text, from, m, budget);
    return pike(p, text, from, m, budget, nullptr);
}

Searcher::Searcher(const Program& p, std::wstring_view text, Budget& budget) : p_(p), text_(text), budget_(budget) {}

Searcher::~Searcher() = default;

bool Searcher::next(size_t from, Match& m)
{
    if (from > text_.size())
        return false;
    if (p_.backrefs)
        return backtrack(p_, text_, from, m, budget_);
    if (++searches_ == 2 && (text_.size() - from + 1) * ((p_.code.size() + 63) / 64) <= kMaxReachableWords) {
        auto r = std::make_unique<Reachable>();
        if (!buildReachable(p_, text_, from, *r, budget_))
            return false;
        reach_ = std::move(r);
    }
    return pike(p_, text_, from, m, budget_, reach_ && from >= reach_->base ? reach_.get() : nullptr);
}

namespace {

bool pike(const Program& p, std::wstring_view text, size_t from, Match& m, Budget& budget, const Reachable* reach)
{
    const size_t n = text.size();
    if (reach && (from = reach->nextStart(from)) == std::wstring_view::npos)
        return false;
    const size_t width = 2 * (p.groups + 1);
    const std::ctype<wchar_t>& ct = ctype();
    std::vector<uint32_t> mark(p.code.size(), 0);
    uint32_t generation = 0;
    std::vector<std::pair<int, size_t>> stack;
    const std::vector<std::ptrdiff_t> none(width, -1);
    std::vector<std::ptrdiff_t> best;
    bool found = false;

    auto atBol = [&](size_t pos) { return pos == 0 || (p.multiline && text[pos - 1] == L'\n'); };
    auto atEol = [&](size_t pos) { return pos == n || (p.multiline && text[pos] == L'\n'); };
    auto record = [&](ThreadList& l, const std::ptrdiff_t* from) {
        const size_t at = l.records.size() / width;
        l.records.insert(l.records.end(), from, from + width);
        return at;
    };
    // Follows the instructions that read no character from pc at pos, in the order of preference,
    // and adds the threads that wait for a character (or the end) to the list; false when stopped.
    auto add = [&](ThreadList& l, int pc0, const std::ptrdiff_t* caps, size_t pos) {
        stack.clear();
        stack.emplace_back(pc0, record(l, caps));
        while (!stack.empty()) {
            const auto [pc, rec] = stack.back();
            stack.pop_back();
            if (budget.step())
                return false;
            if (mark[static_cast<size_t>(pc)] == generation)
                continue;
            mark[static_cast<size_t>(pc)] = generation;
            if (reach && !reach->live(pc, pos))
                continue;
            const Inst& in = p.code[static_cast<size_t>(pc)];
            switch (in.op) {
            case Op::Jmp: stack.emplace_back(in.x, rec); break;
            case Op::Split:
                stack.emplace_back(in.y, rec);
                stack.emplace_back(in.x, rec);
                break;
            case Op::Save: {
                const size_t copy = l.records.size() / width;
                l.records.resize(l.records.size() + width);
                std::copy_n(l.records.begin() + static_cast<std::ptrdiff_t>(rec * width), width,
                            l.records.begin() + static_cast<std::ptrdiff_t>(copy * width));
                l.records[copy * width + static_cast<size_t>(in.x)] = static_cast<std::ptrdiff_t>(pos);
                stack.emplace_back(pc + 1, copy);
                break;
            }
            case Op::Bol:
                if (atBol(pos))
                    stack.emplace_back(pc + 1, rec);
                break;
            case Op::Eol:
                if (atEol(pos))
                    stack.emplace_back(pc + 1, rec);
                break;
            default: l.threads.push_back(Thread{pc, rec}); break;
            }
        }
        return true;
    };
    auto takes = [&](const Inst& in, wchar_t c) { return takesChar(p, ct, in, c); };

    ThreadList cur, next;
    size_t pos = from;
    ++generation;
    if (!add(cur, 0, none.data(), pos))
        return false;
    for (;;) {
        ++generation;
        next.clear();
        const bool more = pos < n;
        const wchar_t c = more ? text[pos] : 0;
        for (const Thread& t : cur.threads) {
            const std::ptrdiff_t* caps = &cur.records[t.rec * width];
            if (found && caps[0] > best[0])
                continue; // a match that starts later cannot win
            if (budget.step())
                return false;
            const Inst& in = p.code[static_cast<size_t>(t.pc)];
            if (in.op == Op::Match) {
                if (p.firstMatch) {
                    // the preferred thread that matches wins over every thread after it
                    best.assign(caps, caps + width);
                    found = true;
                    break;
                }
                if (!found || caps[0] < best[0] || (caps[0] == best[0] && caps[1] > best[1])) {
                    best.assign(caps, caps + width);
                    found = true;
                }
                continue;
            }
            if (more && takes(in, c) && !add(next, t.pc + 1, caps, pos + 1))
                return false;
        }
        if (!more)
            break;
        ++pos;
        if (!found && reach && next.threads.empty()) {
            // nothing under way: on to where a match starts, if one does
            if ((pos = reach->nextStart(pos)) == std::wstring_view::npos)
                break;
            ++generation;
        }
        if (!found && !add(next, 0, none.data(), pos))
            return false;
        if (next.threads.empty() && found)
            break;
        std::swap(cur, next);
    }
    if (!found)
        return false;
    m.begin = static_cast<size_t>(best[0]);
    m.end = static_cast<size_t>(best[1]);
    m.spans = std::move(best);
    return true;
}

} // namespace

} // namespace qzdb::regex
