// The block interpreter (see PlSql.h).
//
// Variables are SQLite values. An expression is run as "SELECT expr FROM dual"
// through the dialect translation, with every variable replaced by a bind
// :"qz#<slot>" that the runner binds itself; the client's binds stay binds and
// the host binds them. SQL statements inside the block go the same way, so
// whatever the translation serves in SQL is served in PL/SQL as well.
#include "PlSql.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "ObjectSql.h"
#include "OraValues.h"
#include "OracleSqlLexer.h"
#include "SqlGate.h"
#include "VornPackage.h"

#include <sqlite3.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace qzdb::plsql {

namespace {

using sql::Tok;
using sql::Token;

constexpr int kMaxDepth = 255;              // nesting of blocks, IFs and loops
constexpr size_t kMaxLine = 32767;          // DBMS_OUTPUT line limit in bytes
constexpr const char* kVarPrefix = "qz#";   // internal bind names

// ---- DBMS_OUTPUT buffers, one per connection --------------------------------

struct Output {
    bool enabled = false;
    size_t limit = 20000;    // 0: unlimited
    size_t bytes = 0;
    std::vector<std::string> lines;
    std::string partial;
    bool reading = false;    // a GET_LINE came since the last PUT
};

std::mutex& outputMutex()
{
    static std::mutex m;
    return m;
}
std::map<sqlite3*, Output>& outputs()
{
    static std::map<sqlite3*, Output> m;
    return m;
}

// The buffer dies with its connection: a function registered for that
// purpose is destroyed when SQLite closes the connection.
void forgetOutput(void* db)
{
    std::lock_guard lock(outputMutex());
    outputs().erase(static_cast<sqlite3*>(db));
}

Output& outputOf(Connection& conn)
{
    {
        std::lock_guard lock(outputMutex());
        if (auto it = outputs().find(conn.db()); it != outputs().end())
            return it->second;
    }
    // Outside the lock: SQLite calls the destructor at once when it cannot
    // register the function, and for a function of the name registered before.
    sqlite3_create_function_v2(conn.db(), "qz_plsql_output_owner", 0, SQLITE_UTF8, conn.db(), nullptr, nullptr,
                               nullptr, forgetOutput);
    std::lock_guard lock(outputMutex());
    return outputs()[conn.db()];
}

// ---- values ---------------------------------------------------------------

// A SQLite value owned by the runner; null pointer for NULL.
class Val {
public:
    Val() = default;
    explicit Val(const sqlite3_value* v)
    {
        if (v && sqlite3_value_type(const_cast<sqlite3_value*>(v)) != SQLITE_NULL)
            v_ = sqlite3_value_dup(v);
    }
    Val(const Val& o) : Val(o.v_) {}
    Val(Val&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
    Val& operator=(Val o) noexcept
    {
        std::swap(v_, o.v_);
        return *this;
    }
    ~Val() { sqlite3_value_free(v_); }
    sqlite3_value* get() const { return v_; }
    bool isNull() const { return !v_; }
    int type() const { return v_ ? sqlite3_value_type(v_) : SQLITE_NULL; }
    std::string text() const
    {
        if (!v_)
            return {};
        const unsigned char* p = sqlite3_value_text(v_);
        return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v_)));
    }
    std::string bytes() const
    {
        if (!v_)
            return {};
        const void* p = sqlite3_value_blob(v_);
        return std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v_)));
    }

private:
    sqlite3_value* v_ = nullptr;
};

// A value made by SQLite from a C++ one.
Val makeVal(sqlite3* db, const std::string* text, const int64_t* number)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr);
    if (text)
        sqlite3_bind_text64(st, 1, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else if (number)
        sqlite3_bind_int64(st, 1, *number);
    Val v;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        v = Val(sqlite3_column_value(st, 0));
    sqlite3_finalize(st);
    return v;
}

Val blobVal(sqlite3* db, const std::string& bytes)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr);
    sqlite3_bind_blob64(st, 1, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    Val v;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        v = Val(sqlite3_column_value(st, 0));
    sqlite3_finalize(st);
    return v;
}

Val textVal(sqlite3* db, const std::string& s) { return s.empty() ? Val() : makeVal(db, &s, nullptr); }
Val intVal(sqlite3* db, int64_t i) { return makeVal(db, nullptr, &i); }

// ---- errors -----------------------------------------------------------------

// An exception inside the block: an ORA error, or a user-declared exception.
struct PlError {
    int code = 0;          // ORA number (0 for a user exception without one)
    std::string message;   // text after "ORA-nnnnn: "
    int userId = -1;       // the declaration of a user exception
};

struct ReturnSignal {};

const std::map<std::string, int>& predefinedExceptions()
{
    static const std::map<std::string, int> m = {
        {"ACCESS_INTO_NULL", 6530},   {"CASE_NOT_FOUND", 6592},          {"COLLECTION_IS_NULL", 6531},
        {"CURSOR_ALREADY_OPEN", 6511}, {"DUP_VAL_ON_INDEX", 1},          {"INVALID_CURSOR", 1001},
        {"INVALID_NUMBER", 1722},     {"LOGIN_DENIED", 1017},            {"NO_DATA_FOUND", 1403},
        {"NOT_LOGGED_ON", 1012},      {"PROGRAM_ERROR", 6501},           {"ROWTYPE_MISMATCH", 6504},
        {"SELF_IS_NULL", 30625},      {"STORAGE_ERROR", 6500},           {"SUBSCRIPT_BEYOND_COUNT", 6533},
        {"SUBSCRIPT_OUTSIDE_LIMIT", 6532}, {"SYS_INVALID_ROWID", 1410},  {"TIMEOUT_ON_RESOURCE", 51},
        {"TOO_MANY_ROWS", 1422},      {"VALUE_ERROR", 6502},             {"ZERO_DIVIDE", 1476},
    };
    return m;
}

std::string messageOf(int code)
{
    switch (code) {
    case 1403: return "no data found";
    case 1422: return "exact fetch returns more than requested number of rows";
    case 1476: return "divisor is equal to zero";
    case 6502: return "PL/SQL: numeric or value error";
    case 6510: return "PL/SQL: unhandled user-defined exception";
    case 6511: return "PL/SQL: cursor already open";
    case 6592: return "CASE not found while executing CASE statement";
    case 1001: return "invalid cursor";
    case 1426: return "numeric overflow";
    default: break;
    }
    std::string m = oraMessage(code);
    return m;
}

// ---- the tree ----------------------------------------------------------------

struct Range {
    int b = 0, e = 0; // tokens [b, e)
    bool empty() const { return b >= e; }
};

enum class TypeKind { Any, Number, Integer, Text, Char, Date, Boolean, Lob };
struct VarType {
    TypeKind kind = TypeKind::Any;
    size_t length = 0; // Text and Char: bytes
    bool object = false; // of an object type or XMLTYPE: its attributes and methods are reached with "."
};

struct Decl {
    std::string name;
    int slot = -1;
    VarType type;
    bool constant = false, notNull = false;
    Range init;
    bool exception = false;
    int tok = 0;
};

struct Target {
    bool bind = false;
    std::string name; // bind name
    int slot = -1;
};

struct Stmt;
using StmtList = std::vector<std::unique_ptr<Stmt>>;

struct Handler {
    std::vector<int> codes;
    std::vector<int> userIds;
    bool others = false;
    StmtList body;
};

struct Block {
    std::deque<Decl> decls; // the parser keeps pointers to these
    StmtList body;
    std::vector<Handler> handlers;
};

enum class K { Null, Assign, If, Loop, While, For, Exit, Continue, Nested, Raise, Reraise, Return, Sql, Call, Open };

struct Stmt {
    K kind = K::Null;
    int tok = 0;
    Target target;
    Range expr;                      // assignment value, EXIT/CONTINUE WHEN, WHILE condition, SQL text
    std::vector<Range> conds;        // IF / ELSIF
    std::vector<StmtList> branches;  // one per condition, then ELSE when present
    std::string label;               // loops; EXIT/CONTINUE target
    int slot = -1;                   // FOR index
    Range lo, hi;
    bool reverse = false;
    StmtList body;
    std::unique_ptr<Block> block;
    int code = 0, userId = -1;       // RAISE
    std::string package, routine;    // calls
    std::vector<Range> args;
    std::string schema;              // VORN calls: the owner named, or empty
    std::vector<std::string> argNames; // VORN calls: the parameter of each argument
    bool function = false;           // VORN calls: the result goes to `target`
};

// ---- parsing ---------------------------------------------------------------

struct Scope {
    std::map<std::string, int> vars;       // name -> slot
    std::map<std::string, int> exceptions; // name -> user id
};

class Parser {
public:
    Parser(std::string_view text, const std::vector<Token>& toks) : text_(text), t_(toks) {}

    std::unique_ptr<Block> parseTop()
    {
        auto b = parseBlockAfterHead(true);
        accept(";");
        if (p_ < t_.size())
            syntax("end-of-file");
        return b;
    }

    std::vector<Decl*> slotDecls; // by slot
    std::vector<bool> slotBoolean;
    std::map<int, int> userCodes; // user id -> PRAGMA EXCEPTION_INIT number
    std::vector<std::string> userNames;

