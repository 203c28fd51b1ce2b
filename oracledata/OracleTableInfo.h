#pragma once
// What the data set reads from the data dictionary about the table it
// updates: the columns with their types and default values, and the
// constraints with their columns. One TOracleTableInfo exists per table and
// session, in the session's collection (TableInfos), shared by every data
// set of that session that updates the table; each kind of information is
// read once, on first need.

#include "StringList.h"
#include "Variant.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TOracleDataSet;
class TOracleQuery;
class TOracleSession;
class TOracleTableInfo;

class TOracleColumnInfo {
public:
    QString ColumnName;
    int32_t DataType = 0;
    int32_t Precision = 0;
    int32_t Scale = 0;
    QString DefaultText;
    Variant DefaultValue = Variant::Null();
};

class TOracleConstraintInfo {
public:
    enum : uint8_t { kUnknown = 0, kPrimaryKey = 1, kUniqueKey = 2, kForeignKey = 3, kCheck = 4 };

    explicit TOracleConstraintInfo(TOracleTableInfo* table) : table_(table) {}
    TOracleTableInfo* TableInfo() const { return table_; }

    TStringList Columns;
    QString ConstraintName;
    uint8_t Kind = kUnknown;
    QString ReferencedOwner;
    QString ReferencedTable;
    TStringList ReferencedColumns;
    QString Condition;
    bool Enabled = false;
    bool Loaded = false;

    // Reads kind, condition and references once, on the data set's work
    // query.
    void Load(TOracleDataSet* dataSet);
    // The one constraint column the user can edit in the data set, "*" for
    // several, empty for none.
    QString EditableColumn(TOracleDataSet* dataSet) const;
    // Checks the data set's current record against the constraint; a
    // violation raises the constraint's translated error as a database
    // error. The statements are those the server would run for the check.
    void Check(TOracleDataSet* dataSet);

private:
    TOracleTableInfo* table_;
};

// The check condition with the constraint's columns turned into bind
// variables: a whole-word column name gets ":" in front, a column between
// double quotes becomes ":" + name; a column whose ConstraintBindName is no
// name of its own becomes ":" + that name. Text inside single-quoted
// literals is left as it is.
QString ConditionWithBindVariables(const QString& condition, const TStringList& columns);

// The bind variable that stands for the constraint's column at index (from
// 0) in the client's checks: the column's name when it is a plain upper-case
// identifier that is not a reserved word, else norq__c<index + 1>.
QString ConstraintBindName(const QString& column, int index);

class TOracleTableInfo {
public:
    // The table's own query ("TableInfoQuery") works on the session.
    explicit TOracleTableInfo(TOracleSession* session);
    ~TOracleTableInfo();
    TOracleTableInfo(const TOracleTableInfo&) = delete;
    TOracleTableInfo& operator=(const TOracleTableInfo&) = delete;

    // The name as the data set gives it (used as written), and the resolved
    // owner and table (bind values of the dictionary queries).
    QString Name;
    QString Owner;
    QString TableName;

    // Absent (nullptr) until loaded.
    std::vector<std::unique_ptr<TOracleConstraintInfo>>* Constraints() const { return constraints_.get(); }
    std::vector<std::unique_ptr<TOracleColumnInfo>>* Columns() const { return columns_.get(); }
    bool DefaultsLoaded() const { return defaultsLoaded_; }
    bool DefaultsEvaluated() const { return defaultsEvaluated_; }
    bool NoDefaults() const { return noDefaults_; }
    TOracleQuery& Query() const { return *query_; }

    void LoadConstraints(TOracleDataSet* dataSet);
    // A table the user cannot read reports the error through the data set
    // message hook once and goes on without columns.
    void LoadColumns();
    void LoadDefaults();
    // Evaluates the defaults in one anonymous block (once, or for every call
    // with DynamicDefaults) and sets them into the data set's fields.
    void ApplyDefaults(TOracleDataSet* dataSet);
    // Exactly that name (case-sensitive); loads the columns first.
    TOracleColumnInfo* ColumnByName(const QString& name);

private:
    // One anonymous block that sets each column's DefaultValue; the
    // variables are named as the constraint checks name them.
    void evaluateDefaults(const std::vector<TOracleColumnInfo*>& columns, bool debug);
    int columnIndex(const TOracleColumnInfo* column) const;

    std::unique_ptr<TOracleQuery> query_;
    std::unique_ptr<std::vector<std::unique_ptr<TOracleConstraintInfo>>> constraints_;
    std::unique_ptr<std::vector<std::unique_ptr<TOracleColumnInfo>>> columns_;
    bool defaultsLoaded_ = false;
    bool defaultsEvaluated_ = false;
    bool noDefaults_ = false;
};

// The session's collection of table information, made on first use and
// kept for the session's life (it goes with the session).
class TOracleTableInfos {
public:
    // The entry of a table name compared without regard to case; nullptr.
    TOracleTableInfo* Find(const QString& name) const;
    TOracleTableInfo* Add(TOracleSession* session);
    int Count() const { return int(items_.size()); }

private:
    std::vector<std::unique_ptr<TOracleTableInfo>> items_;
};
// The collection of a session.
TOracleTableInfos& TableInfos(TOracleSession* session);
