// The checks the translation adds to a query where Oracle judges values that SQLite takes as
// they come.
//
// ora_single(x): the aggregate a scalar subquery's value goes through; a second row is
// ORA-01427, as Oracle answers where SQLite would take the first row.
// ora_num(x): the argument of SUM and AVG; a text that is no number is ORA-01722, where
// SQLite would count it as 0.
// ora_date_operand(column, value): the text or bind a column is compared with, as a DATE in
// the session's NLS_DATE_FORMAT when the column's value is a date (Oracle converts the text
// to the column's type); a text of the stored form (2024-01-31) means that date too; as a
// number when the column's value is a number (ORA-01722 for a text that is no number); any
// other value stays as it is.
// ora_as_number(value), ora_as_date(value), ora_as_timestamp(value): a value compared with, or
// given in place of, a value of that type, converted when the statement runs, as a bind's
// value is known only then: text as TO_NUMBER or the session's date format reads it (or that
// conversion's error), a value of the type as it is, a value of another type ORA-00932.

#include "OraDecimal.h"
#include "OraFunctionsInternal.h"

namespace qzdb {
namespace orafn {

namespace {

struct Single {
    sqlite3_value* value;
    bool seen;
};

void singleStep(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(c, sizeof(Single)));
    if (!s)
        return sqlite3_result_error_nomem(c);
    if (s->seen)
        return raiseOra(c, 1427);
    s->seen = true;
    s->value = sqlite3_value_dup(argv[0]);
    if (!s->value)
        sqlite3_result_error_nomem(c);
}

void singleFinal(sqlite3_context* c)
{
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(c, 0));
    if (!s || !s->value)
        return sqlite3_result_null(c);
    sqlite3_result_value(c, s->value);
    sqlite3_value_free(s->value);
    s->value = nullptr;
}

void fnNum(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL || t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return sqlite3_result_value(c, v);
    const std::string text = textOf(v);
    double d;
    bool isInt = false;
    int64_t i = 0;
    // an interval passes as it is: SUM and AVG add intervals up as intervals
    if (ora::Interval iv; !text.empty() && (text[0] == '+' || text[0] == '-') && ora::parseStoredInterval(text, iv))
        return sqlite3_result_value(c, v);
    if (!parseNumber(sessionNumberText(c, text), d, isInt, i))
        return raiseOra(c, 1722);
    if (isInt)
        sqlite3_result_int64(c, i);
    else
        sqlite3_result_double(c, d);
}

// A text that is a number, as a number (Oracle's TO_NUMBER without format, blanks around
// allowed); false for any other text.
bool textAsNumber(sqlite3_context* c, sqlite3_value* v, Decimal& d)
{
    return sqlite3_value_type(v) == SQLITE_TEXT && decimalFromText(sessionNumberText(c, textOf(v)), d);
}

void resultDecimalValue(sqlite3_context* c, const Decimal& d)
{
    int64_t i = 0;
    if (decimalToInt(d, i))
        return sqlite3_result_int64(c, i);
    sqlite3_result_double(c, decimalToDouble(d));
}

bool isNumberValue(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT;
}
void fnDateOperand(sqlite3_context* c, int, sqlite3_value** argv)
{
    // a number column's value meets the text as a number, or the text is no number
    if (isNumberValue(argv[0]) && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
        Decimal n;
        if (!textAsNumber(c, argv[1], n))
            return raiseOra(c, 1722);
        return resultDecimalValue(c, n);
    }
    // a date column holds the full stored form; a text column with "2024-01-31" is no date
    Date d;
    if (sqlite3_value_type(argv[1]) != SQLITE_TEXT || !dateOf(argv[0], d)
        || ora::storedDateText(d) != textOf(argv[0]))
        return sqlite3_result_value(c, argv[1]);
    const std::string text = textOf(argv[1]);
    const int rc = ora::parseDate(text, sessionDateFormat(c), d);
    if (rc == 0)
        return resultDate(c, d);
    if (ora::parseStoredDate(text, d))
        return resultDate(c, d); // written as the engine stores dates: taken as it means
    raiseOra(c, rc);
}

void fnAsNumber(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_BLOB)
        return raiseOra(c, 932, "inconsistent datatypes: expected NUMBER got BINARY");
    if (t != SQLITE_TEXT)
        return sqlite3_result_value(c, v);
    if (sqlite3_value_bytes(v) == 0)
        return sqlite3_result_null(c); // the empty string is NULL
    Decimal n;
    if (!textAsNumber(c, v, n))
        return raiseOra(c, 1722);
    resultDecimalValue(c, n);
}

