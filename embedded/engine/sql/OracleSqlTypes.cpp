// Oracle's data types in the translation: the SQLite column type text of a type in CREATE
// TABLE and ALTER TABLE, the Oracle type of select-list expressions SQLite gives no declared
// type for, and the reading of a declared type back into Oracle's description of a column.

#include "OraInterval.h"
#include "OracleSqlInternal.h"

#include <algorithm>
#include <cmath>

namespace qzdb {
namespace dialect {

// ---------------------------------------------------------------------------
// Data types in CREATE TABLE and ALTER TABLE ADD.

namespace {

std::string typeTextAt(const Seq& t, size_t& i, int& errorOffset);

} // namespace

// The SQLite column type text for the Oracle type at t[i]; advances i past it (never
// beyond the end).
std::string typeText(const Seq& t, size_t& i, int& errorOffset)
{
    std::string r = typeTextAt(t, i, errorOffset);
    i = std::min(i, t.size());
    return r;
}

// A column definition's type with its collation: CHAR and NCHAR values are
// blank-padded, so they compare without regard to trailing blanks as Oracle's
// blank-padded comparison does.
std::string columnTypeText(const std::string& type)
{
    // intervals compare by their length, not by their text
    if (const int sqlt = parseOracleDeclType(type).sqlt; sqlt == 189 || sqlt == 190)
        return type + " COLLATE QZ_INTERVAL";
    // timestamps with a time zone compare by their instants, not by their zones' texts
    if (parseOracleDeclType(type).sqlt == 188)
        return type + " COLLATE QZ_TSTZ";
    return parseOracleDeclType(type).sqlt == 96 ? type + " COLLATE RTRIM" : type;
}

namespace {

std::string typeTextAt(const Seq& t, size_t& i, int& errorOffset)
{
    // t[i] is the first word of the type; advances i past the type
    if (i >= t.size() || !isName(t[i])) {
        errorOffset = i < t.size() ? t[i].tok.offset : -1;
        return {};
    }
    std::string base = nameOf(t[i]);
    ++i;
    if (base == "SYS" && isOpAt(t, i, ".") && i + 1 < t.size()) {
        base = nameOf(t[i + 1]);
        i += 2;
    }
    auto groupArgs = [&](std::vector<std::string>& nums, std::string& unit) {
        if (i < t.size() && t[i].group) {
            const auto& kids = t[i].kids;
            for (size_t k = 0; k < kids.size(); ++k) {
                const Node& n = kids[k];
                if (n.tok.kind == Tok::Number) // a negative scale keeps its sign
                    nums.push_back((k > 0 && isOp(kids[k - 1], "-") ? "-" : "") + n.tok.text);
                else if (isOp(n, "*"))
                    nums.push_back("*");
                else if (isWord(n, "CHAR") || isWord(n, "BYTE"))
                    unit = n.tok.upper;
            }
            ++i;
            return true;
        }
        return false;
    };
    std::vector<std::string> nums;
    std::string unit;
    auto list = [&]() {
        std::string r;
        for (size_t k = 0; k < nums.size(); ++k)
            r += (k ? "," : "") + nums[k];
        return r;
    };
    if (base == "LONG") {
        if (isWordAt(t, i, "RAW")) {
            ++i;
            return "LONG RAW";
        }
        return "LONG TEXT";
    }
    // An integer type is a NUMBER of any precision and scale 0, as the dictionary shows it; its
    // SQLite name is not INTEGER, which would make a primary key of it the rowid
    if (base == "INTEGER" || base == "INT" || base == "SMALLINT")
        return "INT";
    if (base == "DOUBLE" && isWordAt(t, i, "PRECISION")) {
        ++i;
        return "FLOAT(126)";
    }
    if (base == "REAL")
        return "FLOAT(63)";
    if (base == "TIMESTAMP") {
        groupArgs(nums, unit);
        std::string tz;
        if (isWordAt(t, i, "WITH")) {
            if (isWordAt(t, i + 1, "LOCAL") && isWordAt(t, i + 2, "TIME") && isWordAt(t, i + 3, "ZONE")) {
                tz = " WITH LOCAL TIME ZONE";
                i += 4;
            } else if (isWordAt(t, i + 1, "TIME") && isWordAt(t, i + 2, "ZONE")) {
                tz = " WITH TIME ZONE";
                i += 3;
            }
        }
        return "TIMESTAMP" + tz + (nums.empty() ? "" : "(" + list() + ")");
    }
    if (base == "INTERVAL") {
        std::vector<std::string> n1, n2;
        std::string u;
        std::string first = i < t.size() ? t[i].tok.upper : "";
        ++i;
        groupArgs(n1, u);
        if (isWordAt(t, i, "TO"))
            ++i;
        std::string second = i < t.size() ? t[i].tok.upper : "";
        ++i;
        groupArgs(n2, u);
        // SQLite's type names cannot hold the keyword TO
        std::string r = "INTERVAL_" + first + "_TO_" + second;
        if (!n1.empty() || !n2.empty())
            r += "(" + (n1.empty() ? std::string("2") : n1[0]) + (first == "DAY" ? "," + (n2.empty() ? std::string("6") : n2[0]) : "") + ")";
        return r;
    }
    groupArgs(nums, unit);
    if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL" || base == "DEC") {
        if (nums.size() == 1 && nums[0] == "*")
            nums.clear();
        else if (nums.size() == 2 && nums[0] == "*" && nums[1] == "0")
            return "INT";
        else if (!nums.empty() && nums[0] == "*")
            nums[0] = "38";
        return "NUMBER" + (nums.empty() ? std::string() : "(" + list() + ")");
    }
    if (base == "VARCHAR" || base == "VARCHAR2" || base == "CHAR" || base == "CHARACTER") {
        if (base == "CHARACTER")
            base = "CHAR";
        if (isWordAt(t, i, "VARYING")) {
            ++i;
            base = "VARCHAR2";
        }
        if (nums.empty() && base == "CHAR")
            nums.push_back("1");
        return base + (unit == "CHAR" ? " CHAR" : "") + (nums.empty() ? "" : "(" + list() + ")");
    }
    return base + (nums.empty() ? "" : "(" + list() + ")");
}

// ---------------------------------------------------------------------------
// Oracle types of select-list expressions, for describing columns SQLite gives no declared
// type for. "" where the expression's type is not known from the text.

std::string exprType(std::span<const Node> e);

// The top-level comma-separated parts of a sequence, as views: the type scan
// looks at every level of a nested call, and copies would cost the square of
// the nesting.
std::vector<std::span<const Node>> commaParts(const Seq& s)
{
    std::vector<std::span<const Node>> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || isOp(s[i], ",")) {
            parts.emplace_back(s.data() + start, i - start);
            start = i + 1;
        }
    }
    if (parts.size() == 1 && parts[0].empty())
        parts.clear();
    return parts;
}

