#include "Variant.h"

#include "Ansi.h"
#include "Exception.h"
#include "FormatSettings.h"

#include <cmath>
#include <limits>

namespace {

// Boolean counts as an integer here because its value lives in i_. Callers that turn it into a
// number test for varBoolean first, since True must come out as -1.
bool isIntegerType(uint16_t t)
{
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64: case varBoolean:
        return true;
    default:
        return false;
    }
}

bool isFloatType(uint16_t t) { return t == varSingle || t == varDouble || t == varCurrency || t == varDate; }

// Takes the two words in either case, else a number, where anything but zero is true: "0.5" gives
// true. out is set only when the result is true.
bool textToBool(const QString& s, bool& out)
{
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

} // namespace

Variant Variant::Null()
{
    Variant v;
    v.vt_ = varNull;
    return v;
}

Variant Variant::fromAnsi(const QByteArray& bytes)
{
    Variant v;
    v.vt_ = varString;
    v.a_ = bytes;
    return v;
}

Variant Variant::fromUString(const QString& text)
{
    Variant v(text);
    v.vt_ = varUString;
    return v;
}

Variant Variant::fromDate(TDateTime value)
{
    Variant v(value);
    v.vt_ = varDate;
    return v;
}

Variant Variant::fromCurrency(double value)
{
    // Kept to four decimals, halves rounded away from zero: 1.23456 becomes 12345.6, then 12346,
    // then 1.2346.
    Variant v(std::round(value * 10000.0) / 10000.0);
    v.vt_ = varCurrency;
    return v;
}

Variant Variant::fromSingle(float value)
{
    // The braces matter: with parentheses the line would declare a function v taking a double, not
    // a variable.
    Variant v{double(value)};
    v.vt_ = varSingle;
    return v;
}

// Cuts the value to the width of the type before storing it, so i_ stays within that type's range.
// Too large a value wraps and raises nothing: 300 as varByte is stored as 44. A type not listed,
// varBoolean among them, is stored as varInt64.
Variant Variant::fromInteger(VarType type, int64_t value)
{
    Variant v(value);
    switch (type) {
    case varSmallint: v.i_ = int16_t(value); break;
    case varInteger: v.i_ = int32_t(value); break;
    case varShortInt: v.i_ = int8_t(value); break;
    case varByte: v.i_ = uint8_t(value); break;
    case varWord: v.i_ = uint16_t(value); break;
    case varLongWord: v.i_ = uint32_t(value); break;
    case varInt64: case varUInt64: break;
    default: type = varInt64; break;
    }
    v.vt_ = type;
    return v;
}

Variant Variant::fromBytes(const QByteArray& bytes)
{
    Variant v;
    v.vt_ = varArray | varByte;
    v.a_ = bytes;
    return v;
}

Variant Variant::array(const QList<Variant>& items)
{
    Variant v;
    v.vt_ = varArray | varVariant;
    v.list_ = std::make_shared<QList<Variant>>(items);
    return v;
}

Variant Variant::array(qsizetype count) { return array(QList<Variant>(count)); }

bool Variant::isNumeric() const { return isIntegerType(vt_) || isFloatType(vt_); }

bool Variant::isInteger() const { return isIntegerType(vt_) && vt_ != varBoolean; }

QString Variant::typeName(uint16_t type)
{
    // Names the element type after taking the array flag off, so varArray | varByte reads "Array
    // Byte".
    if (type & varArray)
        return QStringLiteral("Array ") + typeName(type & varTypeMask);
    switch (type) {
    case varEmpty: return QStringLiteral("Empty");
    case varNull: return QStringLiteral("Null");
    case varSmallint: return QStringLiteral("Smallint");
    case varInteger: return QStringLiteral("Integer");
    case varSingle: return QStringLiteral("Single");
    case varDouble: return QStringLiteral("Double");
    case varCurrency: return QStringLiteral("Currency");
    case varDate: return QStringLiteral("Date");
    case varOleStr: return QStringLiteral("OleStr");
    case varBoolean: return QStringLiteral("Boolean");
    case varVariant: return QStringLiteral("Variant");
    case varShortInt: return QStringLiteral("ShortInt");
    case varByte: return QStringLiteral("Byte");
    case varWord: return QStringLiteral("Word");
    case varLongWord: return QStringLiteral("LongWord");
    case varInt64: return QStringLiteral("Int64");
    case varUInt64: return QStringLiteral("UInt64");
    case varStrArg: return QStringLiteral("StrArg");
    case varString: return QStringLiteral("String");
    case varUString: return QStringLiteral("UnicodeString");
    default: return QStringLiteral("Unknown");
    }
}

