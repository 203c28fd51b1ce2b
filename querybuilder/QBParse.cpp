// Cutting a SELECT into its clauses, and the refusals of statements the
// model cannot hold.

#include "QueryBuilder.h"

#include "QBNesting.h"

#include "DravikCommonText.h"
#include "WideUtils.h"

bool CheckBuildQuery(const QString& statement, QString* messageId, QString* message)
{
    const QString text = BlankComments(statement, true).trimmed().toUpper();
    QString id;
    QString english;
    if (FindWord(QStringLiteral("UNION"), text) > 0 || FindWord(QStringLiteral("MINUS"), text) > 0 ||
        FindWord(QStringLiteral("INTERSECT"), text) > 0) {
        id = QStringLiteral("M-QBNOTUNION");
        english = QStringLiteral("Query Builder does currently not support union, minus and intersect statements");
    }
    if (FindWord(QStringLiteral("GROUP"), text) > 0) {
        id = QStringLiteral("M-QBNOTGROUP");
        english = QStringLiteral("Query Builder does currently not support group by statements");
    }
    if (FindWord(QStringLiteral("CONNECT"), text) > 0) {
        id = QStringLiteral("M-QBNOTHIERARCH");
        english = QStringLiteral("Query Builder does currently not support hierarchical queries");
    }
    if (!text.startsWith(QLatin1String("SELECT"))) {
        id = QStringLiteral("M-QBONLYSELECT");
        english = QStringLiteral("Query Builder does currently only support select statements");
    }
    if (messageId)
        *messageId = id;
    if (message)
        *message = english;
    return id.isEmpty();
}

QString MaskNestedText(const QString& text)
{
    // Quotes are zones of their own: a parenthesis inside a literal or a
    // quoted name does not change the depth of what follows.
    QString masked = text;
    WalkNesting(text, [&](int i, QChar, TNestZone zone) {
        if (zone == TNestZone::Nested)
            masked[i] = u'_';
    });
    return masked;
}

TSelectTexts SplitSelect(const QString& statement)
{
    TSelectTexts t;
    // Upper-cased character by character: a full case mapping can lengthen
    // the text ("ß" gives "SS") and the positions would miss the statement.
    const QString masked = MaskNestedText(WUpperCase(BlankComments(statement, false)));
    const int s = FindWord(QStringLiteral("SELECT"), masked);
    // Only a statement that opens with SELECT is one; a SELECT further on
    // belongs to something else (a WITH clause, or the text of an item).
    if (s == 0 || !masked.left(s - 1).trimmed().isEmpty())
        return t;
    const int f = FindWord(QStringLiteral("FROM"), masked, s + 6);
    if (f == 0)
        return t;
    int i = FindWord(QStringLiteral("INTO"), masked, s + 6);
    if (i > f)
        i = 0;
    int o = FindWord(QStringLiteral("ORDER"), masked, f + 4);
    int b = 0;
    if (o > 0) {
        b = FindWord(QStringLiteral("BY"), masked, o + 5);
        // Only white space may stand between ORDER and BY.
        if (b == 0 || !masked.mid(o + 4, b - o - 5).trimmed().isEmpty())
            o = 0;
    }
    // The clauses keep their order: a WHERE after the ORDER BY is text of the
    // order-by list (with an empty condition before it that nothing writes).
    int w = FindWord(QStringLiteral("WHERE"), masked, f + 4);
    if (o > 0 && w > o)
        w = 0;
    // 1-based positions; mid() takes 0-based starts.
    auto cut = [&](int from, int to) { return statement.mid(from - 1, to - from).trimmed(); };
    const int end = int(statement.size()) + 1;
    t.Fields = cut(s + 6, i > 0 ? i : f);
    if (i > 0)
        t.Into = cut(i + 4, f);
    t.From = cut(f + 4, w > 0 ? w : (o > 0 ? o : end));
    if (w > 0)
        t.Where = cut(w + 5, o > 0 ? o : end);
    if (o > 0)
        t.OrderBy = cut(b + 2, end);
    return t;
}

std::unique_ptr<TSQLParts> ParseSelect(const QString& statement)
{
    const TSelectTexts t = SplitSelect(statement);
    auto parts = std::make_unique<TSQLParts>();
    parts->SetFrom(BlankComments(t.From, false), true);
    parts->AddFields(BlankComments(t.Fields, false), BlankComments(t.Into, false), true, -1);
    parts->SetWhere(BlankComments(t.Where, false), true, true);
    parts->SetOrderBy(BlankComments(t.OrderBy, false), -1, true);
    return parts;
}
