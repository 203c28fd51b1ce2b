#pragma once
// Column references of a data set's filter text: the node the filter
// language makes for a name that is no keyword or function, reading the
// data set's field of that name in the record being tested; and the scope
// in which the data set's fields read such a record.

#include "OracleData.h"
#include "OracleFilter.h"

#include "Fields.h"

// A column of the data set in a filter. The name NULL is no column: it is a
// null String operand, so that "[X] = NULL" takes the comparison's null rules.
class TColumnExpression : public TExpression {
public:
    TColumnExpression(TOracleDataSet* dataSet, const QString& columnName);

    TDateTime AsDate() override;
    QString AsString() override;
    // Date, time and date-time fields read as their date-time value.
    double AsFloat() override;
    int32_t AsInteger() override;
    bool AsBoolean() override;
    bool IsNull() override;
    TExprType ExprType() override;

    const QString& ColumnName() const { return columnName_; }

private:
    // The field of that name; "Field 'X' not found" until there is one. The
    // tree lives only while the data set is open (it is parsed again at each
    // open), so the field found first stays the field of the name.
    plat::TField* field();

    TOracleDataSet* dataSet_;
    QString columnName_;
    bool nullName_;
    plat::TField* field_ = nullptr;
};

// The data set in its filter state for the lifetime of the scope, with field
// reads addressing one record (Select changes it); the state and the record
// read before are restored whatever happens.
class TOracleDataSet::FilterScope {
public:
    explicit FilterScope(TOracleDataSet& dataSet)
        : dataSet_(dataSet), previous_(dataSet.fetchBuffer_), state_(dataSet.SetTempState(plat::dsFilter))
    {
    }
    ~FilterScope()
    {
        dataSet_.RestoreState(state_);
        dataSet_.fetchBuffer_ = previous_;
    }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

    void Select(uint8_t* record) { dataSet_.fetchBuffer_ = record; }

private:
    TOracleDataSet& dataSet_;
    uint8_t* previous_;
    plat::TDataSetState state_;
};
