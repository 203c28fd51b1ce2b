// Errors of the embedded engine, as Oracle reports them: a number, a message
// text and, for SQL faults, the offset in the statement text.
#pragma once

#include <exception>
#include <string>
#include <string_view>

struct sqlite3;

namespace qzdb {

struct OraError {
    int code = 0;            // ORA number; 0 = no error
    std::string message;     // Oracle's message text, without the "ORA-nnnnn: " prefix
    int offset = -1;         // byte offset in the SQL text, -1 when none
    bool warning = false;    // success with information (ORA-01406, ORA-28002, ...)

    // "ORA-nnnnn: message" (no line feed).
    std::string text() const;
};

class OraException : public std::exception {
public:
    explicit OraException(OraError e) : err_(std::move(e)), what_(err_.text()) {}
    const OraError& error() const noexcept { return err_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    OraError err_;
    std::string what_;
};

// Oracle's message text for a number (the numbers this engine raises).
std::string oraMessage(int code);

// "ORA-nnnnn: text" as a server's message file has it for a number, its arguments left empty
// ("ORA-00001: unique constraint (.) violated"): what a client's message function gives for an
// error number (oerhms, SQLERRM(-n)). A number the engine does not know gives Oracle's
// "Message n not found" text.
std::string errorMessageText(int code);

// SQLERRM(n) of PL/SQL: ORA-0000 for 0, ORA-01403 for +100, "-n: non-ORACLE exception" for
// other positive numbers, else errorMessageText(-n).
std::string sqlerrmText(long long n);

// Throws OraException with the number and the default message, or the given one.
[[noreturn]] void raise(int code);
[[noreturn]] void raise(int code, std::string message, int offset = -1);

// Hint for mapping a constraint fault: whether the statement was a DELETE.
enum class SqlVerb { Other, Insert, Update, Delete };

// Maps the last SQLite error of a connection to the ORA number Oracle gives for
// the same fault. Errors that a function raised as "ORA-nnnnn: text" keep their
// number. `schema` names the current schema for constraint messages.
OraError mapSqliteError(sqlite3* db, int rc, SqlVerb verb, std::string_view schema);

// Parses "ORA-nnnnn: text" at the start of a message; false when it is not one.
bool parseOraText(std::string_view text, OraError& out);

} // namespace qzdb
