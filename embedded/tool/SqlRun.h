// qzdb sql: runs a SQL script into a database as one of its users, through the client's own
// entry points, the way SQL*Plus runs it (engine/SqlScript.h cuts the text).
#pragma once

#include <iosfwd>
#include <string>

namespace qzdb::tool {

struct SqlRunOptions {
    std::string database; // the folder
    std::string user;     // "/" for the database's owner
    std::string password;
    std::string script;
};

// Runs the script; the rows of queries and PROMPT texts go to `out`, each failure and the
// summary to `err`. The exit code: 0 when every statement ran, 1 when one failed (or the
// code WHENEVER SQLERROR EXIT or EXIT asked for).
int runSqlScript(const SqlRunOptions& options, std::ostream& out, std::ostream& err);

} // namespace qzdb::tool
