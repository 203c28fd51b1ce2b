#pragma once
// TParams and TParam: the platform's parameter list, a collection of named
// values with a field type and a direction, as data sets, providers and the
// bind-variable lists of the Oracle access library exchange them.
//
// A TParam keeps its value as a Variant with the variant type it was given
// (an integer stays varInteger, a small integer varSmallint, text varOleStr),
// so that readers can choose by the value's type. The typed setters set the
// field type as well (AsInteger: ftInteger); setting Value on a parameter
// whose field type is still ftUnknown takes the type from the value. Null
// and Unassigned are kept apart; a fresh parameter's value is Unassigned.
//
// Parameter names compare without regard to case. The list owns its
// parameters; a parameter knows its list (Collection()).

#include "DBTypes.h"
#include "OwnedList.h"
#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace plat {

class TParams;

class TParam {
public:
    TParam() = default;
    TParam(const QString& name, TFieldType dataType = ftUnknown, TParamType paramType = ptUnknown);
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    QString Name;
    TParamType ParamType = ptUnknown;
    // Size, Precision and NumericScale describe the value for the readers
    // that need it (string length, number precision); they do not limit it.
    int32_t Size = 0;
    int32_t Precision = 0;
    int32_t NumericScale = 0;
    // True once a value was set.
    bool Bound = false;

    TFieldType DataType() const { return dataType_; }
    // Changing the type converts the value when it can and clears it when
    // it cannot.
    void SetDataType(TFieldType type);

    Variant Value() const { return value_; }
    void SetValue(const Variant& value);
    bool IsNull() const { return value_.isClear(); }
    // Value Null, type kept.
    void Clear();

    QString AsString() const;
    void SetAsString(const QString& v);
    QString AsWideString() const { return AsString(); }
    void SetAsWideString(const QString& v);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t v);
    void SetAsSmallInt(int32_t v);
    void SetAsWord(int32_t v);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t v);
    double AsFloat() const;
    void SetAsFloat(double v);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double v);
    void SetAsBCD(double v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime v);
    void SetAsDate(TDateTime v);
    void SetAsTime(TDateTime v);
    QString AsMemo() const { return AsString(); }
    void SetAsMemo(const QString& v);
    QByteArray AsBlob() const;
    void SetAsBlob(const QByteArray& v);

    // Copies name, types, sizes and value.
    void Assign(const TParam& source);
    // Value and field type only.
    void AssignValue(const Variant& value);

    TParams* Collection() const { return owner_; }
    // Position in its list, -1 without one.
    int Index() const;

private:
    friend class TParams;
    void setTypedValue(TFieldType type, const Variant& value);

    TFieldType dataType_ = ftUnknown;
    Variant value_;
    TParams* owner_ = nullptr;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;
    ~TParams();

    int Count() const { return items_.count(); }
    bool isEmpty() const { return items_.empty(); }
    TParam* Items(int index) const { return items_.at(index); }
    TParam* operator[](int index) const { return Items(index); }

    // A new parameter at the end.
    TParam* Add();
    TParam* CreateParam(TFieldType dataType, const QString& name, TParamType paramType);
    // Takes a parameter over (from no list).
    TParam* AddParam(std::unique_ptr<TParam> param);
    // Hands a parameter of this list back to the caller.
    std::unique_ptr<TParam> RemoveParam(TParam* param);
    void Delete(int index);
    void Clear();

    // By name, without regard to case; FindParam gives nullptr, ParamByName
    // raises "Parameter 'X' not found".
    TParam* FindParam(const QString& name) const;
    TParam* ParamByName(const QString& name) const;
    int IndexOf(const QString& name) const;
    int IndexOf(const TParam* param) const;

    // The values of the parameters named in a ";"-separated list: the value
    // itself for one name, a variant array for several.
    Variant ParamValues(const QString& names) const;
    void SetParamValues(const QString& names, const Variant& values);

    // Replaces every parameter by a copy of the source's.
    void Assign(const TParams& source);
    // Every parameter here that the source has by name takes the source's
    // value and field type.
    void AssignValues(const TParams& source);
    bool IsEqual(const TParams& other) const;

private:
    detail::OwnedList<TParam> items_;
};

} // namespace plat
