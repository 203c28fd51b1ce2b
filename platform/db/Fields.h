#pragma once
// Fields: the typed view of one column of a data set's current record.
//
// A field reads and writes its value through its data set:
// GetData/SetData call TDataSet::GetFieldData/SetFieldData, which reach the
// record buffer of the data set's current state. Every typed accessor
// (AsString, AsInteger, Value, Text ...) goes through them, so a derived
// data set decides where the value lives by state (browse, edit, calculated
// fields, filter, old value ...).
//
// Native buffer forms (what TDataSet::GetFieldData(field, buffer) fills and
// SetFieldData(field, buffer) takes; DataSize() bytes):
//   ftString        Size + 1 bytes: UTF-8 text, NUL-terminated (the 8-bit
//                   text of this platform; a value cut to Size bytes never
//                   splits a character)
//   ftWideString    (Size + 1) x 2 bytes: UTF-16 text, a zero character last
//   ftSmallint      int16      ftWord   uint16     ftInteger  int32
//   ftLargeint      int64      ftBoolean int16 (0 false, -1 true)
//   ftFloat, ftCurrency, ftBCD   double
//   ftDate          int32: days since 0001-01-01 plus one (TTimeStamp.Date)
//   ftTime          int32: milliseconds since midnight
//   ftDateTime      double: milliseconds since 0001-01-01 (TimeStampToMSecs)
// The platform form (nativeFormat false) is the same except for the three
// date-time types, which are a TDateTime (double, 8 bytes). BLOB fields
// (memo, wide memo, BLOB, graphic, Oracle BLOB and CLOB) have no buffer
// form: GetFieldData(field, nullptr) says whether they hold a value, and the
// bytes come through TDataSet::CreateBlobStream. Memo bytes are UTF-8, wide
// memo bytes UTF-16 little-endian, BLOB bytes as they are.
//
// Writing: SetData refuses on a closed data set and outside the write
// states (dsEditModes, calculating, filter, new value, internal calc) with
// "Dataset not in edit or insert mode"; the data set's own SetFieldData
// runs Validate (OnValidate, which reads the value being written) and sends
// deFieldChange, from which OnChange fires. A field's ReadOnly does not stop
// writes from code: data-aware controls ask CanModify.
//
// Ownership: a data set owns its fields (TFields). Default fields are made
// at open from the field definitions and destroyed at close; persistent
// fields are added by the application before opening (TFields::Add) and
// stay.

#include "DBTypes.h"
#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace plat {

class TDataSet;
class TField;
class TFields;

using TFieldNotifyEvent = std::function<void(TField* sender)>;
// Text of a field for a control: displayText is true for the text shown
// while not editing, false for the text to edit.
using TFieldGetTextEvent = std::function<void(TField* sender, QString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const QString& text)>;

class TField {
public:
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // ---- identity
    QString FieldName() const { return fieldName_; }
    // Raises on an open data set for data fields.
    void SetFieldName(const QString& name);
    QString FullName() const { return fieldName_; }
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
    // The label, else the name: what messages call the field.
    QString DisplayName() const { return DisplayLabel(); }
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    // Only while the data set is closed (or opening).
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    bool Lookup() const { return fieldKind_ == fkLookup; }
    // The definition's number for data and internal-calc fields bound to
    // one, -1 for calculated and lookup fields, 0 while unbound.
    int32_t FieldNo() const { return fieldNo_; }
    // For calculated and lookup fields: the offset of the field's slot in
    // the data set's calculated-fields area (one null byte, then DataSize
    // bytes), set when the fields are bound.
    int32_t Offset() const { return offset_; }
    TDataSet* DataSet() const { return dataSet_; }
    // Position among the data set's fields, -1 without data set.
    int Index() const;

    // ---- size
    int32_t Size() const { return size_; }
    // Only while the data set is closed; types without size ignore it.
    virtual void SetSize(int32_t size);
    // Bytes of the native buffer form.
    virtual int32_t DataSize() const { return 0; }
    virtual bool IsBlob() const { return false; }

