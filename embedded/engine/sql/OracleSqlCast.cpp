// CAST as Oracle converts: to NUMBER(p,s) the value is rounded to the scale and refused
// beyond the precision (ORA-01438), as a column of that type keeps it, and to any number
// type text that is no number is ORA-01722; to a character type
// a number or a date becomes the text TO_CHAR gives (dates in the session's NLS_DATE_FORMAT);
// to DATE and TIMESTAMP a date or timestamp keeps its value (a DATE without the fraction).
// Other target types are left to SQLite's CAST.

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

bool castCall(Node& g, Seq& out)
{
    size_t as = 0;
    while (as < g.kids.size() && !isWord(g.kids[as], "AS"))
        ++as;
    if (as == 0 || as + 1 >= g.kids.size())
        return false;
    size_t k = as + 1;
    int off = -1;
    const std::string type = typeText(g.kids, k, off);
    if (type.empty() || k != g.kids.size())
        return false;
    const OracleColumnType t = parseOracleDeclType(type);
    const Seq value(g.kids.begin(), g.kids.begin() + static_cast<long>(as));
    // SQLite would take a DATE or TIMESTAMP type for a number: the value becomes the stored form
    if (t.known && (t.typeName == "DATE" || t.typeName.rfind("TIMESTAMP", 0) == 0)
        && t.typeName.find("ZONE") == std::string::npos) {
        Seq call = callSeq(t.typeName == "DATE" ? "to_date" : "to_timestamp", {value});
        // a TIMESTAMP(n) keeps n digits of the fraction, and is described so
        if (t.typeName != "DATE")
            call = callSeq("qz_fit", {call, {str(type)}, {str("")}, {str("")}, {str("")}});
        out.insert(out.end(), call.begin(), call.end());
        return true;
    }
    Seq converted;
    // to a number type as the column keeps it: text that is no number is ORA-01722 (SQLite's
    // CAST would take the digits it begins with)
    if (t.known && (t.sqlt == 2 || t.sqlt == 100 || t.sqlt == 101))
        converted = callSeq("qz_fit", {value, {str(type)}, {str("")}, {str("")}, {str("")}});
    else if (t.known && t.sqlt == 96) // CHAR(n) and NCHAR(n) are blank-padded to n
        converted = callSeq("qz_fit", {callSeq("to_char", {value}), {str(type)}, {str("")}, {str("")}, {str("")}});
    else if (t.known && t.sqlt == 1 && !t.national)
        converted = callSeq("to_char", {value});
    else
        return false;
    // still a CAST, so that the column is described with the type written
    Seq kids = converted;
    kids.insert(kids.end(), g.kids.begin() + static_cast<long>(as), g.kids.end());
    out.push_back(word("CAST"));
    out.push_back(group(std::move(kids)));
    return true;
}

} // namespace dialect
} // namespace qzdb