// The type of an operand, where DATE and TIMESTAMP literals are stored-form text by now.
std::string operandType(std::span<const Node> e)
{
    ora::Date d;
    if (e.size() == 1 && !e[0].group && e[0].tok.kind == Tok::String && ora::parseStoredDate(e[0].tok.value, d))
        return d.hasZone ? "TIMESTAMP(6) WITH TIME ZONE" : d.hasFraction ? "TIMESTAMP(6)" : "DATE";
    return exprType(e);
}

std::string firstKnown(const std::vector<std::span<const Node>>& parts)
{
    bool unknownBefore = false;
    for (std::span<const Node> p : parts) {
        std::string t = operandType(p);
        if (t.empty() || t == "VARCHAR2(0)") {
            unknownBefore = unknownBefore || t.empty();
            continue;
        }
        // a text literal's CHAR(n) after an operand of no type known here (a column) does not
        // decide: the result has that operand's type and length, which the typed pass knows
        if (unknownBefore && (t.rfind("CHAR(", 0) == 0 || t.rfind("NCHAR(", 0) == 0))
            return {};
        return t;
    }
    return {};
}

std::string callType(const std::string& fn, const Seq& argsSeq)
{
    static const WordSet numbers = {
        "COUNT", "SUM", "AVG", "LENGTH", "LENGTHB", "INSTR", "MOD", "ABS", "CEIL", "FLOOR", "SIGN", "POWER",
        "SQRT", "EXP", "LN", "LOG", "BITAND", "MONTHS_BETWEEN", "TO_NUMBER", "ASCII", "ROW_NUMBER",
        "RANK", "DENSE_RANK", "NTILE", "ORA_EXTRACT", "ORA_NEXTVAL", "ORA_CURRVAL", "STDDEV", "VARIANCE", "ROWNUM"};
    static const WordSet texts = {
        "TO_CHAR", "SUBSTR", "UPPER", "LOWER", "INITCAP", "LPAD", "RPAD", "LTRIM", "RTRIM", "TRIM", "REPLACE",
        "TRANSLATE", "ORA_CONCAT", "CONCAT", "ORA_USER", "NLS_UPPER", "NLS_LOWER"};
    const auto args = commaParts(argsSeq);
    if (numbers.count(fn))
        return "NUMBER";
    if (texts.count(fn))
        return "VARCHAR2(4000)";
    // a value fitted to a declared type is of that type
    if (fn == "QZ_FIT" && args.size() >= 2 && args[1].size() == 1 && !args[1][0].group
        && args[1][0].tok.kind == Tok::String)
        return args[1][0].tok.value;
    if (fn == "CHR")
        return "VARCHAR2(1)";
    if (fn == "NCHR")
        return "NVARCHAR2(1)";
    if (fn == "TO_NCHAR")
        return "NVARCHAR2(2000)";
    if (fn == "ORA_SYSDATE" || fn == "ADD_MONTHS" || fn == "LAST_DAY" || fn == "NEXT_DAY" || fn == "TO_DATE")
        return "DATE";
    if (fn == "TO_TIMESTAMP")
        return "TIMESTAMP(9)"; // TO_TIMESTAMP's result is TIMESTAMP(9)
    if (fn == "TO_TIMESTAMP_TZ")
        return "TIMESTAMP(9) WITH TIME ZONE";
    if (fn == "ORA_SYSTIMESTAMP" || fn == "SYS_EXTRACT_UTC")
        return "TIMESTAMP(6)";
    if (fn == "FROM_TZ" || fn == "ORA_AT_TIME_ZONE")
        return "TIMESTAMP(6) WITH TIME ZONE";
    if (fn == "ORA_NUMBER_LITERAL")
        return "NUMBER";
    if (fn == "EMPTY_CLOB")
        return "CLOB";
    if (fn == "ORA_ROWID")
        return "ROWID";
    if (fn == "EMPTY_BLOB")
        return "BLOB";
    if (fn == "TRUNC" || fn == "ROUND") {
        if (args.size() == 2 && args[1].size() == 1 && args[1][0].tok.kind == Tok::String)
            return "DATE";
        return args.empty() ? std::string() : exprType(args[0]);
    }
    if (fn == "ORA_INTERVAL" && args.size() == 1 && args[0].size() == 1 && args[0][0].tok.kind == Tok::String) {
        ora::Interval v;
        if (!ora::parseStoredInterval(args[0][0].tok.value, v))
            return {};
        const std::string lead = "(" + std::to_string(v.leading) + ")";
        return v.yearMonth ? "INTERVAL YEAR" + lead + " TO MONTH"
                           : "INTERVAL DAY" + lead + " TO SECOND(" + std::to_string(v.fraction) + ")";
    }
    if (fn == "ORA_DS_OF" && args.size() == 3 && args[1].size() == 1 && args[2].size() == 1)
        return "INTERVAL DAY(" + args[1][0].tok.text + ") TO SECOND(" + args[2][0].tok.text + ")";
    if (fn == "NUMTODSINTERVAL" || fn == "TO_DSINTERVAL")
        return "INTERVAL DAY(9) TO SECOND(9)";
    if (fn == "NUMTOYMINTERVAL" || fn == "TO_YMINTERVAL")
        return "INTERVAL YEAR(9) TO MONTH";
    if (fn == "ORA_MUL" || fn == "ORA_DIV") {
        // an interval scaled by a number stays an interval
        for (std::span<const Node> a : args) {
            std::string t = exprType(a);
            if (t.rfind("INTERVAL", 0) == 0)
                return t;
        }
        return "NUMBER";
    }
    if (fn == "ORA_ADD" || fn == "ORA_SUB") {
        if (args.size() != 2)
            return {};
        const std::string a = operandType(args[0]), b = operandType(args[1]);
        const bool ia = a.rfind("INTERVAL", 0) == 0, ib = b.rfind("INTERVAL", 0) == 0;
        const bool ta = a.rfind("TIMESTAMP", 0) == 0, tb = b.rfind("TIMESTAMP", 0) == 0;
        if (ia && ib)
            return a;
        if (ia || ib) {
            const std::string& other = ia ? b : a;
            return other == "DATE" || other.rfind("TIMESTAMP", 0) == 0 ? other : std::string();
        }
        if (fn == "ORA_SUB" && (ta || tb) && (ta || a == "DATE") && (tb || b == "DATE"))
            return "INTERVAL DAY(9) TO SECOND(6)";
        if (a == "DATE" && b == "DATE")
            return fn == "ORA_SUB" ? "NUMBER" : std::string();
        if (fn == "ORA_SUB" && a == "DATE")
            return b == "NUMBER" ? "DATE" : std::string(); // date - date is a number of days
        if (a == "DATE" || b == "DATE")
            return "DATE";
        return a == "NUMBER" && b == "NUMBER" ? "NUMBER" : std::string();
    }
    // GREATEST and LEAST are of their first argument's type, whatever the others are
    if ((fn == "GREATEST" || fn == "LEAST") && !args.empty())
        return operandType(args[0]);
    if (fn == "MIN" || fn == "MAX" || fn == "COALESCE" || fn == "NVL")
        return firstKnown(args);
    if (fn == "CAST" && !argsSeq.empty()) {
        for (size_t k = 0; k < argsSeq.size(); ++k)
            if (isWord(argsSeq[k], "AS")) {
                size_t i = k + 1;
                int off = -1;
                return typeText(argsSeq, i, off);
            }
    }
    return {};
}