    // ---- properties
    bool ReadOnly = false;
    bool Required = false;
    bool Visible = true;
    QString Origin;
    QString DefaultExpression;
    TProviderFlags ProviderFlags{pfInWhere, pfInUpdate};
    // Characters a control lets the user type (codes 0 to 255; a character
    // above 255 counts as code 255).
    std::bitset<256> ValidChars;
    bool IsValidChar(QChar c) const;
    int32_t DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
    void SetDisplayWidth(int32_t width) { displayWidth_ = width; }
    // True when the data set lets this field be changed: a data field,
    // not read-only, on a data set that can be modified.
    virtual bool CanModify() const;

    // ---- lookup fields: the key fields of this data set (";" list)
    // looked up in LookupKeyFields of LookupDataSet, giving its
    // LookupResultField.
    QString KeyFields;
    QPointer<TDataSet> LookupDataSet;
    QString LookupKeyFields;
    QString LookupResultField;

    // ---- events
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;
    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;

    // ---- values
    virtual bool IsNull() const;
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    virtual Variant AsVariant() const;
    virtual void SetAsVariant(const Variant& value);
    virtual QString AsString() const;
    virtual void SetAsString(const QString& value);
    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t value);
    virtual int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(int64_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual double AsCurrency() const { return AsFloat(); }
    virtual void SetAsCurrency(double value) { SetAsFloat(value); }
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual QByteArray AsBytes() const;
    virtual void SetAsBytes(const QByteArray& value);
    // The text to edit (OnGetText with displayText false, else EditFormat or
    // AsString) and the text to show (displayText true, DisplayFormat).
    QString Text() const;
    void SetText(const QString& text);
    QString DisplayText() const;
    // Null.
    virtual void Clear();
    // The value in the old-value, new-value and current-value states.
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& value);
    Variant CurValue() const;
    // Asks the data set's controls to focus the control of this field.
    void FocusControl();

    // ---- buffers
    // True when the field has a value; copies it to buffer when given.
    bool GetData(void* buffer, bool nativeFormat = true) const;
    void SetData(const void* buffer, bool nativeFormat = true);
    // Runs OnValidate with the value about to be written; a data set's
    // SetFieldData calls it before it stores the value. Reading the field
    // inside OnValidate gives that value.
    void Validate(const void* buffer);
    // Called after a post, cancel or delete: a BLOB field forgets that it
    // was modified (and lets the data set close its value).
    virtual void FreeBuffers() {}
    // Fires OnChange.
    virtual void Change();

protected:
    explicit TField(TFieldType type, int32_t defaultSize = 0);
    // The default text of the value; displayText as in OnGetText.
    virtual void GetText(QString& text, bool displayText) const;
    virtual int32_t DefaultDisplayWidth() const { return 10; }
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void RangeError(double value, double min, double max) const;
    void CheckInactive() const;
    void setDataType(TFieldType type) { dataType_ = type; }

private:
    friend class TDataSet;
    friend class TFields;

    QString fieldName_;
    QString displayLabel_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int32_t size_;
    int32_t fieldNo_ = 0;
    int32_t offset_ = 0;
    int32_t displayWidth_ = 0;
    TDataSet* dataSet_ = nullptr;

    // The value being written, while SetData or Validate runs.
    struct Pending {
        bool set = false;
        const void* buffer = nullptr;
        bool native = true;
    };
    Pending pending_;
    bool validating_ = false;
};

// ---------------------------------------------------------------- text fields

class TStringField : public TField {
public:
    TStringField() : TField(ftString, 20) {}
    int32_t DataSize() const override { return Size() + 1; }
    void SetSize(int32_t size) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override;
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;

protected:
    explicit TStringField(TFieldType type) : TField(type, 20) {}
    int32_t DefaultDisplayWidth() const override { return Size(); }
};

class TWideStringField : public TStringField {
public:
    TWideStringField() : TStringField(ftWideString) {}
    int32_t DataSize() const override { return (Size() + 1) * 2; }
    QString AsString() const override;
    void SetAsString(const QString& value) override;
};

// ---------------------------------------------------------------- numbers

