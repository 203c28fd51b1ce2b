// The fields of a data set: making and binding them to the field definitions, reading and
// writing their values through the record buffers, and calculated fields.
#include "DataSet.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// A field type whose platform form differs from its native form.
bool convertedType(TFieldType type)
{
    // These are the types that DataConvert has a branch for. The native-format overloads of
    // GetFieldData and SetFieldData use this test to decide whether a temporary buffer is needed,
    // so a type added here needs its own case there; otherwise it falls to the plain copy.
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftWideString;
}

// The match is one-way beyond equal types: an ftInteger field may sit on an ftAutoInc definition,
// but an ftAutoInc field on an ftInteger definition is refused.
bool compatibleTypes(TFieldType fieldType, TFieldType defType)
{
    if (fieldType == defType)
        return true;
    return (fieldType == ftString && defType == ftFixedChar) ||
           (fieldType == ftWideString && defType == ftFixedWideChar) ||
           (fieldType == ftInteger && defType == ftAutoInc);
}

} // namespace

// Switches a data set to a temporary state for the life of the object.
class TempStateScope {
public:
    // saved_ is initialized from the state before the body overwrites it. Scopes may nest: each
    // one restores the state it found, and depth_ counts how many are open.
    TempStateScope(TDataSetState& state, int& depth, TDataSetState temp) : state_(state), depth_(depth), saved_(state)
    {
        state_ = temp;
        ++depth_;
    }
    // Runs on an exception too, so an error raised while a field is read or calculated cannot
    // leave the data set in the temporary state.
    ~TempStateScope()
    {
        state_ = saved_;
        --depth_;
    }
    // A copy would restore the state and lower the depth a second time.
    TempStateScope(const TempStateScope&) = delete;
    TempStateScope& operator=(const TempStateScope&) = delete;

private:
    TDataSetState& state_;
    int& depth_;
    TDataSetState saved_;
};

TField* TDataSet::FieldByName(const QString& name) const
{
    // Callers use the result without a null check, so they rely on DatabaseError not returning
    // when the name is unknown.
    TField* f = fields_.FindField(name);
    if (!f)
        DatabaseError(dbText(dbtext::FieldNotFound, name), this);
    return f;
}

QList<TField*> TDataSet::GetFieldList(const QString& fieldNames) const
{
    QList<TField*> out;
    for (const QString& name : SplitFieldNames(fieldNames))
        out.append(FieldByName(name));
    return out;
}

Variant TDataSet::FieldValues(const QString& fieldNames) const
{
    const QList<TField*> list = GetFieldList(fieldNames);
    // One name gives the bare value, several give an array in the order of the names.
    // CalculateFields depends on both forms when it tests lookup keys.
    if (list.size() == 1)
        return list.first()->Value();
    QList<Variant> values;
    for (TField* f : list)
        values.append(f->Value());
    return Variant::array(values);
}

void TDataSet::SetFieldValues(const QString& fieldNames, const Variant& values)
{
    const QList<TField*> list = GetFieldList(fieldNames);
    // An array given for a single field goes to the loop instead, which assigns its element 0.
    if (list.size() == 1 && !values.isVariantArray()) {
        list.first()->SetValue(values);
        return;
    }
    for (int i = 0; i < list.size(); ++i)
        list[i]->SetValue(values.at(i));
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef* def = fieldDefs_[i];
        // A definition of a type without field class (a cursor, an object)
        // gets no default field.
        if (def->DataType == ftUnknown || def->Attributes.contains(faHiddenCol) || fields_.FindField(def->Name))
            continue;
        if (!CreateFieldOfType(def->DataType))
            continue;
        def->CreateField(this);
    }
}

void TDataSet::DestroyFields() { fields_.Clear(); }

