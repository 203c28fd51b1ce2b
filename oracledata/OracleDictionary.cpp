/*
 * Fills a field from an Oracle sequence through the data set's work query, and holds the
 * dictionary switches whose setters act on the data set. The three boolean setters return early on
 * an unchanged value and tolerate a missing data set, while Apply needs one.
 */
#include "OracleDictionary.h"

#include "OracleData.h"
#include "OracleQuery.h"

void TSequenceField::Assign(const TSequenceField& source)
{
    Field = source.Field;
    Sequence = source.Sequence;
    ApplyMoment = source.ApplyMoment;
}

bool TSequenceField::IsActive() const { return !Sequence.isEmpty() && !Field.isEmpty(); }

bool TSequenceField::IsSequenceField(const QString& name) const
{
    return IsActive() && name.toUpper() == Field.toUpper();
}

bool TSequenceField::IsServerField(const QString& name) const
{
    return ApplyMoment == amOnServer && IsSequenceField(name);
}

void TSequenceField::Apply()
{
    if (!IsActive())
        return;
    plat::TField* field = dataSet_->FieldByName(Field);
    // A value already present stays, and no sequence number is used up for it.
    if (!field->IsNull())
        return;
    TOracleQuery& query = dataSet_->PrepareWorkQuery();
    query.Clear();
    // The sequence name becomes part of the statement text, since an identifier cannot be passed
    // as a bind variable.
    query.SQL().Add(QStringLiteral("select ") + Sequence + QStringLiteral(".nextval from dual"));
    query.Execute();
    field->SetValue(query.Field(0));
    dataSet_->ReleaseWorkQuery();
}

void TOracleDictionary::SetDisabledConstraints(const TStringList& names) { disabledConstraints_.Assign(names); }

void TOracleDictionary::SetDisplayFormats(bool value)
{
    if (displayFormats_ == value)
        return;
    displayFormats_ = value;
    // A closed data set needs no action, because only an open one has fields with formats already
    // taken.
    if (dataSet_ && dataSet_->Active()) {
        dataSet_->Close();
        dataSet_->Open();
    }
}

void TOracleDictionary::SetRequiredFields(bool value)
{
    if (requiredFields_ == value)
        return;
    requiredFields_ = value;
    if (dataSet_)
        dataSet_->DataEvent(plat::dePropertyChange);
}

void TOracleDictionary::SetCharacterSize(bool value)
{
    if (characterSize_ == value)
        return;
    characterSize_ = value;
    if (dataSet_)
        dataSet_->DataEvent(plat::dePropertyChange);
}

void TOracleDictionary::Assign(const TOracleDictionary& source)
{
    EnforceConstraints = source.EnforceConstraints;
    SetDisabledConstraints(source.disabledConstraints_);
    UseMessageTable = source.UseMessageTable;
    DefaultValues = source.DefaultValues;
    DynamicDefaults = source.DynamicDefaults;
    FieldKinds = source.FieldKinds;
    // Going through the setter means that copying options can close and reopen the target's data
    // set.
    SetDisplayFormats(source.displayFormats_);
    RangeValues = source.RangeValues;
    SetRequiredFields(source.requiredFields_);
    SetCharacterSize(source.characterSize_);
}
