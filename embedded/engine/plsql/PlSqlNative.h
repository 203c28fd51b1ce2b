// Expressions of PL/SQL the runner evaluates itself, without a statement of SQLite: integer
// arithmetic, comparisons and logic over the block's variables and literals. A statement per
// expression costs a compile or a step of SQLite each time a loop or a function called per
// row evaluates it; these forms are most of what such code evaluates.
//
// Only what has one answer is served here: an expression is compiled when it is made of the
// forms below only, and a value is computed only when every operand is NULL or an integer and
// no step overflows. Anything else (a number with a fraction, a text, a date, a call, a column)
// gives up, and the runner evaluates the expression through SQLite as before, so the result is
// the one the SQL functions give.
#pragma once

#include "PlSqlTree.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qzdb::plsql {

struct Program;
struct NativeExpr;

// The compiled form of the expression of tokens `r` of `p`, or null when it is not one of the
// forms served. Compiled at its first use and kept with the program.
const NativeExpr* nativeExpr(const Program& p, Range r);

// An integer or NULL: what a native expression gives (a condition: 1 true, 0 false).
struct NativeValue {
    bool null = true;
    int64_t i = 0;
};

// Evaluates `e` over the values of the variables; false when an operand or a step is not
// served (the caller evaluates the expression through SQLite).
bool evalNative(const NativeExpr& e, const std::vector<Val>& slots, NativeValue& out);

// Whether the expression is a condition (a comparison, a logical operator, a BOOLEAN): such
// an expression stands where a condition does, the others where a value does.
bool nativeIsCondition(const NativeExpr& e);

} // namespace qzdb::plsql
