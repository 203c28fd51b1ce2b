#pragma once
// The SELECT text the data set rewrites: masking of quoted and nested text,
// the split into statement, condition and tail that every generated
// statement starts from, and the finer split at the top-level clauses that
// conditions are added to. Pure text: nothing here runs SQL.

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

// Characters of a word when SQL text is scanned: letters, digits, "_", "$",
// "#", ".", "@", the double quote and every character from 128 up.
bool IsSQLIdentifierChar(QChar c);
// Blank, tab, line feed and carriage return.
bool IsSQLSeparator(QChar c);

// Every character inside a single- or double-quoted literal or inside
// parentheses, other than the quotes and parentheses themselves, replaced by
// "_", so that words of literals and subqueries are not found. The length
// never changes, so positions in the result are positions in the text.
QString MaskNestedText(const QString& sql);

// A SELECT cut into the statement before its condition clause, the clause's
// keyword ("having" when the word GROUP occurs, else "where"), the condition
// and the tail (from ORDER, else FOR), comments removed (hints kept with
// keepHints), each trimmed; without the keyword the statement is everything
// before the tail and the condition is empty. Statement, keyword, condition
// and tail in this order give the statement back.
struct TSelectParts {
    QString Statement;
    QString Keyword;
    QString Condition;
    QString Tail;
};
TSelectParts SplitSelectStatement(const QString& sql, bool keepHints);

// The clauses after FROM that a condition has to be placed among.
enum TSelectClauseKind { scWhere, scStartWith, scConnectBy, scGroupBy, scHaving };

struct TSelectClause {
    TSelectClauseKind Kind;
    // From the keyword to the next clause, trimmed ("where a = 1").
    QString Text;
    // The text after the keyword ("a = 1"), trimmed.
    QString Body;
};

// A SELECT taken apart at its top-level clauses (words in literals,
// comments and parentheses do not count). With a set operator (UNION,
// INTERSECT, MINUS, EXCEPT) at the top level each branch has clauses of its
// own, so Head holds the whole compound statement and Clauses is empty.
struct TSelectClauses {
    QString Head;                       // up to the first clause
    std::vector<TSelectClause> Clauses; // in the order of the text
    QString Tail;                       // from ORDER, else FOR, as SplitSelectStatement cuts it
    bool SetOperator = false;

    const TSelectClause* Find(TSelectClauseKind kind) const;
    bool Grouped() const { return Find(scGroupBy) != nullptr; }
    bool Hierarchical() const { return Find(scStartWith) || Find(scConnectBy); }
};
TSelectClauses SplitSelectClauses(const QString& sql, bool keepHints);

// The statement's lines with conditions added where SQL takes them: the row
// condition joins WHERE (which goes before START WITH, CONNECT BY and GROUP
// BY), the group condition joins HAVING (after GROUP BY). A condition that
// is already there is kept as "where (old)", "and", "(new)"; a new clause is
// "where new". A compound statement becomes an inline view,
// "select * from (", the statement, ")", "where ...", which takes both
// conditions; they must then name the view's columns. Either condition may
// be empty.
QStringList AddSelectConditions(const TSelectClauses& clauses, const QString& rowCondition,
                                const QString& groupCondition);

// Whether an expression calls an aggregate function (COUNT, SUM, AVG, MIN,
// MAX, ...), so that a condition on it belongs in HAVING.
bool IsAggregateExpression(const QString& expression);

// A name as SQL text: as it is when it is a plain upper-case identifier that
// is not a reserved word, else in double quotes.
QString QuoteSQLName(const QString& name);

// Text cut into lines at CR LF, CR or LF.
QStringList SplitSQLLines(const QString& text);
