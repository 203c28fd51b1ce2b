/*
 * Cuts a SQL*Plus script into items: client commands, SQL statements and PL/SQL blocks. Source
 * holds the text as lines plus a read position; next() gathers lines from there until something
 * ends the item, and split() repeats that until no item comes back. Substitution variables are put
 * in on the way, and DEFINE, UNDEFINE and SET commands met in the script change the variables and
 * the prefix character at once, so items must be read in script order. Where a statement ends is
 * judged on the raw line, while its kind and its final text come from the substituted one.
 */
#include "SqlScript.h"

#include <cctype>

namespace qzdb::script {

namespace {

std::string upper(std::string_view s)
{
    std::string r(s);
    // The cast matters: toupper on a negative char, such as a byte above 127 where char is signed,
    // is undefined.
    for (char& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    // Stopping at b keeps an all-blank text from running below its start; it gives an empty
    // string.
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// Shared by the word reader, the variable names and the test for a q-quote prefix. The dot is not
// a name character, so "&tab.x" names TAB and "hr.emp" is three words.
bool nameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// The words of a text outside comments, upper-cased, up to `limit`.
std::vector<std::string> words(std::string_view s, size_t limit)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size() && out.size() < limit) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 2, "--") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            // A comment left open swallows the rest of the text, so words inside it never count
            // towards the statement kind.
            const size_t e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? s.size() : e + 2;
        } else if (c == '"') {
            // A quoted identifier keeps its quotes and its case, so "BEGIN" in double quotes never
            // compares equal to the keyword BEGIN.
            const size_t e = s.find('"', i + 1);
            const size_t end = e == std::string_view::npos ? s.size() : e + 1;
            out.emplace_back(s.substr(i, end - i));
            i = end;
        } else if (nameChar(c)) {
            size_t e = i;
            while (e < s.size() && nameChar(s[e]))
                ++e;
            out.push_back(upper(s.substr(i, e - i)));
            i = e;
        } else {
            // Any other character is a word by itself, so punctuation uses up the limit as well.
            out.emplace_back(1, c);
            ++i;
        }
    }
    return out;
}

// Whether a statement that begins with these words is PL/SQL, which only a "/" line ends.
bool plsqlStart(const std::vector<std::string>& w)
{
    if (w.empty())
        return false;
    if (w[0] == "DECLARE" || w[0] == "BEGIN")
        return true;
    if (w[0] != "CREATE")
        return false;
    // Skips the optional words in front of the object kind: CREATE OR REPLACE EDITIONABLE FUNCTION
    // ends with i at 4, on FUNCTION. CREATE TABLE stops at TABLE and is plain SQL.
    size_t i = 1;
    if (i + 1 < w.size() && w[i] == "OR" && w[i + 1] == "REPLACE")
        i += 2;
    while (i < w.size() && (w[i] == "EDITIONABLE" || w[i] == "NONEDITIONABLE" || w[i] == "EDITIONING"))
        ++i;
    if (i >= w.size())
        return false;
    const std::string& k = w[i];
    return k == "FUNCTION" || k == "PROCEDURE" || k == "PACKAGE" || k == "TRIGGER" || k == "TYPE" || k == "LIBRARY";
}

// Whether the words are enough to tell: CREATE [OR REPLACE] [EDITIONABLE] and one more.
bool startKnown(const std::vector<std::string>& w)
{
    if (w.empty())
        return false;
    if (w[0] != "CREATE")
        return true;
    // OR counts for two words even when REPLACE has not been read yet. "CREATE OR" puts i at 3
    // with two words present, so the answer stays open until later lines bring the object kind.
    size_t i = 1;
    if (i < w.size() && w[i] == "OR")
        i += 2;
    while (i < w.size() && (w[i] == "EDITIONABLE" || w[i] == "NONEDITIONABLE" || w[i] == "EDITIONING"))
        ++i;
    return i < w.size();
}

struct Command {
    const char* name;
    size_t shortest; // the shortest abbreviation SQL*Plus takes
};

