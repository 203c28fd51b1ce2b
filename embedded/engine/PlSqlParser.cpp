/*
 * Turns the tokens of an anonymous PL/SQL block into a tree of blocks and statements, giving
 * variables slot numbers and user exceptions ids on the way. Parser is a recursive descent parser
 * over one cursor, p_; it breaks up control statements but keeps expressions and SQL as ranges of
 * token indexes. parseProgram runs Parser to the end and then Resolver, which walks the finished
 * tree and records which words inside those ranges are variables. Both work on the same Program:
 * Parser fills its slot and exception tables through references, and Resolver reads the slots and
 * fills the resolved map. Errors leave through compileError, syntax or unsupported, which do not
 * return, so no code here recovers from a bad statement.
 */
#include "PlSqlParser.h"

#include "Connection.h"
#include "ObjectSql.h"
#include "OraError.h"
#include "OraValues.h"
#include "OracleSql.h"
#include "SqlGate.h"
#include "SqliteStatement.h"
#include "VornPackage.h"

#include <algorithm>
#include <set>

namespace qzdb::plsql {

std::pair<int, int> Program::where(int tok) const
{
    const std::vector<sql::Token>& t = *tokens;
    // A token index past the last token stands for the end of the text, so that errors about
    // missing input still get a position.
    size_t off = tok < static_cast<int>(t.size()) ? static_cast<size_t>(t[static_cast<size_t>(tok)].offset) : text.size();
    int line = 1, col = 1;
    for (size_t i = 0; i < off && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return {line, col};
}

// Puts the position in front of the message, in the form Oracle uses for ORA-06550, with the PLS
// text on a line of its own.
void Program::compileError(int tok, const std::string& pls) const
{
    auto [line, col] = where(tok);
    raise(6550, "line " + std::to_string(line) + ", column " + std::to_string(col) + ":\n" + pls);
}

// Used for valid PL/SQL that the engine does not run, as opposed to compileError for text that is
// wrong. The token index does not reach the message.
void Program::unsupported(int, const std::string& what) const
{
    raise(3001, "unimplemented feature (PL/SQL " + what + ")");
}

namespace {

using sql::Tok;
using sql::Token;

// Names declared by one block, or the index of one FOR loop. Variables and exceptions have
// separate numbering, so a slot and a user id may be the same number and mean different things.
struct Scope {
    std::map<std::string, int> vars;       // name -> slot
    std::map<std::string, int> exceptions; // name -> user id
};

// Usable for a single parse: the cursor, scopes and counters start empty and are not reset.
class Parser {
public:
    explicit Parser(Program& p)
        : slotDecls(p.slotDecls), slotBoolean(p.slotBoolean), userCodes(p.userCodes), userNames(p.userNames),
          prog_(p), t_(*p.tokens)
    {
    }

    // A semicolon after the final END is optional, but a token left after it is an error, so one
    // text holds exactly one block.
    std::unique_ptr<Block> parseTop()
    {
        auto b = parseBlockAfterHead(true);
        accept(";");
        if (p_ < t_.size())
            syntax("end-of-file");
        return b;
    }

    // These four refer to members of the Program, so what the parser records is in the result
    // without a copy at the end. slotDecls and slotBoolean are indexed by variable slot and must
    // grow together; userNames is indexed by user exception id, and userCodes is keyed by it.
    std::vector<Decl*>& slotDecls;
    std::vector<bool>& slotBoolean;
    std::map<int, int>& userCodes;
    std::vector<std::string>& userNames;

    [[noreturn]] void compileError(int tok, const std::string& pls) const { prog_.compileError(tok, pls); }

    // Reports the token at the cursor, so call it before moving p_ past the offending token. Words
    // are shown in upper case, other tokens as written.
    [[noreturn]] void syntax(const char* expecting) const
    {
        std::string sym = p_ < t_.size() ? t_[p_].text : std::string("end-of-file");
        if (p_ < t_.size() && t_[p_].kind == Tok::Word)
            sym = t_[p_].upper;
        compileError(static_cast<int>(p_), "PLS-00103: Encountered the symbol \"" + sym +
                                                "\" when expecting one of the following:\n\n   " + expecting);
    }

    [[noreturn]] void unsupported(int tok, const std::string& what) const { prog_.unsupported(tok, what); }

private:
    Program& prog_;
    const std::vector<Token>& t_;
    // Index of the next unread token; it equals t_.size() at the end of the input.
    size_t p_ = 0;
    int depth_ = 0;
    // Innermost scope last. Lookups go from back to front, which is how an inner declaration hides
    // an outer one of the same name.
    std::vector<Scope> scopes_;
    int userCount_ = 0;
    std::vector<std::string> loops_; // labels of the loops around ("" for none)
    std::string pendingLabel_;       // the label just read, for the statement after it

    // Limits recursion, so that deeply nested text ends in an error and not in an exhausted call
    // stack. parseStatement and parseBlockAfterHead each take one level, so a nested block costs
    // two: in BEGIN BEGIN NULL; END; END; the NULL is parsed at depth 4.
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
    // Does no bounds check; test atEnd() first.
    const Token& cur() const { return t_[p_]; }
    // Matches unquoted words only, so a quoted identifier spelled like a keyword is not taken for
    // one. Indexes past the end simply do not match, which lets callers look ahead freely.
    bool isWord(size_t i, const char* w) const { return i < t_.size() && t_[i].kind == Tok::Word && t_[i].upper == w; }
    bool isOp(size_t i, const char* o) const { return i < t_.size() && t_[i].kind == Tok::Op && t_[i].upper == o; }
    bool peekWord(const char* w) const { return isWord(p_, w); }
    bool peekOp(const char* o) const { return isOp(p_, o); }
    // Moves the cursor only on a match, so a failed accept can be followed by another try at the
    // same token.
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
    // Unquoted names come back in upper case and quoted ones by their token value. Names are
    // compared exactly after this, so foo and FOO are one name.
    std::string identifier()
    {
        if (atEnd() || (cur().kind != Tok::Word && cur().kind != Tok::QuotedIdent))
            syntax("an identifier");
        std::string n = cur().kind == Tok::Word ? cur().upper : cur().value;
        ++p_;
        return n;
    }

    // Returns -1 when no open scope has the name. Slot 0 is valid, so callers must test for a
    // negative value.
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
        // Parentheses and CASE ... END both count as nesting. In IF CASE WHEN a THEN 1 END = 1
        // THEN, the first THEN is at depth 1 and is passed over; the second is at depth 0 and ends
        // the condition.
        int depth = 0;
        for (; p_ < t_.size(); ++p_) {
            const Token& k = t_[p_];
            // The stop test comes before the depth is changed. An argument list that names ")" as
            // a stop therefore ends there, while an unlisted ")" at depth 0 takes the depth to -1
            // and is a syntax error.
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
    // Same as scan, but refuses an empty range, because an empty Range elsewhere means that the
    // part was not given.
    Range expression(std::initializer_list<const char*> stops)
    {
        Range r = scan(stops);
        if (r.empty())
            syntax("an expression");
        return r;
    }

    // Reads one type and leaves the cursor after it. Object types are tried first because they
    // need the connection to be told from other names; then %TYPE references, then the built-in
    // types.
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
            // Tentative read of a second name. If the pair is not an object type, the cursor goes
            // back to the dot, so that the same tokens can be read as table.column%TYPE below.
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
        // A dotted name that gets this far is accepted only as table.column%TYPE. typeOfColumn is
        // given the index of the table name and finds the column two tokens later, after the dot.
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
        // variable%TYPE copies the VarType, length included. CONSTANT and NOT NULL are kept in the
        // Decl and so are not inherited.
        if (accept("%")) {
            if (accept("TYPE")) {
                int slot = findVar(n);
                if (slot < 0)
                    compileError(static_cast<int>(start), "PLS-00201: identifier '" + n + "' must be declared");
                return slotDecls[static_cast<size_t>(slot)]->type;
            }
            unsupported(static_cast<int>(start), "%ROWTYPE");
        }
        // Returns 0 when there is no length, which cannot be confused with a given one because
        // those must be at least 1.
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
            // A length in characters is turned into bytes at four bytes each, so VARCHAR2(10 CHAR)
            // gives 40. The range check follows the multiplication, and its upper bound of 131068
            // is what 32767 CHAR comes to.
            if (accept("CHAR"))
                v *= 4;
            else
                accept("BYTE");
            expect(")");
            if (v < 1 || v > 32767 * 4)
                compileError(static_cast<int>(start), "PLS-00215: String length constraints must be in range (1 .. 32767)");
            return static_cast<size_t>(v);
        };
        // Reads past a precision or scale without keeping it, so NUMBER(5,2) yields the same
        // VarType as NUMBER.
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
        // DOUBLE PRECISION is two tokens; the second must be consumed here or it would be taken
        // for the next part of the declaration.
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
            // CHAR without a length means one character, so the 0 from lengthArg becomes 1.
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
    // Set by parseProgram before parsing starts. While it is null, object types and XMLTYPE are
    // not recognised, and column%TYPE yields a default VarType.
    Connection* conn = nullptr;

private:
    // Reads declarations up to BEGIN, which it leaves for the caller. Each name is entered in the
    // innermost scope, so that scope must already have been pushed.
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
            // Only the innermost scope is checked: a nested block may reuse an outer name and hide
            // it, but variables and exceptions of one block share their names.
            if (scopes_.back().vars.count(d.name) || scopes_.back().exceptions.count(d.name))
                compileError(tok, "PLS-00371: at most one declaration for '" + d.name + "' is permitted");
            if (accept("EXCEPTION")) {
                expect(";");
                d.exception = true;
                // For an exception, slot holds the user id and not a variable slot. Taking the id
                // and pushing the name must stay together, since the id is the index into
                // userNames.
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
            // Relies on d.init being empty unless an initial value was read, as expression refuses
            // an empty one.
            if ((d.constant || d.notNull) && d.init.empty())
                compileError(tok, d.constant ? "PLS-00322: declaration of a constant '" + d.name + "' must contain an initialization assignment"
                                              : "PLS-00218: a variable declared NOT NULL must have an initialization assignment");
            // Slots are numbered across the whole program and not reused, so two nested variables
            // both named x have different slots.
            d.slot = static_cast<int>(slotDecls.size());
            b.decls.push_back(std::move(d));
            // Keeps the address of the Decl inside the block, so it must be taken after the move
            // into decls, and the container must not relocate its elements as more are added.
            slotDecls.push_back(&b.decls.back());
            slotBoolean.push_back(b.decls.back().type.kind == TypeKind::Boolean);
            // The name is entered only after its type has been parsed, so in an inner x x%TYPE the
            // second x means the outer variable.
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
                        // User exceptions are searched before the predefined ones, so a declared
                        // NO_DATA_FOUND hides the built-in one. One handler can collect several
                        // names joined by OR, in userIds, codes and the others flag.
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
        // IF and LOOP are not taken as a label, so END IF closing a block is reported as an error
        // at the IF.
        if (!atEnd() && cur().kind == Tok::Word && !peekWord("IF") && !peekWord("LOOP"))
            ++p_; // the block's label
        scopes_.pop_back();
        return b;
    }

    // The end words are tested only where a statement would start, and are left unread. An END
    // that belongs to a nested IF, loop or block, or the WHEN of EXIT WHEN, has been consumed by
    // then and cannot end the list.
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

    // Reads the left side of an assignment: a bind is kept by name, a local variable by slot. A
    // FOR index is declared constant, so the check below also refuses assignments to it.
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

    // Shared by LOOP, WHILE and FOR, with the cursor on LOOP. The label is on loops_ just while
    // the body is parsed, so that EXIT and CONTINUE can name only loops around them.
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
        // Takes over the label read by the call before and clears it, so that it belongs to this
        // statement and not to one nested inside it.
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
        // Must come before the assignment test: :r := VORN.f(...) also starts with a bind and :=
        // and would otherwise be taken as a plain expression.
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
        // Nothing but the token index and label is set; kind keeps its default.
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
            // conds[i] goes with branches[i], and an ELSE adds one branch without a condition. IF
            // a ... ELSIF b ... ELSE ... gives two conditions and three branches.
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
            // A loop over a cursor has no "..", so the scan runs on to a semicolon or the end, and
            // the accept below tells the two forms apart.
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
            // The address is that of the copy inside the holder block, not of the local d. Moving
            // the holder into the statement moves only the pointer, so the address stays valid.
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
            // For EXIT and CONTINUE the label field names the loop to act on, so a label written
            // in front of the statement is dropped first.
            s->label.clear();
            if (!atEnd() && cur().kind == Tok::Word && !peekWord("WHEN"))
                s->label = identifier();
            // loops_ is not cleared on entering a nested block, so EXIT is allowed in a block
            // inside a loop.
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
            // RAISE without a name raises the current exception again and has its own kind; the
            // semicolon is already consumed here.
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
            // The SQL is kept whole, from its first word up to the semicolon, and is not examined
            // further here.
            s->expr = scan({});
            expect(";");
            return s;
        }
        if (w == "OPEN") {
            ++p_;
            // Only a bind can be opened, and only for a query written in place; a text held in a
            // variable is refused.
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
        // q looks ahead past an optional SYS prefix without moving the cursor, so that other
        // statements still start at p_. For SYS.DBMS_OUTPUT.PUT_LINE the cursor then moves to
        // PUT_LINE, and package is DBMS_OUTPUT without the prefix.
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
        // DDL is not allowed as a static PL/SQL statement, so it gets a syntax error and not the
        // "unimplemented" one.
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
    // q runs ahead to the VORN token. For :r := APP.VORN.F(...) it goes from the bind to APP, two
    // tokens on, then to VORN, and the routine name is at q + 2.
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
    // target() reads at the cursor, so it must run before p_ is moved to the routine name.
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
    // A function must have its result assigned to a bind, and a procedure must not; each mismatch
    // has its own error.
    if (!vorn::hasRoutine(s->routine, &function))
        compileError(tok, "PLS-00302: component '" + s->routine + "' must be declared");
    if (assigned && !function)
        compileError(tok, "PLS-00222: no function with name '" + s->routine + "' exists in this scope");
    if (!assigned && function)
        compileError(tok, "PLS-00221: '" + s->routine + "' is not a procedure or is undefined");
    if (accept("(") && !accept(")")) {
        do {
            // Arguments must be given by name here; a positional one is refused. argNames and args
            // grow together, so equal indexes belong to the same argument.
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
    // s is a reference, so the move is needed to hand over ownership. The caller's pointer is null
    // afterwards, and the caller has to return at once.
    return std::move(s);
}

// Gets the column's type by preparing a SELECT of that one column; the statement is never stepped,
// so no row is read.
VarType Parser::typeOfColumn(size_t start)
{
    VarType vt;
    std::string table = t_[start].kind == Tok::Word ? t_[start].upper : t_[start].value;
    std::string column = t_[start + 2].kind == Tok::Word ? t_[start + 2].upper : t_[start + 2].value;
    if (!conn)
        return vt;
    Translation tr = translateStatement("SELECT " + sql::quoteIdent(column) + " FROM " + sql::quoteIdent(table),
                                        std::string(), conn);
    // An unknown table and an unknown column both end as a failed translation or prepare, and are
    // reported alike as an undeclared identifier.
    SqliteStatement st = tr.errorCode ? SqliteStatement() : SqliteStatement::prepare(conn->db(), tr.sql);
    if (!st)
        compileError(static_cast<int>(start), "PLS-00201: identifier '" + table + "." + column + "' must be declared");
    const char* decl = sqlite3_column_decltype(st.get(), 0);
    // SQLite returns a null declared type when the result is not a plain table column, so an empty
    // string is passed on instead.
    OracleColumnType ct = parseOracleDeclType(decl ? decl : "");
    switch (ct.sqlt) {
    case 2: vt.kind = TypeKind::Number; break;
    case 1: vt.kind = TypeKind::Text; vt.length = static_cast<size_t>(ct.size > 0 ? ct.size : 4000); break;
    case 96: vt.kind = TypeKind::Char; vt.length = static_cast<size_t>(ct.size > 0 ? ct.size : 1); break;
    case 12: vt.kind = TypeKind::Date; break;
    case 112:
    case 113: vt.kind = TypeKind::Lob; break;
    // Other types keep the default kind of VarType.
    default: break;
    }
    return vt;
}

// Records, for every word of the text that names a variable where it stands,
// the variable's slot. Runs the same scopes as the parser, over the tree.
class Resolver {
public:
    // Keys of the resolved map are token indexes and values are slots. Assignment targets are not
    // recorded there, as the parser has already put their slots in the tree.
    Resolver(const std::vector<Token>& t, Program& p) : t_(t), p_(p), out_(p.resolved) {}

    void block(const Block& b, std::vector<std::map<std::string, int>>& scopes)
    {
        scopes.emplace_back();
        for (const Decl& d : b.decls) {
            // The slot field of an exception is a user id; entering it here would mix it up with
            // the variable slots.
            if (d.exception)
                continue;
            // The initial value is resolved before the name is entered, so in an inner x NUMBER :=
            // x the right-hand x is the outer variable.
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
    const Program& p_;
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
            // A word after a dot is a member or column, and a word before "(" is a call, so
            // neither is a variable. In total + t.total only the first total is recorded.
            if (k.kind != Tok::Word || isOp(i - 1, ".") || isOp(i + 1, "("))
                continue;
            for (auto s = scopes.rbegin(); s != scopes.rend(); ++s)
                if (auto it = s->find(k.upper); it != s->end()) {
                    // "v.x" is a variable only when v holds an object (x its attribute or method)
                    if (!isOp(i + 1, ".") || objectSlot(it->second))
                        out_[i] = it->second;
                    // The search ends at the innermost match even if nothing was recorded, so a
                    // hidden outer object of the same name is not used by mistake.
                    break;
                }
        }
    }

    void list(const StmtList& l, std::vector<std::map<std::string, int>>& scopes)
    {
        for (const auto& s : l)
            stmt(*s, scopes);
    }

    // Passes over the parts of a statement without regard to its kind; parts that were not given
    // are empty ranges or lists and add nothing.
    void stmt(const Stmt& s, std::vector<std::map<std::string, int>>& scopes)
    {
        range(s.expr, scopes);
        for (const Range& r : s.conds)
            range(r, scopes);
        for (const Range& r : s.args)
            range(r, scopes);
        for (const StmtList& l : s.branches)
            list(l, scopes);
        // Repeats the parser's order: bounds outside the index's scope, body inside it. The block
        // of a FOR holds just the index declaration, so its slot is entered by hand, and the early
        // return keeps the body from being walked again.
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

// The Program keeps a pointer to tokens, and its ranges are indexes into them, so the vector must
// outlive the result and stay unchanged.
Program parseProgram(std::string_view text, const std::vector<Token>& tokens, Connection& conn)
{
    Program p;
    p.text = text;
    p.tokens = &tokens;
    Parser parser(p);
    // Must be set before parseTop, which looks up object and column types through it while reading
    // declarations.
    parser.conn = &conn;
    p.top = parser.parseTop();
    std::vector<std::map<std::string, int>> scopes;
    Resolver(tokens, p).block(*p.top, scopes);
    return p;
}

} // namespace qzdb::plsql
