// SQL scripts as SQL*Plus reads them, cut into what is to be run (SqlScript.cpp): SQL
// statements end at a ";" at the end of a line or at a "/" line, PL/SQL units and blocks
// (CREATE FUNCTION, PROCEDURE, PACKAGE, TRIGGER, TYPE; DECLARE, BEGIN) at a "/" line only;
// a "." line ends a statement without running it. Client commands (REM, PROMPT, SET, SPOOL,
// DEFINE, UNDEFINE, WHENEVER, @, @@, START, EXIT, EXEC and the formatting commands) are one
// line each, continued by a "-" at the line's end. Substitution variables (&name, &&name,
// &name. ) are replaced from DEFINE's values while SET DEFINE is on; the splitter keeps
// those values, the runner (qzdb sql) carries out the commands.
//
// The text is outside input: the splitter reads any bytes and never fails; what it cannot
// read as a statement it hands on as text for the database to refuse.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb::script {

struct Item {
    enum class Kind {
        Sql,     // a SQL statement, without its terminator
        Plsql,   // a PL/SQL unit or block, as written up to the "/" line
        Command, // a client command: `word` is its name, in full and upper case; `args` the rest
    };
    Kind kind = Kind::Sql;
    std::string text;
    std::string word;
    std::string args;
    int line = 0; // the line the item begins on, from 1
    // A substitution variable without a value (the runner reports the item as failed).
    std::string undefined;
};

// The lines of one script and how far they were read.
struct Source {
    explicit Source(std::string_view text);
    std::vector<std::string> lines;
    size_t at = 0;
};

class Splitter {
public:
    // The next item of the source; false at its end. Lines are substituted as they are read,
    // so a DEFINE (carried out here) changes the lines after it, also those of the script that
    // called the one it stands in.
    bool next(Source& src, Item& out);
    // Every item of a text.
    std::vector<Item> split(std::string_view text);

    std::map<std::string, std::string>& variables() { return vars_; }
    // SET DEFINE ON|OFF|c and SET SQLBLANKLINES are read here too; the runner may ask.
    bool defineOn() const { return defineOn_; }

private:
    std::string substitute(const std::string& line, std::string* undefined);
    void command(Item& it);

    std::map<std::string, std::string> vars_;
    bool defineOn_ = true;
    char defineChar_ = '&';
    bool blankLinesEnd_ = false;
};

// The first words of a statement as written, for messages ("create table emp").
std::string firstWords(std::string_view text, size_t words = 3);

// A client command's full name for a word as written (abbreviations as SQL*Plus takes them),
// or empty when the word begins no client command.
std::string commandName(std::string_view word);

} // namespace qzdb::script