std::string exprType(std::span<const Node> e)
{
    if (e.empty())
        return {};
    if (e.size() == 1) {
        const Node& n = e[0];
        if (n.group) {
            if (!n.kids.empty() && (isWord(n.kids[0], "SELECT") || isWord(n.kids[0], "WITH")))
                return {};
            return exprType(n.kids);
        }
        switch (n.tok.kind) {
        case Tok::Number: return "NUMBER";
        case Tok::String: {
            if (n.tok.upper == "DATE")
                return "DATE";
            // a TIMESTAMP literal has the full nine digits of a fraction
            if (n.tok.upper == "TIMESTAMP")
                return "TIMESTAMP(9)";
            if (n.tok.upper == "TIMESTAMP WITH TIME ZONE")
                return "TIMESTAMP(9) WITH TIME ZONE";
            const size_t len = n.tok.value.size();
            return std::string(n.tok.national ? "NCHAR(" : "CHAR(") + std::to_string(len) + ")";
        }
        case Tok::Word:
            if (n.tok.upper == "NULL")
                return "VARCHAR2(0)";
            return {};
        default: return {};
        }
    }
    if (isWord(e[0], "CASE")) {
        // Branches one at a time, each scanned once: a nested CASE is inside its branch, so
        // the scan goes on after the branch, and the first known type ends it.
        int depth = 0;
        for (size_t k = 1; k < e.size(); ++k) {
            if (isWord(e[k], "CASE")) {
                ++depth;
            } else if (isWord(e[k], "END")) {
                if (depth-- == 0)
                    break;
            } else if (depth == 0 && (isWord(e[k], "THEN") || isWord(e[k], "ELSE"))) {
                size_t j = k + 1;
                for (int inner = 0; j < e.size(); ++j) {
                    if (isWord(e[j], "CASE"))
                        ++inner;
                    else if (isWord(e[j], "END") && inner-- == 0)
                        break;
                    else if (inner == 0 && (isWord(e[j], "WHEN") || isWord(e[j], "ELSE")))
                        break;
                }
                std::string t = exprType(e.subspan(k + 1, j - k - 1));
                if (!t.empty() && t != "VARCHAR2(0)")
                    return t;
                k = j - 1;
            }
        }
        return {};
    }
    if (e.size() >= 2 && !e[0].group && e[0].tok.kind == Tok::Word && e[1].group)
        return callType(e[0].tok.upper, e[1].kids);
    if ((isOp(e[0], "-") || isOp(e[0], "+")) && e.size() == 2)
        return exprType(e.subspan(1, 1)) == "NUMBER" ? "NUMBER" : std::string();
    for (const Node& n : e)
        if (isOp(n, "*"))
            return "NUMBER";
    return {};
}

} // namespace

