// qzdb: creates embedded databases and their users, and builds the demo schema.
//
//   qzdb create PATH
//   qzdb user add PATH NAME [--external] [--sysdba]
//   qzdb user passwd|expire|lock|unlock|drop PATH NAME
//   qzdb user list PATH
//   qzdb demo PATH [NAME]
//   qzdb vorn install PATH NAME
//   qzdb sql PATH NAME SCRIPT
//
// Passwords are read from the terminal without echo, or as one line from
// standard input when it is not a terminal; never from the command line.
#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "ScriptRunner.h"
#include "VornPackage.h"

#include "DemoData.h"
#include "SqlRun.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <pwd.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The 2 becomes the exit code, which sets a mistyped command line apart from a command that threw,
// for which main returns 1. The text goes to standard error, so redirected output stays free of
// it.
int usage()
{
    std::cerr << "usage:\n"
                 "  qzdb create PATH\n"
                 "  qzdb user add PATH NAME [--external] [--sysdba]\n"
                 "  qzdb user passwd PATH NAME\n"
                 "  qzdb user expire PATH NAME [--grace|--soon]\n"
                 "  qzdb user lock|unlock|drop PATH NAME\n"
                 "  qzdb user list PATH\n"
                 "  qzdb demo PATH [NAME]\n"
                 "  qzdb vorn install PATH NAME\n"
                 "  qzdb sql PATH NAME|/ SCRIPT\n";
    return 2;
}

// Drops a trailing carriage return, so a password piped from a file with CR LF line ends equals
// the one typed at a terminal. An empty line comes back as an empty string; refusing it is left to
// the caller.
std::string readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        throw std::runtime_error("no password given on standard input");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Clears ECHO on a copy of the terminal settings and puts the saved ones back after the read. The
// prompt goes to standard error and is flushed, so it shows before the wait and stays out of
// redirected output.
std::string readHidden(const std::string& prompt)
{
    std::cerr << prompt << std::flush;
    termios old {};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH discards input typed but not yet read, so keys struck before the prompt do not end
    // up in the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    bool ok = static_cast<bool>(std::getline(std::cin, line));
    // The settings go back before ok is tested: a throw ahead of this line would leave the
    // terminal without echo. The line break below stands in for the Enter key, which was not
    // shown.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << "\n";
    if (!ok)
        throw std::runtime_error("no password given");
    return line;
}

// Asks twice at a terminal, where a typing error cannot be seen, but takes a single line from
// piped input. An empty password is refused either way.
std::string readPassword(const std::string& user)
{
    std::string pw;
    if (isatty(STDIN_FILENO)) {
        pw = readHidden("Password for " + user + ": ");
        if (readHidden("Again: ") != pw)
            throw std::runtime_error("the passwords differ");
    } else {
        pw = readLine();
    }
    if (pw.empty())
        throw std::runtime_error("empty password");
    return pw;
}

// Goes by the effective user of the process. An empty result means there is no usable name: the
// system has no entry for the user, or the name fails validSchemaName. create then adds no user.
std::string osUserSchema()
{
    struct passwd* pw = getpwuid(geteuid());
    if (!pw)
        return {};
    std::string name = qzdb::upperAscii(pw->pw_name);
    return qzdb::validSchemaName(name) ? name : std::string();
}

// The database has to be made on disk before a Catalog object can open it and take the first user.
// That user is external and gets an empty password.
int create(const std::string& path)
{
    qzdb::Catalog::create(path);
    qzdb::Catalog cat(path);
    std::string os = osUserSchema();
    if (!os.empty()) {
        cat.addUser(os, "", true);
        std::cout << "created database " << path << " with user " << os << " (logs on with \"/\")\n";
    } else {
        std::cout << "created database " << path << "\n";
    }
    return 0;
}

