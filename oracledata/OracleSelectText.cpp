/*
 * Cuts SELECT text at its top-level keywords and joins the pieces again with extra conditions.
 * Both splits strip the comments first, then look for keywords in a masked upper-case copy and cut
 * the stripped text at the positions found there, so the copy and the text must agree character
 * for character. The clauses from SplitSelectClauses are what AddSelectConditions takes, and it
 * puts them out in their original order. The remaining functions test single characters and
 * expressions, quote names and cut lines. Nothing is kept between calls except constant tables.
 */
#include "OracleSelectText.h"

#include "OracleData.h"
#include "OracleText.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

// Counting the dot, "@" and the double quote as word characters keeps a qualified name in one
// piece: T.GROUP is a single word and so does not equal the keyword GROUP.
bool IsSQLIdentifierChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$'
           || u == '#' || u == '.' || u == '@' || u == '"' || u >= 128;
}

bool IsSQLSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r';
}

// Works in one pass with two states, the open quote and the parenthesis depth. Blanks and commas
// at depth 1 or more are masked too: a(b,'x)')c becomes a(__'__')c. A quote that is never closed
// masks everything up to the end.
QString MaskNestedText(const QString& sql)
{
    // Quotes are zones of their own: a parenthesis inside a literal or a
    // quoted name does not change the depth of what follows.
    QString out = sql;
    QChar quote;
    int depth = 0;
    for (QChar& c : out) {
        if (!quote.isNull()) {
            // Only the quote character that opened the zone closes it. A doubled quote, as in
            // 'it''s', closes the zone and opens it again at once, so the text after it stays
            // masked.
            if (c == quote)
                quote = QChar();
            else
                c = QLatin1Char('_');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // A surplus closing parenthesis is ignored. If the depth went below zero, the next
            // opening one would only bring it back to 0 and its contents would stay unmasked.
            if (depth > 0)
                --depth;
        } else if (depth > 0) {
            c = QLatin1Char('_');
        }
    }
    return out;
}

