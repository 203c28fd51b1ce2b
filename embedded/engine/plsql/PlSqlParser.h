// The parser of anonymous blocks: the text once into a tree (linear in the text, with a nesting
// limit, so no text can exhaust the stack), and the variable each word of it names.
#pragma once

#include "OracleSql.h"
#include "OracleSqlLexer.h"
#include "PlSqlTree.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb {

class Connection;

namespace plsql {

struct NativeExpr;

// The translations of the texts a program's runs evaluate, kept from one run to the next for
// the session's catalogue they were made on (by its TranslationCache::epoch) and the schema
// they were made in: a trigger's body runs for every row it fires for, a function for every
// row of a query. A run takes them and gives them back at its end.
struct KeptTranslations {
    struct Translated {
        Translation tr;
        SqliteStatement compiled; // between its runs, reset (a statement whose prelude runs each time has none)
        bool inUse = false;       // a call of the program within its run compiles its own
    };
    struct Made {
        uint64_t epoch = 0;
        sqlite3* db = nullptr; // the session's, whose end finalizes its statements
        std::string schema;
        std::map<std::string, Translated> translations;
        // the translations of the block's expressions and conditions whose text is the same at
        // each run, by their tokens
        std::map<std::pair<int, int>, Translated*> values, conditions;
    };
    std::mutex m;
    std::vector<Made> made; // a few sessions', the latest last
    bool listed = false;    // among those a session's end looks through
};

// A parsed block: its tree, its variables by slot and the words that name them.
struct Program {
    std::string_view text;
    const std::vector<sql::Token>* tokens = nullptr;
    std::unique_ptr<Block> top;
    std::vector<Decl*> slotDecls; // by slot
    std::vector<bool> slotBoolean;
    std::map<int, int> userCodes; // user exception id -> PRAGMA EXCEPTION_INIT number
    std::vector<std::string> userNames;
    std::map<int, int> resolved;  // token index -> slot, for words that name a variable (or a record's field)
    std::map<int, Ref> refs;      // token index -> fields, elements, methods and cursor attributes there
    std::deque<CursorDef> cursors; // by cursor number
    std::unique_ptr<Block> params;  // a stored unit's parameters
    std::deque<Subprogram> subs;    // procedures and functions declared in it
    // What it names (OWNER.NAME): the type of a unit it calls (PROCEDURE, FUNCTION, PACKAGE),
    // "" for the tables and views its SQL names
    std::map<std::string, std::string> dependsOn;
    size_t bodyLine = 0;            // a package: the line of the text where its body begins
    size_t bodyOffset = 0;          // ... and its byte offset
    // the expressions the runner evaluates itself, compiled at their first use (null: through
    // SQLite); by their tokens [b, e)
    mutable std::map<std::pair<int, int>, std::shared_ptr<const NativeExpr>> natives;
    std::shared_ptr<KeptTranslations> kept = std::make_shared<KeptTranslations>();

    // Line and column of a token, as the server counts them.
    std::pair<int, int> where(int tok) const;
    // PLS errors, as ORA-06550 at the token's place.
    [[noreturn]] void compileError(int tok, const std::string& pls) const;
    // What the interpreter does not serve: ORA-03001 before anything runs.
    [[noreturn]] void unsupported(int tok, const std::string& what) const;
};

// Compiles a translated statement (its prelude run first), attaching a schema it names that
// is not attached yet; errors as Oracle's.
void prepareTranslated(Connection& conn, const Translation& tr, SqliteStatement& c);

// A stored procedure or function, compiled: its text (from PROCEDURE or FUNCTION on, as the
// dictionary keeps it), its tree and its parameters. Made by compileUnit, never moved.
struct StoredUnit {
    std::string owner, name, kind; // kind: PROCEDURE, FUNCTION or PACKAGE (its declarations and body as one text)
    std::string text;
    std::vector<sql::Token> tokens;
    Program prog;
    std::vector<UnitParam> params;
    bool function = false;
    VarType returns;
    bool package = false;
    std::map<std::string, std::vector<int>> publicSubs; // a package's procedures and functions
    std::map<std::string, int> publicVars;              // ... and variables, by slot
    std::map<std::string, int> publicExceptions;        // ... and exceptions, by user id
    std::map<std::string, VarType> publicTypes;         // ... and types
    // the declarations of a package whose body does not compile, which its callers compile
    // against and whose use at run time fails
    bool bodyErrors = false;
};

// Parses the text of a stored unit into `u` (whose text and tokens are set); errors as a
// block's compile errors.
void parseUnit(StoredUnit& u, Connection& conn);

// The compiled unit `name` of the connection's schema, or null when there is none (or it does
// not compile: `invalid` is then set).
std::shared_ptr<const StoredUnit> findUnit(Connection& conn, const std::string& name, bool* invalid = nullptr);

// The compiled package `name` (its declarations and body), or null when there is none (or it
// does not compile: `invalid` is then set). With `declarationsAlone`, a package whose declarations
// compile and whose body does not is its declarations alone, marked bodyErrors.
std::shared_ptr<const StoredUnit> findPackage(Connection& conn, const std::string& name, bool* invalid = nullptr,
                                              bool declarationsAlone = false);

// Parses a block; the types of table columns (%TYPE) and object types are looked up on `conn`.
// `stored`: the body of a trigger compiled for the dictionary, whose names are all resolved
// now, as a stored unit's are.
Program parseProgram(std::string_view text, const std::vector<sql::Token>& tokens, Connection& conn, bool stored = false);

} // namespace plsql
} // namespace qzdb
