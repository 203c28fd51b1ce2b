#pragma once
// What the data set knows of each column of its select list, and of each
// attribute of its object columns: the Oracle side (type, size, character
// set) tied to the field object that shows it, the slot of its value in a
// record buffer, and the SQL expressions and empty-value tests that the
// generated statements need.
//
// The list's first entry stands for the record as a whole (kind 3) and never
// for a column. The list is rebuilt whenever the data set initialises its
// field definitions; entries are bound to field objects when the fields are
// made.

#include "Variant.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {
class TField;
}
class TOracleDataSet;
class TOracleFieldInfoList;
class TOracleQuery;
class TQBEField;

class TOracleFieldInfo {
public:
    explicit TOracleFieldInfo(TOracleFieldInfoList* list) : list_(list) {}
    TOracleFieldInfo(const TOracleFieldInfo&) = delete;
    TOracleFieldInfo& operator=(const TOracleFieldInfo&) = delete;

    enum : uint8_t { kColumn = 0, kColumnWithoutField = 1, kAttribute = 2, kRecord = 3 };

    // Entries of this list that are the attributes of this object column
    // (not owned).
    QList<TOracleFieldInfo*> Children;
    plat::TField* Field = nullptr;
    TQBEField* QBEField = nullptr;
    // The value's slot in the record's data area.
    int32_t DataOffset = 0;
    // Copied from the field when it is bound; before that, Required means
    // the column is NOT NULL.
    bool ReadOnly = false;
    bool Required = false;
    uint8_t Kind = kColumn;
    QString UniqueName;
    QString ColumnName;
    QString AttributeName;
    int32_t OracleType = 0;
    QString TypeName;
    int32_t Size = 0;
    int32_t Scale = 0;
    int32_t Precision = 0;
    int32_t ColumnIndex = -1;    // in the select list
    int32_t AttributeIndex = -1; // among the object's attributes
    bool IsCollection = false;
    TOracleFieldInfo* Parent = nullptr;
    bool IsXMLType = false;
    int32_t CharsetId = 0;
    int32_t CharsetForm = 0;
    bool IsUTF16 = false;
    bool IsUTF8 = false;
    // The field holds its text as UTF-16 (a wide string or wide memo).
    bool Wide = false;

    int Index() const;
    TOracleFieldInfoList* List() const { return list_; }
    TOracleDataSet* DataSet() const;
    int ChildCount() const { return int(Children.size()); }
    TOracleFieldInfo* Child(int index) const { return Children.at(index); }

    // UniqueName := base, or base + "_" + n for the smallest n from 1 that
    // no other entry has.
    void MakeUniqueName(const QString& base);
    // Bytes of the value area in a record: the field's data size; a wide
    // string holds Size x 2 + 2 bytes on a UTF-16 column, else Size + 1.
    int32_t DataSize() const;

    bool OldValueIsEmpty() const;
    bool ValueIsEmpty() const;
    bool IsModified() const;
    bool HasServerValue() const { return !ServerValueExpression().isEmpty(); }
    // The SQL an insert uses for the column instead of a bind value; empty
    // when the value is bound.
    QString ServerValueExpression() const;
    // The SQL for a column whose value is null or empty ("null" at least).
    QString ValueExpression(bool withServerExpression) const;
    // Finds the column in another query that selects the same columns (of
    // the same type), -1 when it has none; reads its value there.
    int FindColumnIndex(TOracleQuery& query) const;
    Variant ReadValue(TOracleQuery& query) const;

private:
    bool valueIsEmpty(bool oldValue) const;

    TOracleFieldInfoList* list_;
};

class TOracleFieldInfoList {
public:
    explicit TOracleFieldInfoList(TOracleDataSet* dataSet) : dataSet_(dataSet) {}
    TOracleFieldInfoList(const TOracleFieldInfoList&) = delete;
    TOracleFieldInfoList& operator=(const TOracleFieldInfoList&) = delete;

    TOracleDataSet* DataSet() const { return dataSet_; }
    int Count() const { return int(items_.size()); }
    TOracleFieldInfo* Items(int index) const { return items_.at(size_t(index)).get(); }
    TOracleFieldInfo* Add();
    void Clear() { items_.clear(); }
    int IndexOf(const TOracleFieldInfo* info) const;

private:
    TOracleDataSet* dataSet_;
    std::vector<std::unique_ptr<TOracleFieldInfo>> items_;
};

TOracleFieldInfo* FieldInfoByIndex(const TOracleFieldInfoList& list, int index);
// The entry whose UniqueName equals the name, ignoring case; nullptr.
TOracleFieldInfo* FieldInfoByName(const TOracleFieldInfoList& list, const QString& name);
// The entry bound to the field, else the one of its name.
TOracleFieldInfo* FieldInfoOfField(const TOracleFieldInfoList& list, const plat::TField* field);
