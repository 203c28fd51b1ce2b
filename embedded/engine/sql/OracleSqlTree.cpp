// The tree of tokens the translator works on: building it from the lexer's tokens (a
// parenthesised group is one node), nodes made up by the passes, and writing a tree back as
// SQLite text with its placeholders and the map of offsets into the original statement.

#include "OraFunctions.h"
#include "OracleSqlInternal.h"

#include <atomic>
#include <algorithm>
#include <cctype>

namespace qzdb {
namespace dialect {

Node word(std::string text)
{
    Node n;
    n.tok.offset = -1;
    n.tok.kind = Tok::Word;
    n.tok.upper = text;
    for (auto& c : n.tok.upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    n.tok.text = std::move(text);
    return n;
}

Node quotedName(const std::string& name)
{
    Node n = word(name);
    n.tok.kind = Tok::QuotedIdent;
    n.tok.value = name;
    n.tok.upper = name;
    n.tok.text = "\"" + name + "\"";
    return n;
}
Node op(std::string text)
{
    Node n;
    n.tok.offset = -1;
    n.tok.kind = Tok::Op;
    n.tok.text = text;
    n.tok.upper = std::move(text);
    return n;
}
Node str(std::string value)
{
    Node n;
    n.tok.offset = -1;
    n.tok.kind = Tok::String;
    n.tok.value = std::move(value);
    n.tok.text = sql::quoteString(n.tok.value);
    return n;
}
Node num(std::string text)
{
    Node n;
    n.tok.offset = -1;
    n.tok.kind = Tok::Number;
    n.tok.upper = text;
    n.tok.text = std::move(text);
    return n;
}
Node group(Seq kids)
{
    Node n;
    n.tok.offset = -1;
    n.group = true;
    n.tok.kind = Tok::Op;
    n.tok.text = n.tok.upper = "(";
    n.kids = std::move(kids);
    return n;
}

// Splits a sequence at top-level commas.
std::vector<Seq> splitCommas(const Seq& s)
{
    std::vector<Seq> parts;
    if (s.empty())
        return parts;
    // each part copied at once in its own size: grown node by node, its nodes moved at every growth
    auto from = s.begin();
    for (auto it = s.begin(); it != s.end(); ++it)
        if (isOp(*it, ",")) {
            parts.emplace_back(from, it);
            from = it + 1;
        }
    parts.emplace_back(from, s.end());
    return parts;
}
Seq joinCommas(const std::vector<Seq>& parts)
{
    Seq r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            r.push_back(op(","));
        r.insert(r.end(), parts[i].begin(), parts[i].end());
    }
    return r;
}
Seq callSeq(const std::string& fn, const std::vector<Seq>& args)
{
    return {word(fn), group(joinCommas(args))};
}

namespace {

void written(const Seq& s, std::string& out, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (i > 0 && n.tok.spaceBefore)
            out += ' ';
        if (n.group) {
            out += '(';
            written(n.kids, out, depth + 1);
            out += ')';
        } else {
            out += n.tok.text;
        }
    }
}

} // namespace

std::string writtenText(const Seq& s)
{
    std::string out;
    written(s, out, 0);
    return out;
}

// A text of megabytes takes seconds to translate: the passes count their work and look at
// the running call's break now and then.
void breakPoint(size_t steps)
{
    // Shared by all threads: a miscount only moves the next look a little.
    static std::atomic<size_t> work{0};
    if (work.fetch_add(steps, std::memory_order_relaxed) + steps < 0x10000)
        return;
    work.store(0, std::memory_order_relaxed);
    if (const auto* brk = oracleCallBreak(); brk && brk->load())
        throw Failure{1013, 0};
}

// Builds the tree; tokens end at `end`.
Seq buildTree(const std::vector<Token>& toks, size_t& i, size_t end, bool nested, int depth)
{
    Seq out;
    while (i < end) {
        const Token& t = toks[i];
        breakPoint(1);
        if (t.kind == Tok::Op && t.upper == "(") {
            if (depth >= kMaxDepth)
                throw Failure{907, t.offset};
            ++i;
            Node g;
            g.group = true;
            g.tok = t;
            g.kids = buildTree(toks, i, end, true, depth + 1);
            out.push_back(std::move(g));
            continue;
        }
        if (t.kind == Tok::Op && t.upper == ")") {
            if (!nested)
                throw Failure{933, t.offset};
            ++i;
            return out;
        }
        Node n;
        n.tok = t;
        out.push_back(std::move(n));
        ++i;
    }
    if (nested)
        throw Failure{907, end < toks.size() ? toks[end].offset : (toks.empty() ? 0 : toks.back().offset + static_cast<int>(toks.back().text.size()))};
    return out;
}

// ---------------------------------------------------------------------------
// Serialisation

void emit(const Seq& s, std::string& out, const std::vector<std::string>& binds,
          std::vector<std::pair<int, int>>* offsets, int base)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        const bool glueLeft = !n.group && n.tok.kind == Tok::Op && (n.tok.upper == "," || n.tok.upper == ".");
        const bool prevDot = i > 0 && isOp(s[i - 1], ".");
        const bool callParen = n.group && i > 0 && !s[i - 1].group
            && (s[i - 1].tok.kind == Tok::Word || s[i - 1].tok.kind == Tok::QuotedIdent) && !isReserved(s[i - 1]);
        if (!out.empty() && out.back() != '(' && !glueLeft && !prevDot && !callParen)
            out += ' ';
        if (offsets && n.tok.offset >= 0)
            offsets->emplace_back(base + static_cast<int>(out.size()), n.tok.offset);
        if (n.group) {
            out += '(';
            emit(n.kids, out, binds, offsets, base);
            out += ')';
            continue;
        }
        switch (n.tok.kind) {
        case Tok::String: out += sql::quoteString(n.tok.value); break;
        case Tok::QuotedIdent: out += sql::quoteIdent(n.tok.value); break;
        case Tok::Bind: {
            auto it = std::find(binds.begin(), binds.end(), n.tok.value);
            out += '?';
            out += std::to_string(it - binds.begin() + 1);
            break;
        }
        default: out += n.tok.text;
        }
    }
}