    // Line and column of a token, as the server counts them.
    std::pair<int, int> where(int tok) const
    {
        size_t off = tok < static_cast<int>(t_.size()) ? static_cast<size_t>(t_[static_cast<size_t>(tok)].offset) : text_.size();
        int line = 1, col = 1;
        for (size_t i = 0; i < off && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        return {line, col};
    }

    [[noreturn]] void compileError(int tok, const std::string& pls) const
    {
        auto [line, col] = where(tok);
        raise(6550, "line " + std::to_string(line) + ", column " + std::to_string(col) + ":\n" + pls);
    }

    [[noreturn]] void syntax(const char* expecting) const
    {
        std::string sym = p_ < t_.size() ? t_[p_].text : std::string("end-of-file");
        if (p_ < t_.size() && t_[p_].kind == Tok::Word)
            sym = t_[p_].upper;
        compileError(static_cast<int>(p_), "PLS-00103: Encountered the symbol \"" + sym +
                                                "\" when expecting one of the following:\n\n   " + expecting);
    }

    [[noreturn]] void unsupported(int tok, const std::string& what) const
    {
        (void)tok;
        raise(3001, "unimplemented feature (PL/SQL " + what + ")");
    }

private:
    std::string_view text_;
    const std::vector<Token>& t_;
    size_t p_ = 0;
    int depth_ = 0;
    std::vector<Scope> scopes_;
    int userCount_ = 0;
    std::vector<std::string> loops_; // labels of the loops around ("" for none)
    std::string pendingLabel_;       // the label just read, for the statement after it

    struct DepthGuard {
        explicit DepthGuard(Parser& p) : p_(p)
        {
            if (++p_.depth_ > kMaxDepth)
                p_.compileError(static_cast<int>(p_.p_), "PLS-00123: program too large (Diana nodes)");
        }
        ~DepthGuard() { --p_.depth_; }
        Parser& p_;
    };

    bool atEnd() const { return p_ >= t_.size(); }
    const Token& cur() const { return t_[p_]; }
    bool isWord(size_t i, const char* w) const { return i < t_.size() && t_[i].kind == Tok::Word && t_[i].upper == w; }
    bool isOp(size_t i, const char* o) const { return i < t_.size() && t_[i].kind == Tok::Op && t_[i].upper == o; }
    bool peekWord(const char* w) const { return isWord(p_, w); }
    bool peekOp(const char* o) const { return isOp(p_, o); }
    bool accept(const char* w)
    {
        if (peekWord(w) || peekOp(w)) {
            ++p_;
            return true;
        }
        return false;
    }
    void expect(const char* w)
    {
        if (!accept(w))
            syntax(w);
    }
    std::string identifier()
    {
        if (atEnd() || (cur().kind != Tok::Word && cur().kind != Tok::QuotedIdent))
            syntax("an identifier");
        std::string n = cur().kind == Tok::Word ? cur().upper : cur().value;
        ++p_;
        return n;
    }

    int findVar(const std::string& n) const
    {
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
            if (auto it = s->vars.find(n); it != s->vars.end())
                return it->second;
        return -1;
    }
    int findException(const std::string& n) const
    {
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
            if (auto it = s->exceptions.find(n); it != s->exceptions.end())
                return it->second;
        return -1;
    }

    // Tokens up to one of the stop words or operators at nesting depth 0.
    Range scan(std::initializer_list<const char*> stops)
    {
        Range r{static_cast<int>(p_), static_cast<int>(p_)};
        int depth = 0;
        for (; p_ < t_.size(); ++p_) {
            const Token& k = t_[p_];
            if (depth == 0) {
                bool stop = k.kind == Tok::Op && k.upper == ";";
                for (const char* s : stops)
                    stop |= (k.kind == Tok::Word || k.kind == Tok::Op) && k.upper == s;
                if (stop)
                    break;
            }
            if (k.kind == Tok::Op && k.upper == "(")
                ++depth;
            else if (k.kind == Tok::Op && k.upper == ")")
                --depth;
            else if (k.kind == Tok::Word && k.upper == "CASE")
                ++depth;
            else if (k.kind == Tok::Word && k.upper == "END" && depth > 0)
                --depth;
            if (depth < 0)
                syntax(";");
        }
        r.e = static_cast<int>(p_);
        return r;
    }
    Range expression(std::initializer_list<const char*> stops)
    {
        Range r = scan(stops);
        if (r.empty())
            syntax("an expression");
        return r;
    }

    VarType parseType()
    {
        VarType vt;
        if (atEnd())
            syntax("a type");
        size_t start = p_;
        std::string n = identifier();
        if (peekOp(".") && conn) {
            // [schema.]type: an object type or SYS.XMLTYPE, whose values are held in their stored form
            const size_t at = p_;
            ++p_;
            const std::string second = atEnd() ? std::string() : identifier();
            if (!peekOp("%") && !second.empty() &&
                ((n == "SYS" && second == "XMLTYPE") || cachedObjectType(*conn, n, second))) {
                vt.object = true;
                return vt;
            }
            p_ = at;
        } else if (!peekOp("%") && conn && (n == "XMLTYPE" || cachedObjectType(*conn, conn->currentSchema(), n))) {
            vt.object = true;
            return vt;
        }
        if (accept(".")) {
            // table.column%TYPE
            identifier();
            if (accept("%")) {
                if (!accept("TYPE"))
                    syntax("TYPE");
                return typeOfColumn(start);
            }
            unsupported(static_cast<int>(start), "type " + n);
        }
        if (accept("%")) {
            if (accept("TYPE")) {
                int slot = findVar(n);
                if (slot < 0)
                    compileError(static_cast<int>(start), "PLS-00201: identifier '" + n + "' must be declared");
                return slotDecls[static_cast<size_t>(slot)]->type;
            }
            unsupported(static_cast<int>(start), "%ROWTYPE");
        }
        auto lengthArg = [&](bool required) -> size_t {
            if (!accept("(")) {
                if (required)
                    compileError(static_cast<int>(p_), "PLS-00215: String length constraints must be in range (1 .. 32767)");
                return 0;
            }
            if (atEnd() || cur().kind != Tok::Number)
                syntax("a number");
            long long v = std::strtoll(cur().text.c_str(), nullptr, 10);
            ++p_;
            if (accept("CHAR"))
                v *= 4;
            else
                accept("BYTE");
            expect(")");
            if (v < 1 || v > 32767 * 4)
                compileError(static_cast<int>(start), "PLS-00215: String length constraints must be in range (1 .. 32767)");
            return static_cast<size_t>(v);
        };
        auto skipPrecision = [&] {
            if (accept("(")) {
                while (!atEnd() && !peekOp(")"))
                    ++p_;
                expect(")");
            }
        };
        static const std::set<std::string> numbers = {"NUMBER", "FLOAT", "REAL", "DECIMAL", "DEC", "NUMERIC",
                                                        "BINARY_FLOAT", "BINARY_DOUBLE", "DOUBLE"};
        static const std::set<std::string> integers = {"PLS_INTEGER", "BINARY_INTEGER", "INTEGER", "INT",
                                                         "SMALLINT", "NATURAL", "NATURALN", "POSITIVE",
                                                         "POSITIVEN", "SIGNTYPE", "SIMPLE_INTEGER"};
        if (n == "DOUBLE")
            accept("PRECISION");
        if (numbers.count(n)) {
            vt.kind = TypeKind::Number;
            skipPrecision();
        } else if (integers.count(n)) {
            vt.kind = (n == "INTEGER" || n == "INT" || n == "SMALLINT") ? TypeKind::Number : TypeKind::Integer;
        } else if (n == "VARCHAR2" || n == "VARCHAR" || n == "NVARCHAR2" || n == "STRING") {
            vt.kind = TypeKind::Text;
            vt.length = lengthArg(true);
        } else if (n == "CHAR" || n == "NCHAR" || n == "CHARACTER") {
            vt.kind = TypeKind::Char;
            vt.length = lengthArg(false);
            if (vt.length == 0)
                vt.length = 1;
        } else if (n == "LONG") {
            vt.kind = TypeKind::Text;
            vt.length = 32760;
        } else if (n == "ROWID" || n == "UROWID") {
            vt.kind = TypeKind::Text;
            vt.length = 4000;
            skipPrecision();
        } else if (n == "DATE") {
            vt.kind = TypeKind::Date;
        } else if (n == "TIMESTAMP") {
            vt.kind = TypeKind::Any;
            skipPrecision();
        } else if (n == "BOOLEAN") {
            vt.kind = TypeKind::Boolean;
        } else if (n == "CLOB" || n == "NCLOB" || n == "BLOB") {
            vt.kind = TypeKind::Lob;
        } else {
            unsupported(static_cast<int>(start), "type " + n);
        }
        return vt;
    }

    // The type of a table column, from what the table declares.
    VarType typeOfColumn(size_t start);
    std::unique_ptr<Stmt> vornCall(std::unique_ptr<Stmt>& s);

public:
    Connection* conn = nullptr;

private:
    void parseDeclarations(Block& b)
    {
        while (!atEnd() && !peekWord("BEGIN")) {
            int tok = static_cast<int>(p_);
            if (peekWord("PRAGMA")) {
                ++p_;
                if (!accept("EXCEPTION_INIT"))
                    unsupported(tok, "PRAGMA");
                expect("(");
                std::string n = identifier();
                expect(",");
                bool neg = accept("-");
                if (atEnd() || cur().kind != Tok::Number)
                    syntax("a number");
                long long code = std::strtoll(cur().text.c_str(), nullptr, 10);
                ++p_;
                expect(")");
                expect(";");
                int id = findException(n);
                if (id < 0)
                    compileError(tok, "PLS-00109: unknown exception name '" + n + "' in PRAGMA EXCEPTION_INIT");
                // Numbers are SQLCODEs: negative, or 100 for "no data found" (whose -1403 is refused).
                long long ora = neg ? code : code == 100 ? 1403 : 0;
                if (ora <= 0 || ora > 1000000 || (neg && code == 1403))
                    compileError(tok, "PLS-00701: illegal ORACLE error number " + std::string(neg ? "-" : "") +
                                          std::to_string(code) + " for PRAGMA EXCEPTION_INIT");
                userCodes[id] = static_cast<int>(ora);
                continue;
            }
            if (peekWord("CURSOR") || peekWord("TYPE") || peekWord("SUBTYPE") || peekWord("PROCEDURE")
                || peekWord("FUNCTION"))
                unsupported(tok, "declaration " + cur().upper);
            Decl d;
            d.tok = tok;
            d.name = identifier();
            if (scopes_.back().vars.count(d.name) || scopes_.back().exceptions.count(d.name))
                compileError(tok, "PLS-00371: at most one declaration for '" + d.name + "' is permitted");
            if (accept("EXCEPTION")) {
                expect(";");
                d.exception = true;
                d.slot = userCount_++;
                userNames.push_back(d.name);
                scopes_.back().exceptions[d.name] = d.slot;
                b.decls.push_back(std::move(d));
                continue;
            }
            d.constant = accept("CONSTANT");
            d.type = parseType();
            if (accept("NOT")) {
                expect("NULL");
                d.notNull = true;
            }
            if (accept(":=") || accept("DEFAULT"))
                d.init = expression({});
            expect(";");
            if ((d.constant || d.notNull) && d.init.empty())
                compileError(tok, d.constant ? "PLS-00322: declaration of a constant '" + d.name + "' must contain an initialization assignment"
                                              : "PLS-00218: a variable declared NOT NULL must have an initialization assignment");
            d.slot = static_cast<int>(slotDecls.size());
            b.decls.push_back(std::move(d));
            slotDecls.push_back(&b.decls.back());
            slotBoolean.push_back(b.decls.back().type.kind == TypeKind::Boolean);
            scopes_.back().vars[b.decls.back().name] = b.decls.back().slot;
        }
    }

    // [DECLARE ...] BEGIN ... [EXCEPTION ...] END [label]
    std::unique_ptr<Block> parseBlockAfterHead(bool top)
    {
        DepthGuard g(*this);
        auto b = std::make_unique<Block>();
        scopes_.emplace_back();
        (void)top;
        if (accept("DECLARE"))
            parseDeclarations(*b);
        expect("BEGIN");
        b->body = parseStatements({"END", "EXCEPTION"});
        if (b->body.empty())
            syntax("a statement");
        if (accept("EXCEPTION")) {
            while (accept("WHEN")) {
                Handler h;
                do {
                    int tok = static_cast<int>(p_);
                    std::string n = identifier();
                    if (n == "OTHERS") {
                        h.others = true;
                    } else if (int id = findException(n); id >= 0) {
                        h.userIds.push_back(id);
                    } else if (auto it = predefinedExceptions().find(n); it != predefinedExceptions().end()) {
                        h.codes.push_back(it->second);
                    } else {
                        compileError(tok, "PLS-00201: identifier '" + n + "' must be declared");
                    }
                } while (accept("OR"));
                expect("THEN");
                h.body = parseStatements({"END", "WHEN"});
                if (h.body.empty())
                    syntax("a statement");
                b->handlers.push_back(std::move(h));
            }
            if (b->handlers.empty())
                syntax("WHEN");
        }
        expect("END");
        if (!atEnd() && cur().kind == Tok::Word && !peekWord("IF") && !peekWord("LOOP"))
            ++p_; // the block's label
        scopes_.pop_back();
        return b;
    }

    StmtList parseStatements(std::initializer_list<const char*> ends)
    {
        StmtList out;
        for (;;) {
            if (atEnd())
                syntax("END");
            bool end = false;
            for (const char* e : ends)
                end |= peekWord(e);
            if (end)
                return out;
            out.push_back(parseStatement());
        }
    }

    Target target()
    {
        Target tg;
        int tok = static_cast<int>(p_);
        if (!atEnd() && cur().kind == Tok::Bind) {
            tg.bind = true;
            tg.name = cur().value;
            ++p_;
            return tg;
        }
        std::string n = identifier();
        tg.slot = findVar(n);
        if (tg.slot < 0)
            compileError(tok, "PLS-00201: identifier '" + n + "' must be declared");
        if (slotDecls[static_cast<size_t>(tg.slot)] && slotDecls[static_cast<size_t>(tg.slot)]->constant)
            compileError(tok, "PLS-00363: expression '" + n + "' cannot be used as an assignment target");
        return tg;
    }

    std::unique_ptr<Stmt> parseLoopBody(std::unique_ptr<Stmt> s)
    {
        expect("LOOP");
        loops_.push_back(s->label);
        s->body = parseStatements({"END"});
        loops_.pop_back();
        if (s->body.empty())
            syntax("a statement");
        expect("END");
        expect("LOOP");
        if (!atEnd() && cur().kind == Tok::Word)
            ++p_;
        expect(";");
        return s;
    }

    std::unique_ptr<Stmt> parseStatement()
    {
        DepthGuard g(*this);
        auto s = std::make_unique<Stmt>();
        s->tok = static_cast<int>(p_);
        s->label = std::move(pendingLabel_);
        pendingLabel_.clear();
        // <<label>>
        if (peekOp("<") && isOp(p_ + 1, "<")) {
            p_ += 2;
            pendingLabel_ = identifier();
            expect(">");
            expect(">");
            return parseStatement();
        }
        const Token& k = cur();
        if (auto call = vornCall(s))
            return call;
        if (k.kind == Tok::Bind || (k.kind == Tok::Word && isOp(p_ + 1, ":="))
            || (k.kind == Tok::QuotedIdent && isOp(p_ + 1, ":="))) {
            s->kind = K::Assign;
            s->target = target();
            expect(":=");
            s->expr = expression({});
            expect(";");
            return s;
        }
        if (k.kind == Tok::QuotedIdent)
            unsupported(s->tok, "call");
        if (k.kind != Tok::Word)
            syntax("a statement");
        const std::string w = k.upper;
        if (w == "NULL") {
            ++p_;
            expect(";");
            return s;
        }
        if (w == "DECLARE" || w == "BEGIN") {
            s->kind = K::Nested;
            s->block = parseBlockAfterHead(false);
            expect(";");
            return s;
        }
        if (w == "IF") {
            ++p_;
            s->kind = K::If;
            s->conds.push_back(expression({"THEN"}));
            expect("THEN");
            s->branches.push_back(parseStatements({"ELSIF", "ELSE", "END"}));
            while (accept("ELSIF")) {
                s->conds.push_back(expression({"THEN"}));
                expect("THEN");
                s->branches.push_back(parseStatements({"ELSIF", "ELSE", "END"}));
            }
            if (accept("ELSE"))
                s->branches.push_back(parseStatements({"END"}));
            for (const StmtList& l : s->branches)
                if (l.empty())
                    syntax("a statement");
            expect("END");
            expect("IF");
            expect(";");
            return s;
        }
        if (w == "LOOP") {
            s->kind = K::Loop;
            return parseLoopBody(std::move(s));
        }
        if (w == "WHILE") {
            ++p_;
            s->kind = K::While;
            s->expr = expression({"LOOP"});
            return parseLoopBody(std::move(s));
        }
        if (w == "FOR") {
            ++p_;
            s->kind = K::For;
            int tok = static_cast<int>(p_);
            std::string n = identifier();
            expect("IN");
            s->reverse = accept("REVERSE");
            if (peekOp("("))
                unsupported(tok, "cursor FOR loop");
            s->lo = expression({".."});
            if (!accept(".."))
                unsupported(tok, "cursor FOR loop");
            s->hi = expression({"LOOP"});
            // The index is a read-only integer of its own scope.
            scopes_.emplace_back();
            auto holder = std::make_unique<Block>();
            Decl d;
            d.name = n;
            d.type.kind = TypeKind::Integer;
            d.constant = true;
            d.slot = static_cast<int>(slotDecls.size());
            d.tok = tok;
            holder->decls.push_back(d);
            slotDecls.push_back(&holder->decls.back());
            slotBoolean.push_back(false);
            scopes_.back().vars[n] = d.slot;
            s->slot = d.slot;
            s->block = std::move(holder); // keeps the index declaration alive
            auto r = parseLoopBody(std::move(s));
            scopes_.pop_back();
            return r;
        }
        if (w == "EXIT" || w == "CONTINUE") {
            ++p_;
            s->kind = w == "EXIT" ? K::Exit : K::Continue;
            s->label.clear();
            if (!atEnd() && cur().kind == Tok::Word && !peekWord("WHEN"))
                s->label = identifier();
            if (loops_.empty())
                compileError(s->tok, "PLS-00376: illegal EXIT/CONTINUE statement; it must appear inside a loop");
            if (!s->label.empty() && std::find(loops_.begin(), loops_.end(), s->label) == loops_.end())
                compileError(s->tok, "PLS-00373: EXIT label '" + s->label + "' must label a LOOP statement");
            if (accept("WHEN"))
                s->expr = expression({});
            expect(";");
            return s;
        }
        if (w == "RETURN") {
            ++p_;
            s->kind = K::Return;
            if (!peekOp(";"))
                compileError(s->tok, "PLS-00372: In a procedure, RETURN statement cannot contain an expression");
            expect(";");
            return s;
        }
        if (w == "RAISE") {
            ++p_;
            if (accept(";")) {
                s->kind = K::Reraise;
                return s;
            }
            s->kind = K::Raise;
            int tok = static_cast<int>(p_);
            std::string n = identifier();
            if (int id = findException(n); id >= 0)
                s->userId = id;
            else if (auto it = predefinedExceptions().find(n); it != predefinedExceptions().end())
                s->code = it->second;
            else
                compileError(tok, "PLS-00201: identifier '" + n + "' must be declared");
            expect(";");
            return s;
        }
        static const std::set<std::string> sqlWords = {"SELECT", "WITH", "INSERT", "UPDATE", "DELETE", "MERGE",
                                                        "COMMIT", "ROLLBACK", "SAVEPOINT", "LOCK", "SET"};
        if (sqlWords.count(w)) {
            s->kind = K::Sql;
            s->expr = scan({});
            expect(";");
            return s;
        }
        if (w == "OPEN") {
            ++p_;
            if (atEnd() || cur().kind != Tok::Bind)
                unsupported(s->tok, "OPEN of a declared cursor");
            s->kind = K::Open;
            s->target.bind = true;
            s->target.name = cur().value;
            ++p_;
            expect("FOR");
            if (!peekWord("SELECT") && !peekWord("WITH"))
                unsupported(s->tok, "OPEN FOR of a dynamic text");
            s->expr = scan({});
            expect(";");
            return s;
        }
        // Calls of the server packages the engine serves.
        size_t q = p_;
        if (isWord(q, "SYS") && isOp(q + 1, "."))
            q += 2;
        std::string pkg = q < t_.size() && t_[q].kind == Tok::Word ? t_[q].upper : std::string();
        if (w == "RAISE_APPLICATION_ERROR" || ((pkg == "DBMS_OUTPUT" || pkg == "DBMS_LOB" || pkg == "DBMS_APPLICATION_INFO") && isOp(q + 1, "."))) {
            s->kind = K::Call;
            if (w == "RAISE_APPLICATION_ERROR") {
                s->routine = w;
                ++p_;
            } else {
                p_ = q + 2;
                s->package = pkg;
                s->routine = identifier();
            }
            if (accept("(")) {
                if (!accept(")")) {
                    do {
                        // Named notation: the name is the routine's parameter, not ours.
                        if (!atEnd() && cur().kind == Tok::Word && isOp(p_ + 1, "=>"))
                            p_ += 2;
                        s->args.push_back(expression({",", ")"}));
                    } while (accept(","));
                    expect(")");
                }
            }
            expect(";");
            return s;
        }
        static const std::set<std::string> ddl = {"CREATE", "DROP", "ALTER", "TRUNCATE", "GRANT", "REVOKE",
                                                   "COMMENT", "RENAME", "ANALYZE"};
        if (ddl.count(w))
            syntax("begin case declare exit for goto if loop mod null pragma raise return select update while with");
        unsupported(s->tok, "statement " + w);
    }
};

// [schema.]VORN.routine(name => value, ...); as a procedure, or a function
// whose result is assigned to a bind. Names may be quoted or not.
std::unique_ptr<Stmt> Parser::vornCall(std::unique_ptr<Stmt>& s)
{
    auto nameAt = [&](size_t i) -> std::string {
        if (i >= t_.size())
            return {};
        if (t_[i].kind == Tok::Word)
            return t_[i].upper;
        if (t_[i].kind == Tok::QuotedIdent)
            return t_[i].value;
        return {};
    };
    size_t q = p_;
    bool assigned = false;
    if (q < t_.size() && t_[q].kind == Tok::Bind && isOp(q + 1, ":=")) {
        assigned = true;
        q += 2;
    }
    std::string schema;
    if (nameAt(q).empty() || !isOp(q + 1, "."))
        return nullptr;
    if (nameAt(q) != "VORN") {
        if (nameAt(q + 2) != "VORN" || !isOp(q + 3, "."))
            return nullptr;
        schema = nameAt(q);
        q += 2;
    }
    if (nameAt(q + 2).empty())
        return nullptr;
    if (assigned) {
        s->target = target();
        expect(":=");
    }
    p_ = q + 2;
    int tok = static_cast<int>(p_);
    s->kind = K::Call;
    s->package = "VORN";
    s->schema = schema;
    s->routine = identifier();
    s->function = assigned;
    bool function = false;
    if (!vorn::hasRoutine(s->routine, &function))
        compileError(tok, "PLS-00302: component '" + s->routine + "' must be declared");
    if (assigned && !function)
        compileError(tok, "PLS-00222: no function with name '" + s->routine + "' exists in this scope");
    if (!assigned && function)
        compileError(tok, "PLS-00221: '" + s->routine + "' is not a procedure or is undefined");
    if (accept("(") && !accept(")")) {
        do {
            if (atEnd() || !(cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent) || !isOp(p_ + 1, "=>"))
                compileError(static_cast<int>(p_), "PLS-00306: wrong number or types of arguments in call to '" +
                                                       s->routine + "'");
            s->argNames.push_back(identifier());
            ++p_;
            s->args.push_back(expression({",", ")"}));
        } while (accept(","));
        expect(")");
    }
    expect(";");
    return std::move(s);
}

VarType Parser::typeOfColumn(size_t start)
{
    VarType vt;
    std::string table = t_[start].kind == Tok::Word ? t_[start].upper : t_[start].value;
    std::string column = t_[start + 2].kind == Tok::Word ? t_[start + 2].upper : t_[start + 2].value;
    if (!conn)
        return vt;
    Translation tr = translateStatement("SELECT " + sql::quoteIdent(column) + " FROM " + sql::quoteIdent(table),
                                        std::string(), conn);
    sqlite3_stmt* st = nullptr;
    if (tr.errorCode || sqlite3_prepare_v2(conn->db(), tr.sql.c_str(), -1, &st, nullptr) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        compileError(static_cast<int>(start), "PLS-00201: identifier '" + table + "." + column + "' must be declared");
    }
    const char* decl = sqlite3_column_decltype(st, 0);
    OracleColumnType ct = parseOracleDeclType(decl ? decl : "");
    sqlite3_finalize(st);
    switch (ct.sqlt) {
    case 2: vt.kind = TypeKind::Number; break;
    case 1: vt.kind = TypeKind::Text; vt.length = static_cast<size_t>(ct.size > 0 ? ct.size : 4000); break;
    case 96: vt.kind = TypeKind::Char; vt.length = static_cast<size_t>(ct.size > 0 ? ct.size : 1); break;
    case 12: vt.kind = TypeKind::Date; break;
    case 112:
    case 113: vt.kind = TypeKind::Lob; break;
    default: break;
    }
    return vt;
}

// ---- running ---------------------------------------------------------------

enum class Flow { Normal, Exit, Continue };

struct FlowState {
    Flow flow = Flow::Normal;
    std::string label;
};

class Runner {
public:
    Runner(Connection& conn, Host& host, const std::vector<Token>& toks, Parser& parser)
        : conn_(conn), host_(host), t_(toks), parser_(parser), slots_(parser.slotDecls.size())
    {
    }

