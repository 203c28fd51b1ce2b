// Oracle's datatype rules the translation decides expressions by, in one place: the type
// group of each function's documented result, the functions that take character arguments
// (a DATE or TIMESTAMP given to one is converted to its text in the session's format, as
// Oracle's implicit conversion does), and the comparison semantics of two character types
// (blank-padded only when both are CHAR).

#include "OracleSqlInternal.h"

#include <unordered_map>
#include <unordered_set>

namespace qzdb {
namespace dialect {

TypeGroup functionResultGroup(const std::string& fn)
{
    static const std::unordered_map<std::string, TypeGroup> groups = [] {
        std::unordered_map<std::string, TypeGroup> m;
        for (const char* f : {"TO_CHAR", "SUBSTR", "SUBSTRB", "UPPER", "LOWER", "INITCAP", "LPAD", "RPAD", "LTRIM",
                              "RTRIM", "TRIM", "REPLACE", "CHR", "CONCAT", "TRANSLATE", "REGEXP_SUBSTR",
                              "REGEXP_REPLACE", "NLS_UPPER", "NLS_LOWER", "NLS_INITCAP", "ASCIISTR", "UNISTR",
                              "SOUNDEX", "DUMP", "RAWTOHEX", "TO_NCHAR", "USER", "SYS_CONTEXT"})
            m.emplace(f, TypeGroup::Char);
        for (const char* f : {"TO_NUMBER", "COUNT", "LENGTH", "LENGTHB", "INSTR", "INSTRB", "ABS", "MOD", "FLOOR",
                              "CEIL", "SIGN", "SQRT", "POWER", "EXP", "LN", "LOG", "MONTHS_BETWEEN", "REGEXP_COUNT",
                              "REGEXP_INSTR", "ASCII", "BITAND", "REMAINDER", "WIDTH_BUCKET", "ROW_NUMBER", "RANK",
                              "DENSE_RANK", "SUM", "AVG", "STDDEV", "VARIANCE", "EXTRACT", "NTILE", "PERCENT_RANK",
                              "CUME_DIST", "RATIO_TO_REPORT", "GROUPING", "GROUPING_ID", "GROUP_ID"})
            m.emplace(f, TypeGroup::Number);
        for (const char* f : {"TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY", "TO_TIMESTAMP", "TO_TIMESTAMP_TZ",
                              "FROM_TZ", "SYS_EXTRACT_UTC"})
            m.emplace(f, TypeGroup::Date);
        return m;
    }();
    const auto it = groups.find(fn);
    return it == groups.end() ? TypeGroup::Unknown : it->second;
}

bool takesCharacterArguments(const std::string& fn)
{
    static const WordSet fns = {
        "SUBSTR",      "SUBSTRB",     "LENGTH",        "LENGTHB",        "INSTR",          "INSTRB",
        "REPLACE",     "LPAD",        "RPAD",          "UPPER",          "LOWER",          "INITCAP",
        "TRIM",        "LTRIM",       "RTRIM",         "TRANSLATE",      "CONCAT",         "ASCII",
        "NLS_UPPER",   "NLS_LOWER",   "NLS_INITCAP",   "REGEXP_SUBSTR",  "REGEXP_REPLACE", "REGEXP_INSTR",
        "REGEXP_LIKE", "REGEXP_COUNT", "SOUNDEX",      "ASCIISTR"};
    return fns.count(fn) != 0;
}

bool blankPaddedComparison(bool leftChar, bool rightChar) { return leftChar && rightChar; }

} // namespace dialect
} // namespace qzdb
