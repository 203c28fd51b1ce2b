// The tree of an anonymous block as the parser builds it, and the values its variables hold.
#pragma once

#include "SqliteStatement.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qzdb::plsql {

constexpr int kMaxDepth = 255;              // nesting of blocks, IFs and loops
constexpr size_t kMaxLine = 32767;          // DBMS_OUTPUT line limit in bytes
constexpr const char* kVarPrefix = "qz#";   // internal bind names

// ---- values ---------------------------------------------------------------

// A SQLite value owned by the runner; null pointer for NULL.
using Val = SqlValue;

// Values made by SQLite from C++ ones; the empty text is NULL, as Oracle keeps it.
Val textVal(sqlite3* db, const std::string& s);
Val intVal(sqlite3* db, int64_t i);
Val blobVal(sqlite3* db, const std::string& bytes);
// Text kept as it is, the empty text too.
Val rawTextVal(sqlite3* db, const std::string& s);

// ---- errors -----------------------------------------------------------------

// An exception inside the block: an ORA error, or a user-declared exception.
struct PlError {
    int code = 0;          // ORA number (0 for a user exception without one)
    std::string message;   // text after "ORA-nnnnn: "
    int userId = -1;       // the declaration of a user exception
};

struct ReturnSignal {};

// The exception names the language knows, with their ORA numbers.
const std::map<std::string, int>& predefinedExceptions();

// ---- the tree ----------------------------------------------------------------

struct Range {
    int b = 0, e = 0; // tokens [b, e)
    bool empty() const { return b >= e; }
};

enum class TypeKind { Any, Number, Integer, Text, Char, Date, Boolean, Lob };
struct Composite;
struct StoredUnit;
struct Block;
struct VarType {
    TypeKind kind = TypeKind::Any;
    size_t length = 0; // Text and Char: bytes
    bool object = false; // of an object type or XMLTYPE: its attributes and methods are reached with "."
    std::shared_ptr<const Composite> comp; // a record or a collection type
    bool record() const;
    bool collection() const;
};

// A record type (TYPE ... IS RECORD, %ROWTYPE, the row of a cursor) or a collection type
// (TABLE OF ... [INDEX BY], VARRAY(n) OF ...). Records hold scalars; a collection's elements
// are scalars or records.
struct Field {
    std::string name;
    VarType type;
    Range init;          // the default of a TYPE ... IS RECORD field
    bool notNull = false;
};
enum class CollKind { Assoc, Nested, Varray };
struct Composite {
    bool isRecord = true;
    std::vector<Field> fields;   // records
    CollKind coll = CollKind::Nested;
    VarType element;             // collections: a scalar, or a record
    bool textIndex = false;      // INDEX BY VARCHAR2
    int64_t limit = 0;           // VARRAY(n)
    bool elementNotNull = false;
    std::string name;            // the type's name, for constructors
};
inline bool VarType::record() const { return comp && comp->isRecord; }
inline bool VarType::collection() const { return comp && !comp->isRecord; }

struct Decl {
    std::string name;
    int slot = -1;
    VarType type;
    bool constant = false, notNull = false;
    Range init;
    bool exception = false;
    int tok = 0;
    std::vector<int> fieldSlots; // a record: the slot of each field, which are decls of their own
    bool cursor = false;         // a declared cursor: `slot` is its cursor number
};

// A declared cursor (or the query of a cursor FOR loop): its query, parameters and row.
struct CursorDef {
    std::string name;
    Range query;
    std::vector<int> params;     // slots
    std::vector<Range> defaults; // of each parameter
    std::shared_ptr<const Composite> row;
};

struct Target {
    bool bind = false;
    std::string name; // bind name
    int slot = -1;
    Range index;      // an element of the collection in `slot`: its subscript
    int field = -1;   // ... and a field of that element
};

// A parameter of a procedure or function.
struct UnitParam {
    std::string name;
    int slot = -1;
    bool in = true, out = false;
    Range dflt;
};

// A procedure or function declared in a block or a package: its parameters and body, whose
// variables are the slots [firstSlot, endSlot) of the program.
struct Subprogram {
    std::string name;
    bool function = false;
    VarType returns;
    std::vector<UnitParam> params;
    std::unique_ptr<Block> paramBlock;
    std::unique_ptr<Block> body; // null while it is only declared
    int firstSlot = 0, endSlot = 0;
    int tok = 0;
};

// A word of an expression that stands for more than a variable: a record's field, a
// collection's element or method, a cursor's attribute. `end` is the token after it.
struct Ref {
    enum Kind { Field, Element, Method, CursorAttr, Call, PackageVar } kind = Field;
    int slot = -1;       // the field's slot, the collection's slot, the cursor's number
    int end = 0;
    Range arg;           // the subscript, the method's argument
    int field = -1;      // Element: the field of a record element
    std::string name;    // Method: COUNT, FIRST ...; CursorAttr: FOUND, NOTFOUND, ROWCOUNT, ISOPEN
    // Call: a function (`slot` its subprogram, of `unit` when it is a package's), its arguments
    // and the parameter of each; PackageVar: a package's variable (`slot` in the package)
    std::vector<Range> args;
    std::vector<int> argParam;
    std::shared_ptr<const StoredUnit> unit;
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

enum class K { Null, Assign, If, Loop, While, For, Exit, Continue, Nested, Raise, Reraise, Return, Sql, Call, Open,
               Case, OpenCursor, Fetch, Close, CursorFor, Forall, CollCall, UnitCall };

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
    int cursor = -1;                 // OPEN, FETCH, CLOSE, cursor FOR: the cursor's number
    std::vector<Target> targets;     // FETCH ... INTO
    bool bulk = false;               // BULK COLLECT
    std::shared_ptr<const StoredUnit> unit; // calls of stored procedures and of packages' ones
    std::vector<int> argParam;       // ... the parameter of each argument
    int sub = -1;                    // ... the subprogram called (of `unit` when it is a package)
};

} // namespace qzdb::plsql
