#pragma once
// The data dictionary model of the builder: name resolution through private
// and public synonyms, and table and view definitions with their columns,
// constraints, indexes and cluster columns, read through one data module
// (TQBDM) on the builder's session.
//
// The dictionary shows nothing: the readers return their errors (a part
// that could not be read stays empty) and the builder window shows them in
// a plain message box; errors of the existence and comment queries are
// raised to the caller.

#include "DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A table's or view's columns with their comments, by :owner and
// :table_name; the browser lists columns with the same statement.
extern const char* const QBColumnQuery;
// The object browser's listings. An index's columns with their types, by
// :table_owner, :table_name, :index_owner and :index_name; a key's, by
// :owner, :table_name and :constraint_name.
extern const char* const QBIndexColumnsQuery;
extern const char* const QBConstraintColumnsQuery;
// A table's constraints of one :constraint_type (by :owner and :table_name)
// with their status; for foreign keys with the table each refers to.
extern const char* const QBConstraintQuery;
extern const char* const QBForeignKeyQuery;
// A table's indexes, by :table_owner and :table_name.
extern const char* const QBIndexQuery;
// The foreign keys that refer to a primary or unique key of a table, by
// :r_owner and :r_table_name.
extern const char* const QBReferenceQuery;
// The objects of one :object_type (synonyms only when they stand for a
// table or view), with a filter's where and order by clauses when not empty.
QString QBObjectQueryText(const QString& whereClause, const QString& orderByClause);

class TOracleQuery;
class TOracleSession;

// The binds of a dictionary statement, by name without the colon.
using TDictionaryBinds = QList<std::pair<QString, QString>>;
using TDictionaryRowFn = std::function<void(const TOracleQuery& row)>;

// Why a dictionary statement failed: its text and its ORA number (0 for an
// error that is not the server's); true when there was one.
struct TDictionaryError {
    QString Text;
    int Code = 0;
    explicit operator bool() const { return !Text.isEmpty(); }
};

// Runs one dictionary statement on the query and hands each row to eachRow.
// With a statement text the query is given it and the binds the text names
// (a bind the statement lacks is an error); with an empty text the query
// runs the statement it holds, the binds setting the variables it declared.
// Whatever the statement, its rows or eachRow raise comes back as the error.
TDictionaryError runDictionaryQuery(TOracleQuery& q, const QString& sql, const TDictionaryBinds& binds,
                                    const TDictionaryRowFn& eachRow = {});

template <class T> class TQBList {
public:
    int Count() const { return int(items_.size()); }
    T* Get(int index) const { return items_.at(size_t(index)).get(); }
    T* operator[](int index) const { return Get(index); }
    T* Add()
    {
        items_.push_back(std::make_unique<T>());
        return items_.back().get();
    }
    void Delete(int index) { items_.erase(items_.begin() + index); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

class TQBColumn {
public:
    int32_t Number = 0;
    QString Name;
    bool IsExpression = false;
    bool Descending = false;
    QString DataType;
    bool Nullable = false;
    QString Default;
    QString Comments;
};
using TQBColumns = TQBList<TQBColumn>;

class TQBTable;

class TQBConstraint {
public:
    TQBTable* Table = nullptr;
    QString Name;
    QString ConstraintType; // P, U, R or C
    QString SearchCondition;
    QString ROwner;
    QString RConstraintName;
    QString RTableName;
    bool Cascade = false;
    bool Enabled = false;
    bool Deferrable = false;
    bool Deferred = false;
    bool Validated = false;
    bool Generated = false;
    bool Bad = false;
    TDateTime LastChange;
    TQBColumns Columns;
    TQBColumns RColumns;
    bool Invalid = false;

    TQBColumn* AddColumn(const QString& name);
};

class TQBIndex {
public:
    TQBTable* Table = nullptr;
    QString Owner;
    QString Name;
    bool Bitmap = false;
    bool Unique = false;
    TQBColumns Columns;
    bool Invalid = false;
    bool FunctionBased = false;

    TQBColumn* AddColumn(const QString& name);
};

class TQBObject {
public:
    virtual ~TQBObject() = default;
    QString ObjectType; // upper case
    QString Owner;
    QString Name;
    virtual bool Load() { return true; }
};

class TQBTable : public TQBObject {
public:
    QString Comments;
    TQBColumns Columns;
    TQBList<TQBConstraint> Constraints;
    TQBList<TQBIndex> Indexes;
    QString ClusterName;
    TQBColumns ClusterColumns;
    bool ObjectTable = false;
    QString TypeOwner;
    QString TypeName;

    // The errors of the last Load's parts (columns, constraints, indexes,
    // cluster columns), in that order.
    QStringList Errors;

    bool Load() override;
    TQBColumn* FindColumn(const QString& name) const;
    TQBColumn* AddColumn(const QString& name);
    TQBConstraint* AddConstraint(const QString& name);
    TQBIndex* AddIndex(const QString& name);
    TQBColumn* AddClusterColumn(const QString& name);

    // Each reads its part again; the error text when it could not (the part
    // is then empty), else empty.
    QString LoadColumns();
    QString LoadConstraints();
    QString LoadIndexes();
    QString LoadClusterColumns();
};

// The dictionary queries; one instance per process (QBDM()).
class TQBDM {
public:
    TQBDM();
    ~TQBDM();
    std::unique_ptr<TOracleQuery> DynamicQuery;
    std::unique_ptr<TOracleQuery> ColumnQuery;
    std::unique_ptr<TOracleQuery> ResolveSymbolQuery;
    TOracleSession* Session = nullptr;
};

TQBDM& QBDM();
void SetDictionarySession(TOracleSession* session);

struct TResolvedSymbol {
    QString Owner;
    QString Type;
    QString Name;
    // Why the name could not be resolved; all else is then empty.
    QString Error;
};
TResolvedSymbol ResolveSymbol(const QString& name);
// The object a name stands for; none when it is unknown or could not be
// resolved (error then says why).
std::unique_ptr<TQBObject> FindDictionaryObject(const QString& name, QString* error = nullptr);
std::unique_ptr<TQBObject> CreateDictionaryObject(const QString& type, const QString& owner, const QString& name);
QString DictOwnerPrefix(const QString& owner);

// The text of a column's type as the builder shows it (e.g. VARCHAR2(10),
// NUMBER(7,2), NUMBER), from the dictionary's type columns.
QString ColumnTypeText(const QString& dataType, int dataLength, int precision, int scale, const QString& typeOwner,
                       const QString& typeMod, const QString& sessionUser);

// The data of a node of the object browser: an object as listed and, once
// asked for, the table or view a synonym stands for.
class TBrowserObject {
public:
    QString ObjectType;
    QString Owner;
    QString Name;
    bool IsColumn = false;
    TBrowserObject* ParentObject = nullptr;

    // The synonym query of the browser (owner and name bound).
    static const char* SynonymQuerySQL;

    QString TargetType();
    QString TargetOwner();
    QString TargetName();
    // The errors of the synonym reads since the last call; a failed read is
    // tried again at the next question.
    QStringList TakeErrors();

private:
    void resolve();
    bool resolved_ = false;
    QStringList errors_;
    QString targetType_;
    QString targetOwner_;
    QString targetName_;
};