// The first entry that fits wins. A shortest length must stay long enough to leave SQL words and
// other commands alone: "STA" is START, while STARTUP has to be written in full.
const Command kCommands[] = {
    {"ACCEPT", 3},   {"APPEND", 1},    {"ARCHIVE", 7},  {"ATTRIBUTE", 4}, {"BREAK", 3},    {"BTITLE", 3},
    {"CHANGE", 1},   {"CLEAR", 2},     {"COLUMN", 3},   {"COMPUTE", 4},   {"CONNECT", 4},  {"COPY", 4},
    {"DEFINE", 3},   {"DEL", 3},       {"DESCRIBE", 4}, {"DISCONNECT", 4}, {"EDIT", 2},    {"EXECUTE", 4},
    {"EXIT", 4},     {"GET", 3},       {"HELP", 4},     {"HOST", 2},      {"INPUT", 1},    {"LIST", 1},
    {"PASSWORD", 5}, {"PAUSE", 3},     {"PRINT", 3},    {"PROMPT", 3},    {"QUIT", 4},     {"RECOVER", 7},
    {"REMARK", 3},   {"REPFOOTER", 4}, {"REPHEADER", 4}, {"RUN", 1},      {"SAVE", 3},     {"SET", 3},
    {"SHOW", 3},     {"SHUTDOWN", 8},  {"SPOOL", 3},    {"START", 3},     {"STARTUP", 7},  {"STORE", 3},
    {"TIMING", 4},   {"TTITLE", 3},    {"UNDEFINE", 5}, {"VARIABLE", 3},  {"WHENEVER", 8}, {"XQUERY", 6},
};

} // namespace

std::string commandName(std::string_view word)
{
    const std::string w = upper(word);
    if (w.empty())
        return {};
    for (const Command& c : kCommands) {
        const std::string_view n = c.name;
        // The word must be a prefix of the name and no longer than it. "desc" gives DESCRIBE, but
        // "DELETE" is longer than DEL and so remains SQL. The full name is returned, so callers
        // compare against one spelling only.
        if (w.size() >= c.shortest && w.size() <= n.size() && n.compare(0, w.size(), w) == 0)
            return c.name;
    }
    return {};
}

std::string firstWords(std::string_view text, size_t count)
{
    std::string out;
    size_t i = 0, n = 0;
    // Words are split at white space alone and joined by single blanks; comments and quotes get no
    // special treatment here. Trailing blanks leave i equal to b, which ends the loop without
    // adding an empty word.
    while (i < text.size() && n < count) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t b = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == b)
            break;
        if (!out.empty())
            out += ' ';
        out.append(text.substr(b, i - b));
        ++n;
    }
    return out;
}

Source::Source(std::string_view text)
{
    size_t b = 0;
    // The bound includes text.size(), so a text ending in a line feed yields one empty last line,
    // removed below. "a\n\n" keeps "a" and one empty line; an empty text keeps none.
    while (b <= text.size()) {
        size_t e = text.find('\n', b);
        if (e == std::string_view::npos)
            e = text.size();
        std::string line(text.substr(b, e - b));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        b = e + 1;
    }
    // A final line feed ends the last line; it begins none.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
}

std::string Splitter::substitute(const std::string& line, std::string* undefined)
{
    // Quotes and comments are not looked at, so variables inside literals are replaced too.
    // Inserted values are not scanned again.
    if (!defineOn_ || line.find(defineChar_) == std::string::npos)
        return line;
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        if (line[i] != defineChar_) {
            out += line[i++];
            continue;
        }
        size_t j = i + 1;
        // A doubled prefix is read like a single one: "&&x" and "&x" look up the same variable.
        const bool twice = j < line.size() && line[j] == defineChar_;
        if (twice)
            ++j;
        size_t e = j;
        while (e < line.size() && nameChar(line[e]))
            ++e;
        // A prefix with no name after it stays as text. This also lets SET DEFINE & reach
        // command() unchanged, since arguments are substituted first.
        if (e == j) {
            out.append(line, i, j - i);
            i = j;
            continue;
        }
        const std::string name = upper(std::string_view(line).substr(j, e - j));
        // One dot is used up with the name. With TAB set to emp, "&tab.x" gives "empx"; with A set
        // to hr, "&a..t" gives "hr.t".
        if (e < line.size() && line[e] == '.')
            ++e; // the concatenation character ends the name
        auto it = vars_.find(name);
        if (it == vars_.end()) {
            // Only the first missing name is kept, and a caller that passes null wants none. The
            // reference itself stays in the text as written.
            if (undefined && undefined->empty())
                *undefined = name;
            out.append(line, i, e - i);
        } else {
            out += it->second;
        }
        i = e;
    }
    return out;
}

