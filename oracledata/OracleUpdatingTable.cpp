/*
 * Does the text work for updating through a query: it finds the table and alias in a select,
 * splits or resolves table names, and builds the statements that find, lock and re-read one record
 * or fill null collections. The functions run nothing themselves; they return strings or lists of
 * lines and leave binding and execution to the caller. The table may also be a TABLE(...) or
 * THE(...) expression, which FindUpdatingTable returns whole and ParseCollectionSource takes apart
 * for the collection functions. The statements for one record share the variable norq__rowid.
 */
#include "OracleUpdatingTable.h"

#include "OracleData.h"
#include "OracleSelectText.h"
#include "OracleText.h"

// "Shop"."Orders" gives SHOP.ORDERS, so names that differ just in case or quotes become equal.
QString NormalizeUpdatingTable(const QString& property) { return property.toUpper().remove(QLatin1Char('"')); }

namespace {

// The position after a name that starts at p: identifier characters, with a
// double-quoted part read to its closing quote (blanks and all).
qsizetype nameEnd(const QString& text, qsizetype p)
{
    while (p < text.size()) {
        const QChar c = text.at(p);
        if (c == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), p + 1);
            // An unclosed quote takes the rest of the text. After a closed one the loop goes on,
            // so a name may continue behind its quoted part.
            p = close < 0 ? text.size() : close + 1;
        } else if (IsSQLIdentifierChar(c)) {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

// The position of the ")" that closes the "(" at open, quotes respected;
// -1 when it is not closed.
qsizetype matchingParenthesis(const QString& text, qsizetype open)
{
    // The character at open must be the parenthesis itself, which brings the depth to 1. For (a,
    // f(b)) from position 0 the inner pair goes to 2 and back, and the result is 8.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes just the same kind of quote ends the stretch; a doubled quote closes and
        // reopens it, which comes to the same.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// The position after the first word FROM of the text outside literals,
// quoted names and parentheses, followed by a separator or "("; -1.
qsizetype topLevelFrom(const QString& text)
{
    // Positions found in the masked copy are used by the caller on the unmasked text, so the
    // masking must keep the length.
    const QString masked = MaskNestedText(text);
    for (qsizetype i = 0; i < masked.size(); ++i) {
        if (!IsSQLIdentifierChar(masked.at(i)))
            continue;
        // Reads the word to its end before comparing, so the letters FROM inside VALID_FROM or
        // FROM_DATE do not match.
        qsizetype end = i;
        while (end < masked.size() && IsSQLIdentifierChar(masked.at(end)))
            ++end;
        if (end - i == 4 && masked.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 &&
            end < masked.size() && (IsSQLSeparator(masked.at(end)) || masked.at(end) == QLatin1Char('(')))
            return end;
        i = end;
    }
    return -1;
}

} // namespace

// Looks for the table in a window that shrinks into each inline view. For select * from (select *
// from emp e) v the first round meets the parenthesis, the second searches select * from emp e and
// returns EMP. The result is empty when there is no FROM.
QString FindUpdatingTable(const QString& sql)
{
    const QString text = StripSQLComments(sql, false);
    qsizetype from = 0;
    qsizetype end = text.size();
    for (;;) {
        // Just the window is passed: without the view's enclosing parentheses, its FROM is at the
        // top level.
        qsizetype p = topLevelFrom(text.mid(from, end - from));
        if (p < 0)
            return {};
        // Turns the position within the window back into one within the whole text.
        p += from;
        while (p < end && IsSQLSeparator(text.at(p)))
            ++p;
        if (p < end && text.at(p) == QLatin1Char('(')) {
            // An inline view: its first table.
            const qsizetype close = matchingParenthesis(text, p);
            // The window starts further right in each round, so the loop comes to an end. An
            // unclosed view reaches to the end of the text.
            from = p + 1;
            end = close < 0 ? text.size() : close;
            continue;
        }
        const qsizetype stop = std::min(nameEnd(text, p), end);
        const QString name = UpperCaseWide(text.mid(p, stop - p));
        // A collection expression is returned as typed, from the word through its closing
        // parenthesis, since its inner select is needed later. Without a closed parenthesis the
        // word alone is returned.
        if (name == QLatin1String("TABLE") || name == QLatin1String("THE")) {
            qsizetype open = stop;
            while (open < text.size() && IsSQLSeparator(text.at(open)))
                ++open;
            const qsizetype close =
                open < text.size() && text.at(open) == QLatin1Char('(') ? matchingParenthesis(text, open) : -1;
            return close < 0 ? text.mid(p, stop - p) : text.mid(p, close + 1 - p);
        }
        // The tables after the first are not looked at: from emp e, dept d gives EMP.
        return QString(name).remove(QLatin1Char('"'));
    }
}

// Returns the alias as typed, or updatingTable itself when none is found, so the result can stand
// before a column either way. For select e.* from emp e where e.id = 1 and the table EMP it is e.
QString FindTableAlias(const QString& sql, const QString& updatingTable)
{
    const QString text = StripSQLComments(sql, false);
    const QString masked = MaskNestedText(text);
    QString upper = UpperCaseWide(masked);
    // Line breaks, commas and operators become blanks one for one, so a word can be found by the
    // blanks around it while the positions still fit masked and text.
    for (QChar& c : upper)
        if (!IsSQLIdentifierChar(c) && c != QLatin1Char('\'') && c != QLatin1Char('(') && c != QLatin1Char(')'))
            c = QLatin1Char(' ');
    qsizetype from = upper.indexOf(QLatin1String(" FROM "));
    const qsizetype fromParen = upper.indexOf(QLatin1String(" FROM("));
    // Takes whichever form comes first, the one with a blank behind FROM or the one with a
    // parenthesis.
    if (from < 0 || (fromParen >= 0 && fromParen < from))
        from = fromParen;
    if (from < 0)
        return updatingTable;
    // Points at the character right behind FROM. If that is a blank, it also serves as the leading
    // blank in the search for the table below.
    qsizetype p = from + 5;
    while (p < upper.size() && upper.at(p) == QLatin1Char(' '))
        ++p;
    if (p < upper.size() && upper.at(p) == QLatin1Char('(')) {
        // Taking the first closing parenthesis relies on the masking having covered any inside the
        // view.
        const qsizetype close = upper.indexOf(QLatin1Char(')'), p);
        if (close < 0)
            return updatingTable;
        p = close + 1;
    } else {
        const QString word = QLatin1Char(' ') + UpperCaseWide(updatingTable) + QLatin1Char(' ');
        // The added blank lets a table at the very end of the text match too.
        const qsizetype at = (upper + QLatin1Char(' ')).indexOf(word, from + 5);
        if (at < 0)
            return updatingTable;
        // Stands on the blank behind the table's name.
        p = at + word.size() - 1;
    }
    // The rest of the table's word (a comma ends it), then the alias.
    while (p < masked.size() && !IsSQLSeparator(masked.at(p)) && masked.at(p) != QLatin1Char(','))
        ++p;
    while (p < masked.size() && IsSQLSeparator(masked.at(p)))
        ++p;
    const QString alias = text.mid(p, nameEnd(text, p) - p);
    // Words that can follow a table and are never its alias.
    static const QStringList keywords = QStringLiteral(
        "WHERE ORDER GROUP FOR START CONNECT UNION INTERSECT MINUS EXCEPT JOIN INNER LEFT RIGHT FULL CROSS "
        "NATURAL HAVING PARTITION SAMPLE AS PIVOT UNPIVOT FETCH OFFSET MODEL").split(QLatin1Char(' '));
    // A word that belongs to the next clause means there is no alias: from emp where gives EMP.
    if (alias.isEmpty() || keywords.contains(UpperCaseWide(alias)))
        return updatingTable;
    return alias;
}

bool SplitOwnerName(const QString& name, QString& owner, QString& table)
{
    // Splits at the first dot: shop.orders gives SHOP and ORDERS. Without a dot both results are
    // cleared and the answer is false, so the owner has to be found some other way.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        owner.clear();
        table.clear();
        return false;
    }
    owner = name.left(dot).toUpper();
    table = name.mid(dot + 1).toUpper();
    return true;
}

QStringList ResolveTableNameBlock()
{
    // Tries the user's tables, views and synonyms and then the public synonyms, each step inside
    // the no_data_found handler of the one before, so the first hit wins. If none is found, both
    // results are null. The name is compared exactly, so it must be bound in the dictionary's
    // spelling.
    return {QStringLiteral("begin"),
            QStringLiteral("  begin"),
            QStringLiteral("    select user, table_name into :table_owner, :table_name"),
            QStringLiteral("      from sys.user_tables where table_name = :name;"),
            QStringLiteral("  exception when no_data_found then"),
            QStringLiteral("    begin"),
            QStringLiteral("      select user, view_name into :table_owner, :table_name"),
            QStringLiteral("        from sys.user_views where view_name = :name;"),
            QStringLiteral("    exception when no_data_found then"),
            QStringLiteral("      begin"),
            QStringLiteral("        select table_owner, table_name into :table_owner, :table_name"),
            QStringLiteral("          from sys.user_synonyms where synonym_name = :name;"),
            QStringLiteral("      exception when no_data_found then"),
            QStringLiteral("        begin"),
            QStringLiteral("          select table_owner, table_name into :table_owner, :table_name"),
            QStringLiteral("            from sys.all_synonyms where owner = 'PUBLIC' and synonym_name = :name;"),
            QStringLiteral("        exception when no_data_found then"),
            QStringLiteral("          :table_owner := null; :table_name := null;"),
            QStringLiteral("        end;"),
            QStringLiteral("      end;"),
            QStringLiteral("    end;"),
            QStringLiteral("  end;"),
            QStringLiteral("end;")};
}

QList<QStringList> ResolveTableNameODBCQueries()
{
    // Does the lookup in separate plain selects rather than in one PL/SQL block, listed by
    // precedence: own tables, own synonyms, public synonyms. They share the column order owner,
    // table and the variable name, so one loop can handle them all. Views are not searched.
    return {{QStringLiteral("select owner, table_name from all_tables"),
             QStringLiteral("where owner = user and table_name = :name")},
            {QStringLiteral("select table_owner, table_name from all_synonyms"),
             QStringLiteral("where owner = user and synonym_name = :name")},
            {QStringLiteral("select table_owner, table_name from all_synonyms"),
             QStringLiteral("where owner = 'PUBLIC' and synonym_name = :name")}};
}

QStringList KeyConstraintSQL()
{
    // P sorts before U, so the first row is the primary key when the table has one, and a unique
    // key otherwise.
    return {QStringLiteral("select constraint_name from all_constraints"),
            QStringLiteral("where owner = :owner and table_name = :table_name"),
            QStringLiteral("and constraint_type in ('P', 'U')"), QStringLiteral("order by constraint_type")};
}

QStringList KeyColumnsSQL()
{
    // The constraint name is one that the query above returned; the position gives the columns in
    // the key's own order.
    return {QStringLiteral("select column_name from all_cons_columns"),
            QStringLiteral("where owner = :owner and table_name = :table_name"),
            QStringLiteral("and constraint_name = :constraint_name"), QStringLiteral("order by position")};
}

// Writes one line per key: ORDER_ID with a value and CITY as null give ORDER_ID = :ORDER_ID and
// then and CITY is null. The list must not be empty, or the statement would end at its where.
TRowIdLookup RowIdLookupSQL(const QString& updatingTable, const std::vector<TRowIdKey>& keys)
{
    TRowIdLookup lookup;
    lookup.Lines << QStringLiteral("select rowid from ") + updatingTable + QStringLiteral(" where");
    // Counts the generated names alone, not the keys: if just the second key needs one, it gets
    // norq__c1.
    int generated = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const QString column = QuoteSQLName(keys[i].Column);
        QString line = (i == 0 ? QString() : QStringLiteral("and ")) + column;
        if (keys[i].IsNull) {
            line += QStringLiteral(" is null");
            // The empty entry keeps Variables as long as keys, so that entry i belongs to key i
            // and an empty one means nothing to bind.
            lookup.Variables << QString();
        } else {
            // A name that needs quotes is no name for a variable.
            const QString variable = column == keys[i].Column && column.size() <= 30
                                         ? keys[i].Column
                                         : QStringLiteral("norq__c") + QString::number(++generated);
            line += QStringLiteral(" = :") + variable;
            lookup.Variables << variable;
        }
        lookup.Lines << line;
    }
    return lookup;
}