void TDataSet::BindFields(bool binding)
{
    // The totals are rebuilt from zero on each call, and unbinding leaves them at zero.
    calcFieldsSize_ = 0;
    blobFieldCount_ = 0;
    hasCalcFields_ = false;
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* f = fields_[i];
        if (!binding) {
            f->fieldNo_ = 0;
            f->offset_ = 0;
            continue;
        }
        switch (f->FieldKind()) {
        case fkCalculated:
        case fkLookup:
            f->fieldNo_ = -1;
            f->offset_ = calcFieldsSize_;
            // Calculated and lookup fields are packed one after another, each taking its data size
            // plus one byte. With sizes 4 and 8 the offsets are 0 and 5, and the total is 14.
            calcFieldsSize_ += f->DataSize() + 1;
            hasCalcFields_ = true;
            if (f->FieldKind() == fkLookup) {
                if (!f->LookupDataSet || f->KeyFields.isEmpty() || f->LookupKeyFields.isEmpty() ||
                    f->LookupResultField.isEmpty())
                    DatabaseError(dbText(dbtext::LookupInfoError, f->DisplayName()), this);
                // The list is discarded; the call is made so that an unknown key field name raises
                // an error at binding rather than during calculation.
                GetFieldList(f->KeyFields);
            }
            break;
        case fkData:
        case fkInternalCalc: {
            const TFieldDef* def = fieldDefs_.Find(f->FieldName());
            if (!compatibleTypes(f->DataType(), def->DataType))
                DatabaseError(dbText(dbtext::FieldTypeMismatch, f->DisplayName(), FieldTypeName(f->DataType()),
                                     FieldTypeName(def->DataType)),
                              this);
            f->fieldNo_ = def->FieldNo;
            f->offset_ = 0;
            if (f->FieldKind() == fkInternalCalc || def->InternalCalcField)
                hasCalcFields_ = true;
            if (f->IsBlob())
                ++blobFieldCount_;
            break;
        }
        case fkAggregate:
            f->fieldNo_ = -1;
            break;
        }
    }
}

void TDataSet::FreeFieldBuffers()
{
    for (int i = 0; i < fields_.Count(); ++i)
        fields_[i]->FreeBuffers();
}

void TDataSet::CheckRequiredFields()
{
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* f = fields_[i];
        // Stops at the first required field that is null. The focus moves before the error is
        // raised, because nothing after the raise runs.
        if (f->Required && !f->ReadOnly && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseError(dbText(dbtext::FieldRequired, f->DisplayName()), this);
        }
    }
}