// ---------------------------------------------------------------------------
// Keywords that end an operand (they are never column names in the statements we rewrite).

// Asked of nearly every word of a statement, by many passes: hashed.
const WordSet& reservedWords()
{
    static const WordSet r = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "LIKE", "BETWEEN", "ESCAPE",
        "AS", "ON", "JOIN", "LEFT", "RIGHT", "FULL", "INNER", "OUTER", "CROSS", "NATURAL",
        "USING", "GROUP", "BY", "HAVING", "ORDER", "ASC", "DESC", "NULLS", "UNION", "ALL",
        "INTERSECT", "MINUS", "EXCEPT", "DISTINCT", "UNIQUE", "CASE", "WHEN", "THEN", "ELSE",
        "END", "SET", "VALUES", "INTO", "INSERT", "UPDATE", "DELETE", "WITH", "CONNECT",
        "START", "PRIOR", "FOR", "ANY", "SOME", "EXISTS", "DEFAULT", "CHECK", "CONSTRAINT",
        "PRIMARY", "KEY", "REFERENCES", "FOREIGN", "OVER", "PARTITION", "LIMIT", "ROWS",
        "RANGE", "FETCH", "OFFSET", "CREATE", "TABLE", "VIEW", "INDEX", "DROP", "ALTER",
        "COLLATE", "ENABLE", "DISABLE", "MODIFY", "ADD", "RETURNING"};
    return r;
}
bool isReserved(const Node& n) { return !n.group && n.tok.kind == Tok::Word && reservedWords().count(n.tok.upper); }

std::string emitSeq(const Seq& s, const std::vector<std::string>& binds)
{
    std::string out;
    emit(s, out, binds);
    return out;
}

// A signed integer at s[i] ("-5", "10"); advances i.
bool signedInt(const Seq& s, size_t& i, long long& v)
{
    bool neg = false;
    size_t k = i;
    if (isOpAt(s, k, "-")) {
        neg = true;
        ++k;
    } else if (isOpAt(s, k, "+")) {
        ++k;
    }
    if (k >= s.size() || s[k].tok.kind != Tok::Number || s[k].group)
        return false;
    v = toLL(s[k].tok.text);
    if (neg)
        v = -v;
    i = k + 1;
    return true;
}

// [schema.]name at s[i]; advances i.
bool qualifiedName(const Seq& s, size_t& i, std::string& schema, std::string& name)
{
    if (i >= s.size() || !isName(s[i]))
        return false;
    name = nameOf(s[i]);
    schema.clear();
    if (isOpAt(s, i + 1, ".") && i + 2 < s.size() && isName(s[i + 2])) {
        schema = name;
        name = nameOf(s[i + 2]);
        i += 3;
    } else {
        ++i;
    }
    return true;
}

} // namespace dialect
} // namespace qzdb
