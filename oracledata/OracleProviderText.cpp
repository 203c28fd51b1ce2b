/*
 * Scans statement text for two jobs that do not depend on each other and keep no state between
 * calls. ReplaceParameterMarks has parameterMarks collect the places of the real marks and then
 * writes variable names over them from back to front. ParseDefaultOrder takes the tail of the
 * split SELECT, finds ORDER BY in it and walks the items, gathering field names in three lists
 * that end up in one index definition. It gives up with no order at all as soon as an item cannot
 * be matched to a column.
 */
#include "OracleProviderText.h"

#include "OracleData.h"
#include "OracleSelectText.h"
#include "OracleText.h"

#include "Exception.h"

namespace {

// Where the "?" marks of a statement stand: outside literals ('...', and
// q'[...]' with any delimiter), quoted names and comments.
QList<qsizetype> parameterMarks(const QString& sql)
{
    QList<qsizetype> marks;
    const qsizetype n = sql.size();
    // Past the end this gives a null character, so the look-ahead tests below need no range check.
    const auto at = [&](qsizetype i) { return i < n ? sql.at(i) : QChar(); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('?')) {
            marks << i;
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n') && sql.at(i) != QLatin1Char('\r'))
                ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // i is left on the last character of the comment, and the ++i of the loop moves past
            // it. Without an end the scan stops, as no mark can follow.
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? n : end;
        } else if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && at(i + 1) == QLatin1Char('\'') &&
                   !at(i + 2).isNull() && (i == 0 || !IsSQLIdentifierChar(sql.at(i - 1)) ||
                                           sql.at(i - 1) == QLatin1Char('n') || sql.at(i - 1) == QLatin1Char('N'))) {
            // A bracket is closed by its partner, another delimiter by itself: q'[it's ?]' ends at
            // ]' and q'!a!' at !'. The condition above keeps a q that ends a longer name from
            // opening such a literal, but lets n stand before it for nq'...'.
            QChar close = at(i + 2);
            if (close == QLatin1Char('['))
                close = QLatin1Char(']');
            else if (close == QLatin1Char('{'))
                close = QLatin1Char('}');
            else if (close == QLatin1Char('('))
                close = QLatin1Char(')');
            else if (close == QLatin1Char('<'))
                close = QLatin1Char('>');
            // The search starts behind the opening delimiter, at i + 3, and i then moves to the
            // closing quote.
            const qsizetype end = sql.indexOf(QString(close) + QLatin1Char('\''), i + 3);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('\'')) {
            // A doubled quote inside ends and reopens the literal: the same
            // text outside.
            const qsizetype end = sql.indexOf(QLatin1Char('\''), i + 1);
            i = end < 0 ? n : end;
        }
    }
    return marks;
}

} // namespace

QString ReplaceParameterMarks(const QString& sql, int parameterCount)
{
    const QList<qsizetype> marks = parameterMarks(sql);
    // The number in the message is the index of the first parameter left without a mark: two marks
    // for three parameters report 2.
    if (parameterCount > marks.size())
        throw Exception(QStringLiteral("No variable for parameter ") + QString::number(marks.size()));
    QString out = sql;
    // From the last, so that the earlier positions stay valid.
    for (int index = parameterCount - 1; index >= 0; --index)
        out.replace(marks.at(index), 1, QStringLiteral(":V") + QString::number(index));
    return out;
}

namespace {

// Double quotes separate too, so a quoted name is read as the bare name between them.
bool isOrderSeparator(QChar c) { return IsSQLSeparator(c) || c == QLatin1Char('"') || c == QLatin1Char(','); }

} // namespace

std::unique_ptr<plat::TIndexDef> ParseDefaultOrder(const QString& sql, const QStringList& columns)
{
    QStringList fields, descFields, caseInsFields;
    // The tail is upper-cased so that the keywords can be compared directly; columnNamed ignores
    // case and hands back the caller's spelling.
    const QString tail = UpperCaseWide(StripSQLComments(SplitSelectStatement(sql, false).Tail, false));
    const int orderAt = WordPosition(QStringLiteral("ORDER"), tail);
    if (orderAt == 0)
        return {};
    // WordPosition counts from 1 and gives 0 for no match, hence the -1; the 5 skips the word
    // ORDER itself.
    const QString afterOrder = tail.mid(orderAt - 1 + 5);
    const int byAt = WordPosition(QStringLiteral("BY"), afterOrder);
    if (byAt == 0)
        return {};
    const QString list = afterOrder.mid(byAt - 1 + 2);

    const auto columnNamed = [&](const QString& name) -> QString {
        for (const QString& c : columns)
            if (c.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return {};
    };
    // The column a following DESC applies to.
    QString last;
    for (qsizetype p = 0; p < list.size();) {
        while (p < list.size() && isOrderSeparator(list.at(p)))
            ++p;
        if (p >= list.size())
            break;
        qsizetype end = p;
        while (end < list.size() && !isOrderSeparator(list.at(end)))
            ++end;
        QString token = list.mid(p, end - p);
        bool caseInsensitive = false;
        if (token.startsWith(QLatin1String("UPPER("))) {
            // The argument may be written with blanks: "UPPER( name )".
            if (!token.endsWith(QLatin1Char(')'))) {
                // With blanks inside, the token read so far is only "UPPER(", so it is extended to
                // the closing parenthesis. "UPPER( NAME )" has 13 characters; mid(6, 6) leaves "
                // NAME ", which is then trimmed.
                const qsizetype close = list.indexOf(QLatin1Char(')'), end);
                if (close < 0)
                    return {};
                end = close + 1;
                token = list.mid(p, end - p);
            }
            token = token.mid(6, token.size() - 7).remove(QLatin1Char('"')).trimmed();
            caseInsensitive = true;
        }
        p = end;
        // The keyword tests are skipped for an UPPER(...) item, so a column named ASC, DESC or FOR
        // can still be ordered by in that form.
        if (!caseInsensitive && token == QLatin1String("ASC"))
            continue;
        if (!caseInsensitive && token == QLatin1String("DESC")) {
            // A column that is already in the list is not added a second time.
            if (!last.isEmpty() && !descFields.contains(last))
                descFields << last;
            continue;
        }
        if (!caseInsensitive && token == QLatin1String("FOR"))
            break;
        bool isNumber = false;
        // With three columns, 2 becomes the second name. A number out of range stays as it is and
        // is looked up as a name.
        const int number = token.toInt(&isNumber);
        if (isNumber && number >= 1 && number <= columns.size())
            token = columns.at(number - 1);
        // Without a dot lastIndexOf gives -1, so mid(0) keeps the whole token; EMP.NAME becomes
        // NAME.
        token = token.mid(token.lastIndexOf(QLatin1Char('.')) + 1);
        const QString column = columnNamed(token);
        if (column.isEmpty())
            return {};
        fields << column;
        if (caseInsensitive)
            caseInsFields << column;
        last = column;
    }
    if (fields.isEmpty())
        return {};
    auto index = std::make_unique<plat::TIndexDef>();
    index->Fields = fields.join(QLatin1Char(';'));
    index->DescFields = descFields.join(QLatin1Char(';'));
    index->CaseInsFields = caseInsFields.join(QLatin1Char(';'));
    return index;
}