    void runTop(Block& b)
    {
        try {
            FlowState f = runBlock(b);
            (void)f;
        } catch (const ReturnSignal&) {
        } catch (PlError& e) {
            if (e.userId >= 0 && e.code == 0)
                raise(6510, messageOf(6510));
            raise(e.code, e.message);
        }
    }

    bool blockSavepoint = false;
    bool blockBegan = false; // the block's first change began the transaction
    sqlite3_int64 changesAtBegin = 0;
    bool lockedOrSet = false; // LOCK TABLE and SET TRANSACTION begin one of their own
    bool madeSavepoint = false;
    unsigned lastRowCount = 0; // rows the last DML statement changed

private:
    Connection& conn_;
    Host& host_;
    const std::vector<Token>& t_;
    Parser& parser_;
    std::vector<Val> slots_;
    Val rowCount_;        // SQL%ROWCOUNT: NULL before the first statement
    std::vector<PlError> handling_;

    // ---- text of SQL with the block's variables as binds ----

    std::string varBind(int slot) const { return ":\"" + std::string(kVarPrefix) + std::to_string(slot) + "\""; }

    std::string sqlText(Range r) const
    {
        std::string out;
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (!out.empty())
                out += ' ';
            if (k.kind == Tok::Word) {
                bool qualified = i > r.b && t_[static_cast<size_t>(i - 1)].kind == Tok::Op && t_[static_cast<size_t>(i - 1)].upper == ".";
                bool call = i + 1 < r.e && t_[static_cast<size_t>(i + 1)].kind == Tok::Op && t_[static_cast<size_t>(i + 1)].upper == "(";
                bool qualifier = i + 1 < r.e && t_[static_cast<size_t>(i + 1)].kind == Tok::Op && t_[static_cast<size_t>(i + 1)].upper == ".";
                if (!qualified && !call && qualifier && varSlot(k, i) >= 0) {
                    out += varBind(varSlot(k, i)); // an object variable: v.attr, v.getClobVal()
                    continue;
                }
                if (!qualified && !call && !qualifier) {
                    if (k.upper == "SQL" && i + 2 < r.e && t_[static_cast<size_t>(i + 1)].upper == "%") {
                        const std::string& attr = t_[static_cast<size_t>(i + 2)].upper;
                        if (attr == "ROWCOUNT") {
                            out += ":\"qz#rowcount\"";
                            i += 2;
                            continue;
                        }
                        if (attr == "FOUND" || attr == "NOTFOUND" || attr == "ISOPEN") {
                            out += "(:\"qz#" + std::string(attr == "FOUND" ? "found" : attr == "NOTFOUND" ? "notfound" : "isopen") + "\" = 1)";
                            i += 2;
                            continue;
                        }
                    }
                    int slot = varSlot(k, i);
                    if (slot >= 0) {
                        out += parser_.slotBoolean[static_cast<size_t>(slot)] ? "(" + varBind(slot) + " = 1)" : varBind(slot);
                        continue;
                    }
                    if (k.upper == "TRUE" || k.upper == "FALSE") {
                        out += k.upper == "TRUE" ? "(1 = 1)" : "(1 = 0)";
                        continue;
                    }
                    if (k.upper == "SQLCODE") {
                        out += ":\"qz#sqlcode\"";
                        continue;
                    }
                    if (k.upper == "SQLERRM") {
                        out += ":\"qz#sqlerrm\"";
                        continue;
                    }
                }
            }
            out += k.text;
        }
        return out;
    }

