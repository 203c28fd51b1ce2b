// The server packages a block calls (DBMS_OUTPUT, DBMS_LOB, DBMS_APPLICATION_INFO, VORN) and
// RAISE_APPLICATION_ERROR, over what the runner of the block offers them.
#pragma once

#include <cstdint>

#include "PlSqlParser.h"
#include "PlSqlTree.h"

namespace qzdb {

class Connection;

namespace plsql {

class Host;

// What a package routine needs of the block that calls it.
class CallContext {
public:
    virtual ~CallContext() = default;
    virtual Connection& connection() = 0;
    virtual Host& host() = 0;
    virtual const Program& program() const = 0;
    virtual Val eval(const Range& r) = 0;
    virtual Val coerce(Val v, const VarType& t) = 0;
    virtual Val toChar(const Val& v) = 0;
    // Argument i as an OUT parameter: a bind or a variable.
    virtual Target argTarget(const Stmt& s, size_t i) = 0;
    virtual void assign(const Target& tg, Val v) = 0;
    // PLS-00306 unless the call has lo to hi arguments.
    virtual void needArgs(const Stmt& s, size_t lo, size_t hi) = 0;
    // The value of a LOB variable or bind, and its replacement.
    virtual std::string lobOf(const Target& tg) = 0;
    virtual void setLob(const Target& tg, const std::string& value) = 0;
    // The rows of a query into collections (BULK COLLECT INTO), one for each column or one of
    // records; errors at the token `tok`.
    virtual void fillCollections(const std::vector<Target>& targets, const std::vector<std::vector<Val>>& rows, int tok) = 0;
    // The call is about to change rows: the block's savepoint is taken first.
    virtual void beginChange() = 0;
    // SQL%ROWCOUNT after a statement the call ran.
    virtual void setRowCount(int64_t rows) = 0;
    // Whether the block is a function a query called, which may not change rows (ORA-14551).
    virtual bool refusesDml() const = 0;
};

// EXECUTE IMMEDIATE (PlSqlDynamic.cpp).
void executeImmediate(CallContext& cx, const Stmt& s);

// Runs a call statement (K::Call) of the block.
void callPackage(CallContext& cx, const Stmt& s);

} // namespace plsql
} // namespace qzdb