// Applies the commands that change how later lines are read; other commands pass through
// untouched. The arguments are already substituted, so a DEFINE can build on earlier variables.
void Splitter::command(Item& it)
{
    const std::string args = trim(it.args);
    if (it.word == "DEFINE") {
        const size_t eq = args.find('=');
        if (eq == std::string::npos)
            return; // listing a variable: nothing to change
        const std::string name = upper(trim(std::string_view(args).substr(0, eq)));
        std::string value = trim(std::string_view(args).substr(eq + 1));
        // One pair of matching quotes is removed. The length test keeps a value that is a single
        // quote character from matching itself.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!name.empty())
            vars_[name] = value;
    } else if (it.word == "UNDEFINE") {
        // words() upper-cases plain names, matching the keys that DEFINE stores.
        for (const std::string& w : words(args, 64))
            vars_.erase(w);
    } else if (it.word == "SET") {
        const std::vector<std::string> w = words(args, 3);
        if (w.empty())
            return;
        const std::string option = w[0];
        const std::string value = w.size() > 1 ? w[1] : std::string();
        // Abbreviations from three letters up are taken, so DEF, DEFI and DEFINE all match, while
        // a longer word such as DEFINED does not.
        if (option.size() >= 3 && std::string_view("DEFINE").compare(0, option.size(), option) == 0) {
            if (value == "OFF") {
                defineOn_ = false;
            } else if (value == "ON") {
                defineOn_ = true;
                // ON also brings back the default prefix, undoing an earlier SET DEFINE with
                // another character.
                defineChar_ = '&';
            } else {
                // SET DEFINE c: a new prefix character, quoted or not
                const std::string raw = trim(std::string_view(args).substr(args.find_first_of(" \t") == std::string::npos
                                                                                ? args.size()
                                                                                : args.find_first_of(" \t")));
                std::string c = raw;
                if (c.size() == 3 && (c[0] == '\'' || c[0] == '"') && c[2] == c[0])
                    c = c.substr(1, 1);
                // Letters, digits, blanks and longer texts are not accepted as a prefix; the
                // current settings then stay as they are.
                if (c.size() == 1 && !std::isalnum(static_cast<unsigned char>(c[0])) &&
                    !std::isspace(static_cast<unsigned char>(c[0]))) {
                    defineOn_ = true;
                    defineChar_ = c[0];
                }
            }
        } else if (option.size() >= 5 && std::string_view("SQLBLANKLINES").compare(0, option.size(), option) == 0) {
            blankLinesEnd_ = value == "OFF";
        }
    }
}

