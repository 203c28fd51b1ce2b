#pragma once
// Column references of a data set's filter text: the node the filter
// language makes for a name that is no keyword or function, reading the
// data set's field of that name in the record being tested.

#include "OracleFilter.h"

#include "Fields.h"

class TOracleDataSet;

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