    // The variable a word names at this place of the text (resolved by the parser's scopes).
    int varSlot(const Token& k, int tokIndex) const
    {
        auto it = resolved.find(tokIndex);
        (void)k;
        return it == resolved.end() ? -1 : it->second;
    }

public:
    std::map<int, int> resolved; // token index -> slot, for words that name a variable

private:
    // ---- running SQL ----

    struct Cursor {
        sqlite3_stmt* st = nullptr;
        ~Cursor() { sqlite3_finalize(st); }
    };

    Translation translate(const std::string& text, int tok)
    {
        Translation tr = translateStatement(text, std::string(), &conn_);
        if (tr.errorCode) {
            (void)tok;
            raise(tr.errorCode, tr.errorText.empty() ? oraMessage(tr.errorCode) : tr.errorText);
        }
        return tr;
    }

    void bindAll(const Translation& tr, sqlite3_stmt* st)
    {
        const int n = sqlite3_bind_parameter_count(st);
        for (int k = 1; k <= n; ++k) {
            const char* pname = sqlite3_bind_parameter_name(st, k);
            if (!pname)
                continue; // a number the translation left out (an INTO target)
            std::string name;
            if (pname && pname[0] == '?') {
                size_t i = static_cast<size_t>(std::atoi(pname + 1));
                if (i >= 1 && i <= tr.bindNames.size())
                    name = tr.bindNames[i - 1];
            }
            if (name.rfind(kVarPrefix, 0) == 0) {
                std::string what = name.substr(3);
                Val v;
                if (what == "rowcount")
                    v = rowCount_;
                else if (what == "found" || what == "notfound")
                    v = rowCount_.isNull() ? Val() : intVal(conn_.db(), (sqlite3_value_int64(rowCount_.get()) > 0) == (what == "found"));
                else if (what == "isopen")
                    v = intVal(conn_.db(), 0);
                else if (what == "sqlcode")
                    v = intVal(conn_.db(), sqlCode());
                else if (what == "sqlerrm")
                    v = textVal(conn_.db(), sqlErrm());
                else
                    v = slots_[static_cast<size_t>(std::atoi(what.c_str()))];
                if (v.isNull())
                    sqlite3_bind_null(st, k);
                else
                    sqlite3_bind_value(st, k, v.get());
            } else {
                host_.bindIn(st, k, name);
            }
        }
    }