// The vector holds the whole command line: a[2] is the subcommand, a[3] the path, a[4] the user
// name. Only list does without a name, hence the second size check before a[4] is read.
int user(const std::vector<std::string>& a)
{
    if (a.size() < 4)
        return usage();
    const std::string& cmd = a[2];
    const std::string& path = a[3];
    qzdb::Catalog cat(path);
    if (cmd == "list") {
        for (const auto& n : cat.userNames()) {
            auto u = cat.findUser(n);
            std::cout << n << "\t" << qzdb::accountStateName(u->state) << (u->external ? "\texternal" : "")
                      << (u->sysdba ? "\tsysdba" : "") << "\n";
        }
        return 0;
    }
    if (a.size() < 5)
        return usage();
    std::string name = qzdb::upperAscii(a[4]);
    bool external = false, sysdba = false, grace = false, soon = false;
    // Options start after the name, and an unknown one ends in the usage text before the catalog
    // is changed. add reads the first two flags, expire the last two.
    for (size_t i = 5; i < a.size(); ++i) {
        if (a[i] == "--external") external = true;
        else if (a[i] == "--sysdba") sysdba = true;
        else if (a[i] == "--grace") grace = true;
        else if (a[i] == "--soon") soon = true;
        else return usage();
    }
    if (cmd == "add") {
        if (!qzdb::validSchemaName(name))
            throw std::runtime_error("invalid user name: " + a[4]);
        cat.addUser(name, readPassword(name), external, sysdba);
    } else if (cmd == "passwd") {
        // Looked up first, so a mistyped name is reported before a password is asked for.
        if (!cat.findUser(name))
            throw std::runtime_error("no user " + name);
        cat.setPassword(name, readPassword(name));
    } else if (cmd == "expire") {
        // With both options given --grace wins; with neither the state becomes Expired.
        cat.setState(name, grace ? qzdb::AccountState::Grace
                           : soon ? qzdb::AccountState::ExpiringSoon
                                  : qzdb::AccountState::Expired);
    } else if (cmd == "lock") {
        cat.setState(name, qzdb::AccountState::Locked);
    } else if (cmd == "unlock") {
        cat.setState(name, qzdb::AccountState::Open);
    } else if (cmd == "drop") {
        cat.dropUser(name);
    } else {
        return usage();
    }
    std::cout << "user " << name << ": " << cmd << " done\n";
    return 0;
}

// An existing user is refused, so the script runs in a schema added just before. The connection is
// opened only after the block with the catalog has ended.
int demo(const std::vector<std::string>& a)
{
    const std::string& path = a[2];
    std::string name = a.size() > 3 ? qzdb::upperAscii(a[3]) : std::string("DEMO");
    if (!qzdb::Catalog::isDatabase(path))
        create(path);
    {
        qzdb::Catalog cat(path);
        if (cat.findUser(name))
            throw std::runtime_error("user " + name + " exists already; drop it first");
        cat.addUser(name, readPassword(name), false);
    }
    qzdb::Connection conn(path, name);
    int n = 0;
    for (const std::string& sql : qzdb::demoScript()) {
        try {
            qzdb::runStatement(conn, sql);
        } catch (const qzdb::OraException& e) {
            // n counts the statements that have run, so n + 1 is the failing one counted from 1:
            // after two good statements the message names statement 3.
            throw std::runtime_error("demo statement " + std::to_string(n + 1) + " failed: " + e.what() + "\n" + sql);
        }
        ++n;
    }
    conn.commit();
    qzdb::keepDemoToItsTypes(conn);
    qzdb::vorn::install(conn);
    std::cout << "demo schema " << name << " built in " << path << " (" << n << " statements)\n";
    return 0;
}

// Makes a schema hold a database file system.
int vorn(const std::vector<std::string>& a)
{
    if (a.size() != 5 || a[2] != "install")
        return usage();
    const std::string& path = a[3];
    std::string name = qzdb::upperAscii(a[4]);
    {
        qzdb::Catalog cat(path);
        if (!cat.findUser(name))
            throw std::runtime_error("no user " + name);
    }
    qzdb::Connection conn(path, name);
    qzdb::vorn::install(conn);
    std::cout << "schema " << name << " holds a file system\n";
    return 0;
}

// Runs a SQL script as a user ("/": the database's owner, with no password).
int sql(const std::vector<std::string>& a)
{
    if (a.size() != 5)
        return usage();
    qzdb::tool::SqlRunOptions o;
    // the folder as a path of the connect string (a bare name would be a tnsnames alias)
    o.database = std::filesystem::absolute(a[2]).string();
    o.user = a[3];
    o.script = a[4];
    if (!qzdb::Catalog::isDatabase(o.database))
        throw std::runtime_error("no database at " + o.database);
    // The name is upper-cased for the prompt only; o.user stays as typed. Unlike readPassword,
    // this asks once and passes an empty answer on.
    if (o.user != "/")
        o.password = isatty(STDIN_FILENO) ? readHidden("Password for " + qzdb::upperAscii(o.user) + ": ") : readLine();
    return qzdb::tool::runSqlScript(o, std::cout, std::cerr);
}

} // namespace

// The size check lets the commands read a[2] unchecked; they test later entries themselves. create
// with extra words falls through to the usage text. sql hands on the exit code of the script.
int main(int argc, char** argv)
{
    std::vector<std::string> a(argv, argv + argc);
    if (a.size() < 3)
        return usage();
    try {
        if (a[1] == "create" && a.size() == 3)
            return create(a[2]);
        if (a[1] == "user")
            return user(a);
        if (a[1] == "demo")
            return demo(a);
        if (a[1] == "vorn")
            return vorn(a);
        if (a[1] == "sql")
            return sql(a);
        return usage();
    } catch (const std::exception& e) {
        std::cerr << "qzdb: " << e.what() << "\n";
        return 1;
    }
}