// The base version supplies no data. False means that the field has no value, and the overload
// below passes it on unchanged.
bool TDataSet::GetFieldData(TField*, void*) { return false; }

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat)
{
    // Without a buffer there is nowhere to put a converted value, so the call goes straight
    // through and only the presence result matters.
    if (nativeFormat || !buffer || !convertedType(field->DataType()))
        return GetFieldData(field, buffer);
    // At least 8 bytes are reserved because the date and time conversions work with a double. A
    // field of data size 4 gets 8 + 2 = 10 zeroed bytes.
    std::vector<uint8_t> temp(size_t(std::max(field->DataSize(), 8)) + 2, 0);
    const bool present = GetFieldData(field, temp.data());
    // When there is no value the caller's buffer is left untouched.
    if (present)
        DataConvert(field, temp.data(), buffer, false);
    return present;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat)
{
    CheckActive();
    if (!dsWriteModes.contains(state_))
        DatabaseError(dbText(dbtext::NotEditing), this);
    // A null buffer must skip the conversion, since DataConvert reads from its source
    // unconditionally.
    if (nativeFormat || !buffer || !convertedType(field->DataType())) {
        SetFieldData(field, buffer);
        return;
    }
    std::vector<uint8_t> temp(size_t(std::max(field->DataSize(), 8)) + 2, 0);
    DataConvert(field, buffer, temp.data(), true);
    SetFieldData(field, temp.data());
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative)
{
    switch (field->DataType()) {
    case ftDate:
    case ftTime:
        if (toNative) {
            double v = 0;
            // Values are moved with memcpy because the raw buffers need not be aligned for a
            // double or an integer.
            std::memcpy(&v, source, sizeof v);
            const TTimeStamp ts = DateTimeToTimeStamp(v);
            const int32_t n = field->DataType() == ftDate ? ts.Date : ts.Time;
            std::memcpy(dest, &n, sizeof n);
        } else {
            int32_t n = 0;
            std::memcpy(&n, source, sizeof n);
            TTimeStamp ts;
            if (field->DataType() == ftDate)
                ts.Date = n;
            else {
                // A native time carries no day. DateDelta stands for day zero of the date-time
                // scale, so the result holds just the fraction of a day.
                ts.Date = DateDelta;
                ts.Time = n;
            }
            const double v = TimeStampToDateTime(ts);
            std::memcpy(dest, &v, sizeof v);
        }
        break;
    case ftDateTime: {
        double v = 0;
        std::memcpy(&v, source, sizeof v);
        // The native form is a count of milliseconds, also held in a double, so both directions
        // read and write 8 bytes.
        v = toNative ? TimeStampToMSecs(DateTimeToTimeStamp(v)) : TimeStampToDateTime(MSecsToTimeStamp(v));
        std::memcpy(dest, &v, sizeof v);
        break;
    }
    case ftWideString: {
        // Both forms are UTF-16 with a zero character; copy up to it.
        const int32_t units = field->Size() + 1;
        const auto* s = static_cast<const char16_t*>(source);
        auto* d = static_cast<char16_t*>(dest);
        int32_t i = 0;
        // Stops one unit short to keep room for the terminator. With Size 5, units is 6: at most
        // five units are copied, and the zero lands at index 5 at the latest. Longer text is cut.
        for (; i < units - 1 && s[i] != 0; ++i)
            d[i] = s[i];
        d[i] = 0;
        break;
    }
    default:
        std::memcpy(dest, source, size_t(field->DataSize()));
        break;
    }
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field)
{
    // Kinds other than data and internally calculated give null without the state being switched.
    if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)
        return Variant::Null();
    // While the scope lives, code that looks at state_ sees the requested state; the real one
    // returns after the value has been read.
    TempStateScope scope(state_, tempStates_, state);
    return field->AsVariant();
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value)
{
    TempStateScope scope(state_, tempStates_, state);
    field->SetAsVariant(value);
}

void TDataSet::InitRecord(TRecordBuffer buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    // BindFields sets this flag, so a data set with no calculated, lookup or internally calculated
    // fields pays nothing here.
    if (!hasCalcFields_)
        return;
    TempStateScope scope(state_, tempStates_, dsCalcFields);
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer)
{
    calcBuffer_ = buffer;
    // In dsInternalCalc the clearing and the lookups are skipped, and just the calculation event
    // runs.
    if (state_ != dsInternalCalc) {
        ClearCalcFields(buffer);
        for (int i = 0; i < fields_.Count(); ++i) {
            TField* f = fields_[i];
            if (f->FieldKind() != fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active())
                continue;
            const Variant keys = FieldValues(f->KeyFields);
            // A lookup runs only if every key part has a value. With two key fields of which the
            // second is null, complete turns false and the lookup field is not assigned.
            bool complete = !keys.isClear();
            if (keys.isVariantArray())
                for (qsizetype k = 0; k < keys.arrayCount() && complete; ++k)
                    complete = !keys.at(k).isClear();
            if (complete)
                f->SetValue(f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField));
        }
    }
    // Comes after the lookups, so the event handler can use their results. A lookup keyed on a
    // field that this handler fills does not see the new value in the same pass.
    DoOnCalcFields();
}

void TDataSet::UpdateCalcFields()
{
    // During a calculation state_ is dsCalcFields, so a call arriving from inside the event
    // handler does nothing and cannot start the calculation again.
    if (AutoCalcFields && hasCalcFields_ && (state_ == dsEdit || state_ == dsInsert) && ActiveBuffer())
        GetCalcFields(ActiveBuffer());
}

} // namespace plat