bool IsCollectionSourceText(const QString& updatingTable)
{
    // Needs the closing parenthesis at the end and TABLE or THE as a whole word at the start:
    // TABLE(select ...) passes, THEFT(x) does not.
    const QString t = updatingTable.trimmed().toUpper();
    if (!t.endsWith(QLatin1Char(')')))
        return false;
    for (const QLatin1String word : {QLatin1String("TABLE"), QLatin1String("THE")})
        if (t.startsWith(word) && (t.size() == word.size() || !IsSQLIdentifierChar(t.at(word.size()))))
            return true;
    return false;
}

TCollectionSource ParseCollectionSource(const QString& updatingTable)
{
    TCollectionSource source;
    const QString text = updatingTable.trimmed();
    // Words are looked for outside literals.
    QString work = UpperCaseWide(text);
    bool inLiteral = false;
    // Replaced one for one, so positions in work fit text too; a from or where inside a literal is
    // then not found.
    for (QChar& c : work) {
        if (c == QLatin1Char('\''))
            inLiteral = !inLiteral;
        else if (inLiteral)
            c = QLatin1Char('_');
    }
    // Positions count from 1, with 0 for a word not found, which is why each use below takes off 1
    // before adding the length of the word.
    const int select = WordPosition(QStringLiteral("SELECT"), work);
    const int from = WordPosition(QStringLiteral("FROM"), work);
    const int where = WordPosition(QStringLiteral("WHERE"), work);
    // All three words must be there in this order. A select without a where is therefore given
    // back without Valid being set.
    if (select == 0 || from <= select || where <= from)
        return source;
    source.Valid = true;
    source.Expression = FirstWord(text.mid(select - 1 + 6, from - 1 - (select - 1 + 6)).trimmed());
    source.MasterTable = text.mid(from - 1 + 4, where - 1 - (from - 1 + 4)).trimmed();
    QString condition = text.mid(where - 1 + 5).trimmed();
    // Removes the parenthesis that closes TABLE( or THE(, which is behind the condition; just one
    // goes, so those of the condition itself stay.
    if (condition.endsWith(QLatin1Char(')')))
        condition.chop(1);
    source.Condition = condition.trimmed();
    const qsizetype firstDot = source.Expression.indexOf(QLatin1Char('.'));
    // Starts at the second dot, as the part before the first is the table's alias and no path. The
    // paths run from the outermost object inwards, which CollectionInitBlock needs.
    for (qsizetype dot = source.Expression.indexOf(QLatin1Char('.'), firstDot + 1); firstDot >= 0 && dot >= 0;
         dot = source.Expression.indexOf(QLatin1Char('.'), dot + 1))
        source.Paths << source.Expression.left(dot);
    source.Paths << source.Expression;
    return source;
}