void asDate(sqlite3_context* c, sqlite3_value* v, bool timestamp)
{
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0))
        return sqlite3_result_null(c);
    if (t != SQLITE_TEXT)
        return raiseOra(c, 932, std::string("inconsistent datatypes: expected ") + (timestamp ? "TIMESTAMP" : "DATE")
                                    + " got " + (t == SQLITE_BLOB ? "BINARY" : "NUMBER"));
    Date d;
    // a value known to be character data (a literal, a character column) is read by the
    // session's format alone; other text may be a date as the engine keeps it
    if (sqlite3_value_subtype(v) == kCharacterValue) {
        const std::string text = textOf(v);
        int rc = ora::parseDate(text, timestamp ? "DD-MON-RR HH.MI.SSXFF AM" : sessionDateFormat(c), d);
        if (rc != 0 && timestamp && ora::parseDate(text, sessionDateFormat(c), d) == 0)
            rc = 0; // a timestamp also takes a date in the session's date format
        if (rc != 0)
            return raiseOra(c, rc);
    } else if (const int rc = ora::dateFromText(sqlite3_context_db_handle(c), textOf(v), timestamp, d)) {
        return raiseOra(c, rc);
    }
    if (d.hasZone)
        return sqlite3_result_value(c, v);
    // as the column keeps it: a TIMESTAMP with its fraction, a DATE without one unless the
    // value has a part of a second, which makes it the later one
    d.hasFraction = timestamp || d.micros != 0;
    resultText(c, ora::storedDateText(d));
}
void fnAsDate(sqlite3_context* c, int, sqlite3_value** argv) { asDate(c, argv[0], false); }
void fnAsTimestamp(sqlite3_context* c, int, sqlite3_value** argv) { asDate(c, argv[0], true); }

// ora_like_operand(column): the value a column gives LIKE: a DATE as its text in the session's
// NLS_DATE_FORMAT, as Oracle converts it; any other value as it is.
void fnLikeOperand(sqlite3_context* c, int, sqlite3_value** argv)
{
    Date d;
    std::string formatted;
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_subtype(argv[0]) != kCharacterValue
        && dateOf(argv[0], d) && ora::storedDateText(d) == textOf(argv[0])
        && ora::formatDate(d, sessionDateFormat(c), formatted) == 0)
        return resultText(c, formatted);
    sqlite3_result_value(c, argv[0]);
}

// ora_number_literal('digits'): a number literal of more than 15 significant digits, with
// every digit, as a bound NUMBER keeps them: a row stored from the literal is found by it
// again, and by a bind of the same value.
void fnNumberLiteral(sqlite3_context* c, int, sqlite3_value** argv)
{
    Decimal d;
    if (!decimalFromText(textOf(argv[0]), d))
        return raiseOra(c, 1722);
    d = decimalToNumber(std::move(d));
    int64_t i = 0;
    if (decimalToInt(d, i))
        return sqlite3_result_int64(c, i);
    sqlite3_result_double(c, boundNumber(sqlite3_context_db_handle(c), d));
}

} // namespace

void registerCheckFunctions(sqlite3* db)
{
    // innocuous: views and defaults may use them
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "ora_single", 1, det, nullptr, nullptr, singleStep, singleFinal, nullptr);
    sqlite3_create_function_v2(db, "ora_num", 1, det, nullptr, fnNum, nullptr, nullptr, nullptr);
    // reads the session's date format: not deterministic across ALTER SESSION
    sqlite3_create_function_v2(db, "ora_date_operand", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, fnDateOperand,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_as_number", 1, det, nullptr, fnAsNumber, nullptr, nullptr, nullptr);
    // the date format is the session's, which no statement changes while it runs: a bind's
    // date is read once for the execution, not again for every row
    sqlite3_create_function_v2(db, "ora_as_date", 1, det | SQLITE_SUBTYPE, nullptr, fnAsDate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_as_timestamp", 1, det | SQLITE_SUBTYPE, nullptr, fnAsTimestamp, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "ora_number_literal", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, fnNumberLiteral,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_like_operand", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_SUBTYPE, nullptr, fnLikeOperand,
                               nullptr, nullptr, nullptr);
}

} // namespace orafn

namespace ora {

int dateFromText(sqlite3* db, std::string_view text, bool timestamp, Date& out)
{
    if (parseStoredDate(text, out))
        return 0;
    const std::string dateFormat = oracleDateFormat(db);
    const int rc = parseDate(text, timestamp ? std::string_view("DD-MON-RR HH.MI.SSXFF AM") : dateFormat, out);
    // a timestamp also takes a date in the session's date format
    if (rc != 0 && (!timestamp || parseDate(text, dateFormat, out) != 0))
        return rc;
    return 0;
}

} // namespace ora
} // namespace qzdb
