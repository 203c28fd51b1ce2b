#pragma once
// Query by example: the criteria typed into a data set's fields turned into
// one SQL condition, and the data set's SELECT rewritten so that the
// condition is added to it.
//
// A criterion is a small language per field: plain values ("Smith",
// "10"), value lists ("a or b", "in (1, 2)"), ranges ("1 .. 5",
// "between 1 and 5"), operators ("> 10", "<> 'x'"), "null", "not ...",
// "like ...", "sounds like ...". Typed text never reaches the statement
// unchecked: text values are quoted (or bound, for wide columns), numbers
// and values of other types are bound as variables, dates are rebuilt from
// the converted value, and only the comparison operators SQL knows pass.
//
// Variables are named ":norq__qbe" + (field information index + 1), with
// "_" + n for the n-th value of a list, range or IN; they go to a bind sink
// (the data set's active query, through TQueryQBEBindSink).

#include "DBTypes.h"
#include "Variant.h"

#include <QString>
#include <QStringList>

#include <vector>

class TOracleQuery;

// The last line of a statement that carries a criteria condition.
inline constexpr char QBEMarker[] = "/* Modified for QBE */";

// Where the criteria's variables go.
class IQBEBindSink {
public:
    virtual ~IQBEBindSink() = default;
    // The value of the variable of that name (a leading colon and the case
    // do not matter), when the statement has one.
    virtual bool FindVariable(const QString& name, Variant& value) = 0;
    // Declares the variable (again) with an Oracle type code and sets it; a
    // character set form other than 0 is bound with the variable.
    virtual void BindVariable(const QString& name, int oracleType, const Variant& value, int charsetForm,
                              int charsetId) = 0;
};

// The sink of a query's own variables.
class TQueryQBEBindSink : public IQBEBindSink {
public:
    explicit TQueryQBEBindSink(TOracleQuery& query) : query_(query) {}
    bool FindVariable(const QString& name, Variant& value) override;
    void BindVariable(const QString& name, int oracleType, const Variant& value, int charsetForm,
                      int charsetId) override;

private:
    TOracleQuery& query_;
};

struct TQBESettings {
    // Criteria may hold operators and keywords; without, a criterion is one
    // value.
    bool AllowOperators = false;
    // "*" and "?" stand for "%" and "_".
    bool AllowFileWildCards = true;
};

// One field's criterion and what translating it needs to know of the field.
struct TQBEFieldCriterion {
    QString Criterion;
    // The column as the statement names it (QBEColumnExpression).
    QString ColumnExpression;
    // The column's name in the select list: what a condition names when the
    // statement has to become an inline view (UNION and the like).
    QString ColumnName;
    // The field information entry's index; variables are numbered from it.
    int InfoIndex = 0;
    plat::TFieldType DataType = plat::ftString;
    // Text held as UTF-16 or UTF-8: bound as a variable with the column's
    // character set, not written into the statement.
    bool Wide = false;
    // The column is CHAR: a bound text value is bound as CHAR too, so that
    // it compares blank-padded as the column does.
    bool CharColumn = false;
    int CharsetForm = 0;
    int CharsetId = 0;
    bool PartialMatch = false;
    bool MatchAnywhere = false;
    bool SoundsLike = false;
    bool CaseInsensitive = false;
    bool WholeDay = false;
};

// The column a criterion compares: the field's Origin without trailing
// blanks, else its trimmed name, qualified by the table alias for an
// attribute of an object column.
QString QBEColumnExpression(const QString& origin, const QString& fieldName, bool objectAttribute,
                            const QString& tableAlias);

// ":norq__qbe" + (infoIndex + 1), and "_" + position for a position above 0.
QString QBEVariableName(int infoIndex, int position);
// Whether a variable name (with or without colon, any case) is one of ours.
bool IsQBEVariableName(const QString& name);
// Whether the last non-empty line is the marker.
bool IsModifiedForQBE(const QStringList& lines);

// After every "to_" is removed, the text holds "%" or "_".
bool HasWildcards(const QString& text);
// A text longer than two characters in single (or double) quotes loses
// them, and doubled quotes of that kind inside become single.
QString UnquoteQBEValue(const QString& text);
// "'" + the text with every "'" doubled + "'".
QString QuoteSQLString(const QString& text);
// "*" becomes "%", "?" becomes "_".
QString FileWildcardsToSQL(const QString& text);

// The condition of one criterion, ready to follow its column ("= 'x'",
// "between :norq__qbe3_1 and :norq__qbe3_2"); empty when the criterion adds
// nothing. The column may come back wrapped (upper(...), soundex(...),
// to_char(...)); negated is set for "not ...". Raises EConvertError for a
// date, time or number the criterion cannot hold, and Exception for an
// operator SQL does not know.
QString BuildQBECondition(const TQBEFieldCriterion& field, const TQBESettings& settings, IQBEBindSink& sink,
                          QString& column, bool& negated);

// The statement with every criterion's condition added, as lines ending in
// the marker; empty when no criterion gives a condition (the statement then
// stays as it is). Comments of the statement are gone from the result (the
// caller keeps the text to put back). Conditions go to WHERE, those on
// aggregates of a grouped query to HAVING; a compound statement (UNION and
// the like) is wrapped as an inline view whose columns the conditions name.
QStringList ApplyQBEToSQL(const QString& sql, const std::vector<TQBEFieldCriterion>& fields,
                          const TQBESettings& settings, IQBEBindSink& sink);
