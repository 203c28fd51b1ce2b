// The names of a query's columns as Oracle gives them: the alias, the column's name, or for
// any other expression its text upper-cased without blanks ("SAL*2", "NVL(COMM,0)",
// "EMP_SEQ.NEXTVAL"), never the text it was translated to.

#include "OracleSqlInternal.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qzdb {
namespace dialect {

namespace {

void appendText(const Seq& s, std::string& out)
{
    for (const Node& n : s) {
        if (n.group) {
            out += '(';
            appendText(n.kids, out);
            out += ')';
            continue;
        }
        if (n.tok.kind == Tok::QuotedIdent) {
            out += n.tok.text;
            continue;
        }
        for (char ch : n.tok.text)
            if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
}

// The unit that ends an interval literal (INTERVAL '1' HOUR, ... DAY TO SECOND) is no alias.
bool endsIntervalLiteral(const Seq& item)
{
    static const WordSet units = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    const size_t n = item.size();
    if (n < 2 || item[n - 1].group || item[n - 1].tok.kind != Tok::Word || !units.count(item[n - 1].tok.upper))
        return false;
    if (isWord(item[n - 2], "TO"))
        return true;
    return n >= 3 && !item[n - 2].group && item[n - 2].tok.kind == Tok::String && isWord(item[n - 3], "INTERVAL");
}

std::string itemName(Seq item)
{
    // an alias of its own
    if (item.size() >= 2 && isName(item.back()) && !isReserved(item.back()) && !endsIntervalLiteral(item)) {
        const Node& before = item[item.size() - 2];
        if (isWord(before, "AS") || (!isOp(before, ".") && (before.group || before.tok.kind != Tok::Op)))
            return nameOf(item.back());
    }
    // a column, perhaps qualified: its name
    bool column = isName(item.back()) && !isWord(item.back(), "NEXTVAL") && !isWord(item.back(), "CURRVAL");
    for (size_t k = 0; column && k < item.size(); ++k)
        column = k % 2 == 0 ? isName(item[k]) : isOp(item[k], ".");
    if (column && item.size() % 2 == 1)
        return nameOf(item.back());
    std::string text;
    appendText(item, text);
    return text;
}

} // namespace

bool selectListBounds(const Seq& s, size_t& begin, size_t& end)
{
    begin = s.size();
    for (size_t i = 0; i < s.size(); ++i)
        if (isWord(s[i], "SELECT")) {
            begin = i + 1;
            break;
        }
    end = begin;
    if (begin >= s.size())
        return false;
    while (begin < s.size() && (isWord(s[begin], "DISTINCT") || isWord(s[begin], "ALL") || isWord(s[begin], "UNIQUE")))
        ++begin;
    end = begin;
    while (end < s.size() && !isWord(s[end], "FROM") && !isWord(s[end], "INTO"))
        ++end;
    return true;
}

std::vector<std::string> selectListNames(const Seq& s)
{
    if (s.size() == 1 && s[0].group)
        return selectListNames(s[0].kids);
    size_t begin = 0, end = 0;
    if (!selectListBounds(s, begin, end))
        return {};
    std::vector<std::string> names;
    for (const Seq& item : splitCommas(Seq(s.begin() + static_cast<long>(begin), s.begin() + static_cast<long>(end)))) {
        if (item.empty())
            return {};
        // the columns of a "*" are named by their tables
        names.push_back(isOp(item.back(), "*") ? std::string("*") : itemName(item));
    }
    return names;
}

void spellSelectAliases(Seq& s)
{
    if (s.size() == 1 && s[0].group) {
        spellSelectAliases(s[0].kids);
        return;
    }
    size_t begin = 0, end = 0;
    selectListBounds(s, begin, end);
    Seq list;
    bool first = true;
    for (Seq item : splitCommas(Seq(s.begin() + static_cast<long>(begin), s.begin() + static_cast<long>(end)))) {
        if (!first)
            list.push_back(op(","));
        first = false;
        if (item.empty() || isOp(item.back(), "*")) {
            list.insert(list.end(), item.begin(), item.end());
            continue;
        }
        Node& last = item.back();
        const bool ownAlias = item.size() >= 2 && isName(last) && !isReserved(last) && !endsIntervalLiteral(item)
                              && (isWord(item[item.size() - 2], "AS")
                                  || (!isOp(item[item.size() - 2], ".")
                                      && (item[item.size() - 2].group || item[item.size() - 2].tok.kind != Tok::Op)));
        bool column = isName(last);
        for (size_t k = 0; column && k < item.size(); ++k)
            column = k % 2 == 0 ? isName(item[k]) : isOp(item[k], ".");
        column = column && item.size() % 2 == 1;
        const std::string name = itemName(item);
        if (ownAlias && last.tok.kind == Tok::Word) {
            last.tok.kind = Tok::QuotedIdent;
        } else if (!ownAlias && !column) {
            // An expression: the text Oracle names it by, not the text it is translated to.
            Node alias;
            alias.tok.kind = Tok::QuotedIdent;
            alias.tok.spaceBefore = true;
            item.push_back(alias);
        } else {
            list.insert(list.end(), item.begin(), item.end());
            continue;
        }
        item.back().tok.value = name;
        item.back().tok.text = sql::quoteIdent(name);
        list.insert(list.end(), item.begin(), item.end());
    }
    s.erase(s.begin() + static_cast<long>(begin), s.begin() + static_cast<long>(end));
    s.insert(s.begin() + static_cast<long>(begin), list.begin(), list.end());
}

std::vector<Translation::QuotedName> quotedReferences(const std::vector<Token>& toks)
{
    auto mixed = [](const std::string& v) {
        return std::any_of(v.begin(), v.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
    };
    // an alias the statement defines: after AS, or right after the expression or table it names
    auto defines = [&](size_t i) {
        if (i == 0)
            return false;
        const Token& p = toks[i - 1];
        if (p.kind == Tok::Word)
            return p.upper == "AS" || reservedWords().count(p.upper) == 0;
        return p.kind == Tok::QuotedIdent || p.kind == Tok::Number || p.kind == Tok::String
               || (p.kind == Tok::Op && p.upper == ")");
    };
    auto isWordTok = [&](size_t i, const char* w) { return i < toks.size() && toks[i].kind == Tok::Word && toks[i].upper == w; };
    auto isOpTok = [&](size_t i, const char* o) { return i < toks.size() && toks[i].kind == Tok::Op && toks[i].upper == o; };
    std::set<std::string> defined;
    for (size_t i = 0; i < toks.size(); ++i) {
        if (toks[i].kind != Tok::QuotedIdent)
            continue;
        // a WITH query: "q" AS (...) or "q" (columns) AS (...)
        const bool withQuery = (i > 0 && (isWordTok(i - 1, "WITH") || isOpTok(i - 1, ",")))
                               && (isOpTok(i + 1, "(") || (isWordTok(i + 1, "AS") && isOpTok(i + 2, "(")));
        if (defines(i) || withQuery)
            defined.insert(toks[i].value);
        // and the names of its columns
        for (size_t j = i + 2; withQuery && isOpTok(i + 1, "(") && j < toks.size() && !isOpTok(j, ")") && !isOpTok(j, "(");
             ++j)
            if (toks[j].kind == Tok::QuotedIdent)
                defined.insert(toks[j].value);
    }
    std::vector<Translation::QuotedName> out;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind != Tok::QuotedIdent || !mixed(t.value) || defined.count(t.value))
            continue;
        // sequences are not kept among the tables
        if (isOpTok(i + 1, ".") && (isWordTok(i + 2, "NEXTVAL") || isWordTok(i + 2, "CURRVAL")))
            continue;
        const Token* p = i > 0 ? &toks[i - 1] : nullptr;
        const bool table = p && p->kind == Tok::Word
                           && (p->upper == "FROM" || p->upper == "JOIN" || p->upper == "INTO" || p->upper == "UPDATE");
        out.push_back({t.value, t.offset, table});
    }
    return out;
}

} // namespace dialect
} // namespace qzdb