namespace {

// The words of a masked, upper-cased text with their places.
struct Word {
    QString Text;
    qsizetype Start;
    // Exclusive: the index just after the last character, so End - Start is the length.
    qsizetype End;
};

// Collects maximal runs of identifier characters, in text order. "A.B = 1" gives A.B at 0 to 3 and
// 1 at 6 to 7. Masked stretches come out as words of underscores, which equal no keyword.
std::vector<Word> wordsOf(const QString& work)
{
    std::vector<Word> words;
    for (qsizetype i = 0; i < work.size();) {
        if (!IsSQLIdentifierChar(work.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < work.size() && IsSQLIdentifierChar(work.at(end)))
            ++end;
        words.push_back({work.mid(i, end - i), i, end});
        i = end;
    }
    return words;
}

// The work copy the splits search: comments gone, upper case (every
// character in its place), literals and parenthesised text masked.
QString workCopy(const QString& text) { return MaskNestedText(UpperCaseWide(text)); }

// Where the tail starts: the word ORDER, else the word FOR; the end of the
// text without either.
qsizetype tailStart(const QString& text, const QString& work)
{
    // ORDER is looked for first and wins wherever it stands; FOR counts only in a text without
    // ORDER. WordPosition counts from 1 and gives 0 for no match, hence the - 1 below: in "SELECT
    // A FROM T ORDER BY A" it gives 17 and the tail starts at index 16.
    int tail = WordPosition(QStringLiteral("ORDER"), work);
    if (tail == 0)
        tail = WordPosition(QStringLiteral("FOR"), work);
    return tail > 0 ? tail - 1 : text.size();
}

} // namespace

TSelectParts SplitSelectStatement(const QString& sql, bool keepHints)
{
    const QString text = StripSQLComments(sql, keepHints);
    const QString work = workCopy(text);
    TSelectParts parts;
    // With GROUP present, a WHERE clause is not split off: it stays inside Statement, and
    // Condition is empty unless there is a HAVING.
    parts.Keyword = WordPosition(QStringLiteral("GROUP"), work) > 0 ? QStringLiteral("having") : QStringLiteral("where");
    const qsizetype tailAt = tailStart(text, work);
    // The search stops at the tail, so conditionAt cannot lie beyond tailAt and the length taken
    // for the condition is not negative.
    const int keyword = WordPosition(parts.Keyword, work.left(tailAt));
    if (keyword > 0) {
        // A five-letter keyword at position 17 puts the condition at index 16 + 5 = 21; with the
        // tail at 28, seven characters are taken and then trimmed.
        const qsizetype conditionAt = keyword - 1 + parts.Keyword.size();
        parts.Statement = text.left(keyword - 1).trimmed();
        parts.Condition = text.mid(conditionAt, tailAt - conditionAt).trimmed();
    } else {
        parts.Statement = text.left(tailAt).trimmed();
    }
    parts.Tail = text.mid(tailAt).trimmed();
    return parts;
}

// The pointer leads into Clauses, so it holds only while this object lives and its vector is not
// changed.
const TSelectClause* TSelectClauses::Find(TSelectClauseKind kind) const
{
    for (const TSelectClause& c : Clauses)
        if (c.Kind == kind)
            return &c;
    return nullptr;
}

// Notes where each clause keyword starts and where its body starts, then cuts the text between
// neighbouring starts. The tail is taken off first, so an ORDER BY after a compound statement
// lands in Tail and not in Head.
TSelectClauses SplitSelectClauses(const QString& sql, bool keepHints)
{
    const QString text = StripSQLComments(sql, keepHints);
    const QString work = workCopy(text);
    const qsizetype tailAt = tailStart(text, work);
    const std::vector<Word> words = wordsOf(work.left(tailAt));

    TSelectClauses result;
    result.Tail = text.mid(tailAt).trimmed();

    struct Found {
        TSelectClauseKind Kind;
        qsizetype Start; // of the keyword
        qsizetype Body;  // of the text after it
    };
    std::vector<Found> found;
    // Keeps the first occurrence of each kind. A repeated keyword starts no new clause, and its
    // text stays in the clause around it.
    const auto note = [&](TSelectClauseKind kind, qsizetype start, qsizetype body) {
        for (const Found& f : found)
            if (f.Kind == kind)
                return;
        found.push_back({kind, start, body});
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const QString& w = words[i].Text;
        const QString next = i + 1 < words.size() ? words[i + 1].Text : QString();
        if (w == QLatin1String("UNION") || w == QLatin1String("INTERSECT") || w == QLatin1String("MINUS") ||
            w == QLatin1String("EXCEPT")) {
            result.SetOperator = true;
        } else if (w == QLatin1String("WHERE")) {
            note(scWhere, words[i].Start, words[i].End);
        } else if (w == QLatin1String("HAVING")) {
            note(scHaving, words[i].Start, words[i].End);
        } else if (i + 1 < words.size()) {
            // START, CONNECT and GROUP are clauses only with their second
            // word; alone they may be names (WITHIN GROUP is no clause).
            if (w == QLatin1String("START") && next == QLatin1String("WITH"))
                note(scStartWith, words[i].Start, words[i + 1].End);
            else if (w == QLatin1String("CONNECT") && next == QLatin1String("BY"))
                note(scConnectBy, words[i].Start, words[i + 1].End);
            else if (w == QLatin1String("GROUP") && next == QLatin1String("BY"))
                note(scGroupBy, words[i].Start, words[i + 1].End);
        }
    }
    // Clauses noted on the way are dropped here, since they belong to single branches and a
    // condition added to one would not cover the others.
    if (result.SetOperator) {
        result.Head = text.left(tailAt).trimmed();
        return result;
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.Start < b.Start; });
    result.Head = text.left(found.empty() ? tailAt : found.front().Start).trimmed();
    for (size_t i = 0; i < found.size(); ++i) {
        // A clause runs up to the start of the next one, the last up to the tail. In "select a
        // from t where b = 1 group by a" WHERE starts at 16 with its body at 21, and GROUP starts
        // at 28: Text is "where b = 1", Body is "b = 1".
        const qsizetype end = i + 1 < found.size() ? found[i + 1].Start : tailAt;
        TSelectClause clause;
        clause.Kind = found[i].Kind;
        clause.Text = text.mid(found[i].Start, end - found[i].Start).trimmed();
        clause.Body = text.mid(found[i].Body, end - found[i].Body).trimmed();
        result.Clauses.push_back(clause);
    }
    return result;
}

namespace {

// keyword (old) / and / (added), or keyword added.
QString joinCondition(const QString& keyword, const QString& old, const QString& added)
{
    // The old condition is put in parentheses below because AND binds tighter than OR: without
    // them, "a = 1 or b = 2" joined with c = 3 would apply c = 3 to the second half only.
    if (old.isEmpty())
        return keyword + QLatin1Char(' ') + added;
    return keyword + QStringLiteral(" (") + old + QStringLiteral(")\nand\n(") + added + QLatin1Char(')');
}

} // namespace

