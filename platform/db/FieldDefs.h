#pragma once
// Field definitions (what the data set's cursor offers: name, type, size,
// number) and index definitions (what a provider learns about keys and
// orders).
//
// A data set fills its TFieldDefs in InternalInitFieldDefs; default fields
// are made from them by TDataSet::CreateFields, and BindFields ties every
// data field to the definition of its name. FieldNo starts as the position
// + 1 and may be set to anything positive: a data set numbers its
// definitions after its own columns.

#include "DBTypes.h"
#include "OwnedList.h"

#include <QString>

#include <memory>

namespace plat {

class TDataSet;
class TField;
class TFieldDefs;

class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(const TFieldDef&) = delete;
    TFieldDef& operator=(const TFieldDef&) = delete;

    QString Name;
    TFieldType DataType = ftUnknown;
    // Characters of a string field, digits of a BCD field; 0 for the
    // types without a size.
    int32_t Size = 0;
    int32_t Precision = 0;
    TFieldAttributes Attributes;
    int32_t FieldNo = 0;
    // The definition stands for a column the data set computes itself.
    bool InternalCalcField = false;

    bool Required() const { return Attributes.contains(faRequired); }
    void SetRequired(bool required);

    TFieldDefs* Collection() const { return owner_; }
    int Index() const;

    // Makes a default field of the type's class for the data set (with
    // name, size, required and read-only taken from here), owned by the
    // data set's field list. Raises "Field 'X' is of an unknown type" for
    // a type without a field class (ftUnknown, ftCursor, ...).
    TField* CreateField(TDataSet* dataSet) const;

    void Assign(const TFieldDef& source);

private:
    friend class TFieldDefs;
    TFieldDefs* owner_ = nullptr;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    int Count() const { return items_.count(); }
    TFieldDef* Items(int index) const { return items_.at(index); }
    TFieldDef* operator[](int index) const { return Items(index); }

    // A new definition; its FieldNo is its position + 1.
    TFieldDef* AddFieldDef();
    TFieldDef* Add(const QString& name, TFieldType dataType, int32_t size = 0, bool required = false);
    void Delete(int index);
    void Clear();

    // By name without regard to case; Find raises "Field 'X' not found".
    int IndexOf(const QString& name) const;
    TFieldDef* Find(const QString& name) const;
    TFieldDef* FindByNo(int32_t fieldNo) const;

    // True once the definitions describe the data set's cursor; a data
    // set's property change clears it.
    bool Updated = false;
    // Fills the definitions from the data set when not yet updated.
    void Update();

    void Assign(const TFieldDefs& source);

private:
    TDataSet* dataSet_;
    detail::OwnedList<TFieldDef> items_;
};

class TIndexDefs;

class TIndexDef {
public:
    TIndexDef() = default;
    TIndexDef(const QString& name, const QString& fields, TIndexOptions options)
        : Name(name), Fields(fields), Options(options)
    {
    }
    TIndexDef(const TIndexDef&) = delete;
    TIndexDef& operator=(const TIndexDef&) = delete;

    QString Name;
    // Field names separated by ";"; DescFields and CaseInsFields name those
    // of Fields that sort descending and without regard to case.
    QString Fields;
    QString DescFields;
    QString CaseInsFields;
    QString Expression;
    QString Source;
    TIndexOptions Options;

    TIndexDefs* Collection() const { return owner_; }
    void Assign(const TIndexDef& source);

private:
    friend class TIndexDefs;
    TIndexDefs* owner_ = nullptr;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    int Count() const { return items_.count(); }
    TIndexDef* Items(int index) const { return items_.at(index); }
    TIndexDef* operator[](int index) const { return Items(index); }

    TIndexDef* AddIndexDef();
    TIndexDef* Add(const QString& name, const QString& fields, TIndexOptions options);
    void Delete(int index);
    void Clear();

    // By name without regard to case; Find raises "Index 'X' not found".
    int IndexOf(const QString& name) const;
    TIndexDef* Find(const QString& name) const;
    // The first index whose Fields begin with the given field names
    // (without regard to case); nullptr when none.
    TIndexDef* GetIndexForFields(const QString& fields, bool caseInsensitive) const;

    void Assign(const TIndexDefs& source);

private:
    TDataSet* dataSet_;
    detail::OwnedList<TIndexDef> items_;
};

} // namespace plat