    void prepare(const Translation& tr, Cursor& c)
    {
        for (const std::string& pre : tr.prelude)
            conn_.execUser(pre);
        for (int attempt = 0; attempt < 4; ++attempt) {
            int rc = sqlite3_prepare_v2(conn_.db(), tr.sql.c_str(), static_cast<int>(tr.sql.size()), &c.st, nullptr);
            if (rc == SQLITE_OK && c.st)
                return;
            std::string m = sqlite3_errmsg(conn_.db());
            std::string schema;
            if (m.rfind("no such table: ", 0) == 0 && m.find('.') != std::string::npos)
                schema = m.substr(15, m.find('.') - 15);
            if (!schema.empty() && conn_.attachSchema(schema))
                continue;
            if (rc == SQLITE_OK)
                raise(900);
            throw OraException(mapSqliteError(conn_.db(), rc, SqlVerb::Other, conn_.currentSchema()));
        }
        raise(942);
    }

    bool step(Cursor& c, SqlVerb verb)
    {
        int rc = sqlite3_step(c.st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        OraError e = mapSqliteError(conn_.db(), rc, verb, conn_.currentSchema());
        if (conn_.breakRequested())
            e = OraError{1013, oraMessage(1013), -1, false};
        throw OraException(e);
    }

    // Runs "SELECT <text> FROM dual" and gives the value.
    Val evalText(const std::string& expr, int tok)
    {
        Translation tr = translate("SELECT " + expr + " FROM dual", tok);
        Cursor c;
        try {
            prepare(tr, c);
        } catch (const OraException& e) {
            if (e.error().code == 904)
                undeclared(e.error().message, tok);
            throw;
        }
        bindAll(tr, c.st);
        if (!step(c, SqlVerb::Other))
            return Val();
        return Val(sqlite3_column_value(c.st, 0));
    }

    [[noreturn]] void undeclared(const std::string& msg, int tok)
    {
        // ORA-00904 in a pure expression: the name is no variable of the block.
        std::string name = msg;
        auto q = name.find('"');
        if (q != std::string::npos) {
            auto q2 = name.find('"', q + 1);
            name = name.substr(q + 1, q2 == std::string::npos ? std::string::npos : q2 - q - 1);
            if (auto dot = name.rfind('.'); dot != std::string::npos)
                name = name.substr(dot + 1);
        }
        parser_.compileError(tok, "PLS-00201: identifier '" + name + "' must be declared");
    }

    Val eval(Range r) { return evalText(sqlText(r), r.b); }

    // true, false, or NULL (as false with `isNull`).
    bool cond(Range r, bool* isNull = nullptr)
    {
        std::string c = sqlText(r);
        Val v = evalText("CASE WHEN (" + c + ") THEN 1 WHEN NOT (" + c + ") THEN 0 END", r.b);
        if (isNull)
            *isNull = v.isNull();
        return !v.isNull() && sqlite3_value_int64(v.get()) != 0;
    }

    Val condValue(Range r)
    {
        bool isNull = false;
        bool b = cond(r, &isNull);
        return isNull ? Val() : intVal(conn_.db(), b ? 1 : 0);
    }

    // Converts through a translated function (TO_NUMBER, TO_CHAR, TO_DATE).
    Val convert(const char* fn, const Val& v)
    {
        Translation tr = translate(std::string("SELECT ") + fn + "(:\"qz#x\") FROM dual", 0);
        Cursor c;
        prepare(tr, c);
        if (sqlite3_bind_parameter_count(c.st) >= 1)
            sqlite3_bind_value(c.st, 1, v.get());
        if (!step(c, SqlVerb::Other))
            return Val();
        return Val(sqlite3_column_value(c.st, 0));
    }

    [[noreturn]] static void valueError(const char* detail)
    {
        raise(6502, std::string("PL/SQL: numeric or value error: ") + detail);
    }

    Val coerce(Val v, const VarType& t)
    {
        if (v.isNull())
            return v;
        switch (t.kind) {
        case TypeKind::Any:
        case TypeKind::Lob:
        case TypeKind::Boolean:
            return v;
        case TypeKind::Number:
        case TypeKind::Integer: {
            if (v.type() == SQLITE_TEXT) {
                try {
                    v = convert("TO_NUMBER", v);
                } catch (const OraException& e) {
                    if (e.error().code == 1722)
                        valueError("character to number conversion error");
                    throw;
                }
            } else if (v.type() == SQLITE_BLOB) {
                valueError("character to number conversion error");
            }
            if (t.kind == TypeKind::Integer && !v.isNull()) {
                double d = sqlite3_value_double(v.get());
                if (std::fabs(d) > 2147483647.0)
                    raise(1426, messageOf(1426));
                v = intVal(conn_.db(), static_cast<int64_t>(std::llround(d)));
            }
            return v;
        }
        case TypeKind::Text:
        case TypeKind::Char: {
            if (v.type() != SQLITE_TEXT)
                v = v.type() == SQLITE_BLOB ? textVal(conn_.db(), v.bytes()) : convert("TO_CHAR", v);
            std::string s = v.text();
            if (t.length && s.size() > t.length)
                valueError("character string buffer too small");
            if (t.kind == TypeKind::Char && s.size() < t.length)
                return textVal(conn_.db(), s + std::string(t.length - s.size(), ' '));
            return v;
        }
        case TypeKind::Date: {
            if (v.type() != SQLITE_TEXT)
                valueError("date expected");
            DateTime dt;
            if (parseDateTime(v.text(), dt))
                return textVal(conn_.db(), formatDate(dt));
            return convert("TO_DATE", v);
        }
        }
        return v;
    }

    void assign(const Target& tg, Val v)
    {
        if (tg.bind) {
            host_.assignOut(tg.name, v.get());
            return;
        }
        const Decl* d = parser_.slotDecls[static_cast<size_t>(tg.slot)];
        v = coerce(std::move(v), d->type);
        if (v.isNull() && d->notNull)
            valueError("NULL value assigned to a variable declared NOT NULL");
        slots_[static_cast<size_t>(tg.slot)] = std::move(v);
    }

    // SELECT ... INTO, DML and transaction control inside the block.
    // RETURNING exprs INTO targets at the end of a DML statement: the three
    // parts, or false when the statement has none.
    bool splitReturning(Range r, Range& dml, Range& exprs, std::vector<Target>& targets)
    {
        int depth = 0, ret = -1, into = -1;
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (k.kind == Tok::Op && k.upper == "(")
                ++depth;
            else if (k.kind == Tok::Op && k.upper == ")")
                --depth;
            else if (depth == 0 && k.kind == Tok::Word && (k.upper == "RETURNING" || k.upper == "RETURN") && ret < 0)
                ret = i;
            else if (depth == 0 && k.kind == Tok::Word && k.upper == "INTO" && ret >= 0)
                into = i;
        }
        if (ret < 0 || into < 0)
            return false;
        dml = Range{r.b, ret};
        exprs = Range{ret + 1, into};
        for (int i = into + 1; i < r.e; i += 2) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (k.kind == Tok::Bind)
                targets.push_back(Target{true, k.value, -1});
            else if (auto it = resolved.find(i); it != resolved.end())
                targets.push_back(Target{false, {}, it->second});
            else
                parser_.compileError(i, "PLS-00201: identifier '" + k.text + "' must be declared");
            if (i + 1 < r.e && !(t_[static_cast<size_t>(i + 1)].kind == Tok::Op && t_[static_cast<size_t>(i + 1)].upper == ","))
                parser_.compileError(i + 1, "PLS-00103: Encountered the symbol \"" + t_[static_cast<size_t>(i + 1)].text + "\"");
        }
        if (exprs.empty() || targets.empty())
            parser_.compileError(into, "PLS-00103: Encountered the symbol \"INTO\"");
        return true;
    }

    // The SQLite text of a RETURNING list: its expressions translated as a select list.
    std::string returningList(Range exprs, size_t targets, int tok)
    {
        Translation tr = translate("SELECT " + sqlText(exprs) + " FROM dual", tok);
        if (!tr.bindNames.empty() || !tr.prelude.empty() || tr.selectTypes.size() != targets)
            parser_.compileError(tok, tr.selectTypes.size() != targets ? "PL/SQL: ORA-00947: not enough values"
                                                                      : "PLS-00103: unsupported RETURNING list");
        std::string up = upperAscii(tr.sql);
        size_t from = up.rfind(" FROM ");
        if (up.rfind("SELECT ", 0) != 0 || from == std::string::npos)
            parser_.unsupported(tok, "RETURNING list");
        return tr.sql.substr(7, from - 7);
    }

    void runSql(Stmt& s)
    {
        Range dml, exprs;
        std::vector<Target> returning;
        bool hasReturning = splitReturning(s.expr, dml, exprs, returning);
        Translation tr = translate(sqlText(hasReturning ? dml : s.expr), s.tok);
        using SK = StmtKind;
        if (hasReturning) {
            if (tr.kind != SK::Insert && tr.kind != SK::Update && tr.kind != SK::Delete)
                parser_.compileError(exprs.b, "PLS-00103: Encountered the symbol \"RETURNING\"");
            tr.sql += " RETURNING " + returningList(exprs, returning.size(), exprs.b);
        }
        switch (tr.kind) {
        case SK::Commit:
            conn_.commit();
            blockSavepoint = false;
            return;
        case SK::Rollback:
            if (tr.savepointName.empty()) {
                conn_.rollback();
                blockSavepoint = false;
            } else {
                conn_.rollbackTo(tr.savepointName);
            }
            return;
        case SK::Savepoint:
            openSavepoint();
            madeSavepoint = true;
            conn_.savepoint(tr.savepointName);
            return;
        case SK::Select: {
            if (tr.intoTargets.empty())
                parser_.compileError(s.tok, "PLS-00428: an INTO clause is expected in this SELECT statement");
            Cursor c;
            prepare(tr, c);
            bindAll(tr, c.st);
            if (!step(c, SqlVerb::Other)) {
                rowCount_ = intVal(conn_.db(), 0);
                raise(1403, messageOf(1403));
            }
            const int ncols = sqlite3_column_count(c.st);
            if (static_cast<size_t>(ncols) != tr.intoTargets.size())
                parser_.compileError(s.tok, ncols > static_cast<int>(tr.intoTargets.size())
                                                ? "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list"
                                                : "PL/SQL: ORA-00947: not enough values");
            std::vector<Val> row;
            for (int i = 0; i < ncols; ++i)
                row.emplace_back(sqlite3_column_value(c.st, i));
            if (step(c, SqlVerb::Other)) {
                rowCount_ = intVal(conn_.db(), 2);
                raise(1422, messageOf(1422));
            }
            rowCount_ = intVal(conn_.db(), 1);
            for (size_t i = 0; i < row.size(); ++i)
                assign(intoTarget(tr.intoTargets[i], s.tok), row[i]);
            return;
        }
        case SK::Insert:
        case SK::Update:
        case SK::Delete:
        case SK::Merge: {
            SqlVerb verb = tr.kind == SK::Insert ? SqlVerb::Insert : tr.kind == SK::Update ? SqlVerb::Update
                                                  : tr.kind == SK::Delete                ? SqlVerb::Delete
                                                                                         : SqlVerb::Other;
            openSavepoint();
            Cursor c;
            prepare(tr, c);
            bindAll(tr, c.st);
            std::vector<std::vector<Val>> rows;
            while (step(c, verb)) {
                rows.emplace_back();
                for (size_t i = 0; i < returning.size(); ++i)
                    rows.back().emplace_back(sqlite3_column_value(c.st, static_cast<int>(i)));
            }
            long long changed = tr.countedRows.empty() || tr.countedRows[0] ? sqlite3_changes(conn_.db()) : 0;
            // INSERT ALL and MERGE: the further statements, as the client runs them
            for (size_t k = 0; k < tr.followUps.size(); ++k) {
                conn_.checkBreak();
                Cursor f;
                Translation one;
                one.sql = tr.followUps[k];
                one.bindNames = tr.bindNames;
                prepare(one, f);
                bindAll(tr, f.st);
                while (step(f, verb)) {
                }
                if (k + 1 >= tr.countedRows.size() || tr.countedRows[k + 1])
                    changed += sqlite3_changes(conn_.db());
            }
            rowCount_ = intVal(conn_.db(), changed);
            lastRowCount = static_cast<unsigned>(changed);
            if (hasReturning)
                deliverReturning(returning, rows);
            return;
        }
        case SK::Lock:
        case SK::SetTransaction:
            openSavepoint();
            lockedOrSet = true;
            return;
        default:
            parser_.unsupported(s.tok, "SQL statement");
        }
    }

    // Rows of RETURNING into the targets: one row into scalars, each row into
    // an element of a client's array bind.
    void deliverReturning(const std::vector<Target>& targets, std::vector<std::vector<Val>>& rows)
    {
        for (size_t i = 0; i < targets.size(); ++i) {
            const Target& tg = targets[i];
            unsigned cap = tg.bind ? host_.elementCapacity(tg.name) : 0;
            if (cap > 0) {
                if (rows.size() > cap)
                    raise(24381, "error(s) in array DML");
                for (size_t r = 0; r < rows.size(); ++r)
                    host_.assignOutElement(tg.name, static_cast<unsigned>(r), rows[r][i].get());
                host_.setElementCount(tg.name, static_cast<unsigned>(rows.size()));
                continue;
            }
            if (rows.size() > 1)
                raise(1422, messageOf(1422));
            assign(tg, rows.empty() ? Val() : rows[0][i]);
        }
    }

    void openSavepoint()
    {
        if (blockSavepoint)
            return;
        blockBegan = !conn_.inTransaction();
        changesAtBegin = sqlite3_total_changes64(conn_.db());
        conn_.beginTransaction();
        conn_.execTrusted("SAVEPOINT qz_plsql_block");
        blockSavepoint = true;
    }

    Target intoTarget(const std::string& name, int tok)
    {
        Target tg;
        std::string prefix = std::string(":") + kVarPrefix;
        if (name.rfind(prefix, 0) == 0) {
            tg.slot = std::atoi(name.c_str() + prefix.size());
            const Decl* d = parser_.slotDecls[static_cast<size_t>(tg.slot)];
            if (d && d->constant)
                parser_.compileError(tok, "PLS-00403: expression '" + d->name + "' cannot be used as an INTO-target of a SELECT/FETCH statement");
            return tg;
        }
        if (!name.empty() && name[0] == ':') {
            tg.bind = true;
            tg.name = name.substr(1);
            return tg;
        }
        parser_.compileError(tok, "PLS-00201: identifier '" + name + "' must be declared");
    }

    // ---- SQLCODE and SQLERRM ----

    int sqlCode() const
    {
        if (handling_.empty())
            return 0;
        const PlError& e = handling_.back();
        if (e.userId >= 0 && e.code == 0)
            return 1;
        return e.code == 1403 ? 100 : -e.code;
    }

    std::string sqlErrm() const
    {
        if (handling_.empty())
            return "ORA-0000: normal, successful completion";
        const PlError& e = handling_.back();
        if (e.userId >= 0 && e.code == 0)
            return "User-Defined Exception";
        return OraError{e.code, e.message, -1, false}.text();
    }

    // ---- statements ----

    FlowState runBlock(Block& b)
    {
        for (Decl& d : b.decls) {
            if (d.exception)
                continue;
            slots_[static_cast<size_t>(d.slot)] = Val();
            if (!d.init.empty()) {
                Val v = d.type.kind == TypeKind::Boolean ? condValue(d.init) : eval(d.init);
                Target tg;
                tg.slot = d.slot;
                assign(tg, std::move(v));
            }
        }
        try {
            return runList(b.body);
        } catch (PlError& e) {
            return handle(b, e);
        } catch (const OraException& ex) {
            if (ex.error().code == 1013 || b.handlers.empty())
                throw;
            PlError e{ex.error().code, ex.error().message, -1};
            return handle(b, e);
        }
    }

    FlowState handle(Block& b, PlError& e)
    {
        for (Handler& h : b.handlers) {
            bool match = h.others;
            for (int id : h.userIds)
                match |= e.userId == id || (e.userId < 0 && parser_.userCodes.count(id) && parser_.userCodes[id] == e.code);
            for (int code : h.codes)
                match |= e.code == code;
            if (!match)
                continue;
            handling_.push_back(e);
            struct Pop {
                std::vector<PlError>& v;
                ~Pop() { v.pop_back(); }
            } pop{handling_};
            return runList(h.body);
        }
        throw e;
    }

    FlowState runList(StmtList& list)
    {
        for (auto& s : list) {
            FlowState f = run(*s);
            if (f.flow != Flow::Normal)
                return f;
        }
        return {};
    }

    // Whether a loop labelled `label` ends (or continues) for this flow.
    static bool mine(const FlowState& f, const std::string& label) { return f.label.empty() || f.label == label; }

    FlowState runLoopBody(Stmt& s, bool& stop)
    {
        conn_.checkBreak();
        FlowState f = runList(s.body);
        stop = false;
        if (f.flow == Flow::Exit) {
            stop = true;
            if (mine(f, s.label))
                return {};
            return f;
        }
        if (f.flow == Flow::Continue && !mine(f, s.label)) {
            stop = true;
            return f;
        }
        return {};
    }

    FlowState run(Stmt& s)
    {
        switch (s.kind) {
        case K::Null: return {};
        case K::Assign: {
            bool boolean = !s.target.bind && parser_.slotBoolean[static_cast<size_t>(s.target.slot)];
            assign(s.target, boolean ? condValue(s.expr) : eval(s.expr));
            return {};
        }
        case K::If:
            for (size_t i = 0; i < s.conds.size(); ++i)
                if (cond(s.conds[i]))
                    return runList(s.branches[i]);
            if (s.branches.size() > s.conds.size())
                return runList(s.branches.back());
            return {};
        case K::Loop:
            for (;;) {
                bool stop = false;
                FlowState f = runLoopBody(s, stop);
                if (stop)
                    return f;
            }
        case K::While:
            while (cond(s.expr)) {
                bool stop = false;
                FlowState f = runLoopBody(s, stop);
                if (stop)
                    return f;
            }
            return {};
        case K::For: {
            Val lo = coerce(eval(s.lo), VarType{TypeKind::Integer, 0});
            Val hi = coerce(eval(s.hi), VarType{TypeKind::Integer, 0});
            if (lo.isNull() || hi.isNull())
                raise(6502, messageOf(6502));
            int64_t a = sqlite3_value_int64(lo.get()), b = sqlite3_value_int64(hi.get());
            for (int64_t i = s.reverse ? b : a; s.reverse ? i >= a : i <= b; i += s.reverse ? -1 : 1) {
                slots_[static_cast<size_t>(s.slot)] = intVal(conn_.db(), i);
                bool stop = false;
                FlowState f = runLoopBody(s, stop);
                if (stop)
                    return f;
            }
            return {};
        }
        case K::Exit:
        case K::Continue:
            if (!s.expr.empty() && !cond(s.expr))
                return {};
            return {s.kind == K::Exit ? Flow::Exit : Flow::Continue, s.label};
        case K::Nested: return runBlock(*s.block);
        case K::Raise: {
            PlError e;
            e.userId = s.userId;
            if (s.userId >= 0) {
                auto it = parser_.userCodes.find(s.userId);
                e.code = it == parser_.userCodes.end() ? 0 : it->second;
                e.message = it == parser_.userCodes.end() ? "User-Defined Exception" : messageOf(e.code);
            } else {
                e.code = s.code;
                e.message = messageOf(s.code);
            }
            throw e;
        }
        case K::Reraise:
            if (handling_.empty())
                parser_.compileError(s.tok, "PLS-00367: a RAISE statement with no exception name must be inside an exception handler");
            throw PlError(handling_.back());
        case K::Return: throw ReturnSignal{};
        case K::Sql: runSql(s); return {};
        case K::Call: call(s); return {};
        case K::Open: host_.openCursor(s.target.name, literalText(s.expr)); return {};
        }
        return {};
    }

    // The query of OPEN FOR with the values of its variables and binds fixed.
    std::string literalText(Range r)
    {
        std::string out;
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (!out.empty())
                out += ' ';
            bool value = k.kind == Tok::Bind || (k.kind == Tok::Word && resolved.count(i));
            if (!value) {
                out += k.text;
                continue;
            }
            Val v = eval(Range{i, i + 1});
            switch (v.type()) {
            case SQLITE_NULL: out += "NULL"; break;
            case SQLITE_INTEGER: out += std::to_string(sqlite3_value_int64(v.get())); break;
            case SQLITE_FLOAT: out += "TO_NUMBER(" + sql::quoteString(convert("TO_CHAR", v).text()) + ")"; break;
            case SQLITE_BLOB: {
                static const char* hex = "0123456789ABCDEF";
                std::string h;
                for (unsigned char c : v.bytes()) {
                    h += hex[c >> 4];
                    h += hex[c & 15];
                }
                out += "HEXTORAW('" + h + "')";
                break;
            }
            default: out += sql::quoteString(v.text()); break;
            }
        }
        return out;
    }

    // Argument i as a target (an OUT parameter).
    // The package's arguments are the block's values, by parameter name.
    class VornArgs : public vorn::Args {
    public:
        VornArgs(Runner& r, Stmt& s) : r_(r), s_(s) {}
        bool text(const std::string& param, std::string& out) override
        {
            int i = index(param);
            if (i < 0)
                return false;
            Val v = r_.eval(s_.args[static_cast<size_t>(i)]);
            if (v.isNull())
                return false;
            out = v.type() == SQLITE_BLOB ? v.bytes() : v.text();
            return true;
        }
        std::string lob(const std::string& param) override
        {
            int i = index(param);
            return i < 0 ? std::string() : r_.lobOf(r_.argTarget(s_, static_cast<size_t>(i)));
        }
        void openCursor(const std::string& param, const std::string& oracleSelect) override
        {
            int i = index(param);
            if (i < 0)
                r_.parser_.compileError(s_.tok, "PLS-00306: wrong number or types of arguments in call to '" +
                                                    s_.routine + "'");
            Target tg = r_.argTarget(s_, static_cast<size_t>(i));
            if (!tg.bind)
                r_.parser_.unsupported(s_.tok, "cursor variable");
            r_.host_.openCursor(tg.name, oracleSelect);
        }
        void beginChange() override { r_.openSavepoint(); }

    private:
        int index(const std::string& param) const
        {
            for (size_t i = 0; i < s_.argNames.size(); ++i)
                if (s_.argNames[i] == param)
                    return static_cast<int>(i);
            return -1;
        }
        Runner& r_;
        Stmt& s_;
    };

    void vornCall(Stmt& s)
    {
        VornArgs args(*this, s);
        vorn::Result res = vorn::call(conn_, s.schema, s.routine, args);
        if (!s.function)
            return;
        Val v;
        if (!res.null)
            v = res.kind == vorn::ResultKind::Blob ? blobVal(conn_.db(), res.value) : makeVal(conn_.db(), &res.value, nullptr);
        assign(s.target, std::move(v));
    }

    Target argTarget(const Stmt& s, size_t i)
    {
        const Range& r = s.args[i];
        if (r.e - r.b == 1) {
            const Token& k = t_[static_cast<size_t>(r.b)];
            if (k.kind == Tok::Bind)
                return Target{true, k.value, -1};
            if (auto it = resolved.find(r.b); it != resolved.end())
                return Target{false, {}, it->second};
        }
        parser_.compileError(r.b, "PLS-00363: expression '" + sqlText(r) + "' cannot be used as an assignment target");
    }

    void needArgs(const Stmt& s, size_t lo, size_t hi)
    {
        if (s.args.size() < lo || s.args.size() > hi)
            parser_.compileError(s.tok, "PLS-00306: wrong number or types of arguments in call to '" + s.routine + "'");
    }

    std::string lobOf(const Target& tg)
    {
        if (tg.bind)
            return host_.lobValue(tg.name);
        const Val& v = slots_[static_cast<size_t>(tg.slot)];
        return v.type() == SQLITE_BLOB ? v.bytes() : v.text();
    }
    void setLob(const Target& tg, const std::string& value)
    {
        if (tg.bind) {
            host_.setLobValue(tg.name, value);
            return;
        }
        slots_[static_cast<size_t>(tg.slot)] = textVal(conn_.db(), value);
    }

    void call(Stmt& s)
    {
        sqlite3* db = conn_.db();
        if (s.routine == "RAISE_APPLICATION_ERROR") {
            needArgs(s, 2, 3);
            Val n = coerce(eval(s.args[0]), VarType{TypeKind::Integer, 0});
            int64_t num = n.isNull() ? 0 : sqlite3_value_int64(n.get());
            if (num > -20000 || num < -20999)
                raise(21000, "error number argument to raise_application_error of " + std::to_string(num) +
                                 " is out of range");
            std::string msg = eval(s.args[1]).text();
            if (msg.size() > 2048)
                msg.resize(2048);
            throw PlError{static_cast<int>(-num), msg, -1};
        }
        if (s.package == "VORN") {
            vornCall(s);
            return;
        }
        if (s.package == "DBMS_APPLICATION_INFO") {
            for (const Range& r : s.args)
                eval(r);
            return;
        }
        if (s.package == "DBMS_OUTPUT") {
            Output& out = outputOf(conn_);
            auto put = [&](const std::string& text, bool line) {
                if (!out.enabled)
                    return;
                if (out.reading) {
                    out.lines.clear();
                    out.partial.clear();
                    out.bytes = 0;
                    out.reading = false;
                }
                if (out.partial.size() + text.size() > kMaxLine)
                    raise(20000, "ORU-10028: line length overflow, limit of 32767 bytes per line");
                if (out.limit && out.bytes + text.size() > out.limit)
                    raise(20000, "ORU-10027: buffer overflow, limit of " + std::to_string(out.limit) + " bytes");
                out.bytes += text.size();
                out.partial += text;
                if (line) {
                    out.lines.push_back(std::move(out.partial));
                    out.partial.clear();
                }
            };
            const std::string& r = s.routine;
            if (r == "ENABLE") {
                needArgs(s, 0, 1);
                out.enabled = true;
                out.limit = 20000;
                if (!s.args.empty()) {
                    Val n = coerce(eval(s.args[0]), VarType{TypeKind::Number, 0});
                    out.limit = n.isNull() ? 0 : static_cast<size_t>(std::max<int64_t>(2000, std::min<int64_t>(1000000, sqlite3_value_int64(n.get()))));
                    if (n.isNull())
                        out.limit = 0;
                }
            } else if (r == "DISABLE") {
                needArgs(s, 0, 0);
                out = Output{};
            } else if (r == "PUT" || r == "PUT_LINE") {
                needArgs(s, 1, 1);
                Val v = eval(s.args[0]);
                if (v.type() != SQLITE_TEXT && !v.isNull())
                    v = convert("TO_CHAR", v);
                put(v.text(), r == "PUT_LINE");
            } else if (r == "NEW_LINE") {
                needArgs(s, 0, 0);
                put(std::string(), true);
            } else if (r == "GET_LINE") {
                needArgs(s, 2, 2);
                Target line = argTarget(s, 0), status = argTarget(s, 1);
                out.reading = true;
                if (out.lines.empty()) {
                    assign(line, Val());
                    assign(status, intVal(db, 1));
                } else {
                    std::string first = out.lines.front();
                    out.lines.erase(out.lines.begin());
                    assign(line, textVal(db, first));
                    assign(status, intVal(db, 0));
                }
            } else if (r == "GET_LINES") {
                needArgs(s, 2, 2);
                Target lines = argTarget(s, 0), count = argTarget(s, 1);
                if (!lines.bind)
                    parser_.unsupported(s.tok, "collection");
                Val want = coerce(eval(s.args[1]), VarType{TypeKind::Integer, 0});
                int64_t n = want.isNull() ? 0 : sqlite3_value_int64(want.get());
                unsigned cap = host_.elementCapacity(lines.name);
                size_t take = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(n, static_cast<int64_t>(out.lines.size()))));
                if (cap && take > cap)
                    take = cap;
                out.reading = true;
                for (size_t i = 0; i < take; ++i)
                    host_.assignOutElement(lines.name, static_cast<unsigned>(i), textVal(db, out.lines[i]).get());
                out.lines.erase(out.lines.begin(), out.lines.begin() + static_cast<long>(take));
                host_.setElementCount(lines.name, static_cast<unsigned>(take));
                assign(count, intVal(db, static_cast<int64_t>(take)));
            } else {
                parser_.compileError(s.tok, "PLS-00302: component '" + r + "' must be declared");
            }
            return;
        }
        if (s.package == "DBMS_LOB") {
            const std::string& r = s.routine;
            if (r == "TRIM") {
                needArgs(s, 2, 2);
                Target lob = argTarget(s, 0);
                Val n = coerce(eval(s.args[1]), VarType{TypeKind::Integer, 0});
                std::string v = lobOf(lob);
                int64_t len = n.isNull() ? -1 : sqlite3_value_int64(n.get());
                if (len < 0)
                    raise(21560, "argument 2 is null, invalid, or out of range");
                if (static_cast<size_t>(len) > v.size())
                    raise(22926, "specified trim length is greater than current LOB value's length");
                setLob(lob, v.substr(0, static_cast<size_t>(len)));
            } else if (r == "APPEND") {
                needArgs(s, 2, 2);
                Target lob = argTarget(s, 0);
                Val src = eval(s.args[1]);
                std::string v = lobOf(lob);
                setLob(lob, v + (src.type() == SQLITE_BLOB ? src.bytes() : src.text()));
            } else if (r == "WRITEAPPEND") {
                needArgs(s, 3, 3);
                Target lob = argTarget(s, 0);
                Val n = coerce(eval(s.args[1]), VarType{TypeKind::Integer, 0});
                Val src = eval(s.args[2]);
                std::string add = src.type() == SQLITE_BLOB ? src.bytes() : src.text();
                int64_t amount = n.isNull() ? -1 : sqlite3_value_int64(n.get());
                if (amount < 1 || static_cast<size_t>(amount) > add.size())
                    raise(21560, "argument 2 is null, invalid, or out of range");
                setLob(lob, lobOf(lob) + add.substr(0, static_cast<size_t>(amount)));
            } else {
                parser_.unsupported(s.tok, "DBMS_LOB." + r);
            }
            return;
        }
        parser_.unsupported(s.tok, "call");
    }
};

