#include "PlSqlParser.h"

#include "Catalog.h"
#include "Connection.h"
#include "ObjectSql.h"
#include "OraError.h"
#include "OraValues.h"
#include "OracleSql.h"
#include "Overloads.h"
#include "SqlGate.h"
#include "SqliteStatement.h"
#include "StoredUnits.h"
#include "VornPackage.h"

#include <algorithm>
#include <set>

namespace qzdb::plsql {

std::pair<int, int> Program::where(int tok) const
{
    const std::vector<sql::Token>& t = *tokens;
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
    if (bodyOffset > 0 && off >= bodyOffset)
        line -= static_cast<int>(bodyLine) - 1; // a package body counts its own lines
    return {line, col};
}

void Program::compileError(int tok, const std::string& pls) const
{
    auto [line, col] = where(tok);
    raise(6550, "line " + std::to_string(line) + ", column " + std::to_string(col) + ":\n" + pls);
}

void Program::unsupported(int, const std::string& what) const
{
    raise(3001, "unimplemented feature (PL/SQL " + what + ")");
}

namespace {

using sql::Tok;
using sql::Token;

struct Scope {
    std::map<std::string, int> vars;       // name -> slot
    std::map<std::string, int> exceptions; // name -> user id
    std::map<std::string, VarType> types;  // TYPE and SUBTYPE declarations
    std::map<std::string, int> cursors;    // name -> cursor number
    std::map<std::string, std::vector<int>> subs; // name -> subprograms (overloads)
};

class Parser {
public:
    explicit Parser(Program& p)
        : slotDecls(p.slotDecls), slotBoolean(p.slotBoolean), userCodes(p.userCodes), userNames(p.userNames),
          prog_(p), t_(*p.tokens)
    {
    }

    std::unique_ptr<Block> parseTop()
    {
        auto b = parseBlockAfterHead(true);
        accept(";");
        if (p_ < t_.size())
            syntax("end-of-file");
        return b;
    }

    std::vector<Decl*>& slotDecls;
    std::vector<bool>& slotBoolean;
    std::map<int, int>& userCodes;
    std::vector<std::string>& userNames;

    [[noreturn]] void compileError(int tok, const std::string& pls) const { prog_.compileError(tok, pls); }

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
    size_t p_ = 0;
    int depth_ = 0;
    std::vector<Scope> scopes_;
    int userCount_ = 0;
    std::vector<std::string> loops_; // labels of the loops around ("" for none)
    std::string pendingLabel_;       // the label just read, for the statement after it
    bool parameterType_ = false;     // a parameter's type, which has no length
    bool inSql_ = false;             // scanning a SQL statement: a package's functions are SQL's to call
    // The statement or declaration being parsed, which the server names as ignored after an
    // error that is no syntax error: its first token, and "Statement" or "Item".
    int ignoredTok_ = -1;
    const char* ignoredWhat_ = nullptr;
    struct IgnoredScope {
        IgnoredScope(Parser& p, int tok, const char* what) : p_(p), tok_(p.ignoredTok_), what_(p.ignoredWhat_)
        {
            p.ignoredTok_ = tok;
            p.ignoredWhat_ = what;
        }
        ~IgnoredScope()
        {
            p_.ignoredTok_ = tok_;
            p_.ignoredWhat_ = what_;
        }
        Parser& p_;
        int tok_;
        const char* what_;
    };
    // A call at `tok` of the unit `object` of the schema `owner`: a name declared nowhere when
    // the session does not reach it, else what the engine does not serve.
    [[noreturn]] void otherSchemaUnit(int tok, const std::string& owner, const std::string& object) const
    {
        if (!reachesOtherUnit(*conn, owner, object))
            compileError(tok, "PLS-00201: identifier '" + owner + "." + object + "' must be declared");
        unsupported(tok, "units of another schema");
    }
    // A unit it names that does not compile: PLS-00905 at `tok`, and the statement or
    // declaration around it ignored.
    [[noreturn]] void invalidObject(int tok, const std::string& name) const
    {
        std::string text = "PLS-00905: object " + conn->currentSchema() + "." + name + " is invalid";
        if (ignoredTok_ >= 0) {
            const auto [line, col] = prog_.where(ignoredTok_);
            text += "\nORA-06550: line " + std::to_string(line) + ", column " + std::to_string(col) + ":\nPL/SQL: " +
                    ignoredWhat_ + " ignored";
        }
        compileError(tok, text);
    }
    // Scans a SQL statement's tokens.
    Range sqlRange(std::initializer_list<const char*> stops)
    {
        const bool was = inSql_;
        inSql_ = true;
        Range r;
        try {
            r = scan(stops);
        } catch (...) {
            inSql_ = was;
            throw;
        }
        inSql_ = was;
        return r;
    }
    bool function_ = false;          // the body of a function: RETURN gives a value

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
    const VarType* findType(const std::string& n) const
    {
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
            if (auto it = s->types.find(n); it != s->types.end())
                return &it->second;
        return nullptr;
    }
    int findCursor(const std::string& n) const
    {
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
            if (auto it = s->cursors.find(n); it != s->cursors.end())
                return it->second;
        return -1;
    }
    const Decl& decl(int slot) const { return *slotDecls[static_cast<size_t>(slot)]; }
    const std::vector<int>* findSubs(const std::string& n) const
    {
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
            if (auto it = s->subs.find(n); it != s->subs.end())
                return &it->second;
        return nullptr;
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
        resolveRange(r);
        return r;
    }

    // The index of the ")" that closes the "(" at `open`, or the end of the text.
    size_t closing(size_t open) const
    {
        int depth = 0;
        for (size_t i = open; i < t_.size(); ++i) {
            if (isOp(i, "("))
                ++depth;
            else if (isOp(i, ")") && --depth == 0)
                return i;
        }
        return t_.size();
    }

    int fieldIndex(const Composite& c, const std::string& name, int tok) const
    {
        for (size_t k = 0; k < c.fields.size(); ++k)
            if (c.fields[k].name == name)
                return static_cast<int>(k);
        compileError(tok, "PLS-00302: component '" + name + "' must be declared");
    }

    // A function of the block or of a package called at token i, or a package's variable read
    // there: its reference, and the tokens it takes are skipped.
    bool callRef(int& i, Range r)
    {
        const size_t u = static_cast<size_t>(i);
        const std::string& name = t_[u].upper;
        Ref ref;
        ref.kind = Ref::Call;
        size_t open = u + 1;
        std::string routine = name;
        const std::deque<Subprogram>* all = &prog_.subs;
        const std::vector<int>* subs = findSubs(name);
        if (!subs && conn && !inSql_ && isOp(u + 1, ".") && findVar(name) < 0 && !package(name, i) && isOtherSchema(*conn, name))
            otherSchemaUnit(i, name, u + 2 < t_.size() ? t_[u + 2].upper : std::string());
        if (!subs && isOp(u + 1, ".") && u + 2 < t_.size() && t_[u + 2].kind == Tok::Word && !isOp(u + 3, ".")) {
            std::shared_ptr<const StoredUnit> pkg = package(name, i);
            if (!pkg)
                return false;
            routine = t_[u + 2].upper;
            if (auto v = pkg->publicVars.find(routine); v != pkg->publicVars.end()) {
                ref.kind = Ref::PackageVar;
                ref.unit = pkg;
                ref.slot = v->second;
                ref.end = i + 3;
                prog_.refs[i] = ref;
                i += 2;
                return true;
            }
            // the constructor of the package's collection type, which the assignment of the
            // collection makes
            if (auto type = pkg->publicTypes.find(routine); type != pkg->publicTypes.end() && type->second.collection()
                && !pkg->publicSubs.count(routine))
                return false;
            auto it = pkg->publicSubs.find(routine);
            if (it == pkg->publicSubs.end())
                compileError(i + 2, "PLS-00302: component '" + routine + "' must be declared");
            ref.unit = pkg;
            subs = &it->second;
            all = &pkg->prog.subs;
            open = u + 3;
        }
        if (!subs)
            return false;
        if (inSql_) {
            if (!ref.unit && isOp(open, "("))
                compileError(i, "PLS-00231: function '" + routine + "' may not be used in SQL");
            return false; // SQL calls a package's function with its columns as arguments; a bare word is a column
        }
        ref.slot = chooseOverload(*subs, *all, open, routine, ref.unit ? ref.unit->prog.slotDecls : prog_.slotDecls);
        const Subprogram& sp = (*all)[static_cast<size_t>(ref.slot)];
        if (!sp.function)
            compileError(i, "PLS-00222: no function with name '" + routine + "' exists in this scope");
        const size_t keep = p_;
        p_ = open;
        callArguments(ref.args, ref.argParam, sp.params, routine, i);
        for (size_t k = 0; k < ref.args.size(); ++k)
            if (sp.params[static_cast<size_t>(ref.argParam[k])].out)
                unsupported(i, "OUT parameter of a function called in an expression");
        ref.end = static_cast<int>(p_);
        p_ = keep;
        if (ref.end > r.e)
            return false;
        prog_.refs[i] = ref;
        i = ref.end - 1;
        return true;
    }