// Walks the clauses once, rewriting WHERE and HAVING where they stand and passing the others
// through unchanged. With both conditions empty, a statement without a set operator gets its own
// pieces back, one after the other.
QStringList AddSelectConditions(const TSelectClauses& clauses, const QString& rowCondition,
                                const QString& groupCondition)
{
    QStringList out;
    if (clauses.SetOperator) {
        QString both = rowCondition;
        if (!groupCondition.isEmpty())
            both = both.isEmpty() ? groupCondition : both + QStringLiteral("\nand ") + groupCondition;
        out << QStringLiteral("select * from (") << clauses.Head << QStringLiteral(")");
        if (!both.isEmpty())
            out << QStringLiteral("where ") + both;
    } else {
        out << clauses.Head;
        const TSelectClause* where = clauses.Find(scWhere);
        // A new WHERE goes straight after the head, which puts it before every other clause.
        if (!rowCondition.isEmpty() && !where)
            out << joinCondition(QStringLiteral("where"), QString(), rowCondition);
        // True means no new HAVING is to be inserted: either there is no group condition, or the
        // loop joins it to the HAVING already there.
        bool havingAdded = groupCondition.isEmpty() || clauses.Find(scHaving);
        for (const TSelectClause& c : clauses.Clauses) {
            if (c.Kind == scWhere && !rowCondition.isEmpty())
                out << joinCondition(QStringLiteral("where"), c.Body, rowCondition);
            else if (c.Kind == scHaving && !groupCondition.isEmpty())
                out << joinCondition(QStringLiteral("having"), c.Body, groupCondition);
            else
                out << c.Text;
            if (c.Kind == scGroupBy && !havingAdded) {
                out << joinCondition(QStringLiteral("having"), QString(), groupCondition);
                havingAdded = true;
            }
        }
        // Reached with a group condition but neither GROUP BY nor HAVING in the statement; the new
        // clause then follows the last one, still before the tail.
        if (!havingAdded)
            out << joinCondition(QStringLiteral("having"), QString(), groupCondition);
    }
    if (!clauses.Tail.isEmpty())
        out << clauses.Tail;
    // The pieces may themselves span several lines, so they are joined and cut again to give one
    // list entry per line.
    return SplitSQLLines(out.join(QLatin1Char('\n')));
}

// A name counts only as a whole word followed by an opening parenthesis, with separators allowed
// between: "nvl(sum (x), 0)" matches, while a column named COUNT or a call of SUMMARY(x) does not.
bool IsAggregateExpression(const QString& expression)
{
    static const std::array<const char*, 22> aggregates = {
        "AVG",      "COUNT",    "MAX",          "MIN",        "SUM",       "STDDEV",    "STDDEV_POP", "STDDEV_SAMP",
        "VARIANCE", "VAR_POP",  "VAR_SAMP",     "MEDIAN",     "LISTAGG",   "XMLAGG",    "COLLECT",    "CORR",
        "COVAR_POP", "COVAR_SAMP", "GROUPING", "GROUPING_ID", "APPROX_COUNT_DISTINCT", "STATS_MODE"};
    // Literals and quoted names are masked; what parentheses hold is not,
    // since an aggregate may sit inside another call (nvl(sum(x), 0)).
    QString work = UpperCaseWide(expression);
    // The same quote tracking as in MaskNestedText, but without the depth, so that calls nested in
    // parentheses stay readable.
    QChar quote;
    for (QChar& c : work) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                c = QLatin1Char(' ');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        }
    }
    for (const Word& w : wordsOf(work)) {
        qsizetype p = w.End;
        while (p < work.size() && IsSQLSeparator(work.at(p)))
            ++p;
        if (p >= work.size() || work.at(p) != QLatin1Char('('))
            continue;
        for (const char* name : aggregates)
            if (w.Text == QLatin1String(name))
                return true;
    }
    return false;
}

// Expects the bare name, since quotes in it are taken as part of it and doubled: a"b becomes
// "a""b". Lower or mixed case is quoted as well, because Oracle folds unquoted names to upper case
// and would look for another name.
QString QuoteSQLName(const QString& name)
{
    // The reserved words of Oracle SQL: as bare names they are keywords.
    static const QStringList reserved = QStringLiteral(
        "ACCESS ADD ALL ALTER AND ANY AS ASC AUDIT BETWEEN BY CHAR CHECK CLUSTER COLUMN COMMENT COMPRESS "
        "CONNECT CREATE CURRENT DATE DECIMAL DEFAULT DELETE DESC DISTINCT DROP ELSE EXCLUSIVE EXISTS FILE "
        "FLOAT FOR FROM GRANT GROUP HAVING IDENTIFIED IMMEDIATE IN INCREMENT INDEX INITIAL INSERT INTEGER "
        "INTERSECT INTO IS LEVEL LIKE LOCK LONG MAXEXTENTS MINUS MLSLABEL MODE MODIFY NOAUDIT NOCOMPRESS NOT "
        "NOWAIT NULL NUMBER OF OFFLINE ON ONLINE OPTION OR ORDER PCTFREE PRIOR PRIVILEGES PUBLIC RAW RENAME "
        "RESOURCE REVOKE ROW ROWID ROWNUM ROWS SELECT SESSION SET SHARE SIZE SMALLINT START SUCCESSFUL "
        "SYNONYM SYSDATE TABLE THEN TO TRIGGER UID UNION UNIQUE UPDATE USER VALIDATE VALUES VARCHAR "
        "VARCHAR2 VIEW WHENEVER WHERE WITH").split(QLatin1Char(' '));
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$#]*$"));
    // The list holds upper-case words only, which is enough because the pattern has already turned
    // away names with lower-case letters.
    if (plain.match(name).hasMatch() && !reserved.contains(name))
        return name;
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList SplitSQLLines(const QString& text)
{
    // CR LF has to come first among the alternatives; otherwise the pair would count as two breaks
    // and leave an empty line between. Empty lines of the text are kept, and an empty text gives
    // one empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}