// One type per select-list item of the statement's main query; empty when it has a "*" item.
std::vector<std::string> selectListTypes(const Seq& s)
{
    if (s.size() == 1 && s[0].group)
        return selectListTypes(s[0].kids);
    size_t begin = s.size();
    for (size_t i = 0; i < s.size(); ++i)
        if (isWord(s[i], "SELECT")) {
            begin = i + 1;
            break;
        }
    if (begin >= s.size())
        return {};
    while (begin < s.size() && (isWord(s[begin], "DISTINCT") || isWord(s[begin], "ALL") || isWord(s[begin], "UNIQUE")))
        ++begin;
    size_t end = begin;
    while (end < s.size() && !isWord(s[end], "FROM") && !isWord(s[end], "UNION") && !isWord(s[end], "EXCEPT")
           && !isWord(s[end], "INTERSECT") && !isWord(s[end], "WHERE"))
        ++end;
    std::vector<std::string> types;
    for (Seq item : splitCommas(Seq(s.begin() + begin, s.begin() + end))) {
        if (item.empty())
            return {};
        if (isOp(item.back(), "*"))
            return {};
        // drop the alias
        if (item.size() >= 2 && isName(item.back()) && !isReserved(item.back())) {
            const Node& before = item[item.size() - 2];
            if (isWord(before, "AS"))
                item.resize(item.size() - 2);
            else if (!isOp(before, ".") && (before.group || before.tok.kind != Tok::Op))
                item.pop_back();
        }
        types.push_back(exprType(item));
    }
    return types;
}

} // namespace dialect

