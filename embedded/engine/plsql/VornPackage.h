// The database file system package VORN, served by the engine.
//
// Files and folders live in the table VORN_ITEMS of the schema that owns the
// package (`qzdb vorn install`): one row per item, keyed by its folder (the
// item path of the folder with a leading backslash, "\" for the root) and its
// name, both compared without regard to ASCII case. File contents are BLOBs.
// A lock belongs to the operating-system user of the session that took it;
// other users may read a locked file but not change, move or delete it.
#pragma once

#include <string>

namespace qzdb {

class Connection;

namespace vorn {

// What a routine receives from the block that calls it.
class Args {
public:
    virtual ~Args() = default;
    // The value of the named parameter as text; false when it is NULL or absent.
    virtual bool text(const std::string& param, std::string& out) = 0;
    // The content of the LOB locator passed as the parameter.
    virtual std::string lob(const std::string& param) = 0;
    // Opens the cursor variable passed as the parameter on an Oracle query.
    virtual void openCursor(const std::string& param, const std::string& oracleSelect) = 0;
    // Called before the routine changes anything: a routine that only reads begins no
    // transaction, as in Oracle, so the caller opens it (and its own savepoint) only here.
    virtual void beginChange() = 0;
};

enum class ResultKind { None, Text, Date, Blob };

struct Result {
    ResultKind kind = ResultKind::None;
    bool null = true;
    std::string value; // text, "YYYY-MM-DD HH24:MI:SS", or bytes
};

// Whether a routine of the package changes items (the others only read).
bool changes(const std::string& routine);
// Whether the package has a routine of that (upper-case) name, and whether it is a function.
bool hasRoutine(const std::string& routine, bool* function = nullptr);

// Runs a routine of the package owned by `schema` (empty: the session's own
// schema); throws OraException with the server's number and text.
Result call(Connection& conn, const std::string& schema, const std::string& routine, Args& args);

// Makes the connection's own schema hold a file system (nothing when it does already).
void install(Connection& conn);

// The operating-system user the server records for this session.
std::string osUser();

} // namespace vorn
} // namespace qzdb