// Records, for every word of the text that names a variable where it stands,
// the variable's slot. Runs the same scopes as the parser, over the tree.
class Resolver {
public:
    Resolver(const std::vector<Token>& t, Parser& p, std::map<int, int>& out) : t_(t), p_(p), out_(out) {}

    void block(const Block& b, std::vector<std::map<std::string, int>>& scopes)
    {
        scopes.emplace_back();
        for (const Decl& d : b.decls) {
            if (d.exception)
                continue;
            range(d.init, scopes);
            scopes.back()[d.name] = d.slot;
        }
        list(b.body, scopes);
        for (const Handler& h : b.handlers)
            list(h.body, scopes);
        scopes.pop_back();
    }

private:
    const std::vector<Token>& t_;
    Parser& p_;
    std::map<int, int>& out_;

    bool objectSlot(int slot) const
    {
        const auto k = static_cast<size_t>(slot);
        return k < p_.slotDecls.size() && p_.slotDecls[k] && p_.slotDecls[k]->type.object;
    }

    bool isOp(int i, const char* o) const
    {
        return i >= 0 && static_cast<size_t>(i) < t_.size() && t_[static_cast<size_t>(i)].kind == Tok::Op
            && t_[static_cast<size_t>(i)].upper == o;
    }

    void range(Range r, std::vector<std::map<std::string, int>>& scopes)
    {
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (k.kind != Tok::Word || isOp(i - 1, ".") || isOp(i + 1, "("))
                continue;
            for (auto s = scopes.rbegin(); s != scopes.rend(); ++s)
                if (auto it = s->find(k.upper); it != s->end()) {
                    // "v.x" is a variable only when v holds an object (x its attribute or method)
                    if (!isOp(i + 1, ".") || objectSlot(it->second))
                        out_[i] = it->second;
                    break;
                }
        }
    }

    void list(const StmtList& l, std::vector<std::map<std::string, int>>& scopes)
    {
        for (const auto& s : l)
            stmt(*s, scopes);
    }

    void stmt(const Stmt& s, std::vector<std::map<std::string, int>>& scopes)
    {
        range(s.expr, scopes);
        for (const Range& r : s.conds)
            range(r, scopes);
        for (const Range& r : s.args)
            range(r, scopes);
        for (const StmtList& l : s.branches)
            list(l, scopes);
        if (s.kind == K::For) {
            range(s.lo, scopes);
            range(s.hi, scopes);
            scopes.emplace_back();
            scopes.back()[s.block->decls.front().name] = s.slot;
            list(s.body, scopes);
            scopes.pop_back();
            return;
        }
        list(s.body, scopes);
        if (s.kind == K::Nested)
            block(*s.block, scopes);
    }
};

} // namespace