OracleColumnType parseOracleDeclType(std::string_view decl)
{
    OracleColumnType r;
    std::string u;
    for (char ch : decl)
        u += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // split "NAME WORDS(args)"
    std::string name = u, args;
    const size_t p = u.find('(');
    if (p != std::string::npos) {
        name = u.substr(0, p);
        const size_t q = u.find(')', p);
        args = u.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
        // TIMESTAMP(n) WITH [LOCAL] TIME ZONE: the words after the precision name the type too
        if (q != std::string::npos && u.find('(', q) == std::string::npos && name.rfind("TIMESTAMP", 0) == 0)
            name += u.substr(q + 1);
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    std::vector<int> nums;
    {
        size_t k = 0;
        while (k < args.size()) {
            while (k < args.size() && !std::isdigit(static_cast<unsigned char>(args[k])) && args[k] != '-')
                ++k;
            if (k >= args.size())
                break;
            nums.push_back(std::atoi(args.c_str() + k));
            ++k;
            while (k < args.size() && std::isdigit(static_cast<unsigned char>(args[k])))
                ++k;
        }
    }
    if (args.find("CHAR") != std::string::npos)
        r.charSemantics = true;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, " CHAR") == 0) {
        r.charSemantics = true;
        name.resize(name.size() - 5);
    }
    r.known = true;
    auto chars = [&](int dflt) {
        r.charLength = nums.empty() ? dflt : nums[0];
        r.size = r.charSemantics || r.national ? r.charLength * (r.national ? 2 : 4) : r.charLength;
    };
    if (name == "VARCHAR2" || name == "VARCHAR" || name == "NVARCHAR2") {
        r.national = name == "NVARCHAR2";
        r.sqlt = 1;
        r.typeName = r.national ? "NVARCHAR2" : "VARCHAR2";
        chars(4000);
    } else if (name == "CHAR" || name == "NCHAR" || name == "CHARACTER") {
        r.national = name == "NCHAR";
        r.sqlt = 96;
        r.typeName = r.national ? "NCHAR" : "CHAR";
        chars(1);
    } else if (name == "NUMBER" || name == "NUMERIC" || name == "DECIMAL") {
        r.sqlt = 2;
        r.size = 22;
        r.typeName = "NUMBER";
        r.precision = nums.empty() ? 0 : nums[0];
        r.scale = nums.empty() ? -127 : (nums.size() > 1 ? nums[1] : 0);
    } else if (name == "INTEGER" || name == "INT" || name == "SMALLINT") {
        r.sqlt = 2; r.size = 22; r.typeName = "NUMBER"; r.precision = 38; r.scale = 0;
    } else if (name == "FLOAT") {
        r.sqlt = 2; r.size = 22; r.typeName = "FLOAT"; r.precision = nums.empty() ? 126 : nums[0]; r.scale = -127;
    } else if (name == "BINARY_FLOAT") {
        r.sqlt = 100; r.size = 4; r.typeName = name;
    } else if (name == "BINARY_DOUBLE") {
        r.sqlt = 101; r.size = 8; r.typeName = name;
    } else if (name == "DATE") {
        r.sqlt = 12; r.size = 7; r.typeName = name;
    } else if (name.rfind("TIMESTAMP", 0) == 0) {
        r.typeName = name;
        r.precision = nums.empty() ? 6 : nums[0];
        if (name.find("LOCAL") != std::string::npos) { r.sqlt = 232; r.size = 11; }
        else if (name.find("ZONE") != std::string::npos) { r.sqlt = 188; r.size = 13; }
        else { r.sqlt = 187; r.size = 11; }
    } else if (name.rfind("INTERVAL YEAR", 0) == 0 || name.rfind("INTERVAL_YEAR", 0) == 0) {
        r.sqlt = 189; r.size = 5; r.typeName = "INTERVAL YEAR TO MONTH"; r.precision = nums.empty() ? 2 : nums[0];
    } else if (name.rfind("INTERVAL DAY", 0) == 0 || name.rfind("INTERVAL_DAY", 0) == 0) {
        r.sqlt = 190; r.size = 11; r.typeName = "INTERVAL DAY TO SECOND"; r.precision = nums.empty() ? 2 : nums[0];
        r.scale = nums.size() > 1 ? nums[1] : 6;
    } else if (name == "CLOB" || name == "NCLOB") {
        r.sqlt = 112; r.size = 4000; r.typeName = name; r.national = name == "NCLOB";
    } else if (name == "BLOB") {
        r.sqlt = 113; r.size = 4000; r.typeName = name;
    } else if (name == "BFILE") {
        r.sqlt = 114; r.size = 530; r.typeName = name;
    } else if (name == "RAW") {
        r.sqlt = 23; r.size = nums.empty() ? 2000 : nums[0]; r.typeName = name;
    } else if (name == "LONG RAW") {
        r.sqlt = 24; r.size = 0; r.typeName = name;
    } else if (name == "LONG" || name == "LONG TEXT" || name == "LONG VARCHAR") {
        r.sqlt = 8; r.size = 0; r.typeName = "LONG";
    } else if (name == "ROWID" || name == "UROWID") {
        r.sqlt = 104; r.size = 10; r.typeName = name;
    } else if (name == "XMLTYPE") {
        r.sqlt = 108; r.size = 2000; r.typeName = name;
    } else if (name == "TEXT") {
        r.sqlt = 1; r.typeName = "VARCHAR2"; r.charLength = r.size = 4000;
    } else if (name == "REAL") {
        r.sqlt = 2; r.size = 22; r.typeName = "FLOAT"; r.precision = 63; r.scale = -127;
    } else if (name.empty()) {
        r.known = false;
    } else {
        r.sqlt = 108; r.typeName = name; r.size = 2000; // a user-defined type
    }
    return r;
}

} // namespace qzdb
