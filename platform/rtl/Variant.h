#pragma once
// Variant: a value of one of the class library's variant kinds, with its type
// code. Unassigned (varEmpty) and Null (varNull) are different values.
//
// 8-bit text (varString) keeps its bytes; UTF-16 text (varOleStr, varUString)
// is a QString; a byte array is varArray | varByte; a variant array holds
// variants. Conversions follow the class library: numbers to text use the
// format settings' decimal separator, text to numbers accepts it too, Null
// converts to nothing (EVariantError) and Unassigned to 0 or empty text.

#include "DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

enum VarType : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varStrArg = 0x0048,
    varString = 0x0100,
    varUString = 0x0102,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
};

class Variant {
public:
    // Unassigned.
    Variant() = default;
    Variant(int32_t v) : vt_(varInteger), i_(v) {}
    Variant(int64_t v) : vt_(varInt64), i_(v) {}
    Variant(double v) : vt_(varDouble), d_(v) {}
    Variant(bool v) : vt_(varBoolean), i_(v ? 1 : 0) {}
    Variant(const QString& v) : vt_(varOleStr), s_(v) {}
    Variant(const char* utf8) : vt_(varOleStr), s_(QString::fromUtf8(utf8)) {}

    static Variant Null();
    // 8-bit text in the ANSI code page (or any bytes the caller treats as text).
    static Variant fromAnsi(const QByteArray& bytes);
    // UTF-16 text with the type code varUString instead of varOleStr.
    static Variant fromUString(const QString& text);
    static Variant fromDate(TDateTime value);
    static Variant fromCurrency(double value);
    static Variant fromSingle(float value);
    // An integer with one of the integer type codes (2, 3, 16..21).
    static Variant fromInteger(VarType type, int64_t value);
    // A byte array (varArray | varByte).
    static Variant fromBytes(const QByteArray& bytes);
    // A one-dimensional variant array with lower bound 0.
    static Variant array(const QList<Variant>& items);
    static Variant array(qsizetype count);

    // The type code, varArray included.
    uint16_t type() const { return vt_; }
    bool isEmpty() const { return vt_ == varEmpty; }
    bool isNull() const { return vt_ == varNull; }
    // Unassigned or Null.
    bool isClear() const { return vt_ == varEmpty || vt_ == varNull; }
    bool isArray() const { return (vt_ & varArray) != 0; }
    bool isByteArray() const { return vt_ == (varArray | varByte); }
    bool isVariantArray() const { return vt_ == (varArray | varVariant); }
    bool isText() const { return vt_ == varOleStr || vt_ == varString || vt_ == varUString || vt_ == varStrArg; }
    bool isNumeric() const;
    bool isInteger() const;

    // Conversions; each raises EVariantError when the value cannot be
    // converted (Null, a text that is no number, an array).
    int32_t toInt() const;
    int64_t toInt64() const;
    double toDouble() const;
    bool toBool() const;
    TDateTime toDateTime() const;
    // Text of the value; Null and Unassigned give an empty text.
    QString toString() const;
    // 8-bit text: varString as stored, other text through the ANSI code page.
    QByteArray toAnsi() const;
    // The bytes of a byte array, or of 8-bit text.
    QByteArray toBytes() const;

    // The conversions without exceptions.
    bool tryToInt64(int64_t& out) const;
    bool tryToDouble(double& out) const;

    // Variant arrays and byte arrays.
    qsizetype arrayCount() const;
    Variant at(qsizetype index) const;
    void setAt(qsizetype index, const Variant& value);
    QList<Variant> items() const;

    // The value converted to a given type code; Null and Unassigned stay as
    // they are.
    Variant convertedTo(VarType type) const;

    // Same type class and value; texts compare exactly; numbers by value.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

    // Name of a type code as the class library prints it ("Integer", "String").
    static QString typeName(uint16_t type);

private:
    void conversionError(uint16_t to) const;

    uint16_t vt_ = varEmpty;
    int64_t i_ = 0;
    double d_ = 0;
    QString s_;
    QByteArray a_;
    std::shared_ptr<QList<Variant>> list_;
};

// The class library's helpers.
inline bool VarIsNull(const Variant& v) { return v.isNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.isEmpty(); }
inline bool VarIsClear(const Variant& v) { return v.isClear(); }
inline QString VarToStr(const Variant& v) { return v.toString(); }
inline uint16_t VarType_(const Variant& v) { return v.type(); }
