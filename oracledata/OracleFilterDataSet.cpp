// The data set's record filter: the OnFilterRecord event and the Filter
// text, the filtered view of the records it holds, and the column nodes
// through which a filter reads the record being tested.

#include "OracleFilterColumn.h"

// ---------------------------------------------------------------- column nodes

TColumnExpression::TColumnExpression(TOracleDataSet* dataSet, const QString& columnName)
    : dataSet_(dataSet), columnName_(columnName), nullName_(columnName == QLatin1String("NULL"))
{
}

// The lookup waits for the first use of the node. An operator that reads its operand's type while
// it is built brings it into the parse, but a plain comparison leaves it until a record is tested.
plat::TField* TColumnExpression::field()
{
    if (!field_)
        field_ = dataSet_->FieldByName(columnName_);
    return field_;
}

// The null name is tested before field() in each of these reads, because a lookup of a column
// called NULL would raise instead of giving a null operand.
TDateTime TColumnExpression::AsDate() { return nullName_ ? TDateTime(0) : field()->AsDateTime(); }

QString TColumnExpression::AsString() { return nullName_ ? QString() : field()->AsString(); }

double TColumnExpression::AsFloat()
{
    if (nullName_)
        return 0;
    plat::TField* f = field();
    switch (f->DataType()) {
    case plat::ftDate:
    case plat::ftTime:
    case plat::ftDateTime:
        return f->AsDateTime();
    default:
        return f->AsFloat();
    }
}

int32_t TColumnExpression::AsInteger() { return nullName_ ? 0 : field()->AsInteger(); }

bool TColumnExpression::AsBoolean() { return nullName_ ? false : field()->AsBoolean(); }

bool TColumnExpression::IsNull() { return nullName_ || field()->IsNull(); }

// The type decides how an operator treats the column. Dates come first in TExprType, so a date
// column beside a text operand makes the common type a date. Memos and other kinds not listed
// count as text.
TExprType TColumnExpression::ExprType()
{
    if (nullName_)
        return etString;
    switch (field()->DataType()) {
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftLargeint:
        return etInteger;
    case plat::ftBoolean:
        return etBoolean;
    case plat::ftFloat:
    case plat::ftCurrency:
    case plat::ftBCD:
        return etFloat;
    case plat::ftDate:
    case plat::ftTime:
    case plat::ftDateTime:
        return etDate;
    default:
        return etString;
    }
}

// ---------------------------------------------------------------- testing a record

bool TOracleDataSet::FilterAccept() { return !parsedFilter_ || parsedFilter_->AsBoolean(); }

bool TOracleDataSet::RecordAccepted(uint8_t* buffer)
{
    // The scope has to cover both the event and the filter text, since either may read fields of
    // this buffer. It also puts the former state back when one of them raises.
    FilterScope scope(*this);
    scope.Select(buffer);
    bool accept = true;
    if (OnFilterRecord)
        OnFilterRecord(this, accept);
    // Both tests must accept. A record the event has refused is not evaluated against the text.
    return accept && FilterAccept();
}

void TOracleDataSet::GetCalcFields(plat::TRecordBuffer buffer)
{
    // A record under test is read for its data fields only.
    if (State() != plat::dsFilter)
        TDataSet::GetCalcFields(buffer);
}

// ---------------------------------------------------------------- the filter text

TExpressionPtr TOracleDataSet::CreateColumnExpression(const QString& name, TParameterListPtr)
{
    return std::make_unique<TColumnExpression>(this, name);
}

void TOracleDataSet::parseFilter()
{
    // The old tree goes first, so a text that fails to parse leaves none behind, and FilterAccept
    // then lets every record through.
    parsedFilter_.reset();
    if (Filter().isEmpty())
        return;
    TFilterOptions options = 0;
    // The platform's option set becomes the bits of the filter language; both options together
    // give 1 | 2 = 3.
    if (FilterOptions().contains(plat::foCaseInsensitive))
        options |= ::foCaseInsensitive;
    if (FilterOptions().contains(plat::foNoPartialCompare))
        options |= ::foNoPartialCompare;
    parsedFilter_ = ParseFilterExpression(Filter(), options, [this](const QString& name, TParameterListPtr arguments) {
        return CreateColumnExpression(name, std::move(arguments));
    });
}

void TOracleDataSet::ReparseFilter()
{
    // Nodes hold field pointers, so the tree is dropped even when the data set is closed. The next
    // open parses the text again.
    parsedFilter_.reset();
    if (!Active())
        return;
    // Parsing does not depend on Filtered(), which is why SetFiltered can switch the filter on
    // without a parse. An error raises here, before the view is touched.
    parseFilter();
    if (Filtered())
        RebuildFilteredView();
}

void TOracleDataSet::RebuildFilteredView()
{
    if (!Active())
        return;
    if (Filtered()) {
        records_->ClearFilteredView();
        std::vector<uint8_t*>& view = records_->FilteredView();
        // Every record is tested once, in list order, so none can be in the
        // view twice: the records join it directly.
        for (int i = records_->Discarded(); i < records_->Count(); ++i) {
            uint8_t* record = records_->Get(i);
            if (RecordAccepted(record))
                view.push_back(record);
        }
    }
    // Runs also when filtering is off, because the set of visible records may have changed either
    // way.
    First();
}

void TOracleDataSet::SetFiltered(bool value)
{
    if (Active())
        CheckBrowseMode();
    // The new value must be stored before the rebuild, which reads it back through Filtered().
    TDataSet::SetFiltered(value);
    RebuildFilteredView();
}

void TOracleDataSet::SetFilterText(const QString& value)
{
    TDataSet::SetFilterText(value);
    ReparseFilter();
}

void TOracleDataSet::SetFilterOptions(plat::TFilterOptions value)
{
    // Nodes take the option flags when they are built, so a change of options needs a new tree
    // although the text is the same.
    TDataSet::SetFilterOptions(value);
    ReparseFilter();
}
