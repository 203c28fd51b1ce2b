#include "OracleSqlLexer.h"

#include <cctype>

namespace qzdb::sql {

namespace {

bool isIdentStart(unsigned char c) { return std::isalpha(c) || c >= 0x80; }
bool isIdentPart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; }

std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

char closingDelimiter(char open)
{
    switch (open) {
    case '[': return ']';
    case '(': return ')';
    case '{': return '}';
    case '<': return '>';
    default: return open;
    }
}

} // namespace

std::string quoteIdent(std::string_view name)
{
    std::string r = "\"";
    for (char c : name) {
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}

std::string quoteString(std::string_view value)
{
    std::string r = "'";
    for (char c : value) {
        if (c == '\'')
            r += '\'';
        r += c;
    }
    return r + "'";
}

LexResult tokenize(std::string_view s)
{
    LexResult res;
    const size_t n = s.size();
    // A token with its blank takes some five characters: the tokens of a long block would
    // otherwise be moved a dozen times as the vector grows.
    res.tokens.reserve(n / 5 + 4);
    size_t i = 0;
    bool space = false;
    auto fail = [&](int code, size_t at) {
        res.errorCode = code;
        res.errorOffset = static_cast<int>(at);
    };
    auto push = [&](Tok kind, size_t start, size_t end) -> Token& {
        Token t;
        t.kind = kind;
        t.text = std::string(s.substr(start, end - start));
        t.offset = static_cast<int>(start);
        t.spaceBefore = space;
        space = false;
        res.tokens.push_back(std::move(t));
        return res.tokens.back();
    };

    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            space = true;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            space = true;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t close = s.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
            space = true;
            continue;
        }
        const size_t start = i;

        // String literals, with the N and Q prefixes.
        {
            size_t j = i;
            bool national = false, qquote = false;
            if ((s[j] == 'n' || s[j] == 'N') && j + 1 < n) {
                national = true;
                ++j;
            }
            if ((s[j] == 'q' || s[j] == 'Q') && j + 1 < n && s[j + 1] == '\'') {
                qquote = true;
                ++j;
            }
            if (s[j] == '\'' && (national || qquote || j == i)) {
                std::string value;
                if (qquote) {
                    if (j + 1 >= n) {
                        fail(1756, start);
                        return res;
                    }
                    const char open = s[j + 1];
                    const char close = closingDelimiter(open);
                    if (std::isspace(static_cast<unsigned char>(open))) {
                        fail(911, j + 1);
                        return res;
                    }
                    size_t k = j + 2;
                    while (k + 1 < n && !(s[k] == close && s[k + 1] == '\''))
                        ++k;
                    if (k + 1 >= n) {
                        fail(1756, start);
                        return res;
                    }
                    value = std::string(s.substr(j + 2, k - (j + 2)));
                    if (value.find('\0') != std::string::npos) {
                        fail(1756, start);
                        return res;
                    }
                    i = k + 2;
                } else {
                    size_t k = j + 1;
                    for (;;) {
                        // the text up to the next quote goes in whole (a long literal of a
                        // population script is no loop of single characters)
                        const size_t q = s.find_first_of(std::string_view("'\0", 2), k);
                        // the server reads the text up to a NUL byte: the literal never ends
                        if (q == std::string_view::npos || s[q] == '\0') {
                            fail(1756, start);
                            return res;
                        }
                        value.append(s.substr(k, q - k));
                        if (q + 1 < n && s[q + 1] == '\'') {
                            value += '\'';
                            k = q + 2;
                            continue;
                        }
                        k = q;
                        break;
                    }
                    i = k + 1;
                }
                Token& t = push(Tok::String, start, i);
                t.value = std::move(value);
                t.national = national;
                continue;
            }
        }

        if (c == '"') {
            const size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) {
                fail(1740, start);
                return res;
            }
            // no name holds a NUL byte
            if (const size_t nul = s.find('\0', i + 1); nul < close) {
                fail(911, nul);
                return res;
            }
            i = close + 1;
            Token& t = push(Tok::QuotedIdent, start, i);
            t.value = std::string(s.substr(start + 1, close - start - 1));
            t.upper = t.value;
            if (t.value.empty()) {
                fail(1741, start); // illegal zero-length identifier
                return res;
            }
            continue;
        }

        if (isIdentStart(c)) {
            while (i < n && isIdentPart(static_cast<unsigned char>(s[i])))
                ++i;
            Token& t = push(Tok::Word, start, i);
            t.upper = upperAscii(t.text);
            continue;
        }

        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i < n && s[i] == '.' && !(i + 1 < n && s[i + 1] == '.')) {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                size_t k = i + 1;
                if (k < n && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < n && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    while (k < n && std::isdigit(static_cast<unsigned char>(s[k])))
                        ++k;
                    i = k;
                }
            }
            Token& t = push(Tok::Number, start, i);
            t.upper = t.text;
            // Binary float/double suffixes
            if (i < n && (s[i] == 'f' || s[i] == 'F' || s[i] == 'd' || s[i] == 'D')
                && !(i + 1 < n && isIdentPart(static_cast<unsigned char>(s[i + 1])))) {
                t.floatSuffix = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
                ++i;
            }
            continue;
        }

        if (c == ':') {
            if (i + 1 < n && s[i + 1] == '=') {
                i += 2;
                push(Tok::Op, start, i).upper = ":=";
                continue;
            }
            if (i + 1 < n && s[i + 1] == '"') {
                const size_t close = s.find('"', i + 2);
                if (close == std::string_view::npos) {
                    fail(1740, start);
                    return res;
                }
                i = close + 1;
                Token& t = push(Tok::Bind, start, i);
                t.value = std::string(s.substr(start + 2, close - start - 2));
                continue;
            }
            if (i + 1 < n && isIdentPart(static_cast<unsigned char>(s[i + 1]))) {
                i += 1;
                while (i < n && isIdentPart(static_cast<unsigned char>(s[i])))
                    ++i;
                Token& t = push(Tok::Bind, start, i);
                t.value = upperAscii(s.substr(start + 1, i - start - 1));
                continue;
            }
            ++i;
            push(Tok::Op, start, i).upper = ":";
            continue;
        }

        static const char* const twoChar[] = {"||", "<>", "!=", "^=", "~=", "<=", ">=", "=>", "..", "**"};
        bool matched = false;
        if (i + 1 < n) {
            for (const char* op : twoChar) {
                if (s[i] == op[0] && s[i + 1] == op[1]) {
                    i += 2;
                    push(Tok::Op, start, i).upper = op;
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        if (std::string_view("(),;.+-*/=<>@%").find(static_cast<char>(c)) != std::string_view::npos) {
            ++i;
            push(Tok::Op, start, i).upper = std::string(1, static_cast<char>(c));
            continue;
        }
        fail(911, start);
        return res;
    }
    return res;
}

} // namespace qzdb::sql
