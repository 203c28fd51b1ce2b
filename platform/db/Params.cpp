/*
 * Keeps named, typed values for a statement's parameters and the ordered list that owns them. A
 * value arrives as a Variant: a parameter either infers its data type from the variant or has the
 * type dictated by the typed setter used, and marks itself Bound. The list hands out raw pointers
 * to parameters it owns and finds them by name without regard to case. Each parameter's back
 * pointer to its list must match its membership, since Index and moves between lists rely on it.
 */
#include "Params.h"

#include <QStringList>

namespace plat {

namespace {

// Variant types not listed, Null among them, give ftUnknown. SetValue and AssignValue both read
// that as "the value says nothing about the type".
TFieldType typeOfVariant(uint16_t vt)
{
    switch (vt) {
    // The 8-bit types widen to the 16-bit one, which holds both -128..127 and 0..255.
    case varSmallint: case varShortInt: case varByte: return ftSmallint;
    case varInteger: case varLongWord: return ftInteger;
    case varWord: return ftWord;
    case varInt64: case varUInt64: return ftLargeint;
    case varSingle: case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString: return ftString;
    case varOleStr: case varUString: case varStrArg: return ftWideString;
    case varArray | varByte: return ftBlob;
    default: return ftUnknown;
    }
}

// The variant type a value of a field type is kept as; varEmpty for types
// whose values are kept as they come.
uint16_t variantOfType(TFieldType type)
{
    switch (type) {
    case ftSmallint: return varSmallint;
    case ftInteger: case ftAutoInc: return varInteger;
    case ftWord: return varWord;
    case ftLargeint: return varInt64;
    case ftFloat: return varDouble;
    case ftCurrency: case ftBCD: return varCurrency;
    case ftDate: case ftTime: case ftDateTime: return varDate;
    case ftBoolean: return varBoolean;
    case ftString: case ftFixedChar: case ftMemo: case ftFmtMemo: return varOleStr;
    case ftWideString: case ftWideMemo: case ftOraClob: return varOleStr;
    default: return varEmpty;
    }
}

} // namespace

// ---------------------------------------------------------------- TParam

TParam::TParam(const QString& name, TFieldType dataType, TParamType paramType)
    : Name(name), ParamType(paramType), dataType_(dataType)
{
}

void TParam::SetDataType(TFieldType type)
{
    if (type == dataType_)
        return;
    // The type is set before the conversion, so it stays even when the value can't follow. Bound
    // is not touched.
    dataType_ = type;
    const uint16_t vt = variantOfType(type);
    if (vt == varEmpty || value_.isClear())
        return;
    try {
        value_ = value_.convertedTo(VarType(vt));
    } catch (const EVariantError&) {
        // A value that can't be converted to the new type is dropped to Null instead of letting
        // the exception reach the caller.
        value_ = Variant::Null();
    }
}

void TParam::SetValue(const Variant& value)
{
    // The type is inferred only while it is unknown; after that it stays and the value is stored
    // unconverted. An ftInteger parameter given a text stays ftInteger and holds a text variant.
    if (dataType_ == ftUnknown)
        dataType_ = typeOfVariant(value.type());
    value_ = value;
    Bound = true;
}

// Drops only the value; the data type and Bound stay as they were.
void TParam::Clear() { value_ = Variant::Null(); }

// Behind the typed setters: the type given replaces the old one, with no inference and no
// conversion of the value.
void TParam::setTypedValue(TFieldType type, const Variant& value)
{
    dataType_ = type;
    value_ = value;
    Bound = true;
}

QString TParam::AsString() const { return value_.toString(); }
void TParam::SetAsString(const QString& v) { setTypedValue(ftString, Variant(v)); }
void TParam::SetAsWideString(const QString& v) { setTypedValue(ftWideString, Variant(v)); }
// The numeric, boolean and date readers turn a clear value into zero or false, so a caller can't
// tell it from a stored zero.
int32_t TParam::AsInteger() const { return value_.isClear() ? 0 : value_.toInt(); }
void TParam::SetAsInteger(int32_t v) { setTypedValue(ftInteger, Variant(v)); }
void TParam::SetAsSmallInt(int32_t v) { setTypedValue(ftSmallint, Variant::fromInteger(varSmallint, v)); }
void TParam::SetAsWord(int32_t v) { setTypedValue(ftWord, Variant::fromInteger(varWord, v)); }
int64_t TParam::AsLargeInt() const { return value_.isClear() ? 0 : value_.toInt64(); }
void TParam::SetAsLargeInt(int64_t v) { setTypedValue(ftLargeint, Variant(v)); }
double TParam::AsFloat() const { return value_.isClear() ? 0.0 : value_.toDouble(); }
void TParam::SetAsFloat(double v) { setTypedValue(ftFloat, Variant(v)); }
void TParam::SetAsCurrency(double v) { setTypedValue(ftCurrency, Variant::fromCurrency(v)); }
// Stored as the same currency variant as SetAsCurrency; only the data type tells the two apart.
void TParam::SetAsBCD(double v) { setTypedValue(ftBCD, Variant::fromCurrency(v)); }
bool TParam::AsBoolean() const { return value_.isClear() ? false : value_.toBool(); }
void TParam::SetAsBoolean(bool v) { setTypedValue(ftBoolean, Variant(v)); }
TDateTime TParam::AsDateTime() const { return value_.isClear() ? 0.0 : value_.toDateTime(); }
void TParam::SetAsDateTime(TDateTime v) { setTypedValue(ftDateTime, Variant::fromDate(v)); }
void TParam::SetAsDate(TDateTime v) { setTypedValue(ftDate, Variant::fromDate(v)); }
void TParam::SetAsTime(TDateTime v) { setTypedValue(ftTime, Variant::fromDate(v)); }
void TParam::SetAsMemo(const QString& v) { setTypedValue(ftMemo, Variant(v)); }

QByteArray TParam::AsBlob() const
{
    if (value_.isClear())
        return {};
    if (value_.isByteArray())
        return value_.toBytes();
    // Values that aren't byte arrays go out as UTF-8 text, so the single character "é" gives two
    // bytes.
    return value_.toString().toUtf8();
}

void TParam::SetAsBlob(const QByteArray& v) { setTypedValue(ftBlob, Variant::fromBytes(v)); }

// Copies everything but the owner, so the parameter stays in its own list, under the source's
// name.
void TParam::Assign(const TParam& source)
{
    if (&source == this)
        return;
    Name = source.Name;
    ParamType = source.ParamType;
    Size = source.Size;
    Precision = source.Precision;
    NumericScale = source.NumericScale;
    Bound = source.Bound;
    dataType_ = source.dataType_;
    value_ = source.value_;
}

void TParam::AssignValue(const Variant& value)
{
    const TFieldType type = typeOfVariant(value.type());
    // Unlike SetValue, a known type in the value replaces the current one; a Null keeps it.
    if (type != ftUnknown)
        dataType_ = type;
    value_ = value;
    Bound = true;
}

int TParam::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

// ---------------------------------------------------------------- TParams

TParams::~TParams() { Clear(); }

TParam* TParams::Add() { return AddParam(std::make_unique<TParam>()); }

TParam* TParams::CreateParam(TFieldType dataType, const QString& name, TParamType paramType)
{
    return AddParam(std::make_unique<TParam>(name, dataType, paramType));
}

TParam* TParams::AddParam(std::unique_ptr<TParam> param)
{
    if (!param)
        return nullptr;
    // A parameter still in another list is taken out of it first. The release leaves the pointer
    // returned by RemoveParam as the sole owner.
    if (param->owner_ && param->owner_ != this)
        param = param->owner_->RemoveParam(param.release());
    param->owner_ = this;
    return items_.append(std::move(param));
}

// Passes ownership to the caller; a parameter that isn't in this list gives nullptr and keeps its
// owner.
std::unique_ptr<TParam> TParams::RemoveParam(TParam* param)
{
    std::unique_ptr<TParam> out = items_.take(param);
    if (out)
        out->owner_ = nullptr;
    return out;
}

// Destroys the parameter; an index out of range raises EListError.
void TParams::Delete(int index) { items_.erase(index); }

void TParams::Clear() { items_.clear(); }

// With duplicate names, which AddParam doesn't refuse, the first one is found.
int TParams::IndexOf(const QString& name) const
{
    return items_.indexOfName(name, [](const TParam& p) { return p.Name; });
}

int TParams::IndexOf(const TParam* param) const { return items_.indexOf(param); }

TParam* TParams::FindParam(const QString& name) const
{
    const int i = IndexOf(name);
    return i >= 0 ? items_.at(i) : nullptr;
}

TParam* TParams::ParamByName(const QString& name) const
{
    TParam* p = FindParam(name);
    if (!p)
        throw EDatabaseError(dbText(dbtext::ParameterNotFound, name));
    return p;
}

// One name gives the bare value, several give a variant array in the order of the names. An
// unknown name raises EDatabaseError.
Variant TParams::ParamValues(const QString& names) const
{
    const QStringList list = SplitFieldNames(names);
    if (list.size() == 1)
        return ParamByName(list.first())->Value();
    QList<Variant> values;
    for (const QString& n : list)
        values.append(ParamByName(n)->Value());
    return Variant::array(values);
}

void TParams::SetParamValues(const QString& names, const Variant& values)
{
    const QStringList list = SplitFieldNames(names);
    // A single name given an array falls through to the loop and takes element 0.
    if (list.size() == 1 && !values.isVariantArray()) {
        ParamByName(list.first())->SetValue(values);
        return;
    }
    // Values are set one by one, so an unknown name raises after the parameters before it have
    // already changed.
    for (int i = 0; i < list.size(); ++i)
        ParamByName(list[i])->SetValue(values.at(i));
}

void TParams::Assign(const TParams& source)
{
    // Without this check, Clear would empty the source before it is copied.
    if (&source == this)
        return;
    // Destroys the old parameters, so pointers to them obtained earlier become invalid.
    Clear();
    for (const auto& p : source.items_)
        Add()->Assign(*p);
}

void TParams::AssignValues(const TParams& source)
{
    for (const auto& p : items_) {
        if (TParam* s = source.FindParam(p->Name)) {
            // Copied directly, not through SetValue, so the source's type and its unbound state
            // carry over too. Parameters without a namesake in the source keep what they have.
            p->dataType_ = s->dataType_;
            p->value_ = s->value_;
            p->Bound = s->Bound;
        }
    }
}

// Order counts, and names must match in case, unlike in the lookups. Size, Precision, NumericScale
// and Bound are not compared.
bool TParams::IsEqual(const TParams& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam& a = *items_.at(i);
        const TParam& b = *other.items_.at(i);
        if (a.Name != b.Name || a.DataType() != b.DataType() || a.ParamType != b.ParamType ||
            a.Value().type() != b.Value().type() || a.Value() != b.Value())
            return false;
    }
    return true;
}

} // namespace plat
