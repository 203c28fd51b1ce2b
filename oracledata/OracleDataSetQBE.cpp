// Query by example applied to the data set's statement: the criteria of the
// fields turned into a condition added to the main query's SQL, and the
// statement put back as it was. The text work is OracleQBE.h's; this file
// gathers what each field contributes and keeps the former SQL.

#include "OracleData.h"

#include "OracleQBE.h"
#include "OracleQuery.h"

#include "Fields.h"

using namespace plat;

QStringList TOracleDataSet::activeColumnNames()
{
    TOracleQuery& query = activeQuery_ ? *activeQuery_ : *mainQuery_;
    if (query.FieldCount() == 0)
        query.Describe();
    QStringList names;
    names.reserve(query.FieldCount());
    for (int i = 0; i < query.FieldCount(); ++i)
        names << query.FieldName(i);
    return names;
}

void TOracleDataSet::ApplyQBE()
{
    RestoreQBESQL();
    const TStringList before = mainQuery_->SQL();
    activeColumnNames();

    const bool operators = qbeDefinition_.AllowOperators;
    std::vector<TQBEFieldCriterion> criteria;
    QString alias;
    bool aliasKnown = false;
    // The first entry is the rowid's and has no field.
    for (int i = 1; i < fieldInfo_.Count(); ++i) {
        TOracleFieldInfo* info = fieldInfo_.Items(i);
        TQBEField* qbe = info->QBEField;
        TField* field = info->Field;
        if (!qbe || !field)
            continue;
        const QString criterion =
            operators ? qbe->GetCriterion() : (qbe->SavedCriterion.isClear() ? QString() : qbe->SavedCriterion.toString());
        if (criterion.isEmpty())
            continue;
        const bool attribute = info->Kind == TOracleFieldInfo::kAttribute;
        if (attribute && !aliasKnown) {
            alias = GetTableAlias();
            aliasKnown = true;
        }
        TQBEFieldCriterion c;
        c.Criterion = criterion;
        c.ColumnExpression = QBEColumnExpression(field->Origin, field->FieldName(), attribute, alias);
        c.ColumnName = attribute || info->ColumnName.isEmpty() ? c.ColumnExpression : info->ColumnName;
        c.InfoIndex = i;
        c.DataType = field->DataType();
        c.Wide = info->Wide || info->IsUTF16 || info->IsUTF8;
        c.CharsetForm = info->CharsetForm;
        c.CharsetId = info->CharsetId;
        c.PartialMatch = qbe->PartialMatch;
        c.MatchAnywhere = qbe->MatchAnywhere;
        c.SoundsLike = qbe->SoundsLike;
        c.CaseInsensitive = qbe->CaseInsensitive;
        c.WholeDay = qbe->WholeDay;
        criteria.push_back(std::move(c));
    }
    if (criteria.empty())
        return;

    TQueryQBEBindSink sink(*mainQuery_);
    QStringList lines;
    try {
        lines = ApplyQBEToSQL(before.Text(), criteria, TQBESettings{operators, qbeDefinition_.AllowFileWildCards},
                              sink);
    } catch (...) {
        // A criterion refused half-way leaves no variables of the ones
        // before it behind.
        RestoreQBESQL();
        throw;
    }
    if (lines.isEmpty()) {
        RestoreQBESQL();
        return;
    }
    savedQBESQL_ = before;
    TStringList rewritten;
    for (const QString& line : lines)
        rewritten.Add(line);
    mainQuery_->SetSQL(rewritten);
    qbeRewritten_ = true;
    invalidateSQLCaches();
}

void TOracleDataSet::RestoreQBESQL()
{
    qbeRewritten_ = false;
    for (int i = mainQuery_->VariableCount() - 1; i >= 0; --i) {
        const QString name = mainQuery_->VariableName(i);
        if (IsQBEVariableName(name))
            mainQuery_->DeleteVariable(name);
    }
    QStringList lines;
    for (int i = 0; i < mainQuery_->SQL().Count(); ++i)
        lines << mainQuery_->SQL()[i];
    if (IsModifiedForQBE(lines)) {
        mainQuery_->SetSQL(savedQBESQL_);
        invalidateSQLCaches();
    }
}
