#pragma once
// What the three units of the filter language share and nobody else needs.

#include "OracleFilter.h"

namespace filter {

// The option flags that nodes take when they are made; the parser sets them
// for the nodes of one parse.
struct Flags {
    bool caseInsensitive = false;
    bool partialCompare = true;
};
Flags& currentFlags();

[[noreturn]] void fail(const QString& message);
// "Internal parser error. Code %d".
[[noreturn]] void internalError(int code);
// "Cannot read %s as <what>" for a read the type does not allow.
[[noreturn]] void cannotRead(TExprType type, const char* what);

// Float results that are not finite stop here, with the texts of the
// floating-point exceptions they would have raised.
double checkedFloat(double value);
[[noreturn]] void divisionByZero();
[[noreturn]] void invalidFloatOperation();

// Whether a name is one of the casts, which the parser refuses without an
// argument.
bool isTypeCast(const QString& name);

} // namespace filter