class TNumericField : public TField {
public:
    // FormatFloat patterns for the shown and the edited text; empty for the
    // plain number.
    QString DisplayFormat;
    QString EditFormat;
    // Null and Unassigned clear the field, text goes through SetAsString,
    // integers through SetAsLargeInt, other numbers through SetAsFloat.
    void SetAsVariant(const Variant& value) override;

protected:
    TNumericField(TFieldType type, int32_t defaultSize = 0);
    // The pattern of the shown (or the edited) text.
    QString formatFor(bool displayText) const;
};

// The integer fields, 16 to 64 bits; each keeps to its type's range and,
// when MinValue or MaxValue is set, to its own.
class TIntegerField : public TNumericField {
public:
    TIntegerField() : TIntegerField(ftInteger, INT32_MIN, INT32_MAX) {}
    int32_t DataSize() const override { return 4; }
    // Both 0: only the type's own range applies.
    int64_t MinValue = 0;
    int64_t MaxValue = 0;
    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    double AsFloat() const override { return double(AsLargeInt()); }
    void SetAsFloat(double value) override;
    bool AsBoolean() const override { return AsLargeInt() != 0; }
    void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }

protected:
    TIntegerField(TFieldType type, int64_t minRange, int64_t maxRange);
    void GetText(QString& text, bool displayText) const override;
    // The value of the buffer form and back.
    virtual int64_t readBuffer(bool& present) const;
    virtual void writeBuffer(int64_t value);

private:
    int64_t minRange_;
    int64_t maxRange_;
};

class TSmallintField : public TIntegerField {
public:
    TSmallintField() : TIntegerField(ftSmallint, -32768, 32767) {}
    int32_t DataSize() const override { return 2; }

protected:
    int64_t readBuffer(bool& present) const override;
    void writeBuffer(int64_t value) override;
};

class TWordField : public TIntegerField {
public:
    TWordField() : TIntegerField(ftWord, 0, 65535) {}
    int32_t DataSize() const override { return 2; }

protected:
    int64_t readBuffer(bool& present) const override;
    void writeBuffer(int64_t value) override;
};

// Its value is a 64-bit variant.
class TLargeintField : public TIntegerField {
public:
    TLargeintField() : TIntegerField(ftLargeint, INT64_MIN, INT64_MAX) {}
    int32_t DataSize() const override { return 8; }
    Variant AsVariant() const override;

protected:
    int32_t DefaultDisplayWidth() const override { return 15; }
    int64_t readBuffer(bool& present) const override;
    void writeBuffer(int64_t value) override;
};

class TFloatField : public TNumericField {
public:
    TFloatField() : TFloatField(ftFloat) {}
    int32_t DataSize() const override { return 8; }
    // Significant digits of the plain text.
    int32_t Precision = 15;
    // Shown as money (the format settings' currency string).
    bool Currency = false;
    // Both 0: no range.
    double MinValue = 0;
    double MaxValue = 0;
    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override { SetAsFloat(value); }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override { SetAsFloat(double(value)); }
    double AsFloat() const override;
    void SetAsFloat(double value) override;

protected:
    explicit TFloatField(TFieldType type) : TNumericField(type) {}
    void GetText(QString& text, bool displayText) const override;
};

class TCurrencyField : public TFloatField {
public:
    TCurrencyField() : TFloatField(ftCurrency) { Currency = true; }
};

// A decimal field; its native form is a double like the float fields, its
// value a currency variant. Size is the number of decimals.
class TBCDField : public TFloatField {
public:
    TBCDField() : TFloatField(ftBCD) { SetSize(4); Currency = false; }
    Variant AsVariant() const override;
};

class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean) {}
    int32_t DataSize() const override { return 2; }
    // "True;False": the texts of the two values.
    QString DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const QString& values);
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(int32_t value) override { SetAsBoolean(value != 0); }

protected:
    int32_t DefaultDisplayWidth() const override { return 5; }

private:
    QString displayValues_ = QStringLiteral("True;False");
    QString trueText_ = QStringLiteral("True");
    QString falseText_ = QStringLiteral("False");
};

// ---------------------------------------------------------------- dates