bool Splitter::next(Source& src, Item& out)
{
    // Holds the substituted text of the statement so far. While it is empty the next line may be a
    // client command; once it has text, a line that looks like one is part of the statement.
    std::string buffer;
    bool plsql = false, known = false;
    int startLine = 0;
    std::string undefined;
    bool terminated = false;
    // the state of the text read so far, carried from line to line
    enum class In { Code, String, Quoted, Comment, QQuote } in = In::Code;
    // The character that, followed by a quote, closes the open q-quoted literal; it must outlive
    // the line because such a literal can span several.
    char qClose = 0;
    while (src.at < src.lines.size()) {
        const int lineNo = static_cast<int>(src.at) + 1;
        std::string raw = src.lines[src.at++];
        const std::string t = trim(raw);
        if (buffer.empty()) {
            if (t.empty() || t == "/" || t == "." || t.rfind("--", 0) == 0)
                continue;
            // a comment that stands alone before a statement
            if (t.rfind("/*", 0) == 0) {
                std::string_view from = std::string_view(t).substr(2);
                size_t at = src.at; // the line after the one being read
                size_t close = from.find("*/");
                while (close == std::string_view::npos && at < src.lines.size()) {
                    from = src.lines[at++];
                    close = from.find("*/");
                }
                if (close != std::string_view::npos && trim(from.substr(close + 2)).empty()) {
                    src.at = at;
                    continue;
                }
            }
            // client commands: one line each, "-" at the end continues it
            std::string word, rest;
            if (t[0] == '@') {
                const bool twice = t.size() > 1 && t[1] == '@';
                word = twice ? "@@" : "@";
                rest = t.substr(word.size());
            } else if (t[0] == '!' || t[0] == '$') {
                word = "HOST";
                rest = t.substr(1);
            } else {
                size_t e = 0;
                while (e < t.size() && nameChar(t[e]))
                    ++e;
                word = commandName(t.substr(0, e));
                rest = t.substr(e);
                // SET TRANSACTION, SET ROLE and SET CONSTRAINTS are SQL
                if (word == "SET") {
                    // Decided on the unsubstituted text; clearing the word sends the line on to
                    // the statement reader.
                    const std::vector<std::string> w = words(rest, 1);
                    if (!w.empty() && (w[0] == "TRANSACTION" || w[0] == "ROLE" || w[0] == "CONSTRAINT" ||
                                       w[0] == "CONSTRAINTS"))
                        word.clear();
                }
                if (!word.empty() && e < t.size() && !std::isspace(static_cast<unsigned char>(t[e])) &&
                    word != "REMARK" && word != "PROMPT")
                    word.clear(); // "set(" or "run.x" begin no command
            }
            if (!word.empty()) {
                Item it;
                it.kind = Item::Kind::Command;
                it.word = word;
                it.line = lineNo;
                // Returned before continuation and substitution, so a remark ending in "-" does
                // not take the next line, and an "&" in it is not reported as undefined.
                if (word == "REMARK") {
                    it.text = t;
                    out = std::move(it);
                    return true;
                }
                std::string all = rest;
                // Each round drops the closing "-" and joins the next line with a line feed.
                // Substitution waits until the whole command is joined.
                while (!all.empty() && trim(all).size() > 0 && trim(all).back() == '-' && src.at < src.lines.size()) {
                    std::string cut = trim(all);
                    cut.pop_back();
                    all = cut + "\n" + src.lines[src.at++];
                }
                it.args = substitute(all, &it.undefined);
                it.text = word + " " + trim(it.args);
                // A command with an undefined variable is still returned but changes no setting,
                // so an unresolved reference never becomes a variable's value.
                if (it.undefined.empty())
                    command(it);
                out = std::move(it);
                return true;
            }
            startLine = lineNo;
        } else if (in == In::Code && (t == "/" || t == ".")) {
            // Only in the Code state: a lone "/" or "." inside a multi-line literal or comment is
            // part of the text.
            if (t == ".") {
                // ends the statement without running it
                buffer.clear();
                known = plsql = false;
                undefined.clear();
                continue;
            }
            terminated = true;
            break;
        } else if (in == In::Code && t.empty() && !plsql && blankLinesEnd_) {
            // The blank line discards what was gathered, and the following line is read afresh,
            // perhaps as a command. PL/SQL, and blank lines inside literals or comments, do not
            // get here.
            buffer.clear();
            known = false;
            undefined.clear();
            continue;
        }
        // Where the statement ends is read from the line as written; its text is substituted.
        if (!known) {
            // Repeated for each line until the kind is settled. "create or replace" alone leaves
            // it open; "function f" on the next line makes it PL/SQL. Variables are filled in so
            // that one may supply the keyword, and null is passed because the append below reports
            // missing names.
            const std::vector<std::string> w = words(buffer + "\n" + substitute(raw, nullptr), 6);
            if (startKnown(w) || w.size() >= 6) {
                known = true;
                plsql = plsqlStart(w);
            }
        }
        // Read the line; note where a ";" outside literals and comments is the last thing on it.
        size_t lastSemicolon = std::string::npos;
        bool after = false; // something stood after the last ";"
        const std::string& ln = raw;
        for (size_t i = 0; i < ln.size(); ++i) {
            const char c = ln[i];
            switch (in) {
            case In::Comment:
                if (c == '*' && i + 1 < ln.size() && ln[i + 1] == '/') {
                    in = In::Code;
                    ++i;
                }
                continue;
            case In::String:
                if (c == '\'') {
                    // A doubled quote stands for one quote inside the literal, so both are stepped
                    // over and the literal stays open.
                    if (i + 1 < ln.size() && ln[i + 1] == '\'')
                        ++i;
                    else
                        in = In::Code;
                }
                continue;
            case In::Quoted:
                if (c == '"')
                    in = In::Code;
                continue;
            case In::QQuote:
                if (c == qClose && i + 1 < ln.size() && ln[i + 1] == '\'') {
                    in = In::Code;
                    ++i;
                }
                continue;
            case In::Code: break;
            }
            // Leaves "after" unset, so "select 1; -- note" still ends at its semicolon.
            if (c == '-' && i + 1 < ln.size() && ln[i + 1] == '-')
                break; // the rest of the line is a comment
            if (c == '/' && i + 1 < ln.size() && ln[i + 1] == '*') {
                in = In::Comment;
                ++i;
                continue;
            }
            // The q must begin a word, or follow an n that does; otherwise it is the tail of a
            // name. Without this case, the quote in q'[it's; ok]' would close the literal early
            // and expose the semicolon.
            if ((c == 'q' || c == 'Q') && i + 2 < ln.size() && ln[i + 1] == '\'' &&
                (i == 0 || !nameChar(ln[i - 1]) ||
                 ((ln[i - 1] == 'n' || ln[i - 1] == 'N') && (i == 1 || !nameChar(ln[i - 2]))))) {
                const char open = ln[i + 2];
                qClose = open == '[' ? ']' : open == '{' ? '}' : open == '(' ? ')' : open == '<' ? '>' : open;
                in = In::QQuote;
                // Lands on the opening delimiter, and the loop's own step moves past it, so it
                // cannot be taken for the closing one.
                i += 2;
                after = lastSemicolon != std::string::npos;
                continue;
            }
            if (c == '\'' || c == '"') {
                in = c == '"' ? In::Quoted : In::String;
                after = lastSemicolon != std::string::npos;
                continue;
            }
            if (c == ';') {
                lastSemicolon = i;
                // Only the last semicolon counts: "a; b;" ends at the second one, while "a; b"
                // does not end on this line.
                after = false;
                continue;
            }
            if (!std::isspace(static_cast<unsigned char>(c)) && lastSemicolon != std::string::npos)
                after = true;
        }
        // (also before the words that tell the kind: a statement of one or two words)
        const bool ends = !plsql && in == In::Code && lastSemicolon != std::string::npos && !after;
        if (!buffer.empty())
            buffer += '\n';
        // The cut comes before substitution because lastSemicolon is a position in the raw line. A
        // ";" or quote inside a variable's value therefore never ends the statement or changes the
        // scan state.
        buffer += substitute(ends ? raw.substr(0, lastSemicolon) : raw, &undefined);
        if (ends) {
            terminated = true;
            break;
        }
    }
    if (buffer.empty())
        return false;
    Item it;
    it.kind = plsql ? Item::Kind::Plsql : Item::Kind::Sql;
    it.line = startLine;
    it.undefined = undefined;
    // SQL leaves its trailing blanks; PL/SQL keeps its text as written.
    size_t e = buffer.size();
    while (e > 0 && std::isspace(static_cast<unsigned char>(buffer[e - 1])))
        --e;
    buffer.resize(e);
    if (!terminated) {
        // SQL*Plus keeps it in its buffer and runs nothing
        it.kind = Item::Kind::Command;
        // No entry in kCommands has this name, so it cannot be confused with a command typed in
        // the script. The gathered text still goes out with the item.
        it.word = "UNTERMINATED";
    }
    it.text = std::move(buffer);
    out = std::move(it);
    return true;
}

std::vector<Item> Splitter::split(std::string_view text)
{
    Source src(text);
    std::vector<Item> items;
    Item it;
    // Reusing the moved-from item is fine, because next() assigns a whole new one whenever it
    // returns true. Variables and settings live in the Splitter, not in src, so they carry over to
    // a later split().
    while (next(src, it))
        items.push_back(std::move(it));
    return items;
}

} // namespace qzdb::script
