/*
 * Holds the descriptions of a data set's fields and indexes and builds field objects from them. A
 * collection owns its definitions, and these point back to it through owner_; Add and Assign both
 * create them through AddFieldDef or AddIndexDef, which set that pointer. For a missing name
 * IndexOf gives a negative result, while Find raises an error. Updated decides whether Update asks
 * the data set to fill the field definitions again.
 */
#include "FieldDefs.h"

#include "DataSet.h"
#include "Fields.h"

#include <QStringList>

namespace plat {

// ---------------------------------------------------------------- TFieldDef

void TFieldDef::SetRequired(bool required)
{
    if (required)
        Attributes.include(faRequired);
    else
        Attributes.exclude(faRequired);
}

int TFieldDef::Index() const
{
    if (!owner_)
        return -1;
    for (int i = 0; i < owner_->Count(); ++i)
        if (owner_->Items(i) == this)
            return i;
    return -1;
}

TField* TFieldDef::CreateField(TDataSet* dataSet) const
{
    std::unique_ptr<TField> field = CreateFieldOfType(DataType);
    if (!field)
        DatabaseError(dbText(dbtext::UnknownFieldType, Name), dataSet);
    field->SetFieldName(Name);
    // String types get their size even when it is 0; for other types a Size of 0 leaves the field
    // with the size it was created with.
    if (Size > 0 || DataType == ftString || DataType == ftWideString)
        field->SetSize(Size);
    field->Required = Required();
    field->ReadOnly = Attributes.contains(faReadonly);
    if (auto* f = dynamic_cast<TFloatField*>(field.get()); f && Precision > 0)
        f->Precision = Precision;
    if (InternalCalcField)
        field->SetFieldKind(fkInternalCalc);
    // Ownership passes to the data set's field list; the returned pointer only refers to the
    // field.
    return dataSet->Fields().Add(std::move(field));
}

// owner_ is left alone, so the definition stays in its own collection. FieldNo is copied and
// replaces the number AddFieldDef gave.
void TFieldDef::Assign(const TFieldDef& source)
{
    Name = source.Name;
    DataType = source.DataType;
    Size = source.Size;
    Precision = source.Precision;
    Attributes = source.Attributes;
    FieldNo = source.FieldNo;
    InternalCalcField = source.InternalCalcField;
}

// ---------------------------------------------------------------- TFieldDefs

TFieldDef* TFieldDefs::AddFieldDef()
{
    auto def = std::make_unique<TFieldDef>();
    def->owner_ = this;
    // Counted before the append, so numbers start at 1. Delete does not renumber: removing the
    // first of three leaves numbers 2 and 3 at indexes 0 and 1.
    def->FieldNo = Count() + 1;
    return items_.append(std::move(def));
}

TFieldDef* TFieldDefs::Add(const QString& name, TFieldType dataType, int32_t size, bool required)
{
    // Both checks come before AddFieldDef, so a refused name leaves no half-filled definition
    // behind.
    if (name.isEmpty())
        DatabaseError(dbText(dbtext::FieldNameMissing), dataSet_);
    if (IndexOf(name) >= 0)
        DatabaseError(dbText(dbtext::DuplicateFieldName, name), dataSet_);
    TFieldDef* def = AddFieldDef();
    def->Name = name;
    def->DataType = dataType;
    def->Size = size;
    def->SetRequired(required);
    return def;
}

void TFieldDefs::Delete(int index) { items_.erase(index); }

void TFieldDefs::Clear()
{
    items_.clear();
    Updated = false;
}

int TFieldDefs::IndexOf(const QString& name) const
{
    return items_.indexOfName(name, [](const TFieldDef& d) { return d.Name; });
}

TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        DatabaseError(dbText(dbtext::FieldNotFound, name), dataSet_);
    return items_.at(i);
}

TFieldDef* TFieldDefs::FindByNo(int32_t fieldNo) const
{
    for (const auto& d : items_)
        if (d->FieldNo == fieldNo)
            return d.get();
    return nullptr;
}

void TFieldDefs::Update()
{
    // Updated is not set here; until something else sets it, each call asks the data set again.
    if (Updated || !dataSet_)
        return;
    dataSet_->UpdateFieldDefs();
}

void TFieldDefs::Assign(const TFieldDefs& source)
{
    // Without this test, clearing items_ would empty the source before it is copied.
    if (&source == this)
        return;
    items_.clear();
    for (const auto& d : source.items_)
        AddFieldDef()->Assign(*d);
    Updated = source.Updated;
}

// ---------------------------------------------------------------- TIndexDef(s)

void TIndexDef::Assign(const TIndexDef& source)
{
    Name = source.Name;
    Fields = source.Fields;
    DescFields = source.DescFields;
    CaseInsFields = source.CaseInsFields;
    Expression = source.Expression;
    Source = source.Source;
    Options = source.Options;
}

TIndexDef* TIndexDefs::AddIndexDef()
{
    auto def = std::make_unique<TIndexDef>();
    def->owner_ = this;
    return items_.append(std::move(def));
}

TIndexDef* TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    TIndexDef* def = AddIndexDef();
    def->Name = name;
    def->Fields = fields;
    def->Options = options;
    return def;
}

void TIndexDefs::Delete(int index) { items_.erase(index); }

void TIndexDefs::Clear() { items_.clear(); }

int TIndexDefs::IndexOf(const QString& name) const
{
    return items_.indexOfName(name, [](const TIndexDef& d) { return d.Name; });
}

TIndexDef* TIndexDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        DatabaseError(dbText(dbtext::IndexNotFound, name), dataSet_);
    return items_.at(i);
}

// Finds the first index whose leading fields are the wanted ones in the same order, ignoring case
// in the names. City, Name is served by an index on City, Name, Zip but not by one on Name, City.
// With caseInsensitive false, indexes with ixCaseInsensitive are accepted too.
TIndexDef* TIndexDefs::GetIndexForFields(const QString& fields, bool caseInsensitive) const
{
    const QStringList wanted = SplitFieldNames(fields);
    if (wanted.isEmpty())
        return nullptr;
    for (const auto& d : items_) {
        if (caseInsensitive && !d->Options.contains(ixCaseInsensitive))
            continue;
        const QStringList have = SplitFieldNames(d->Fields);
        // A shorter index cannot match, and skipping it keeps have[i] in range below.
        if (have.size() < wanted.size())
            continue;
        bool match = true;
        for (int i = 0; i < wanted.size() && match; ++i)
            match = have[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
        if (match)
            return d.get();
    }
    return nullptr;
}

void TIndexDefs::Assign(const TIndexDefs& source)
{
    if (&source == this)
        return;
    items_.clear();
    for (const auto& d : source.items_)
        AddIndexDef()->Assign(*d);
}

} // namespace plat