class TDateTimeField : public TField {
public:
    TDateTimeField() : TDateTimeField(ftDateTime) {}
    int32_t DataSize() const override { return 8; }
    // FormatDateTime pattern of the shown text; empty for the format
    // settings' short date and long time.
    QString DisplayFormat;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;

protected:
    explicit TDateTimeField(TFieldType type) : TField(type) {}
    void GetText(QString& text, bool displayText) const override;
    int32_t DefaultDisplayWidth() const override { return 18; }
    virtual QString defaultText(TDateTime value) const;
    virtual TDateTime parse(const QString& text) const;
};

class TDateField : public TDateTimeField {
public:
    TDateField() : TDateTimeField(ftDate) {}
    int32_t DataSize() const override { return 4; }

protected:
    QString defaultText(TDateTime value) const override;
    TDateTime parse(const QString& text) const override;
};

class TTimeField : public TDateTimeField {
public:
    TTimeField() : TDateTimeField(ftTime) {}
    int32_t DataSize() const override { return 4; }

protected:
    QString defaultText(TDateTime value) const override;
    TDateTime parse(const QString& text) const override;
};

// ---------------------------------------------------------------- BLOBs

// A field whose value lives outside the record buffer and is read and
// written through the data set's BLOB streams. Writing marks it Modified
// (until the record is posted or cancelled); while modified, IsNull asks
// the stream (an empty value is null).
class TBlobField : public TField {
public:
    TBlobField() : TBlobField(ftBlob) {}
    bool IsBlob() const override { return true; }
    TFieldType BlobType() const { return DataType(); }
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    int64_t BlobSize() const;
    bool IsNull() const override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray& value) override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    void Clear() override;
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;
    void FreeBuffers() override;

protected:
    explicit TBlobField(TFieldType type) : TField(type) {}
    void GetText(QString& text, bool displayText) const override;

private:
    bool modified_ = false;
};

// Text in a BLOB, as UTF-8 bytes.
class TMemoField : public TBlobField {
public:
    TMemoField() : TBlobField(ftMemo) {}
    Variant AsVariant() const override;
    QString AsString() const override;
    void SetAsString(const QString& value) override;

protected:
    explicit TMemoField(TFieldType type) : TBlobField(type) {}
};

// Text in a BLOB, as UTF-16 little-endian bytes.
class TWideMemoField : public TMemoField {
public:
    TWideMemoField() : TMemoField(ftWideMemo) {}
    QString AsString() const override;
    void SetAsString(const QString& value) override;
};

class TGraphicField : public TBlobField {
public:
    TGraphicField() : TBlobField(ftGraphic) {}
};

// The Oracle LOB types reuse the BLOB and memo classes with their own type.
class TOraBlobField : public TBlobField {
public:
    TOraBlobField() : TBlobField(ftOraBlob) {}
};

class TOraClobField : public TMemoField {
public:
    TOraClobField() : TMemoField(ftOraClob) {}
};

// A new field of the class for a field type, or nullptr for types without
// one (ftUnknown, ftCursor, ...).
std::unique_ptr<TField> CreateFieldOfType(TFieldType type);

// ---------------------------------------------------------------- the field list

class TFields {
public:
    explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;
    ~TFields();

    TDataSet* DataSet() const { return dataSet_; }
    int Count() const { return int(items_.size()); }
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }

    // Adds a field at the end (persistent fields: before the data set
    // opens). Raises "Field name missing" for a field without a name and
    // "Duplicate field name 'X'" for a name already there.
    TField* Add(std::unique_ptr<TField> field);
    template <class F> F* Add(const QString& name, TFieldKind kind = fkData, int32_t size = -1)
    {
        auto f = std::make_unique<F>();
        f->SetFieldName(name);
        f->SetFieldKind(kind);
        if (size >= 0)
            f->SetSize(size);
        return static_cast<F*>(Add(std::move(f)));
    }
    std::unique_ptr<TField> Remove(TField* field);
    void Clear();

    int IndexOf(const TField* field) const;
    // By name without regard to case.
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;
    TField* FieldByNumber(int32_t fieldNo) const;
    QStringList FieldNames() const;

private:
    TDataSet* dataSet_;
    std::vector<std::unique_ptr<TField>> items_;
};

} // namespace plat