    // Records, for every word of the range that names a variable where it stands, the
    // variable's slot; and the fields, elements, methods and cursor attributes written there.
    void resolveRange(Range r)
    {
        DepthGuard g(*this);
        for (int i = r.b; i < r.e; ++i) {
            const size_t u = static_cast<size_t>(i);
            const Token& k = t_[u];
            if (k.kind != Tok::Word || (i > 0 && isOp(u - 1, ".")))
                continue;
            const int slot = findVar(k.upper);
            if (slot < 0) {
                if (callRef(i, r))
                    continue;
                const int cursor = findCursor(k.upper);
                if (cursor >= 0 && isOp(u + 1, "%") && u + 2 < t_.size()) {
                    const std::string& a = t_[u + 2].upper;
                    if (a == "FOUND" || a == "NOTFOUND" || a == "ROWCOUNT" || a == "ISOPEN") {
                        Ref ref;
                        ref.kind = Ref::CursorAttr;
                        ref.slot = cursor;
                        ref.end = i + 3;
                        ref.name = a;
                        prog_.refs[i] = ref;
                        i += 2;
                    }
                }
                continue;
            }
            const VarType& type = decl(slot).type;
            if (type.record()) {
                if (isOp(u + 1, ".") && u + 2 < t_.size()) {
                    const int f = fieldIndex(*type.comp, t_[u + 2].upper, i + 2);
                    Ref ref;
                    ref.kind = Ref::Field;
                    ref.slot = decl(slot).fieldSlots[static_cast<size_t>(f)];
                    ref.end = i + 3;
                    prog_.refs[i] = ref;
                    prog_.resolved[i] = ref.slot;
                    i += 2;
                } else {
                    prog_.resolved[i] = slot;
                }
                continue;
            }
            if (type.collection()) {
                Ref ref;
                ref.slot = slot;
                if (isOp(u + 1, "(")) {
                    const size_t close = closing(u + 1);
                    if (close >= t_.size() || static_cast<int>(close) > r.e)
                        continue;
                    ref.kind = Ref::Element;
                    ref.arg = Range{i + 2, static_cast<int>(close)};
                    resolveRange(ref.arg);
                    ref.end = static_cast<int>(close) + 1;
                    if (type.comp->element.record() && isOp(close + 1, ".") && close + 2 < t_.size()) {
                        ref.field = fieldIndex(*type.comp->element.comp, t_[close + 2].upper, static_cast<int>(close) + 2);
                        ref.end += 2;
                    }
                } else if (isOp(u + 1, ".") && u + 2 < t_.size()) {
                    static const std::set<std::string> plain = {"COUNT", "FIRST", "LAST", "LIMIT"};
                    static const std::set<std::string> withArg = {"NEXT", "PRIOR", "EXISTS"};
                    ref.kind = Ref::Method;
                    ref.name = t_[u + 2].upper;
                    ref.end = i + 3;
                    if (withArg.count(ref.name) && isOp(u + 3, "(")) {
                        const size_t close = closing(u + 3);
                        ref.arg = Range{i + 4, static_cast<int>(close)};
                        resolveRange(ref.arg);
                        ref.end = static_cast<int>(close) + 1;
                    } else if (!plain.count(ref.name)) {
                        compileError(i + 2, "PLS-00302: component '" + ref.name + "' must be declared");
                    }
                } else {
                    prog_.resolved[i] = slot;
                    continue;
                }
                prog_.refs[i] = ref;
                i = ref.end - 1;
                continue;
            }
            // "v.x" is a variable only when v holds an object (x its attribute or method); "v(" is a call
            if (isOp(u + 1, "("))
                continue;
            if (!isOp(u + 1, ".") || type.object)
                prog_.resolved[i] = slot;
        }
    }
    Range expression(std::initializer_list<const char*> stops)
    {
        Range r = scan(stops);
        if (r.empty())
            syntax("an expression");
        checkCalls(r);
        return r;
    }

    // The functions an expression calls exist when the block compiles, not only when it runs.
    void checkCalls(Range r);
    // The first name SQLite does not know as a function in `sqliteText` (the translation of a
    // range's text) once the stored functions it names are made known, else "".
    std::string unknownFunction(std::string sqliteText);

    static bool hasFieldDefaults(const VarType& type)
    {
        if (!type.comp)
            return false;
        if (!type.comp->isRecord)
            return hasFieldDefaults(type.comp->element);
        return std::any_of(type.comp->fields.begin(), type.comp->fields.end(),
                           [](const Field& f) { return !f.init.empty() || hasFieldDefaults(f.type); });
    }

