// Which of the overloads of a name a call means, for calls in blocks (told at compile time from
// the arguments as written) and for calls in SQL (told from the values the statement passes).
#pragma once

#include "PlSqlTree.h"

#include <deque>
#include <string>
#include <vector>

namespace qzdb::plsql {

// The family of a type as overloads are told apart by it: 'N' numbers, 'C' text, 'D' dates and
// timestamps, 'B' BOOLEAN, 'L' LOBs; 0 for records, collections and objects, which no argument
// tells apart.
char typeFamily(const VarType& t);

// An argument of a call: its name in named notation ("" by position) and the families it may
// be of ("" when nothing tells).
struct CallArg {
    std::string name;
    std::string families;
};

// The overloads among `subs` (indexes into `all`; `decls`: the slots of the program that
// declares them) that take `args`. By the number and names of the arguments first; where that
// leaves more than one, those whose parameters are of a family each argument may be of. Empty:
// none takes them (PLS-00306); more than one: the call does not tell them apart (PLS-00307).
std::vector<int> overloadsTaking(const std::vector<int>& subs, const std::deque<Subprogram>& all,
                                 const std::vector<Decl*>& decls, const std::vector<CallArg>& args);

} // namespace qzdb::plsql