QString CollectionDescribeSQL(const TCollectionSource& source)
{
    // Selects the paths in their order, so column i of the result describes path i.
    return QStringLiteral("select ") + source.Paths.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
           source.MasterTable;
}

QString ObjectConstructorText(const QString& typeName, int attributeCount)
{
    // A constructor wants a value for each attribute: ADDRESS_T with 3 attributes gives
    // ADDRESS_T(null, null, null).
    QStringList nulls;
    for (int i = 0; i < attributeCount; ++i)
        nulls << QStringLiteral("null");
    return typeName + QLatin1Char('(') + nulls.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Stands for an empty collection, which unlike a null one can take elements.
QString CollectionConstructorText(const QString& typeName) { return typeName + QStringLiteral("()"); }

QStringList CollectionInitBlock(const TCollectionSource& source, const QStringList& constructors)
{
    // One update per path, outermost first, because an attribute cannot be set while the object
    // around it is null. The constructors must be in the order of the paths; where one list is
    // longer, the rest is ignored.
    QStringList lines{QStringLiteral("begin")};
    for (qsizetype i = 0; i < source.Paths.size() && i < constructors.size(); ++i) {
        const QString& path = source.Paths.at(i);
        // The test for null leaves existing values alone, and the parentheses keep an or inside
        // the condition from reaching past it. For d.items this gives update docs d set d.items =
        // ITEMS_T() where d.items is null and (d.id = 1).
        lines << QStringLiteral("  update ") + source.MasterTable
              << QStringLiteral("  set ") + path + QStringLiteral(" = ") + constructors.at(i)
              << QStringLiteral("  where ") + path + QStringLiteral(" is null")
              << QStringLiteral("  and (") + source.Condition + QStringLiteral(");");
    }
    lines << QStringLiteral("end;");
    return lines;
}

// Picks the first field that leads to a real column of the table, so computed fields and those of
// other tables are normally passed over. If none does, the table's first column serves, and
// without any columns the result is empty.
QString LockColumnName(const std::vector<TLockFieldColumn>& dataFields, const QStringList& tableColumns)
{
    const auto find = [&](const QString& name) -> QString {
        return !name.isEmpty() && tableColumns.contains(name) ? name : QString();
    };
    for (const TLockFieldColumn& field : dataFields) {
        const QString origin = field.Origin.trimmed();
        QString column;
        if (origin.isEmpty()) {
            // The select list's name, exactly as the server described it.
            column = find(field.ColumnName);
        } else {
            // A name as typed: a quoted one as written, a bare one as Oracle
            // folds it.
            const QString last = origin.mid(origin.lastIndexOf(QLatin1Char('.')) + 1);
            // The origin e."Name" gives Name, while e.name gives NAME; tableColumns is then
            // searched with regard to case.
            const bool quoted = last.size() > 1 && last.front() == QLatin1Char('"') && last.back() == QLatin1Char('"');
            column = find(quoted ? last.mid(1, last.size() - 2) : last.toUpper());
        }
        if (!column.isEmpty())
            return column;
    }
    return tableColumns.isEmpty() ? QString() : tableColumns.first();
}

QString ForUpdateClause(const QString& alias, const QString& column)
{
    // Without a column the lock covers the rows of all tables in the select; naming one limits it
    // to the table of the alias. With nowait a row held by another session gives an error at once
    // instead of a wait.
    if (column.isEmpty())
        return QStringLiteral("for update nowait");
    return QStringLiteral("for update of ") + alias + QLatin1Char('.') + QuoteSQLName(column) + QStringLiteral(" nowait");
}

// Narrows the data set's own select to one row by adding a rowid condition, so joins and computed
// columns stay as they are. The alias must be the one the select uses for the updating table.
QStringList RecordStatementFromSQL(const QString& sql, const QString& alias, const QString& lockColumn, bool lock)
{
    QString text = sql;
    // The marker lets a statement end early: the marker and all text behind it are dropped, with
    // the blanks before it.
    const qsizetype end = UpperCaseWide(text).indexOf(QLatin1String("/* END_REFRESH */"));
    if (end >= 0) {
        text.truncate(end);
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
    }
    TSelectClauses clauses = SplitSelectClauses(text, false);
    // The result ends with its conditions, so whatever the split put into Tail is left out.
    clauses.Tail.clear();
    QStringList lines = AddSelectConditions(clauses, alias + QStringLiteral(".rowid = :norq__rowid"), QString());
    // The lock clause has to come after this condition, since for update closes a select.
    if (lock)
        lines << ForUpdateClause(alias, lockColumn);
    return lines;
}

QStringList RecordStatementFromTable(const QString& updatingTable, bool lock)
{
    // Needs no alias, as there is a single table; its name goes in as written, so it must already
    // carry any quotes it needs.
    QStringList lines{QStringLiteral("select * from ") + updatingTable + QStringLiteral(" where rowid = :norq__rowid")};
    if (lock)
        lines << QStringLiteral("for update nowait");
    return lines;
}
