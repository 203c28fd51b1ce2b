#pragma once
// What the data set reads from its statement text to write changes back:
// the table its rows come from, the name or alias that qualifies rowid,
// owner and table of a name, the text of the dictionary lookups, the source
// of a detail over a nested collection, and the column a row lock names.
// Pure text: the dictionary queries themselves run on the data set's work
// query.

#include <QString>
#include <QStringList>

#include <vector>

// ---- updating table and alias

// The UpdatingTable property as the data set uses it: upper case, every
// double quote removed.
QString NormalizeUpdatingTable(const QString& property);

// The first table after the statement's top-level FROM (a FROM in a literal,
// a comment or a subquery of the select list does not count); after
// "FROM (" the first table of that subquery. A name is upper-cased without
// its double quotes; a collection source (TABLE(...) or THE(...)) keeps its
// parenthesised group as written. Empty when there is no FROM.
QString FindUpdatingTable(const QString& sql);

// The name that qualifies the updating table's columns: the alias after the
// table's name (or after the subquery of "FROM (...)"), as written; the
// table itself when there is none, when the word there is a keyword (WHERE,
// JOIN, UNION ...), or when the name does not stand after FROM.
QString FindTableAlias(const QString& sql, const QString& updatingTable);

// ---- names and dictionary lookups

// A name with a "." split at the first one, both parts upper-cased; false
// (owner and table empty) for a name without one.
bool SplitOwnerName(const QString& name, QString& owner, QString& table);
// The block that resolves a name without owner (variable :name, upper-cased)
// to :table_owner and :table_name through the user's tables, views, synonyms
// and the public synonyms; both null when nothing matched.
QStringList ResolveTableNameBlock();
// The same lookup for a session over ODBC, as three statements tried in
// order (first two columns owner and table), without the ";" Oracle refuses.
QList<QStringList> ResolveTableNameODBCQueries();
// The key constraint of :owner.:table_name (the primary key first) and the
// columns of :constraint_name in order.
QStringList KeyConstraintSQL();
QStringList KeyColumnsSQL();

// The statement that finds a record's rowid by its key values. Per key
// column in order: whether its value is null or an empty text (compared
// with "is null", no variable). A column name that is not a plain
// upper-case identifier is quoted, and its variable is then called
// norq__c<n> (n from 1) instead of after the column.
struct TRowIdKey {
    QString Column;
    bool IsNull = false;
};
struct TRowIdLookup {
    QStringList Lines;
    // Per key: the variable to declare and set (without colon), empty for a
    // key compared with "is null".
    QStringList Variables;
};
TRowIdLookup RowIdLookupSQL(const QString& updatingTable, const std::vector<TRowIdKey>& keys);

// ---- details over nested collections

// The updating table, trimmed and upper-cased, begins with the word TABLE
// or THE and ends with ")".
bool IsCollectionSourceText(const QString& updatingTable);

// "TABLE(select m.obj.coll from master m where m.id = :id)" taken apart.
struct TCollectionSource {
    bool Valid = false;       // SELECT, FROM and WHERE stand in this order
    QString Expression;       // m.obj.coll
    QStringList Paths;        // m.obj, m.obj.coll: each "." after the first ends one
    QString MasterTable;      // master m
    QString Condition;        // m.id = :id (the closing parenthesis removed)
};
TCollectionSource ParseCollectionSource(const QString& updatingTable);
// "select " + the paths + " from " + the master table: what describes the
// types on the path.
QString CollectionDescribeSQL(const TCollectionSource& source);
// type(null, null, ...) with one null per attribute, and type().
QString ObjectConstructorText(const QString& typeName, int attributeCount);
QString CollectionConstructorText(const QString& typeName);
// The block that gives the master row empty objects and an empty collection
// where they are null: per path P with constructor C, "update" master, "set
// P = C", "where P is null", "and (" condition ");".
QStringList CollectionInitBlock(const TCollectionSource& source, const QStringList& constructors);

// ---- row locks

// A data field as a row lock sees it: the Origin it was given and the name
// of its column in the select list.
struct TLockFieldColumn {
    QString Origin;
    QString ColumnName;
};
// The column "for update of" names: the first data field whose column is a
// column of the updating table (its Origin's last part, else its select-list
// name, which an alias makes no column), in the table's spelling; else the
// table's first column; empty when the table's columns are unknown.
QString LockColumnName(const std::vector<TLockFieldColumn>& dataFields, const QStringList& tableColumns);
// "for update of alias.column nowait", or "for update nowait" without a
// column.
QString ForUpdateClause(const QString& alias, const QString& column);

// The statement that locks, re-reads or checks one record by its rowid
// (bound as :norq__rowid), built from the data set's own SELECT: the text
// before "/* END_REFRESH */" (any case) when it holds one, comments and the
// tail (ORDER BY, FOR UPDATE) gone, the rowid condition joined to WHERE
// ("where (old)", "and", "(alias.rowid = :norq__rowid)") where the clauses
// allow it; when locking, ForUpdateClause(alias, lockColumn) last. The
// caller passes the text as it was before any query-by-example rewrite.
QStringList RecordStatementFromSQL(const QString& sql, const QString& alias, const QString& lockColumn, bool lock);
// The same on the updating table alone: "select * from T where rowid =
// :norq__rowid", and "for update nowait" when locking.
QStringList RecordStatementFromTable(const QString& updatingTable, bool lock);