namespace {

unsigned runText(Connection& conn, std::string_view text, Host& host)
{
    sql::LexResult lex = sql::tokenize(text);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    // The runner's own bind names are not the client's to use.
    for (const Token& k : lex.tokens)
        if (k.kind == Tok::Bind && k.value.rfind(kVarPrefix, 0) == 0)
            raise(1036, oraMessage(1036), k.offset);
    Parser parser(text, lex.tokens);
    parser.conn = &conn;
    std::unique_ptr<Block> top = parser.parseTop();

    Runner runner(conn, host, lex.tokens, parser);
    std::vector<std::map<std::string, int>> scopes;
    Resolver(lex.tokens, parser, runner.resolved).block(*top, scopes);
    try {
        runner.runTop(*top);
    } catch (...) {
        // An unhandled error undoes what the block changed, and nothing before it.
        // When the block began the transaction, nothing else is in it: ending it leaves no
        // snapshot behind that would make the session's next write fail.
        if (runner.blockSavepoint) {
            try {
                if (runner.blockBegan) {
                    conn.rollback();
                } else {
                    conn.execTrusted("ROLLBACK TO qz_plsql_block");
                    conn.execTrusted("RELEASE qz_plsql_block");
                }
            } catch (const OraException&) {
            }
        }
        throw;
    }
    // Releasing would also release the savepoints the block made itself.
    if (runner.blockSavepoint && !runner.madeSavepoint) {
        try {
            // A block whose statements changed no row begins no transaction, as in Oracle.
            if (runner.blockBegan && !runner.lockedOrSet &&
                sqlite3_total_changes64(conn.db()) == runner.changesAtBegin)
                conn.rollback();
            else
                conn.execTrusted("RELEASE qz_plsql_block");
        } catch (const OraException&) {
        }
    }
    return runner.lastRowCount;
}

} // namespace

void runBlock(Connection& conn, std::string_view text, Host& host) { runText(conn, text, host); }

bool hasReturningInto(std::string_view sql)
{
    sql::LexResult lex = sql::tokenize(sql);
    if (lex.errorCode)
        return false;
    int depth = 0;
    bool ret = false;
    for (const Token& k : lex.tokens) {
        if (k.kind == Tok::Op && k.upper == "(")
            ++depth;
        else if (k.kind == Tok::Op && k.upper == ")")
            --depth;
        else if (depth == 0 && k.kind == Tok::Word && (k.upper == "RETURNING" || k.upper == "RETURN"))
            ret = true;
        else if (depth == 0 && ret && k.kind == Tok::Word && k.upper == "INTO")
            return true;
    }
    return false;
}

unsigned runReturningDml(Connection& conn, std::string_view sql, Host& host)
{
    std::string text = "BEGIN " + std::string(sql) + "\n; END;";
    return runText(conn, text, host);
}

} // namespace qzdb::plsql