    VarType parseType()
    {
        VarType vt;
        if (atEnd())
            syntax("a type");
        size_t start = p_;
        std::string n = identifier();
        if (!peekOp(".") && !peekOp("%"))
            if (const VarType* declared = findType(n))
                return *declared;
        if (isOp(p_, "%") && isWord(p_ + 1, "ROWTYPE")) {
            p_ += 2;
            if (int cursor = findCursor(n); cursor >= 0) {
                vt.comp = prog_.cursors[static_cast<size_t>(cursor)].row;
                return vt;
            }
            vt.comp = describeQuery("SELECT * FROM " + t_[start].text, static_cast<int>(start), n);
            return vt;
        }
        if (isOp(p_, ".") && isOp(p_ + 2, "%") && isWord(p_ + 3, "ROWTYPE")) {
            vt.comp = describeQuery("SELECT * FROM " + t_[start].text + "." + t_[p_ + 1].text, static_cast<int>(start),
                                    n + "." + t_[p_ + 1].upper);
            p_ += 4;
            return vt;
        }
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
            if (!peekOp("%") && !second.empty())
                if (std::shared_ptr<const StoredUnit> pkg = package(n, static_cast<int>(start)))
                    if (auto it = pkg->publicTypes.find(second); it != pkg->publicTypes.end()) {
                        // a field's default is an expression of the package's text, not of this one
                        if (hasFieldDefaults(it->second))
                            unsupported(static_cast<int>(start), "a package's record type with field defaults used outside it");
                        return it->second;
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
            unsupported(static_cast<int>(start), "%" + (atEnd() ? std::string() : cur().upper));
        }
        auto lengthArg = [&](bool required) -> size_t {
            if (!accept("(")) {
                if (required && !parameterType_)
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
    static VarType typeOfDecl(const std::string& declType);
    // The row of a query (a table's for %ROWTYPE, a cursor's): its columns' names and types.
    // `table`: the table of %ROWTYPE, which is an undeclared identifier when it does not exist.
    std::shared_ptr<const Composite> describeQuery(const std::string& text, int tok, const std::string& table = {});
    // A static SQL statement names only tables that exist: PL/SQL: ORA-00942 at compile.
    void checkTables(Range r);
    // ... and calls only functions that exist: PL/SQL: ORA-00904 at compile.
    void missingFunction(Range r, const std::string& sqliteText);
    // ... and columns that exist: PL/SQL: ORA-00904 at compile.
    void missingColumn(Range r, const std::string& sqliteName);
    // The schema's stored functions, packages and sequences a SQL statement calls and draws
    // from, which the unit depends on as on its tables.
    void sqlDependencies(Range r);
    // A name of the statement that is a column of a table it names is that column, not the
    // variable of the same name.
    void preferColumns(Range r);
    std::map<std::string, std::set<std::string>> tableColumns_; // looked up while parsing
    std::set<std::string> checkedSql_; // statements whose tables were found while parsing
    std::map<std::string, bool> storedFunctions_; // names followed by "(" in SQL: a stored function?
    // The text of a range for describing it: the block's variables as binds.
    std::string describeText(Range r) const;
    // The tokens from `i` on that the runner gives SQL as a value of its own (SQL%ROWCOUNT,
    // SQLCODE, SQLERRM, TRUE, FALSE): how many, or 0.
    int runnerValue(int i, int end) const;
    std::unique_ptr<Stmt> vornCall(std::unique_ptr<Stmt>& s);
    std::unique_ptr<Stmt> unitCall(std::unique_ptr<Stmt>& s);
    // The stored package `name` (compiled), or null; a package that does not compile is
    // PLS-00905 at `tok`.
    std::shared_ptr<const StoredUnit> package(const std::string& name, int tok)
    {
        if (!conn || name == self_)
            return nullptr;
        auto it = packages_.find(name);
        if (it == packages_.end()) {
            bool invalid = false;
            // a caller compiles against the declarations alone; a body with errors fails its run
            it = packages_.emplace(name, findPackage(*conn, name, &invalid, true)).first;
            if (invalid)
                invalidObject(tok, name);
        }
        if (it->second)
            prog_.dependsOn[conn->currentSchema() + "." + name] = "PACKAGE";
        return it->second;
    }
    std::map<std::string, std::shared_ptr<const StoredUnit>> packages_; // looked up while parsing

    // PACKAGE.EXCEPTION named outside its package (the word after the dot at the parser): the
    // number its PRAGMA EXCEPTION_INIT gives it, by which a handler catches it and a RAISE
    // raises it; -1 for an exception of the package being parsed, which `own` then holds.
    int packageException(const std::string& packageName, int tok, int& own)
    {
        const int at = static_cast<int>(p_);
        const std::string name = identifier();
        own = -1;
        if (packageName == self_) {
            own = findException(name);
            if (own < 0)
                compileError(at, "PLS-00302: component '" + name + "' must be declared");
            return -1;
        }
        std::shared_ptr<const StoredUnit> pkg = package(packageName, tok);
        if (!pkg)
            compileError(tok, "PLS-00201: identifier '" + packageName + "." + name + "' must be declared");
        auto it = pkg->publicExceptions.find(name);
        if (it == pkg->publicExceptions.end())
            compileError(at, "PLS-00302: component '" + name + "' must be declared");
        auto code = pkg->prog.userCodes.find(it->second);
        // (one without a number is told from others by its package's instance, which a
        // caller's block does not share)
        if (code == pkg->prog.userCodes.end())
            unsupported(tok, "an exception of a package without PRAGMA EXCEPTION_INIT named outside it");
        return code->second;
    }

    std::string self_; // the unit being compiled

public:
    Connection* conn = nullptr;
    bool stored = false; // a trigger's body compiled for the dictionary: every name resolved now

    // PROCEDURE name [(parameters)] [AUTHID ...] IS|AS declarations BEGIN ... END [name];
    // FUNCTION name [(parameters)] RETURN type [DETERMINISTIC ...] IS|AS ...
    void parseUnitText(StoredUnit& u)
    {
        u.kind = identifier();
        u.function = u.kind == "FUNCTION";
        u.name = identifier();
        if (accept(".")) {
            u.owner = u.name;
            u.name = identifier();
        }
        self_ = u.name;
        auto params = std::make_unique<Block>();
        scopes_.emplace_back();
        parseParams(u.params, *params);
        if (u.function) {
            expect("RETURN");
            parameterType_ = true;
            u.returns = parseType();
            parameterType_ = false;
        }
        routineOptions();
        if (!accept("IS") && !accept("AS"))
            syntax("AS IS");
        if (peekWord("LANGUAGE") || peekWord("EXTERNAL"))
            unsupported(static_cast<int>(p_), "external routine");
        function_ = u.function;
        DepthGuard g(*this);
        auto b = std::make_unique<Block>();
        scopes_.emplace_back();
        if (peekWord("PRAGMA") && isWord(p_ + 1, "AUTONOMOUS_TRANSACTION"))
            unsupported(static_cast<int>(p_), "PRAGMA AUTONOMOUS_TRANSACTION");
        parseDeclarations(*b);
        expect("BEGIN");
        prog_.top = std::move(b);
        parseBodyAndHandlers(*prog_.top);
        scopes_.pop_back();
        if (!atEnd() && (cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent))
            ++p_; // END name
        accept(";");
        if (p_ < t_.size())
            syntax("end-of-file");
        scopes_.pop_back();
        prog_.params = std::move(params);
    }

    // PACKAGE name [AUTHID ...] IS|AS declarations END [name];
    // [PACKAGE BODY name IS|AS declarations [BEGIN statements [EXCEPTION handlers]] END [name];]
    void parsePackageText(StoredUnit& u)
    {
        expect("PACKAGE");
        u.kind = "PACKAGE";
        u.package = true;
        u.name = identifier();
        if (accept("."))
            u.name = identifier();
        self_ = u.name;
        routineOptions();
        if (!accept("IS") && !accept("AS"))
            syntax("AS IS");
        auto top = std::make_unique<Block>();
        scopes_.emplace_back();
        packageDecls_ = true;
        parseDeclarations(*top);
        expect("END");
        if (!atEnd() && (cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent))
            ++p_;
        expect(";");
        u.publicSubs = scopes_.back().subs;
        u.publicVars = scopes_.back().vars;
        u.publicExceptions = scopes_.back().exceptions;
        u.publicTypes = scopes_.back().types;
        if (!atEnd()) {
            expect("PACKAGE");
            expect("BODY");
            identifier();
            if (accept("."))
                identifier();
            if (!accept("IS") && !accept("AS"))
                syntax("AS IS");
            parseDeclarations(*top);
            packageDecls_ = false;
            if (accept("BEGIN")) {
                parseBodyAndHandlers(*top);
            } else {
                expect("END");
            }
            if (!atEnd() && (cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent))
                ++p_;
            accept(";");
            if (p_ < t_.size())
                syntax("end-of-file");
        }
        packageDecls_ = false;
        scopes_.pop_back();
        prog_.top = std::move(top);
    }

    // DETERMINISTIC, AUTHID ... after a routine's head
    void routineOptions()
    {
        for (;;) {
            const int tok = static_cast<int>(p_);
            if (accept("DETERMINISTIC") || accept("PARALLEL_ENABLE") || accept("RESULT_CACHE"))
                continue;
            if (accept("PIPELINED"))
                unsupported(tok, "PIPELINED function");
            if (accept("AUTHID")) {
                if (!accept("DEFINER") && !accept("CURRENT_USER"))
                    syntax("CURRENT_USER DEFINER");
                continue;
            }
            break;
        }
    }

    // [(name [IN | OUT | IN OUT] [NOCOPY] type [:= default], ...)], declared in the scope on top
    void parseParams(std::vector<UnitParam>& out, Block& holder)
    {
        if (accept("(")) {
            do {
                UnitParam up;
                Decl d;
                d.tok = static_cast<int>(p_);
                d.name = up.name = identifier();
                checkNew(d.name, d.tok);
                if (accept("IN")) {
                    if (accept("OUT"))
                        up.out = true;
                } else if (accept("OUT")) {
                    up.in = false;
                    up.out = true;
                }
                accept("NOCOPY");
                parameterType_ = true;
                d.type = parseType();
                parameterType_ = false;
                if (accept(":=") || accept("DEFAULT")) {
                    if (up.out)
                        compileError(d.tok, "PLS-00230: OUT and IN OUT formal parameters may not have default expressions");
                    up.dflt = expression({",", ")"});
                }
                d.constant = !up.out; // an IN parameter is read-only
                up.slot = addVar(holder, std::move(d));
                scopes_.back().vars[up.name] = up.slot;
                out.push_back(up);
            } while (accept(","));
            expect(")");
        }
    }

private:
    bool packageDecls_ = false;  // a package's declarations end with END
    bool endsDeclarations() const { return packageDecls_ && peekWord("END"); }

    void parseDeclarations(Block& b)
    {
        while (!atEnd() && !peekWord("BEGIN") && !endsDeclarations()) {
            int tok = static_cast<int>(p_);
            IgnoredScope ignored(*this, tok, "Item");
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
            if (peekWord("CURSOR")) {
                ++p_;
                cursorDeclaration(b, tok);
                continue;
            }
            if (peekWord("TYPE") || peekWord("SUBTYPE")) {
                typeDeclaration();
                continue;
            }
            if (peekWord("PROCEDURE") || peekWord("FUNCTION")) {
                subprogramDeclaration();
                continue;
            }
            if (endsDeclarations())
                return;
            Decl d;
            d.tok = tok;
            d.name = identifier();
            checkNew(d.name, tok);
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
            if (d.type.record() && !d.init.empty())
                unsupported(tok, "initialization of a record in its declaration");
            const std::string name = d.name;
            scopes_.back().vars[name] = addVar(b, std::move(d));
        }
    }

    // PROCEDURE name [(parameters)] [IS|AS ... END [name]];  FUNCTION name [(...)] RETURN type ...
    // Declared only (in a package's declarations, a forward declaration) when ";" follows the head.
    void subprogramDeclaration()
    {
        const int tok = static_cast<int>(p_);
        const bool function = cur().upper == "FUNCTION";
        ++p_;
        Subprogram sp;
        sp.tok = tok;
        sp.function = function;
        sp.name = identifier();
        sp.firstSlot = static_cast<int>(slotDecls.size());
        sp.paramBlock = std::make_unique<Block>();
        scopes_.emplace_back();
        parseParams(sp.params, *sp.paramBlock);
        if (function) {
            expect("RETURN");
            parameterType_ = true;
            sp.returns = parseType();
            parameterType_ = false;
        }
        routineOptions();
        // the declaration this body completes: the same name and parameters
        int index = -1;
        if (const std::vector<int>* same = findSubs(sp.name))
            for (int k : *same) {
                const Subprogram& o = prog_.subs[static_cast<size_t>(k)];
                bool match = !o.body && o.function == function && o.params.size() == sp.params.size();
                for (size_t q = 0; match && q < o.params.size(); ++q)
                    match = o.params[q].name == sp.params[q].name &&
                            typeFamily(decl(o.params[q].slot).type) == typeFamily(decl(sp.params[q].slot).type);
                if (match)
                    index = k;
            }
        const bool body = !peekOp(";");
        if (index < 0) {
            index = static_cast<int>(prog_.subs.size());
            prog_.subs.push_back(Subprogram{});
            scopes_[scopes_.size() - 2].subs[sp.name].push_back(index);
        }
        if (!body) {
            expect(";");
            scopes_.pop_back();
            if (!prog_.subs[static_cast<size_t>(index)].paramBlock) {
                sp.endSlot = static_cast<int>(slotDecls.size());
                prog_.subs[static_cast<size_t>(index)] = std::move(sp);
            }
            return;
        }
        if (!accept("IS") && !accept("AS"))
            syntax("AS IS");
        if (peekWord("LANGUAGE") || peekWord("EXTERNAL"))
            unsupported(static_cast<int>(p_), "external routine");
        if (peekWord("PRAGMA") && isWord(p_ + 1, "AUTONOMOUS_TRANSACTION"))
            unsupported(static_cast<int>(p_), "PRAGMA AUTONOMOUS_TRANSACTION");
        const bool wasFunction = function_, wasDecls = packageDecls_;
        function_ = function;
        packageDecls_ = false;
        // the body's own declarations and statements, where the subprogram may call itself
        Subprogram& slot = prog_.subs[static_cast<size_t>(index)];
        if (!slot.paramBlock)
            slot = Subprogram{};
        std::vector<UnitParam> params = sp.params;
        slot.name = sp.name;
        slot.function = function;
        slot.returns = sp.returns;
        slot.params = params;
        slot.paramBlock = std::move(sp.paramBlock);
        slot.firstSlot = sp.firstSlot;
        slot.tok = tok;
        auto b = std::make_unique<Block>();
        {
            DepthGuard g(*this);
            scopes_.emplace_back();
            parseDeclarations(*b);
            expect("BEGIN");
            parseBodyAndHandlers(*b);
            scopes_.pop_back();
        }
        if (!atEnd() && (cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent))
            ++p_; // END name
        expect(";");
        scopes_.pop_back();
        function_ = wasFunction;
        packageDecls_ = wasDecls;
        Subprogram& done = prog_.subs[static_cast<size_t>(index)];
        done.body = std::move(b);
        done.endSlot = static_cast<int>(slotDecls.size());
    }

    // The arguments of a call of a routine with these parameters, by position or by name; OUT
    // and IN OUT parameters take variables, records' fields and binds.
    void callArguments(std::vector<Range>& args, std::vector<int>& argParam, const std::vector<UnitParam>& params,
                       const std::string& name, int tok)
    {
        const auto wrong = [&] {
            compileError(tok, "PLS-00306: wrong number or types of arguments in call to '" + name + "'");
        };
        std::vector<bool> given(params.size(), false);
        if (accept("(") && !accept(")")) {
            bool named = false;
            do {
                size_t at = args.size();
                if (!atEnd() && (cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent) && isOp(p_ + 1, "=>")) {
                    const std::string pn = cur().kind == Tok::Word ? cur().upper : cur().value;
                    p_ += 2;
                    named = true;
                    at = params.size();
                    for (size_t k = 0; k < params.size(); ++k)
                        if (params[k].name == pn)
                            at = k;
                } else if (named) {
                    compileError(static_cast<int>(p_), "PLS-00312: a positional parameter association may not follow a named association");
                }
                if (at >= params.size() || given[at])
                    wrong();
                given[at] = true;
                const Range r = expression({",", ")"});
                if (params[at].out) {
                    const bool bind = r.e - r.b == 1 && t_[static_cast<size_t>(r.b)].kind == Tok::Bind;
                    const auto ref = prog_.refs.find(r.b);
                    const bool field = ref != prog_.refs.end() && ref->second.kind == Ref::Field && ref->second.end == r.e;
                    const bool var = r.e - r.b == 1 && prog_.resolved.count(r.b) && !decl(prog_.resolved.at(r.b)).constant;
                    if (!bind && !field && !var)
                        compileError(r.b, "PLS-00363: expression '" + t_[static_cast<size_t>(r.b)].text + "' cannot be used as an assignment target");
                }
                args.push_back(r);
                argParam.push_back(static_cast<int>(at));
            } while (accept(","));
            expect(")");
        }
        for (size_t k = 0; k < params.size(); ++k)
            if (!given[k] && params[k].dflt.empty())
                wrong();
    }

    // The family of an argument's type as far as its text tells: 'N' number, 'C' character,
    // 'D' date, 'B' boolean, 'L' LOB, 0 not known here.
    char argumentFamily(size_t b, size_t e) const
    {
        if (b >= e)
            return 0;
        const Token& k = t_[b];
        if (e == b + 2 && isOp(b, "-") && t_[b + 1].kind == Tok::Number)
            return 'N';
        if (e == b + 2 && k.kind == Tok::Word && (k.upper == "DATE" || k.upper == "TIMESTAMP") && t_[b + 1].kind == Tok::String)
            return 'D';
        if (e == b + 1) {
            if (k.kind == Tok::Number)
                return 'N';
            if (k.kind == Tok::String)
                return 'C';
            if (k.kind == Tok::Word && (k.upper == "TRUE" || k.upper == "FALSE"))
                return 'B';
            if (k.kind == Tok::Word && (k.upper == "SYSDATE" || k.upper == "CURRENT_DATE"))
                return 'D';
            if (k.kind == Tok::Word || k.kind == Tok::QuotedIdent) {
                const int slot = findVar(k.kind == Tok::Word ? k.upper : k.value);
                return slot >= 0 && slotDecls[static_cast<size_t>(slot)] ? typeFamily(decl(slot).type) : 0;
            }
            return 0;
        }
        if (k.kind == Tok::Word && isOp(b + 1, "(") && closing(b + 1) + 1 == e) {
            static const std::map<std::string, char> results = {
                {"TO_DATE", 'D'}, {"ADD_MONTHS", 'D'}, {"LAST_DAY", 'D'}, {"NEXT_DAY", 'D'}, {"TO_TIMESTAMP", 'D'},
                {"TO_CHAR", 'C'}, {"SUBSTR", 'C'}, {"UPPER", 'C'}, {"LOWER", 'C'}, {"TRIM", 'C'}, {"LPAD", 'C'},
                {"RPAD", 'C'}, {"REPLACE", 'C'}, {"INITCAP", 'C'}, {"CHR", 'C'}, {"TO_NUMBER", 'N'}, {"LENGTH", 'N'},
                {"INSTR", 'N'}, {"ABS", 'N'}, {"MOD", 'N'}, {"POWER", 'N'}, {"SQRT", 'N'}};
            if (auto it = results.find(k.upper); it != results.end())
                return it->second;
            return 0;
        }
        int depth = 0;
        for (size_t i = b; i < e; ++i) {
            if (isOp(i, "("))
                ++depth;
            else if (isOp(i, ")"))
                --depth;
            else if (depth == 0 && isOp(i, "||"))
                return 'C';
        }
        return 0;
    }

    // The one of the overloads that takes these arguments, told by the families their text shows
    // (`decls`: the slots of the program that declares the overloads).
    int chooseOverload(const std::vector<int>& subs, const std::deque<Subprogram>& all, size_t at, const std::string& name,
                       const std::vector<Decl*>& decls)
    {
        // the arguments (name or "", tokens), read ahead without consuming them
        struct Arg {
            std::string name;
            size_t b = 0, e = 0;
        };
        std::vector<Arg> args;
        if (isOp(at, "(") && !isOp(at + 1, ")")) {
            const size_t close = closing(at);
            int depth = 0;
            Arg cur{"", at + 1, at + 1};
            for (size_t i = at + 1; i <= close && i < t_.size(); ++i) {
                if (i == close || (depth == 0 && isOp(i, ","))) {
                    cur.e = i;
                    args.push_back(cur);
                    cur = Arg{"", i + 1, i + 1};
                    continue;
                }
                if (isOp(i, "("))
                    ++depth;
                else if (isOp(i, ")"))
                    --depth;
                else if (depth == 0 && i == cur.b && isOp(i + 1, "=>")) {
                    cur.name = t_[i].kind == Tok::Word ? t_[i].upper : t_[i].value;
                    cur.b = i + 2;
                }
            }
        }
        std::vector<CallArg> called;
        for (const Arg& a : args) {
            const char family = argumentFamily(a.b, a.e);
            called.push_back(CallArg{a.name, family ? std::string(1, family) : std::string()});
        }
        const std::vector<int> taking = overloadsTaking(subs, all, decls, called);
        if (taking.empty())
            compileError(static_cast<int>(at), "PLS-00306: wrong number or types of arguments in call to '" + name + "'");
        if (taking.size() > 1)
            compileError(static_cast<int>(at), "PLS-00307: too many declarations of '" + name + "' match this call");
        return taking[0];
    }

    // Declares a variable in `b` (a record with a variable for each of its fields); its slot.
    int addVar(Block& b, Decl d)
    {
        d.slot = static_cast<int>(slotDecls.size());
        b.decls.push_back(std::move(d));
        Decl& v = b.decls.back();
        slotDecls.push_back(&v);
        slotBoolean.push_back(v.type.kind == TypeKind::Boolean);
        if (v.type.record()) {
            for (const Field& f : v.type.comp->fields) {
                Decl fd;
                fd.name = v.name + "." + f.name;
                fd.type = f.type;
                fd.init = f.init;
                fd.notNull = f.notNull;
                fd.tok = v.tok;
                fd.slot = static_cast<int>(slotDecls.size());
                b.decls.push_back(std::move(fd));
                slotDecls.push_back(&b.decls.back());
                slotBoolean.push_back(f.type.kind == TypeKind::Boolean);
                v.fieldSlots.push_back(b.decls.back().slot);
            }
        }
        return v.slot;
    }

    void checkNew(const std::string& n, int tok) const
    {
        const Scope& sc = scopes_.back();
        if (sc.vars.count(n) || sc.exceptions.count(n) || sc.types.count(n) || sc.cursors.count(n))
            compileError(tok, "PLS-00371: at most one declaration for '" + n + "' is permitted");
    }

    // CURSOR name [(parameter [IN] type [:= default], ...)] [RETURN type] IS query;
    void cursorDeclaration(Block& b, int tok)
    {
        CursorDef def;
        def.name = identifier();
        checkNew(def.name, tok);
        scopes_.emplace_back(); // the parameters are seen by the query only
        if (accept("(")) {
            do {
                Decl d;
                d.tok = static_cast<int>(p_);
                d.name = identifier();
                accept("IN");
                d.type = parseType();
                Range dflt;
                if (accept(":=") || accept("DEFAULT"))
                    dflt = expression({",", ")"});
                const std::string name = d.name;
                const int slot = addVar(b, std::move(d));
                scopes_.back().vars[name] = slot;
                def.params.push_back(slot);
                def.defaults.push_back(dflt);
            } while (accept(","));
            expect(")");
        }
        if (accept("RETURN"))
            parseType();
        expect("IS");
        if (!peekWord("SELECT") && !peekWord("WITH") && !peekOp("("))
            syntax("SELECT");
        def.query = sqlRange({});
        preferColumns(def.query);
        checkTables(def.query);
        def.row = describeQuery(describeText(def.query), def.query.b);
        scopes_.pop_back();
        expect(";");
        const int id = static_cast<int>(prog_.cursors.size());
        scopes_.back().cursors[def.name] = id;
        prog_.cursors.push_back(std::move(def));
        Decl c;
        c.name = prog_.cursors.back().name;
        c.cursor = true;
        c.slot = id;
        c.tok = tok;
        b.decls.push_back(std::move(c));
    }

    // TYPE name IS RECORD (...) | TABLE OF type [INDEX BY ...] | VARRAY (n) OF type;
    // SUBTYPE name IS type [NOT NULL];
    void typeDeclaration()
    {
        const int tok = static_cast<int>(p_);
        const bool subtype = cur().upper == "SUBTYPE";
        ++p_;
        const std::string name = identifier();
        checkNew(name, tok);
        expect("IS");
        if (subtype) {
            VarType vt = parseType();
            if (accept("NOT"))
                expect("NULL");
            expect(";");
            scopes_.back().types[name] = vt;
            return;
        }
        auto c = std::make_shared<Composite>();
        c->name = name;
        if (accept("RECORD")) {
            expect("(");
            do {
                Field f;
                f.name = identifier();
                f.type = parseType();
                if (f.type.comp)
                    unsupported(tok, "record of records or collections");
                if (accept("NOT")) {
                    expect("NULL");
                    f.notNull = true;
                }
                if (accept(":=") || accept("DEFAULT"))
                    f.init = expression({",", ")"});
                for (const Field& o : c->fields)
                    if (o.name == f.name)
                        compileError(tok, "PLS-00410: duplicate fields in RECORD,TABLE or argument list are not permitted");
                c->fields.push_back(std::move(f));
            } while (accept(","));
            expect(")");
        } else if (peekWord("TABLE") || peekWord("VARRAY") || peekWord("VARYING")) {
            c->isRecord = false;
            if (accept("TABLE")) {
                c->coll = CollKind::Nested;
            } else {
                if (accept("VARYING"))
                    expect("ARRAY");
                else
                    ++p_;
                c->coll = CollKind::Varray;
                expect("(");
                if (atEnd() || cur().kind != Tok::Number)
                    syntax("a number");
                c->limit = std::strtoll(cur().text.c_str(), nullptr, 10);
                ++p_;
                expect(")");
            }
            expect("OF");
            c->element = parseType();
            if (c->element.collection())
                unsupported(tok, "collection of collections");
            if (accept("NOT")) {
                expect("NULL");
                c->elementNotNull = true;
            }
            if (c->coll == CollKind::Nested && accept("INDEX")) {
                expect("BY");
                c->coll = CollKind::Assoc;
                const VarType key = parseType();
                if (key.kind == TypeKind::Text)
                    c->textIndex = true;
                else if (key.kind != TypeKind::Integer)
                    compileError(tok, "PLS-00315: Implementation restriction: unsupported table index type");
            }
        } else if (peekWord("REF")) {
            unsupported(tok, "REF CURSOR type");
        } else {
            unsupported(tok, "type declaration");
        }
        expect(";");
        VarType vt;
        vt.comp = c;
        scopes_.back().types[name] = vt;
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
        parseBodyAndHandlers(*b);
        if (!atEnd() && cur().kind == Tok::Word && !peekWord("IF") && !peekWord("LOOP"))
            ++p_; // the block's label
        scopes_.pop_back();
        return b;
    }

    // The statements after BEGIN, the handlers, and END.
    void parseBodyAndHandlers(Block& blk)
    {
        Block* b = &blk;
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
                    } else if (accept(".")) {
                        int own = -1;
                        if (const int code = packageException(n, tok, own); code > 0)
                            h.codes.push_back(code);
                        else
                            h.userIds.push_back(own);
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
        const VarType& type = decl(tg.slot).type;
        if (type.record() && accept(".")) {
            const int f = fieldIndex(*type.comp, identifier(), static_cast<int>(p_) - 1);
            tg.slot = decl(tg.slot).fieldSlots[static_cast<size_t>(f)];
        } else if (type.collection() && peekOp("(")) {
            const size_t close = closing(p_);
            if (close >= t_.size())
                syntax(")");
            tg.index = Range{static_cast<int>(p_) + 1, static_cast<int>(close)};
            if (tg.index.empty())
                syntax("an expression");
            resolveRange(tg.index);
            p_ = close + 1;
            if (type.comp->element.record() && accept("."))
                tg.field = fieldIndex(*type.comp->element.comp, identifier(), static_cast<int>(p_) - 1);
        }
        return tg;
    }

    // Whether the statement at the cursor assigns to a record's field or a collection's element.
    bool compositeAssignment() const
    {
        if (atEnd() || cur().kind != Tok::Word || !(isOp(p_ + 1, ".") || isOp(p_ + 1, "(")))
            return false;
        const int slot = findVar(cur().upper);
        if (slot < 0)
            return false;
        const VarType& type = decl(slot).type;
        if (type.record())
            return isOp(p_ + 1, ".") && isOp(p_ + 3, ":=");
        if (!type.collection() || !isOp(p_ + 1, "("))
            return false;
        const size_t close = closing(p_ + 1);
        return isOp(close + 1, ":=") || (isOp(close + 1, ".") && isOp(close + 3, ":="));
    }

    // FETCH and INTO targets: variables, records' fields, binds; whole records and collections.
    Target intoTarget()
    {
        Target tg;
        const int tok = static_cast<int>(p_);
        if (!atEnd() && cur().kind == Tok::Bind) {
            tg.bind = true;
            tg.name = cur().value;
            ++p_;
            return tg;
        }
        const std::string n = identifier();
        tg.slot = findVar(n);
        if (tg.slot < 0)
            compileError(tok, "PLS-00201: identifier '" + n + "' must be declared");
        if (decl(tg.slot).constant)
            compileError(tok, "PLS-00403: expression '" + n + "' cannot be used as an INTO-target of a SELECT/FETCH statement");
        const VarType& type = decl(tg.slot).type;
        if (type.record() && accept(".")) {
            const int f = fieldIndex(*type.comp, identifier(), static_cast<int>(p_) - 1);
            tg.slot = decl(tg.slot).fieldSlots[static_cast<size_t>(f)];
        }
        return tg;
    }

    // Arguments of a cursor: positional or named (name => value); checked against its parameters.
    void cursorArguments(Stmt& s, const CursorDef& def)
    {
        if (accept("(") && !accept(")")) {
            do {
                if (!atEnd() && cur().kind == Tok::Word && isOp(p_ + 1, "=>")) {
                    s.argNames.push_back(cur().upper);
                    p_ += 2;
                } else {
                    if (!s.argNames.empty())
                        compileError(static_cast<int>(p_), "PLS-00312: a positional parameter association may not follow a named association");
                    s.argNames.emplace_back();
                }
                s.args.push_back(expression({",", ")"}));
            } while (accept(","));
            expect(")");
        }
        std::vector<bool> given(def.params.size(), false);
        for (size_t k = 0; k < s.args.size(); ++k) {
            size_t at = k;
            if (!s.argNames[k].empty()) {
                at = def.params.size();
                for (size_t q = 0; q < def.params.size(); ++q)
                    if (decl(def.params[q]).name == s.argNames[k])
                        at = q;
            }
            if (at >= def.params.size() || given[at])
                compileError(s.tok, "PLS-00306: wrong number or types of arguments in call to '" + def.name + "'");
            given[at] = true;
            s.argNames[k] = decl(def.params[at]).name;
        }
        for (size_t q = 0; q < def.params.size(); ++q)
            if (!given[q] && def.defaults[q].empty())
                compileError(s.tok, "PLS-00306: wrong number or types of arguments in call to '" + def.name + "'");
    }

    // The record of a cursor FOR loop, in a scope of its own around the loop's body.
    std::unique_ptr<Stmt> cursorForBody(std::unique_ptr<Stmt> s, const std::string& name, int tok)
    {
        scopes_.emplace_back();
        auto holder = std::make_unique<Block>();
        Decl d;
        d.name = name;
        d.tok = tok;
        d.type.comp = prog_.cursors[static_cast<size_t>(s->cursor)].row;
        const int slot = addVar(*holder, std::move(d));
        scopes_.back().vars[name] = slot;
        s->slot = slot;
        s->block = std::move(holder);
        auto r = parseLoopBody(std::move(s));
        scopes_.pop_back();
        return r;
    }

    // A hidden variable of the statement (the selector of a CASE statement).
    int hiddenVar(Stmt& s)
    {
        s.block = std::make_unique<Block>();
        Decl d;
        d.name = "";
        d.tok = s.tok;
        return addVar(*s.block, std::move(d));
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
        if (!atEnd() && (cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent))
            ++p_;
        expect(";");
        return s;
    }

    std::unique_ptr<Stmt> parseStatement()
    {
        DepthGuard g(*this);
        auto s = std::make_unique<Stmt>();
        s->tok = static_cast<int>(p_);
        IgnoredScope ignored(*this, s->tok, "Statement");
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
        if (k.kind == Tok::Bind || (k.kind == Tok::Word && isOp(p_ + 1, ":=")) || compositeAssignment()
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
        if (w == "CASE") {
            // CASE [selector] WHEN ... THEN ... [ELSE ...] END CASE
            ++p_;
            s->kind = K::Case;
            if (!peekWord("WHEN")) {
                s->expr = expression({"WHEN"});
                s->slot = hiddenVar(*s);
            }
            while (accept("WHEN")) {
                s->conds.push_back(expression({"THEN"}));
                expect("THEN");
                s->branches.push_back(parseStatements({"WHEN", "ELSE", "END"}));
            }
            if (s->conds.empty())
                syntax("WHEN");
            if (accept("ELSE"))
                s->branches.push_back(parseStatements({"END"}));
            for (const StmtList& l : s->branches)
                if (l.empty())
                    syntax("a statement");
            expect("END");
            expect("CASE");
            if (!atEnd() && (cur().kind == Tok::Word || cur().kind == Tok::QuotedIdent))
                ++p_; // the label
            expect(";");
            return s;
        }
        if (w == "FETCH") {
            ++p_;
            s->kind = K::Fetch;
            const int tok = static_cast<int>(p_);
            s->cursor = findCursor(identifier());
            if (s->cursor < 0)
                unsupported(tok, "FETCH of a cursor variable");
            if (accept("BULK")) {
                expect("COLLECT");
                s->bulk = true;
            }
            expect("INTO");
            do
                s->targets.push_back(intoTarget());
            while (accept(","));
            if (s->bulk && accept("LIMIT"))
                s->expr = expression({});
            for (const Target& tg : s->targets) {
                const bool coll = !tg.bind && decl(tg.slot).type.collection();
                if (coll != s->bulk)
                    compileError(tok, s->bulk ? "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list"
                                              : "PLS-00597: expression in the INTO list is of wrong type");
            }
            expect(";");
            return s;
        }
        if (w == "CLOSE") {
            ++p_;
            s->kind = K::Close;
            const int tok = static_cast<int>(p_);
            s->cursor = findCursor(identifier());
            if (s->cursor < 0)
                unsupported(tok, "CLOSE of a cursor variable");
            expect(";");
            return s;
        }
        if (w == "FORALL") {
            // FORALL i IN lo .. hi [SAVE EXCEPTIONS] dml;
            ++p_;
            s->kind = K::Forall;
            const int tok = static_cast<int>(p_);
            std::string n = identifier();
            expect("IN");
            if (peekWord("INDICES") || peekWord("VALUES"))
                unsupported(tok, "FORALL " + cur().upper + " OF");
            s->lo = expression({".."});
            expect("..");
            s->hi = expression({"SAVE", "INSERT", "UPDATE", "DELETE", "MERGE"});
            if (accept("SAVE"))
                unsupported(tok, "FORALL SAVE EXCEPTIONS");
            scopes_.emplace_back();
            auto holder = std::make_unique<Block>();
            Decl d;
            d.name = n;
            d.type.kind = TypeKind::Integer;
            d.constant = true;
            d.tok = tok;
            const int slot = addVar(*holder, std::move(d));
            scopes_.back().vars[n] = slot;
            s->slot = slot;
            s->block = std::move(holder);
            if (!peekWord("INSERT") && !peekWord("UPDATE") && !peekWord("DELETE") && !peekWord("MERGE"))
                syntax("INSERT UPDATE DELETE MERGE");
            auto dml = std::make_unique<Stmt>();
            dml->tok = static_cast<int>(p_);
            dml->kind = K::Sql;
            dml->expr = sqlRange({});
            preferColumns(dml->expr);
            checkTables(dml->expr);
            expect(";");
            s->body.push_back(std::move(dml));
            scopes_.pop_back();
            return s;
        }
        if (k.kind == Tok::Word && isOp(p_ + 1, ".") && findVar(w) >= 0 && decl(findVar(w)).type.collection()) {
            // v.EXTEND[(n [, i])], v.DELETE[(i [, j])], v.TRIM[(n)]
            s->kind = K::CollCall;
            s->slot = findVar(w);
            p_ += 2;
            const int tok = static_cast<int>(p_);
            s->routine = identifier();
            const Composite& c = *decl(s->slot).type.comp;
            const bool known = s->routine == "DELETE" || ((s->routine == "EXTEND" || s->routine == "TRIM") && c.coll != CollKind::Assoc);
            if (!known || (s->routine == "DELETE" && c.coll == CollKind::Varray && peekOp("(")))
                compileError(tok, "PLS-00306: wrong number or types of arguments in call to '" + s->routine + "'");
            if (accept("(") && !accept(")")) {
                do
                    s->args.push_back(expression({",", ")"}));
                while (accept(","));
                expect(")");
            }
            if (s->args.size() > 2 || (s->routine == "TRIM" && s->args.size() > 1))
                compileError(tok, "PLS-00306: wrong number or types of arguments in call to '" + s->routine + "'");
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
            if (peekOp("(") && (isWord(p_ + 1, "SELECT") || isWord(p_ + 1, "WITH"))) {
                // FOR r IN (query) LOOP: a cursor of its own
                ++p_;
                CursorDef def;
                def.query = sqlRange({")"});
                preferColumns(def.query);
                checkTables(def.query);
                expect(")");
                def.row = describeQuery(describeText(def.query), def.query.b);
                s->kind = K::CursorFor;
                s->cursor = static_cast<int>(prog_.cursors.size());
                prog_.cursors.push_back(std::move(def));
                return cursorForBody(std::move(s), n, tok);
            }
            if (!atEnd() && cur().kind == Tok::Word && findCursor(cur().upper) >= 0) {
                s->kind = K::CursorFor;
                s->cursor = findCursor(cur().upper);
                ++p_;
                cursorArguments(*s, prog_.cursors[static_cast<size_t>(s->cursor)]);
                return cursorForBody(std::move(s), n, tok);
            }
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
            if (function_) {
                if (peekOp(";"))
                    compileError(s->tok, "PLS-00503: RETURN <value> statement required for this return from function");
                s->expr = expression({});
            } else if (!peekOp(";")) {
                compileError(s->tok, "PLS-00372: In a procedure, RETURN statement cannot contain an expression");
            }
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
            int own = -1;
            if (accept(".")) {
                if (const int code = packageException(n, tok, own); code > 0)
                    s->code = code;
                else
                    s->userId = own;
            } else if (int id = findException(n); id >= 0)
                s->userId = id;
            else if (auto it = predefinedExceptions().find(n); it != predefinedExceptions().end())
                s->code = it->second;
            else
                compileError(tok, "PLS-00201: identifier '" + n + "' must be declared");
            expect(";");
            return s;
        }
        if (w == "EXECUTE" && isWord(p_ + 1, "IMMEDIATE")) {
            // the text, then each USING argument (argNames: its mode) and each RETURNING target as OUT
            p_ += 2;
            s->kind = K::Call;
            s->routine = "EXECUTE IMMEDIATE";
            s->args.push_back(expression({"INTO", "USING", "RETURNING", "RETURN", "BULK"}));
            if (accept("BULK")) {
                expect("COLLECT");
                expect("INTO");
                s->bulk = true;
                do {
                    const int tok = static_cast<int>(p_);
                    s->targets.push_back(target());
                    if (s->targets.back().bind || !decl(s->targets.back().slot).type.collection())
                        compileError(tok, "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list");
                } while (accept(","));
            } else if (accept("INTO")) {
                do
                    s->targets.push_back(target());
                while (accept(","));
            }
            if (accept("USING"))
                do {
                    std::string mode = "IN";
                    if (accept("IN"))
                        mode = accept("OUT") ? "IN OUT" : "IN";
                    else if (accept("OUT"))
                        mode = "OUT";
                    s->argNames.push_back(mode);
                    s->args.push_back(expression({",", "RETURNING", "RETURN"}));
                } while (accept(","));
            if (accept("RETURNING") || accept("RETURN")) {
                if (peekWord("BULK"))
                    unsupported(s->tok, "EXECUTE IMMEDIATE ... RETURNING BULK COLLECT");
                expect("INTO");
                do {
                    s->argNames.push_back("OUT");
                    s->args.push_back(expression({","}));
                } while (accept(","));
            }
            expect(";");
            return s;
        }
        static const std::set<std::string> sqlWords = {"SELECT", "WITH", "INSERT", "UPDATE", "DELETE", "MERGE",
                                                        "COMMIT", "ROLLBACK", "SAVEPOINT", "LOCK", "SET"};
        if (sqlWords.count(w)) {
            s->kind = K::Sql;
            s->expr = sqlRange({});
            preferColumns(s->expr);
            checkTables(s->expr);
            expect(";");
            return s;
        }
        if (w == "OPEN" && p_ + 1 < t_.size() && t_[p_ + 1].kind == Tok::Word
            && findCursor(t_[p_ + 1].upper) >= 0) {
            p_ += 2;
            s->kind = K::OpenCursor;
            s->cursor = findCursor(t_[p_ - 1].upper);
            cursorArguments(*s, prog_.cursors[static_cast<size_t>(s->cursor)]);
            expect(";");
            return s;
        }
        if (w == "OPEN") {
            ++p_;
            if (atEnd() || cur().kind != Tok::Bind)
                unsupported(s->tok, "OPEN of a cursor variable");
            s->kind = K::Open;
            s->target.bind = true;
            s->target.name = cur().value;
            ++p_;
            expect("FOR");
            if (!peekWord("SELECT") && !peekWord("WITH")) {
                // a dynamic text, and the USING arguments of its placeholders, by position
                s->args.push_back(expression({"USING"}));
                if (accept("USING"))
                    do {
                        if (accept("IN") && (peekWord("OUT")))
                            unsupported(s->tok, "OUT bind of OPEN FOR");
                        if (peekWord("OUT"))
                            unsupported(s->tok, "OUT bind of OPEN FOR");
                        s->args.push_back(expression({","}));
                    } while (accept(","));
                expect(";");
                return s;
            }
            s->expr = sqlRange({});
            preferColumns(s->expr);
            expect(";");
            return s;
        }
        // Calls of the server packages the engine serves.
        size_t q = p_;
        if (isWord(q, "SYS") && isOp(q + 1, "."))
            q += 2;
        std::string pkg = q < t_.size() && t_[q].kind == Tok::Word ? t_[q].upper : std::string();
        if (w == "RAISE_APPLICATION_ERROR" || ((pkg == "DBMS_OUTPUT" || pkg == "DBMS_LOB" || pkg == "DBMS_APPLICATION_INFO"
                                                 || pkg == "DBMS_STATS" || pkg == "DBMS_MVIEW") && isOp(q + 1, "."))) {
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
                        // Named notation: the name is the routine's parameter, not ours
                        // (kept for the routines that tell their arguments by it, "" by position).
                        std::string named;
                        if (!atEnd() && cur().kind == Tok::Word && isOp(p_ + 1, "=>")) {
                            named = cur().upper;
                            p_ += 2;
                        }
                        if (s->package == "DBMS_MVIEW")
                            s->argNames.push_back(named);
                        s->args.push_back(expression({",", ")"}));
                    } while (accept(","));
                    expect(")");
                }
            }
            expect(";");
            return s;
        }
        if (auto call = unitCall(s))
            return call;
        static const std::set<std::string> ddl = {"CREATE", "DROP", "ALTER", "TRUNCATE", "GRANT", "REVOKE",
                                                   "COMMENT", "RENAME", "ANALYZE"};
        if (ddl.count(w))
            syntax("begin case declare exit for goto if loop mod null pragma raise return select update while with");
        unsupported(s->tok, "statement " + w);
    }
};

// name[(arguments)]; [schema.]name(...): a call of a stored procedure, its arguments by
// position or by name (name => value); OUT and IN OUT parameters take variables and binds.
std::unique_ptr<Stmt> Parser::unitCall(std::unique_ptr<Stmt>& s)
{
    auto nameAt = [&](size_t i) -> std::string {
        if (i >= t_.size())
            return {};
        return t_[i].kind == Tok::Word ? t_[i].upper : t_[i].kind == Tok::QuotedIdent ? t_[i].value : std::string();
    };
    size_t q = p_;
    std::string name = nameAt(q);
    if (name.empty())
        return nullptr;
    if (const std::vector<int>* subs = findSubs(name); subs && (isOp(q + 1, "(") || isOp(q + 1, ";"))) {
        // a procedure of the block or the package
        s->sub = chooseOverload(*subs, prog_.subs, q + 1, name, prog_.slotDecls);
        if (prog_.subs[static_cast<size_t>(s->sub)].function)
            compileError(s->tok, "PLS-00221: '" + name + "' is not a procedure or is undefined");
        p_ = q + 1;
        s->kind = K::UnitCall;
        s->routine = name;
        callArguments(s->args, s->argParam, prog_.subs[static_cast<size_t>(s->sub)].params, name, s->tok);
        expect(";");
        return std::move(s);
    }
    if (!conn)
        return nullptr;
    if (isOp(q + 1, ".") && name == conn->currentSchema() && !nameAt(q + 2).empty()) {
        q += 2;
        name = nameAt(q);
    }
    if (isOp(q + 1, ".") && isOp(q + 3, ".") && isOtherSchema(*conn, name))
        otherSchemaUnit(s->tok, name, nameAt(q + 2));
    if (isOp(q + 1, ".") && !nameAt(q + 2).empty() && (isOp(q + 3, "(") || isOp(q + 3, ";"))) {
        // package.procedure
        std::shared_ptr<const StoredUnit> pkg = package(name, s->tok);
        if (!pkg && isOtherSchema(*conn, name))
            otherSchemaUnit(s->tok, name, nameAt(q + 2));
        // a name that is no package of the schema, nor a server package's (which the engine
        // refuses by name when it does not serve it), nor a variable: nothing the unit can call
        if (!pkg && findVar(name) < 0 && findCursor(name) < 0 && name.rfind("DBMS_", 0) != 0 && name.rfind("UTL_", 0) != 0
            && name != "SYS")
            compileError(s->tok, "PLS-00201: identifier '" + name + "." + nameAt(q + 2) + "' must be declared");
        if (!pkg)
            return nullptr;
        const std::string routine = nameAt(q + 2);
        auto it = pkg->publicSubs.find(routine);
        if (it == pkg->publicSubs.end())
            compileError(static_cast<int>(q) + 2, "PLS-00302: component '" + routine + "' must be declared");
        s->sub = chooseOverload(it->second, pkg->prog.subs, q + 3, routine, pkg->prog.slotDecls);
        if (pkg->prog.subs[static_cast<size_t>(s->sub)].function)
            compileError(s->tok, "PLS-00221: '" + routine + "' is not a procedure or is undefined");
        p_ = q + 3;
        s->kind = K::UnitCall;
        s->unit = pkg;
        s->routine = routine;
        callArguments(s->args, s->argParam, pkg->prog.subs[static_cast<size_t>(s->sub)].params, routine, s->tok);
        expect(";");
        return std::move(s);
    }
    if (!isOp(q + 1, "(") && !isOp(q + 1, ";"))
        return nullptr;
    bool invalid = false;
    std::shared_ptr<const StoredUnit> unit = findUnit(*conn, name, &invalid);
    if (!unit) {
        if (invalid)
            invalidObject(s->tok, name);
        compileError(s->tok, "PLS-00201: identifier '" + name + "' must be declared");
    }
    if (unit->function)
        compileError(s->tok, "PLS-00221: '" + name + "' is not a procedure or is undefined");
    prog_.dependsOn[conn->currentSchema() + "." + name] = "PROCEDURE";
    p_ = q + 1;
    s->kind = K::UnitCall;
    s->unit = unit;
    s->routine = name;
    callArguments(s->args, s->argParam, unit->params, name, s->tok);
    expect(";");
    return std::move(s);
}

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
    SqliteStatement st = tr.errorCode ? SqliteStatement() : SqliteStatement::prepare(conn->db(), tr.sql);
    if (!st)
        compileError(static_cast<int>(start), "PLS-00201: identifier '" + table + "." + column + "' must be declared");
    const char* decl = sqlite3_column_decltype(st.get(), 0);
    return typeOfDecl(decl ? decl : "");
}

VarType Parser::typeOfDecl(const std::string& declType)
{
    VarType vt;
    OracleColumnType ct = parseOracleDeclType(declType);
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

// Oracle resolves a name in a SQL statement to a column of a table in the statement before a
// variable or parameter of the block (`update t set n = n + 1` changes the column by itself,
// whatever variable n the block has). Only where no table's columns stand do names stay the
// variables: the VALUES of an INSERT, and the targets of INTO. The tables looked at are the
// user's own ones the statement names after FROM, JOIN, UPDATE, INTO, USING or a comma.
void Parser::preferColumns(Range r)
{
    if (!conn || r.empty())
        return;
    auto named = prog_.resolved.lower_bound(r.b);
    if (named == prog_.resolved.end() || named->first >= r.e)
        return; // no variable in the statement
    std::set<std::string> columns;
    for (int i = r.b + 1; i < r.e; ++i) {
        const Token& k = t_[static_cast<size_t>(i)];
        const Token& before = t_[static_cast<size_t>(i - 1)];
        const bool tablePlace = (before.kind == Tok::Word && (before.upper == "FROM" || before.upper == "JOIN"
                                                              || before.upper == "UPDATE" || before.upper == "INTO"
                                                              || before.upper == "USING"))
                                || (before.kind == Tok::Op && before.upper == ",");
        if (!tablePlace || (k.kind != Tok::Word && k.kind != Tok::QuotedIdent))
            continue;
        auto nameAt = [&](size_t at) {
            const Token& n = t_[at];
            return n.kind == Tok::Word ? n.upper : n.kind == Tok::QuotedIdent ? n.value : std::string();
        };
        // a table of the schema, or OWNER.TABLE of another (whose file is attached to read it)
        std::string schema = "main", name = nameAt(static_cast<size_t>(i));
        if (isOp(static_cast<size_t>(i + 1), ".")) {
            if (i + 2 >= r.e || nameAt(static_cast<size_t>(i + 2)).empty())
                continue;
            if (name != conn->user()) {
                schema = name;
                if (!conn->attachSchema(schema) && !conn->attachedSchemas().count(schema))
                    continue;
            }
            name = nameAt(static_cast<size_t>(i + 2));
        }
        auto known = tableColumns_.find(schema + "." + name);
        if (known == tableColumns_.end()) {
            std::set<std::string> of;
            Connection::TrustedScope trust(*conn); // names only: the statement is judged when it runs
            SqliteStatement q = SqliteStatement::prepare(conn->db(), "SELECT name FROM pragma_table_info(?1, ?2)");
            if (q) {
                q.bind(1, name);
                q.bind(2, schema);
                while (q.step() == SQLITE_ROW)
                    of.insert(upperAscii(q.text(0)));
            }
            known = tableColumns_.emplace(schema + "." + name, std::move(of)).first;
        }
        columns.insert(known->second.begin(), known->second.end());
    }
    if (columns.empty())
        return;
    const bool query = t_[static_cast<size_t>(r.b)].upper == "SELECT" || t_[static_cast<size_t>(r.b)].upper == "WITH";
    int depth = 0;
    bool targets = false; // within INTO of a query, or after RETURNING
    size_t valuesEnd = 0; // within the VALUES group of an INSERT up to here
    for (int i = r.b; i < r.e; ++i) {
        const size_t u = static_cast<size_t>(i);
        const Token& k = t_[u];
        if (k.kind == Tok::Op && k.upper == "(")
            ++depth;
        else if (k.kind == Tok::Op && k.upper == ")")
            --depth;
        if (k.kind == Tok::Word && depth == 0) {
            if (k.upper == "RETURNING" || k.upper == "RETURN" || (query && k.upper == "INTO"))
                targets = true;
            else if (query && k.upper == "FROM")
                targets = false;
            else if (k.upper == "VALUES" && isOp(u + 1, "("))
                valuesEnd = closing(u + 1);
        }
        if (targets || u < valuesEnd || !columns.count(k.upper) || prog_.refs.count(i))
            continue;
        if (auto v = prog_.resolved.find(i); v != prog_.resolved.end() && k.kind == Tok::Word)
            prog_.resolved.erase(v);
    }
}

std::string Parser::unknownFunction(std::string sqliteText)
{
    std::set<std::string> tried;
    bool triedPackage = false;
    for (;;) {
        int rc = SQLITE_OK;
        SqliteStatement st = SqliteStatement::prepare(conn->db(), sqliteText, &rc);
        if (rc == SQLITE_OK)
            return {};
        const std::string m = sqlite3_errmsg(conn->db());
        const std::string head = "no such function: ";
        if (m.rfind(head, 0) == 0) {
            std::string name = upperAscii(m.substr(head.size()));
            if (tried.insert(name).second && registerStoredFunction(*conn, name))
                continue;
            return name;
        }
        // package.function( is no SQLite text: the calls of the schema's packages are rewritten,
        // and a name that is none is ORA-00904 "A"."B"
        if (m.find("syntax error") == std::string::npos || triedPackage)
            return {};
        triedPackage = true;
        try {
            if (!callsPackageFunctions(*conn, sqliteText))
                return {};
        } catch (const OraException& e) {
            const std::string& t = e.error().message;
            if (e.error().code != 904 || t.empty() || t[0] != '"')
                return {};
            std::string name;
            for (char c : t.substr(0, t.find(": ")))
                if (c != '"')
                    name += c;
            return name;
        }
    }
}

void Parser::checkCalls(Range r)
{
    if (!conn || inSql_)
        return;
    // the names followed by "(" (or PACKAGE.NAME( ) that are nothing of the block's own
    std::vector<std::pair<int, std::string>> calls;
    for (int i = r.b; i + 1 < r.e; ++i) {
        const size_t u = static_cast<size_t>(i);
        if (auto ref = prog_.refs.find(i); ref != prog_.refs.end()) {
            i = std::max(i, ref->second.end - 1);
            continue;
        }
        const Token& k = t_[u];
        if (k.kind != Tok::Word || (u > 0 && isOp(u - 1, ".")) || prog_.resolved.count(i))
            continue;
        const bool qualified = isOp(u + 1, ".") && i + 3 < r.e && t_[u + 2].kind == Tok::Word && isOp(u + 3, "(");
        if (qualified && k.upper != self_)
            if (std::shared_ptr<const StoredUnit> pkg = package(k.upper, i))
                if (auto type = pkg->publicTypes.find(t_[u + 2].upper); type != pkg->publicTypes.end() && type->second.collection())
                    return; // a constructor, which only the assignment of a collection takes
        if ((!qualified && !isOp(u + 1, "(")) || findVar(k.upper) >= 0 || findSubs(k.upper) || findCursor(k.upper) >= 0
            || findType(k.upper) || k.upper == "XMLTYPE" || k.upper == "SQLERRM" || k.upper == self_
            || cachedObjectType(*conn, conn->currentSchema(), k.upper))
            continue; // (SQLERRM(n) is the runner's own; a unit may call itself)
        calls.emplace_back(i, qualified ? k.upper + "." + t_[u + 2].upper : k.upper);
    }
    // A stored unit's or trigger's names that are no variable of it: compiled once, its
    // expression is looked at by SQLite as the run will, for the name it does not know (a
    // block, parsed at each run, finds it when it runs).
    std::vector<int> bare;
    for (int i = r.b; (stored || !self_.empty()) && i < r.e; ++i) {
        const size_t u = static_cast<size_t>(i);
        if (auto ref = prog_.refs.find(i); ref != prog_.refs.end()) {
            i = std::max(i, ref->second.end - 1);
            continue;
        }
        if (const int n = runnerValue(i, r.e)) {
            i += n - 1;
            continue;
        }
        const Token& k = t_[u];
        if (k.kind == Tok::Word && !prog_.resolved.count(i) && !(u > 0 && isOp(u - 1, ".")) && !isOp(u + 1, "(")
            && !isOp(u + 1, ".") && !isOp(u + 1, "%"))
            bare.push_back(i);
    }
    if (calls.empty() && bare.empty())
        return;
    // the stored functions it calls are what it depends on, as the procedures it calls are; one
    // that does not compile is PLS-00905 here, as a procedure's call is
    for (const auto& [tok, name] : calls) {
        if (const size_t dot = name.find('.'); dot != std::string::npos) {
            (void)package(name.substr(0, dot), tok); // it records the dependency
            continue;
        }
        bool invalid = false;
        const std::shared_ptr<const StoredUnit> unit = findUnit(*conn, name, &invalid);
        if (invalid)
            invalidObject(tok, name);
        if (unit && unit->function)
            prog_.dependsOn[conn->currentSchema() + "." + name] = "FUNCTION";
    }
    const std::string expr = describeText(r);
    if (!checkedSql_.insert("SELECT " + expr).second)
        return;
    Translation tr = translateStatement("SELECT " + expr + " FROM dual", std::string(), conn);
    if (tr.errorCode) // a condition, which the run reads as a value this way
        tr = translateStatement("SELECT CASE WHEN (" + expr + ") THEN 1 END FROM dual", std::string(), conn);
    if (tr.errorCode || tr.sql.empty())
        return; // what the translation refuses, the expression refuses when it runs
    const std::string unknown = unknownFunction(tr.sql);
    for (const auto& [tok, name] : calls)
        if (name == unknown)
            compileError(tok, "PLS-00201: identifier '" + name + "' must be declared");
    if (bare.empty() || !unknown.empty())
        return;
    int rc = SQLITE_OK;
    SqliteStatement st = SqliteStatement::prepare(conn->db(), tr.sql, &rc);
    const std::string head = "no such column: ";
    const std::string msg = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(conn->db());
    if (msg.rfind(head, 0) != 0)
        return;
    const std::string name = upperAscii(msg.substr(head.size()));
    // (a function of its own or of the schema called without parentheses is the run's to call)
    if (name.find('.') != std::string::npos || name == self_ || findSubs(name) || findUnit(*conn, name))
        return;
    for (int tok : bare)
        if (t_[static_cast<size_t>(tok)].upper == name)
            compileError(tok, "PLS-00201: identifier '" + name + "' must be declared");
}

void Parser::checkTables(Range r)
{
    if (!conn || r.empty())
        return;
    sqlDependencies(r);
    const Token& first = t_[static_cast<size_t>(r.b)];
    if (first.kind != Tok::Word || (first.upper != "SELECT" && first.upper != "WITH" && first.upper != "INSERT"
                                    && first.upper != "UPDATE" && first.upper != "DELETE" && first.upper != "MERGE"))
        return;
    Translation tr = translateStatement(describeText(r), std::string(), conn);
    if (tr.errorCode || tr.sql.empty())
        return; // what the translation refuses, the statement refuses when it runs
    for (const std::string& table : tr.tables)
        prog_.dependsOn.emplace(table, "");
    // Compiled only (what its prelude would run is left alone): SQLite names the missing table.
    // A script's block of a hundred INSERTs of literals is one statement of one shape to SQLite,
    // and compiling an INSERT with its table's triggers costs more than running it: each shape
    // is compiled once a parse, as the run compiles it once.
    const std::string& compiled = tr.prelude.empty() && !tr.shapeSql.empty() ? tr.shapeSql : tr.sql;
    if (!checkedSql_.insert(compiled).second)
        return;
    int rc = SQLITE_OK;
    SqliteStatement st = SqliteStatement::prepare(conn->db(), compiled, &rc);
    if (rc == SQLITE_OK)
        return;
    const std::string msg = sqlite3_errmsg(conn->db());
    const std::string head = "no such table: ";
    if (msg.rfind("no such column: ", 0) == 0 || msg.find(" has no column named ") != std::string::npos) {
        missingColumn(r, msg.substr(msg.rfind(' ') + 1));
        return;
    }
    if (msg.rfind(head, 0) != 0) {
        missingFunction(r, compiled);
        return;
    }
    std::string name = upperAscii(msg.substr(head.size()));
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(dot + 1);
    if (name.rfind("QZ_", 0) == 0)
        return;
    int at = r.b;
    for (int i = r.b; i < r.e; ++i) {
        const Token& k = t_[static_cast<size_t>(i)];
        if ((k.kind == Tok::Word && k.upper == name) || (k.kind == Tok::QuotedIdent && upperAscii(k.value) == name)) {
            at = i;
            break;
        }
    }
    const auto [line, col] = prog_.where(r.b);
    compileError(at, "PL/SQL: ORA-00942: table or view does not exist\nORA-06550: line " + std::to_string(line) +
                         ", column " + std::to_string(col) + ":\nPL/SQL: SQL Statement ignored");
}

void Parser::missingColumn(Range r, const std::string& sqliteName)
{
    // SQLite names it as the statement does, [qualifier.]column; a name the statement does not
    // show as written is the translation's own, which the run reports
    const std::string name = upperAscii(sqliteName);
    const size_t dot = name.rfind('.');
    const std::string column = dot == std::string::npos ? name : name.substr(dot + 1);
    std::string qualifier; // (SQLite may put the schema before it)
    if (dot != std::string::npos) {
        qualifier = name.substr(0, dot);
        if (const size_t schemaDot = qualifier.rfind('.'); schemaDot != std::string::npos)
            qualifier = qualifier.substr(schemaDot + 1);
    }
    auto named = [&](int i) {
        const Token& k = t_[static_cast<size_t>(i)];
        return k.kind == Tok::Word ? k.upper : k.kind == Tok::QuotedIdent ? upperAscii(k.value) : std::string();
    };
    auto shown = [&](int i) {
        const Token& k = t_[static_cast<size_t>(i)];
        return "\"" + (k.kind == Tok::QuotedIdent ? k.value : k.upper) + "\"";
    };
    for (int i = r.b; i < r.e; ++i) {
        if (prog_.resolved.count(i) || prog_.refs.count(i) || (i > r.b && isOp(static_cast<size_t>(i) - 1, ".")))
            continue;
        const bool qualified = i + 2 < r.e && isOp(static_cast<size_t>(i) + 1, ".");
        std::string quoted;
        if (qualifier.empty() && !qualified && named(i) == column)
            quoted = shown(i);
        else if (!qualifier.empty() && qualified && named(i) == qualifier && named(i + 2) == column)
            quoted = shown(i) + "." + shown(i + 2);
        if (quoted.empty())
            continue;
        const auto [line, col] = prog_.where(r.b);
        compileError(i, "PL/SQL: ORA-00904: " + quoted + ": invalid identifier\nORA-06550: line " + std::to_string(line) +
                            ", column " + std::to_string(col) + ":\nPL/SQL: SQL Statement ignored");
    }
}

void Parser::missingFunction(Range r, const std::string& sqliteText)
{
    const std::string unknown = unknownFunction(sqliteText);
    if (unknown.empty())
        return;
    // NAME, PACKAGE.NAME or SCHEMA.PACKAGE.NAME, called where the statement writes it so
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t dot = unknown.find('.', from);
        parts.push_back(unknown.substr(from, dot - from));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    const int n = static_cast<int>(parts.size());
    for (int i = r.b; i + 2 * n - 1 < r.e; ++i) {
        const size_t u = static_cast<size_t>(i);
        if (u > 0 && isOp(u - 1, "."))
            continue;
        bool at = isOp(u + static_cast<size_t>(2 * n - 1), "(");
        std::string quoted;
        for (int k = 0; at && k < n; ++k) {
            const Token& part = t_[u + static_cast<size_t>(2 * k)];
            at = part.kind == Tok::Word && part.upper == parts[static_cast<size_t>(k)] &&
                 (k == n - 1 || isOp(u + static_cast<size_t>(2 * k + 1), "."));
            quoted += (k ? "." : "") + ("\"" + parts[static_cast<size_t>(k)] + "\"");
        }
        if (!at)
            continue;
        const auto [line, col] = prog_.where(r.b);
        compileError(i, "PL/SQL: ORA-00904: " + quoted + ": invalid identifier\nORA-06550: line " + std::to_string(line) +
                            ", column " + std::to_string(col) + ":\nPL/SQL: SQL Statement ignored");
    }
}

void Parser::sqlDependencies(Range r)
{
    const std::string schema = conn->currentSchema();
    auto name = [&](size_t i) {
        const Token& k = t_[i];
        return k.kind == Tok::Word ? k.upper : k.kind == Tok::QuotedIdent ? k.value : std::string();
    };
    auto sequence = [&](const std::string& seq) {
        int rc = SQLITE_OK;
        SqliteStatement q = SqliteStatement::prepare(conn->db(), "SELECT 1 FROM main.qz_sequences WHERE sequence_name = ?1", &rc);
        if (rc == SQLITE_OK && q) {
            q.bind(1, seq);
            if (q.step() == SQLITE_ROW)
                prog_.dependsOn[schema + "." + seq] = "SEQUENCE";
        }
    };
    for (size_t i = static_cast<size_t>(r.b); i < static_cast<size_t>(r.e); ++i) {
        const std::string n = name(i);
        if (n.empty() || prog_.resolved.count(static_cast<int>(i)) || (i > static_cast<size_t>(r.b) && isOp(i - 1, ".")))
            continue;
        if (isOp(i + 1, ".") && (isWord(i + 2, "NEXTVAL") || isWord(i + 2, "CURRVAL"))) {
            sequence(n);
        } else if (n == schema && isOp(i + 1, ".") && isOp(i + 3, ".") && (isWord(i + 4, "NEXTVAL") || isWord(i + 4, "CURRVAL"))) {
            sequence(name(i + 2));
        } else if (isOp(i + 1, ".") && isOp(i + 3, "(") && !name(i + 2).empty()) {
            (void)package(n, static_cast<int>(i)); // it records the dependency
        } else if (isOp(i + 1, "(") && n != self_) {
            // VALUES (, IN (, a table's column list: looked up once a parse, as every name is
            auto known = storedFunctions_.find(n);
            if (known == storedFunctions_.end()) {
                const std::shared_ptr<const StoredUnit> unit = findUnit(*conn, n);
                known = storedFunctions_.emplace(n, unit && unit->function).first;
            }
            if (known->second)
                prog_.dependsOn[schema + "." + n] = "FUNCTION";
        }
    }
}

std::string Parser::describeText(Range r) const
{
    std::string out;
    for (int i = r.b; i < r.e; ++i) {
        if (!out.empty())
            out += ' ';
        if (auto it = prog_.refs.find(i); it != prog_.refs.end()) {
            out += ":\"" + std::string(kVarPrefix) + "d\"";
            i = it->second.end - 1;
        } else if (prog_.resolved.count(i)) {
            out += ":\"" + std::string(kVarPrefix) + "d\"";
        } else if (const int n = runnerValue(i, r.e)) {
            out += ":\"" + std::string(kVarPrefix) + "d\"";
            i += n - 1;
        } else {
            out += t_[static_cast<size_t>(i)].text;
        }
    }
    return out;
}

int Parser::runnerValue(int i, int end) const
{
    const size_t u = static_cast<size_t>(i);
    const Token& k = t_[u];
    if (k.kind != Tok::Word || (u > 0 && isOp(u - 1, ".")) || (i + 1 < end && (isOp(u + 1, "(") || isOp(u + 1, "."))))
        return 0;
    if (k.upper == "SQL" && i + 2 < end && isOp(u + 1, "%") && t_[u + 2].kind == Tok::Word)
        return 3;
    return k.upper == "SQLCODE" || k.upper == "SQLERRM" || k.upper == "TRUE" || k.upper == "FALSE" ? 1 : 0;
}

std::shared_ptr<const Composite> Parser::describeQuery(const std::string& text, int tok, const std::string& table)
{
    auto row = std::make_shared<Composite>();
    if (!conn)
        return row;
    Translation tr = translateStatement(text, std::string(), conn);
    for (const std::string& t : tr.tables)
        prog_.dependsOn.emplace(t, "");
    if (tr.errorCode && !table.empty())
        compileError(tok, "PLS-00201: identifier '" + table + "' must be declared");
    if (tr.errorCode)
        compileError(tok, "PL/SQL: " + OraError{tr.errorCode, tr.errorText.empty() ? oraMessage(tr.errorCode) : tr.errorText, -1, false}.text());
    if (tr.kind != StmtKind::Select)
        syntax("SELECT");
    SqliteStatement st;
    try {
        prepareTranslated(*conn, tr, st);
    } catch (const OraException& e) {
        if (!table.empty())
            compileError(tok, "PLS-00201: identifier '" + table + "' must be declared");
        compileError(tok, "PL/SQL: " + e.error().text());
    }
    const int n = sqlite3_column_count(st.get()) - static_cast<int>(tr.forUpdate.rowidColumns);
    const bool named = static_cast<int>(tr.selectNames.size()) == n
        && std::find(tr.selectNames.begin(), tr.selectNames.end(), "*") == tr.selectNames.end();
    for (int i = 0; i < n; ++i) {
        Field f;
        f.name = named ? tr.selectNames[static_cast<size_t>(i)] : upperAscii(sqlite3_column_name(st.get(), i));
        const char* decl = sqlite3_column_decltype(st.get(), i);
        std::string type = decl ? decl : "";
        if (static_cast<size_t>(i) < tr.selectTypes.size() && !tr.selectTypes[static_cast<size_t>(i)].empty()
            && static_cast<int>(tr.selectTypes.size()) == n)
            type = tr.selectTypes[static_cast<size_t>(i)];
        f.type = typeOfDecl(type);
        if (!decl && type.empty())
            f.type = VarType{};
        if (f.type.kind == TypeKind::Text && !decl)
            f.type.length = 0; // an expression's text is as long as it is
        row->fields.push_back(std::move(f));
    }
    return row;
}

} // namespace

void parseUnit(StoredUnit& u, Connection& conn)
{
    u.prog.text = u.text;
    u.prog.tokens = &u.tokens;
    Parser parser(u.prog);
    parser.conn = &conn;
    if (!u.tokens.empty() && u.tokens[0].upper == "PACKAGE")
        parser.parsePackageText(u);
    else
        parser.parseUnitText(u);
}

Program parseProgram(std::string_view text, const std::vector<Token>& tokens, Connection& conn, bool stored)
{
    Program p;
    p.text = text;
    p.tokens = &tokens;
    Parser parser(p);
    parser.conn = &conn;
    parser.stored = stored;
    p.top = parser.parseTop();
    return p;
}

} // namespace qzdb::plsql
