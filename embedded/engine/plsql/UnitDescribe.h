// A stored procedure, function or package as the client's describe shows it: its procedures
// and functions, and of each its arguments with their names, positions, modes, defaults and
// types as declared.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qzdb {

class Connection;

namespace plsql {

struct DescribedArgument {
    std::string name;      // empty for a function's result
    int position = 0;      // from 1; 0 is a function's result
    int mode = 0;          // 0 IN, 1 OUT, 2 IN OUT (a result is OUT)
    bool hasDefault = false;
    bool nocopy = false;   // written NOCOPY
    std::string typeName;  // as declared, upper-cased: NUMBER, EMP.SAL%TYPE, T%ROWTYPE ...
    // The type's codes, for the types a describe serves here (0: not served):
    int dataType = 0;      // the internal data type (SQLT_...)
    int typecode = 0;      // OCI_TYPECODE_...
    int size = 0;          // bytes, where the type has a fixed size (NUMBER, DATE); else 0
    bool text = false;     // of the database character set (VARCHAR2, CHAR, CLOB)
};

struct DescribedSubprogram {
    std::string name;
    bool function = false;
    int overload = 0;      // 0 when the name is not overloaded; else 1, 2 ... as declared
    std::vector<DescribedArgument> args; // a function's result first
};

struct DescribedUnit {
    std::string owner, name, kind; // kind: PROCEDURE, FUNCTION or PACKAGE
    bool invokerRights = false;    // AUTHID CURRENT_USER
    std::vector<DescribedSubprogram> subs; // the unit itself, or a package's public ones
};

// The unit `name` of the session's schema, compiled as a call compiles it (again when it is
// INVALID); nullopt when there is none. ORA-24372 when it does not compile.
std::optional<DescribedUnit> describeUnit(Connection& conn, const std::string& name);

} // namespace plsql
} // namespace qzdb
