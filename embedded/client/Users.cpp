// CREATE USER, ALTER USER and DROP USER on the database's catalogue.
//
//   CREATE USER name IDENTIFIED BY password [other clauses ignored]
//   ALTER USER name IDENTIFIED BY password [REPLACE old]
//   ALTER USER name ACCOUNT LOCK | ACCOUNT UNLOCK | PASSWORD EXPIRE
//   DROP USER name [CASCADE]
//
// A user may change its own password; everything else needs a user made with
// --sysdba (ORA-01031 otherwise).
#include "Statement.h"

#include "Catalog.h"
#include "Connection.h"

#include <cctype>

using namespace qzc;
using qzdb::raise;

namespace {

// Words upper-cased (in `up`) and as written (the result); quoted identifiers and
// string literals without their quotes. Passwords keep their case, as Oracle's do.
std::vector<std::string> tokens(const std::string& sql, std::vector<std::string>* up = nullptr)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < sql.size();) {
        char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
            ++i;
        } else if (c == '"' || c == '\'') {
            size_t e = sql.find(c, i + 1);
            if (e == std::string::npos)
                raise(c == '"' ? 1740 : 1756, c == '"' ? "missing double quote in identifier"
                                                         : "quoted string not properly terminated");
            out.push_back(sql.substr(i + 1, e - i - 1));
            if (up)
                up->push_back(out.back());
            i = e + 1;
        } else {
            size_t e = i;
            while (e < sql.size() && !std::isspace(static_cast<unsigned char>(sql[e])) && sql[e] != '"' &&
                   sql[e] != '\'' && sql[e] != ';')
                ++e;
            out.push_back(sql.substr(i, e - i));
            if (up)
                up->push_back(qzdb::upperAscii(out.back()));
            i = e;
        }
    }
    return out;
}

} // namespace

namespace qzc {

bool isUserStatement(const std::string& sql)
{
    std::vector<std::string> t;
    tokens(sql, &t);
    return t.size() >= 3 && (t[0] == "CREATE" || t[0] == "ALTER" || t[0] == "DROP") && t[1] == "USER";
}

void runUserStatement(SessionH& session, const std::string& sql)
{
    qzdb::Connection& conn = *session.conn;
    std::vector<std::string> t;
    std::vector<std::string> raw = tokens(sql, &t);
    const std::string verb = t[0], name = t[2];
    if (!qzdb::validSchemaName(name))
        raise(1935, "missing user or role name");
    conn.commit(); // DDL
    qzdb::Catalog cat(conn.folder());
    auto me = cat.findUser(conn.user());
    const bool privileged = me && me->sysdba;
    auto need = [&](bool ok) {
        if (!ok)
            raise(1031);
    };
    auto at = [&](size_t i) { return i < t.size() ? t[i] : std::string(); };
    if (verb == "CREATE") {
        need(privileged);
        if (at(3) != "IDENTIFIED" || at(4) != "BY" || at(5).empty())
            raise(988);
        cat.addUser(name, raw[5], false);
        conn.attachSchema(name);
    } else if (verb == "DROP") {
        need(privileged && name != conn.user());
        cat.dropUser(name);
    } else if (at(3) == "IDENTIFIED" && at(4) == "BY") {
        need(privileged || name == conn.user());
        if (at(5).empty())
            raise(988);
        if (!privileged && at(6) == "REPLACE") {
            auto self = cat.findUser(name);
            if (!self || t.size() < 8 || !qzdb::Catalog::verifyPassword(*self, raw[7]))
                raise(28008);
        }
        cat.setPassword(name, raw[5]);
    } else if (at(3) == "ACCOUNT" && (at(4) == "LOCK" || at(4) == "UNLOCK")) {
        need(privileged);
        cat.setState(name, at(4) == "LOCK" ? qzdb::AccountState::Locked : qzdb::AccountState::Open);
    } else if (at(3) == "PASSWORD" && at(4) == "EXPIRE") {
        need(privileged);
        cat.setState(name, qzdb::AccountState::Expired);
    } else {
        raise(922, "missing or invalid option");
    }
}

} // namespace qzc