// Always raises, so the return statements that follow its calls are not reached; they only give
// each path a value.
void Variant::conversionError(uint16_t to) const
{
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(typeName(vt_), typeName(to)));
}

bool Variant::tryToInt64(int64_t& out) const
{
    if (vt_ == varEmpty) {
        out = 0;
        return true;
    }
    if (isIntegerType(vt_)) {
        out = vt_ == varBoolean ? (i_ ? -1 : 0) : i_;
        return true;
    }
    if (isFloatType(vt_)) {
        // With the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5
        // gives 4.
        const double r = std::nearbyint(d_); // banker's rounding, as the library rounds
        // The upper bound is exclusive because the constant is 2^63 as a double, one more than
        // int64_t can hold. Written as a negated range, the test also turns away NaN, for which
        // both comparisons are false; casting either would be undefined.
        if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
            return false;
        out = int64_t(r);
        return true;
    }
    if (isText()) {
        const QString s = toString();
        // Whole numbers are tried first because a double holds only 53 bits exactly, and a long
        // integer read as one could lose its last digits.
        if (TryStrToInt64(s, out))
            return true;
        double d = 0;
        if (TryStrToFloat(s, d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
            out = int64_t(std::nearbyint(d));
            return true;
        }
        bool b = false;
        if (textToBool(s, b)) {
            out = b ? -1 : 0;
            return true;
        }
    }
    return false;
}

bool Variant::tryToDouble(double& out) const
{
    if (vt_ == varEmpty) {
        out = 0;
        return true;
    }
    if (isIntegerType(vt_)) {
        out = vt_ == varBoolean ? (i_ ? -1.0 : 0.0) : double(i_);
        return true;
    }
    if (isFloatType(vt_)) {
        out = d_;
        return true;
    }
    if (isText()) {
        const QString s = toString();
        if (TryStrToFloat(s, out))
            return true;
        // Text that is no number may still be a date, which then yields its TDateTime value.
        // toDateTime tries the two in the opposite order, so text that reads as both can give
        // different results.
        TDateTime dt = 0;
        if (TryStrToDateTime(s, dt)) {
            out = dt;
            return true;
        }
    }
    return false;
}

int32_t Variant::toInt() const
{
    int64_t v = 0;
    // The value is rounded in 64 bits and then checked, so 2147483648 raises an error where a bare
    // cast would wrap to a negative number.
    if (!tryToInt64(v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        conversionError(varInteger);
    return int32_t(v);
}

int64_t Variant::toInt64() const
{
    int64_t v = 0;
    if (!tryToInt64(v))
        conversionError(varInt64);
    return v;
}

double Variant::toDouble() const
{
    double v = 0;
    if (!tryToDouble(v))
        conversionError(varDouble);
    return v;
}

bool Variant::toBool() const
{
    if (vt_ == varEmpty)
        return false;
    if (isIntegerType(vt_))
        return i_ != 0;
    // Compared without rounding: 0.4 is true here although toInt64 gives 0 for it.
    if (isFloatType(vt_))
        return d_ != 0;
    if (isText()) {
        bool b = false;
        if (textToBool(toString(), b))
            return b;
    }
    // Null ends here as well as text that is neither a word nor a number; only Empty counts as
    // false.
    conversionError(varBoolean);
    return false;
}

TDateTime Variant::toDateTime() const
{
    if (vt_ == varEmpty)
        return 0;
    if (isText()) {
        TDateTime dt = 0;
        if (TryStrToDateTime(toString(), dt))
            return dt;
        double d = 0;
        if (TryStrToFloat(toString(), d))
            return d;
        conversionError(varDate);
    }
    // Numbers are taken as the date value itself; Null and arrays fail in tryToDouble and raise.
    double v = 0;
    if (!tryToDouble(v))
        conversionError(varDate);
    return v;
}

QString Variant::toString() const
{
    switch (vt_) {
    case varEmpty:
    case varNull:
        return {};
    case varOleStr:
    case varUString:
    case varStrArg:
        return s_;
    case varString:
        return plat::ansi::decode(a_);
    case varBoolean:
        return i_ ? QStringLiteral("True") : QStringLiteral("False");
    case varDate:
        return DateTimeToStr(d_);
    case varSingle:
        // A single shows the 7 digits it holds, not the noise of its double form.
        return FloatToStr(QString::number(float(d_), 'g', 7).toDouble());
    case varDouble:
    case varCurrency:
        return FloatToStr(d_);
    default:
        break;
    }
    if (isIntegerType(vt_))
        return QString::number(i_);
    if (isByteArray())
        return plat::ansi::decode(a_);
    conversionError(varOleStr);
    return {};
}

QByteArray Variant::toAnsi() const
{
    // The stored bytes go out untouched; a trip through toString would decode and encode them
    // again, which can change bytes the code page does not map.
    if (vt_ == varString || isByteArray())
        return a_;
    return plat::ansi::encode(toString());
}

QByteArray Variant::toBytes() const
{
    if (vt_ == varString || isByteArray())
        return a_;
    if (isVariantArray()) {
        QByteArray out;
        // Each item must convert to a 32-bit integer or the call raises; of that only the low 8
        // bits are kept.
        for (const Variant& v : *list_)
            out += char(v.toInt());
        return out;
    }
    conversionError(varArray | varByte);
    return {};
}

// A value that is no array counts 0, so at() and setAt() refuse every index on it and need no type
// test of their own.
qsizetype Variant::arrayCount() const
{
    if (isByteArray())
        return a_.size();
    if (list_)
        return list_->size();
    return 0;
}

Variant Variant::at(qsizetype index) const
{
    if (index < 0 || index >= arrayCount())
        throw EVariantError(QStringLiteral("Variant or safe array index out of bounds"));
    // The cast to uint8_t keeps a byte of 0xFF at 255; where char is signed it would otherwise
    // arrive as -1.
    if (isByteArray())
        return fromInteger(varByte, uint8_t(a_.at(index)));
    return list_->at(index);
}

void Variant::setAt(qsizetype index, const Variant& value)
{
    if (index < 0 || index >= arrayCount())
        throw EVariantError(QStringLiteral("Variant or safe array index out of bounds"));
    if (isByteArray()) {
        a_[index] = char(value.toInt());
        return;
    }
    // The list is held by shared pointer, so it is copied before the write when another variant
    // holds it too. Without this the change would show in that variant as well.
    if (list_.use_count() > 1)
        list_ = std::make_shared<QList<Variant>>(*list_);
    (*list_)[index] = value;
}

QList<Variant> Variant::items() const
{
    if (list_)
        return *list_;
    // A byte array is spread into one varByte variant per byte; a value that is no array gives an
    // empty list.
    QList<Variant> out;
    for (qsizetype i = 0; i < arrayCount(); ++i)
        out << at(i);
    return out;
}

Variant Variant::convertedTo(VarType type) const
{
    // A clear variant comes back with its own type, whatever type was asked for, and raises
    // nothing.
    if (isClear() || vt_ == type)
        return *this;
    switch (type) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        // The narrowing is left to fromInteger, so 70000 as varSmallint becomes 4464, unlike
        // toInt, which checks its range.
        return fromInteger(type, toInt64());
    case varInt64: case varUInt64:
        return fromInteger(type, toInt64());
    case varSingle: return fromSingle(float(toDouble()));
    case varDouble: return Variant(toDouble());
    case varCurrency: return fromCurrency(toDouble());
    case varDate: return fromDate(toDateTime());
    case varBoolean: return Variant(toBool());
    case varOleStr: return Variant(toString());
    case varUString: return fromUString(toString());
    case varString: return fromAnsi(toAnsi());
    default:
        conversionError(type);
        return {};
    }
}

bool Variant::operator==(const Variant& other) const
{
    if (vt_ == other.vt_) {
        switch (vt_) {
        case varEmpty: case varNull: return true;
        case varString: return a_ == other.a_;
        default: break;
        }
        if (isByteArray())
            return a_ == other.a_;
        // Lists are compared item by item through this same operator, so nested arrays are
        // compared in depth.
        if (list_ || other.list_)
            return list_ && other.list_ && *list_ == *other.list_;
        if (isText())
            return s_ == other.s_;
        if (isIntegerType(vt_))
            return i_ == other.i_;
        return d_ == other.d_;
    }
    if (isClear() || other.isClear())
        return false;
    // Text of different kinds is compared after decoding, so an 8-bit string can equal a UTF-16
    // one.
    if (isText() && other.isText())
        return toString() == other.toString();
    if (isNumeric() && other.isNumeric()) {
        // Two integers are compared as stored, not as doubles, where 2^53 and 2^53 + 1 would look
        // equal.
        if (isIntegerType(vt_) && isIntegerType(other.vt_))
            return i_ == other.i_;
        return toDouble() == other.toDouble();
    }
    // Text never equals a number here: "1" and 1 differ, as no conversion is tried between the
    // two.
    return false;
}
