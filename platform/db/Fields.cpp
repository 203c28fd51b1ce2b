/*
 * Converts between the values callers read and write and the buffers a data set keeps for its
 * fields, and holds the list of a data set's fields. Typed setters check or cut a value, build a
 * buffer and pass it to SetData; typed getters fill a local buffer through GetData, where false
 * means null. BLOB fields read and write their contents through streams the data set creates.
 * SetData, Validate and GetData share pending_ and validating_, so an OnValidate handler reads the
 * value about to be stored instead of the old one. TFields owns the fields and keeps each one's
 * dataSet_ pointer in step with its membership.
 */
#include "Fields.h"

#include "DataSet.h"
#include "FormatSettings.h"

#include <QIODevice>

#include <cmath>
#include <cstring>
#include <limits>

namespace plat {

namespace {

bool isDateTimeType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// UTF-8 bytes of a text, cut to at most maxBytes without splitting a
// character.
QByteArray utf8Cut(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    // After this test bytes[maxBytes] exists, so the loop below can look at the first byte left
    // out. For "aé" (61 C3 A9) and maxBytes 2, bytes[2] is the continuation byte A9, n drops to 1
    // at the lead byte C3, and "a" remains.
    if (bytes.size() <= maxBytes)
        return bytes;
    int n = maxBytes < 0 ? 0 : maxBytes;
    // bytes[n] is the first byte left out; when it continues a character,
    // that character started before n and goes as well.
    while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

// Text of NUL-terminated UTF-8 bytes; an incomplete character at the end
// (bytes another writer cut) is dropped rather than shown as garbage.
QString utf8Text(const char* data, qsizetype maxBytes)
{
    // The limit matters as much as the NUL: a text that fills the buffer has no terminator, and
    // the scan must not run past it.
    qsizetype n = 0;
    while (n < maxBytes && data[n] != 0)
        ++n;
    // Steps back over the continuation bytes at the end to the byte that should lead them; back
    // counts them. The cap of 4 bounds the walk on bytes that are not UTF-8.
    qsizetype start = n;
    int back = 0;
    while (start > 0 && back < 4 && (uchar(data[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++back;
    }
    if (start > 0) {
        const uchar lead = uchar(data[start - 1]);
        // The number of continuation bytes the lead byte calls for. With 61 E2 82, back is 1 and
        // E2 needs 2, so the text ends before E2 and "a" is returned; a complete or plain ASCII
        // ending keeps n.
        const int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (need > back)
            n = start - 1;
    }
    return QString::fromUtf8(data, n);
}

} // namespace

// ---------------------------------------------------------------- TField

TField::TField(TFieldType type, int32_t defaultSize) : dataType_(type), size_(defaultSize)
{
    // Every character is allowed at first; the numeric classes narrow the set in their
    // constructors.
    ValidChars.set();
}

TField::~TField() = default;

void TField::SetFieldName(const QString& name)
{
    if (name == fieldName_)
        return;
    if (dataSet_) {
        // Data fields are tied to the cursor's definitions by name, so their name is fixed while
        // the data set is open. Fields of other kinds may still be renamed.
        if (dataSet_->Active() && fieldKind_ == fkData)
            DatabaseError(dbText(dbtext::DataSetOpen), dataSet_);
        // FindField ignores case, so it can return this very field; the test against this lets
        // "id" become "ID".
        if (TField* other = dataSet_->FindField(name); other && other != this)
            DatabaseError(dbText(dbtext::DuplicateFieldName, name), dataSet_);
    }
    fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (kind == fieldKind_)
        return;
    // Checked only after the equality test, so setting the kind it already has is harmless on an
    // open data set.
    CheckInactive();
    fieldKind_ = kind;
}

int TField::Index() const { return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1; }

void TField::SetSize(int32_t size)
{
    CheckInactive();
    size_ = size;
}

void TField::CheckInactive() const
{
    // A field without a data set passes, which lets size and kind be set before the field is added
    // to a list.
    if (dataSet_ && dataSet_->Active())
        DatabaseError(dbText(dbtext::DataSetOpen), dataSet_);
}

// All characters above 255 share bit 255. Text fields therefore accept them by default, while
// numeric fields, which clear that bit, refuse them.
bool TField::IsValidChar(QChar c) const { return ValidChars.test(c.unicode() > 255 ? 255 : c.unicode()); }

bool TField::CanModify() const
{
    // Needs a bound data field: a fieldNo_ of 0 or less, another kind or a missing data set each
    // make it false before the data set itself is asked.
    return !ReadOnly && fieldNo_ > 0 && fieldKind_ == fkData && dataSet_ && dataSet_->CanModify();
}

void TField::AccessError(const char* typeName) const
{
    // Has to leave by exception, since the value-returning accessors below have no return
    // statement after calling it.
    DatabaseError(dbText(dbtext::FieldAccessError, DisplayName(), QString::fromLatin1(typeName)), dataSet_);
}

void TField::RangeError(double value, double min, double max) const
{
    DatabaseError(dbText(dbtext::FieldRangeError, FloatToStr(value), DisplayName(), FloatToStr(min), FloatToStr(max)),
                  dataSet_);
}

// A null buffer asks only whether a value is present; nothing is copied.
bool TField::IsNull() const { return !GetData(nullptr); }

Variant TField::AsVariant() const { AccessError("Variant"); }
void TField::SetAsVariant(const Variant&) { AccessError("Variant"); }
// The one default accessor that does not raise: it gives the type name in parentheses, so GetText
// works for a class without a text form of its own.
QString TField::AsString() const { return QLatin1Char('(') + FieldTypeName(dataType_) + QLatin1Char(')'); }
void TField::SetAsString(const QString&) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
QByteArray TField::AsBytes() const
{
    // The raw native buffer, DataSize() bytes long. An empty result stands for null as well as for
    // a type without a fixed size.
    QByteArray out(DataSize(), 0);
    if (out.isEmpty() || !GetData(out.data()))
        return {};
    return out;
}
void TField::SetAsBytes(const QByteArray& value)
{
    if (value.isEmpty()) {
        Clear();
        return;
    }
    // The data set expects a full native buffer, so shorter input is padded with zeros and longer
    // input is cut. Two bytes given to a 4-byte field leave the last two bytes zero.
    QByteArray buf(DataSize(), 0);
    std::memcpy(buf.data(), value.constData(), size_t(std::min(buf.size(), value.size())));
    SetData(buf.constData());
}

void TField::GetText(QString& text, bool) const { text = AsString(); }

QString TField::Text() const
{
    QString text;
    // A handler replaces GetText entirely and starts from an empty string; its last argument is
    // false for the editing text and true for the display text.
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, false);
    else
        GetText(text, false);
    return text;
}

void TField::SetText(const QString& text)
{
    // A handler takes over the whole assignment: unless it sets the field itself, nothing is
    // stored.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetAsString(text);
}

QString TField::DisplayText() const
{
    QString text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    else
        GetText(text, true);
    return text;
}

// A null buffer means null all the way down: SetData passes it on, and GetData reports it as no
// value during validation.
void TField::Clear() { SetData(nullptr); }

Variant TField::OldValue() const
{
    if (!dataSet_)
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    return dataSet_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}

Variant TField::NewValue() const
{
    if (!dataSet_)
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    return dataSet_->GetStateFieldValue(dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const Variant& value)
{
    if (!dataSet_)
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    dataSet_->SetStateFieldValue(dsNewValue, this, value);
}

Variant TField::CurValue() const
{
    if (!dataSet_)
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    return dataSet_->GetStateFieldValue(dsCurValue, const_cast<TField*>(this));
}

void TField::FocusControl()
{
    if (!dataSet_ || !dataSet_->Active())
        return;
    // The event carries the address of this local pointer, not the field itself. A receiver has to
    // dereference it once more and must not keep it after DataEvent returns.
    TField* field = this;
    dataSet_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&field));
}

bool TField::GetData(void* buffer, bool nativeFormat) const
{
    // While OnValidate runs, reads are answered from the buffer being stored, so the handler sees
    // the new value through the usual accessors. A null pending buffer means the field is being
    // cleared and reads as null.
    if (validating_) {
        if (!pending_.buffer)
            return false;
        if (buffer) {
            if (pending_.native == nativeFormat) {
                // A date in non-native form is a double whatever the field's DataSize() is; for
                // every other case here the field's size applies.
                const int32_t n = nativeFormat || !isDateTimeType(dataType_) ? DataSize() : int32_t(sizeof(double));
                std::memcpy(buffer, pending_.buffer, size_t(n));
            } else {
                // The reader wants the other form than the writer supplied, for instance native
                // bytes while SetAsDateTime passed a double, so the data set converts between
                // them.
                dataSet_->DataConvert(const_cast<TField*>(this), pending_.buffer, buffer, nativeFormat);
            }
        }
        return true;
    }
    if (!dataSet_)
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    return dataSet_->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat)
{
    if (!dataSet_)
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    // Saved and put back rather than cleared, so that a handler which sets the field again does
    // not lose the outer call's pending value. The buffer is only borrowed: pending_ must not
    // outlive this call, also when SetFieldData throws.
    const Pending saved = pending_;
    pending_ = Pending{true, buffer, nativeFormat};
    try {
        dataSet_->SetFieldData(this, buffer, nativeFormat);
    } catch (...) {
        pending_ = saved;
        throw;
    }
    pending_ = saved;
}

void TField::Validate(const void* buffer)
{
    if (!OnValidate)
        return;
    const Pending saved = pending_;
    // Inside SetData the pending buffer and its format are already known and are kept. Called on
    // its own, Validate takes the buffer to be in native form.
    if (!pending_.set)
        pending_ = Pending{true, buffer, true};
    validating_ = true;
    try {
        OnValidate(this);
    } catch (...) {
        // Must be reset before the exception leaves, or GetData would go on reading through
        // pending_ after the caller's buffer is gone. An exception from the handler is how a value
        // is refused.
        validating_ = false;
        pending_ = saved;
        throw;
    }
    validating_ = false;
    pending_ = saved;
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- TStringField

void TStringField::SetSize(int32_t size)
{
    if (size < 0)
        DatabaseError(QStringLiteral("Invalid field size"), DataSet());
    TField::SetSize(size);
}

QString TStringField::AsString() const
{
    QByteArray buf(DataSize(), 0);
    // The buffer is zero-filled and DataSize() bytes long; null gives an empty string, so only
    // IsNull or AsVariant tells null from empty text.
    if (!GetData(buf.data()))
        return {};
    return utf8Text(buf.constData(), buf.size());
}

void TStringField::SetAsString(const QString& value)
{
    // The buffer is the whole native form: the data set copies DataSize()
    // bytes from it.
    const QByteArray text = utf8Cut(value, Size());
    // Size() counts UTF-8 bytes here, and text over it is cut without an error: with size 3, "abé"
    // takes 4 bytes and is stored as "ab". DataSize() must be at least Size() for the copy to fit;
    // the zeros after the text end it for utf8Text.
    QByteArray buf(DataSize(), '\0');
    std::memcpy(buf.data(), text.constData(), size_t(text.size()));
    SetData(buf.constData());
}

Variant TStringField::AsVariant() const
{
    if (IsNull())
        return Variant::Null();
    return Variant(AsString());
}

void TStringField::SetAsVariant(const Variant& value)
{
    if (value.isClear())
        Clear();
    else
        SetAsString(value.toString());
}

int32_t TStringField::AsInteger() const { return StrToInt(AsString().trimmed()); }
void TStringField::SetAsInteger(int32_t value) { SetAsString(QString::number(value)); }

int64_t TStringField::AsLargeInt() const
{
    const QString s = AsString().trimmed();
    int64_t v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

void TStringField::SetAsLargeInt(int64_t value) { SetAsString(QString::number(value)); }
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

bool TStringField::AsBoolean() const
{
    const QString s = AsString();
    // Only the first character counts: "Yes" and "true" are true, while "1", an empty text and
    // null are false.
    return !s.isEmpty() && QStringLiteral("TtYy").contains(s.at(0));
}

void TStringField::SetAsBoolean(bool value) { SetAsString(value ? QStringLiteral("T") : QStringLiteral("F")); }
TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString()); }
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

// ---------------------------------------------------------------- TWideStringField

QString TWideStringField::AsString() const
{
    // One UTF-16 unit more than Size() for the terminator. This class uses the non-native form, so
    // the data set converts between its own layout and these units.
    const int32_t units = Size() + 1;
    std::vector<char16_t> buf(size_t(units), 0);
    if (!GetData(buf.data(), false))
        return {};
    int32_t n = 0;
    while (n < units && buf[size_t(n)] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar*>(buf.data()), n);
}

void TWideStringField::SetAsString(const QString& value)
{
    // Size() counts UTF-16 units here, and longer text is cut silently. With size 3, "ab" followed
    // by a surrogate pair has 4 units; unit 2 would be a lone high surrogate, so n drops to 2 and
    // "ab" is stored.
    qsizetype n = std::min<qsizetype>(value.size(), Size());
    // A surrogate pair stays whole or goes whole.
    if (n > 0 && n < value.size() && value.at(n - 1).isHighSurrogate())
        --n;
    std::vector<char16_t> buf(size_t(Size() + 1), 0);
    for (qsizetype i = 0; i < n; ++i)
        buf[size_t(i)] = value.at(i).unicode();
    SetData(buf.data(), false);
}

// ---------------------------------------------------------------- numbers

TNumericField::TNumericField(TFieldType type, int32_t defaultSize) : TField(type, defaultSize)
{
    // Starts from nothing, which also clears bit 255 and so shuts out characters beyond Latin-1.
    ValidChars.reset();
    for (char c : QByteArrayLiteral("+-0123456789Ee.,"))
        ValidChars.set(uchar(c));
    ValidChars.reset(0);
}

void TNumericField::SetAsVariant(const Variant& value)
{
    // Integers go through SetAsLargeInt rather than double, because a double holds whole numbers
    // exactly only up to 2 to the 53rd. Text is parsed by the subclass, with its own error
    // message.
    if (value.isClear())
        Clear();
    else if (value.isText())
        SetAsString(value.toString());
    else if (value.isInteger())
        SetAsLargeInt(value.toInt64());
    else
        SetAsFloat(value.toDouble());
}

QString TNumericField::formatFor(bool displayText) const
{
    // Display text uses DisplayFormat only; editing text prefers EditFormat and falls back to
    // DisplayFormat when that is empty.
    return displayText || EditFormat.isEmpty() ? DisplayFormat : EditFormat;
}

TIntegerField::TIntegerField(TFieldType type, int64_t minRange, int64_t maxRange)
    : TNumericField(type), minRange_(minRange), maxRange_(maxRange)
{
    // Whole numbers need neither separators nor exponents; the signs and digits stay allowed.
    for (char c : {'.', ',', 'E', 'e'})
        ValidChars.reset(uchar(c));
}

namespace {

// An integer of the buffer form of width T, and back.
template <class T> int64_t readInteger(const TField& field, bool& present)
{
    T v = 0;
    // T must match the width of the field's native buffer, because GetData writes that many bytes
    // into v. The present flag separates a stored 0 from null.
    present = field.GetData(&v);
    return present ? int64_t(v) : 0;
}

template <class T> void writeInteger(TField& field, int64_t value)
{
    // The cast keeps only the low bits, so the value has to fit T beforehand: 70000 as uint16_t
    // would become 4464.
    const T v = T(value);
    field.SetData(&v);
}

} // namespace

int64_t TIntegerField::readBuffer(bool& present) const { return readInteger<int32_t>(*this, present); }
void TIntegerField::writeBuffer(int64_t value) { writeInteger<int32_t>(*this, value); }
int64_t TSmallintField::readBuffer(bool& present) const { return readInteger<int16_t>(*this, present); }
void TSmallintField::writeBuffer(int64_t value) { writeInteger<int16_t>(*this, value); }
int64_t TWordField::readBuffer(bool& present) const { return readInteger<uint16_t>(*this, present); }
void TWordField::writeBuffer(int64_t value) { writeInteger<uint16_t>(*this, value); }
int64_t TLargeintField::readBuffer(bool& present) const { return readInteger<int64_t>(*this, present); }
void TLargeintField::writeBuffer(int64_t value) { writeInteger<int64_t>(*this, value); }

Variant TLargeintField::AsVariant() const
{
    // The inherited version narrows to 32 bits, where 4294967296 would turn into 0; this one keeps
    // all 64.
    bool present = false;
    const int64_t v = readBuffer(present);
    return present ? Variant(v) : Variant::Null();
}

int64_t TIntegerField::AsLargeInt() const
{
    bool present = false;
    // Null reads as 0 here and in AsInteger; use IsNull or AsVariant to tell them apart.
    return readBuffer(present);
}

int32_t TIntegerField::AsInteger() const
{
    const int64_t v = AsLargeInt();
    // Matters for the 64-bit class, whose values may lie outside int32_t; it raises instead of
    // returning a cut number.
    if (v < INT32_MIN || v > INT32_MAX)
        RangeError(double(v), double(INT32_MIN), double(INT32_MAX));
    return int32_t(v);
}

void TIntegerField::SetAsLargeInt(int64_t value)
{
    // Setting either limit puts both in force in place of the type's range. With MaxValue 100 and
    // MinValue left at 0, -5 raises; with both 0 the type's own range applies.
    const bool own = MinValue != 0 || MaxValue != 0;
    const int64_t lo = own ? MinValue : minRange_;
    const int64_t hi = own ? MaxValue : maxRange_;
    if (value < lo || value > hi)
        RangeError(double(value), double(lo), double(hi));
    writeBuffer(value);
}

void TIntegerField::SetAsFloat(double value)
{
    if (!std::isfinite(value))
        DatabaseError(dbText(dbtext::FieldValueError, DisplayName()), DataSet());
    // Rounds before the range check, by default halves to even: 2.5 becomes 2 and 3.5 becomes 4.
    const double r = std::nearbyint(value);
    // The bound is 2 to the 63rd as a double. Casting a value at or beyond it to int64_t would be
    // undefined, so this test must come before the cast; SetAsLargeInt then applies the field's
    // own range.
    if (!(std::fabs(r) < 9.2233720368547758e18))
        RangeError(value, double(minRange_), double(maxRange_));
    SetAsLargeInt(int64_t(r));
}

Variant TIntegerField::AsVariant() const
{
    bool present = false;
    const int64_t v = readBuffer(present);
    // The narrowing loses nothing for the 16- and 32-bit buffers; the 64-bit class overrides this
    // method.
    return present ? Variant(int32_t(v)) : Variant::Null();
}

QString TIntegerField::AsString() const
{
    bool present = false;
    const int64_t v = readBuffer(present);
    return present ? QString::number(v) : QString();
}

void TIntegerField::SetAsString(const QString& value)
{
    const QString t = value.trimmed();
    // Blank text means null, not 0. Anything else must parse as a whole number, and the error
    // quotes the text as it was given, untrimmed.
    if (t.isEmpty()) {
        Clear();
        return;
    }
    int64_t v = 0;
    if (!TryStrToInt64(t, v))
        DatabaseError(dbText(dbtext::InvalidIntegerValue, value, DisplayName()), DataSet());
    SetAsLargeInt(v);
}

void TIntegerField::GetText(QString& text, bool displayText) const
{
    bool present = false;
    const int64_t v = readBuffer(present);
    if (!present) {
        text.clear();
        return;
    }
    const QString fmt = formatFor(displayText);
    text = fmt.isEmpty() ? QString::number(v) : FormatFloat(fmt, double(v));
}

Variant TFloatField::AsVariant() const
{
    double v = 0;
    return GetData(&v) ? Variant(v) : Variant::Null();
}

double TFloatField::AsFloat() const
{
    double v = 0;
    return GetData(&v) ? v : 0.0;
}

int32_t TFloatField::AsInteger() const
{
    // Rounded first, so 2147483647.4 still fits and gives 2147483647. Null arrives here as 0.
    const double v = std::nearbyint(AsFloat());
    if (v < double(INT32_MIN) || v > double(INT32_MAX))
        RangeError(v, double(INT32_MIN), double(INT32_MAX));
    return int32_t(v);
}

int64_t TFloatField::AsLargeInt() const
{
    const double v = std::nearbyint(AsFloat());
    // Written as a negated "less than" so that NaN, for which every comparison is false, also
    // raises before the cast.
    if (!(std::fabs(v) < 9.2233720368547758e18))
        RangeError(v, -9.2233720368547758e18, 9.2233720368547758e18);
    return int64_t(v);
}

void TFloatField::SetAsFloat(double value)
{
    // Infinity and NaN are refused first; NaN would slip through the range test below, as both of
    // its comparisons would be false.
    if (!std::isfinite(value))
        DatabaseError(dbText(dbtext::FieldValueError, DisplayName()), DataSet());
    // As with integers, one nonzero limit makes both count; with both at 0 there is no range.
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
        RangeError(value, MinValue, MaxValue);
    SetData(&value);
}

QString TFloatField::AsString() const
{
    double v = 0;
    return GetData(&v) ? FloatToStr(v) : QString();
}

void TFloatField::SetAsString(const QString& value)
{
    const QString t = value.trimmed();
    if (t.isEmpty()) {
        Clear();
        return;
    }
    double v = 0;
    if (!TryStrToFloat(t, v))
        DatabaseError(dbText(dbtext::InvalidFloatValue, value, DisplayName()), DataSet());
    SetAsFloat(v);
}

void TFloatField::GetText(QString& text, bool displayText) const
{
    double v = 0;
    if (!GetData(&v)) {
        text.clear();
        return;
    }
    // An explicit format wins over Currency, and Currency wins over Precision.
    const QString fmt = formatFor(displayText);
    if (!fmt.isEmpty()) {
        text = FormatFloat(fmt, v);
    } else if (Currency) {
        if (displayText) {
            // The absolute value is formatted so that the minus sign lands before the currency
            // symbol: with "$" and the usual separators, -1234.5 shows as "-$1,234.50". The
            // editing text leaves out symbol and grouping, which SetAsString would have to parse.
            const QString money = FormatSettings().CurrencyString + FormatFloat(QStringLiteral("#,##0.00"), std::fabs(v));
            text = v < 0 ? QLatin1Char('-') + money : money;
        } else {
            text = FormatFloat(QStringLiteral("0.00"), v);
        }
    } else if (Precision > 0 && Precision < 15) {
        // Rounded to Precision significant digits, then shown plainly.
        text = FloatToStr(QString::number(v, 'g', Precision).toDouble());
    } else {
        text = FloatToStr(v);
    }
}

Variant TBCDField::AsVariant() const
{
    double v = 0;
    // The buffer is read as a double like the other float fields; only the variant's type differs,
    // marking the value as currency.
    return GetData(&v) ? Variant::fromCurrency(v) : Variant::Null();
}

// ---------------------------------------------------------------- TBooleanField

void TBooleanField::SetDisplayValues(const QString& values)
{
    const qsizetype p = values.indexOf(QLatin1Char(';'));
    // Needs a semicolon with text after it: "Yes;No" is accepted, "Yes" and "Yes;" raise. The text
    // before it may be empty, and a second semicolon becomes part of the false text. Nothing is
    // changed when it raises.
    if (p < 0 || p == values.size() - 1)
        DatabaseError(QStringLiteral("Invalid boolean display values '%1'").arg(values), DataSet());
    displayValues_ = values;
    trueText_ = values.left(p);
    falseText_ = values.mid(p + 1);
}

bool TBooleanField::AsBoolean() const
{
    int16_t v = 0;
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value)
{
    // True is stored as -1, all 16 bits set, but readers take any nonzero value as true.
    const int16_t v = value ? -1 : 0;
    SetData(&v);
}

Variant TBooleanField::AsVariant() const
{
    int16_t v = 0;
    return GetData(&v) ? Variant(v != 0) : Variant::Null();
}

void TBooleanField::SetAsVariant(const Variant& value)
{
    if (value.isClear())
        Clear();
    else if (value.isText())
        SetAsString(value.toString());
    else
        SetAsBoolean(value.toBool());
}

QString TBooleanField::AsString() const
{
    int16_t v = 0;
    if (!GetData(&v))
        return {};
    return v != 0 ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const QString& value)
{
    if (value.isEmpty()) {
        Clear();
        return;
    }
    // Any leading part of a display text will do, without regard to case: with "Yes;No", "n" is
    // false and "YE" is true, while "Yess" raises. The false text is tried first, so it wins where
    // both fit.
    const qsizetype n = value.size();
    if (value.compare(falseText_.left(n), Qt::CaseInsensitive) == 0)
        SetAsBoolean(false);
    else if (value.compare(trueText_.left(n), Qt::CaseInsensitive) == 0)
        SetAsBoolean(true);
    else
        DatabaseError(dbText(dbtext::InvalidBoolValue, value, DisplayName()), DataSet());
}

// ---------------------------------------------------------------- dates

TDateTime TDateTimeField::AsDateTime() const
{
    double v = 0;
    // The false argument asks for the non-native form, a TDateTime as a double, so the date
    // classes need not know how the data set stores dates. Null reads as 0.0.
    return GetData(&v, false) ? v : 0.0;
}

void TDateTimeField::SetAsDateTime(TDateTime value)
{
    if (!std::isfinite(value))
        DatabaseError(dbText(dbtext::FieldValueError, DisplayName()), DataSet());
    SetData(&value, false);
}

Variant TDateTimeField::AsVariant() const
{
    double v = 0;
    return GetData(&v, false) ? Variant::fromDate(v) : Variant::Null();
}

void TDateTimeField::SetAsVariant(const Variant& value)
{
    if (value.isClear())
        Clear();
    else if (value.isText())
        SetAsString(value.toString());
    else
        SetAsDateTime(value.toDateTime());
}

// defaultText and parse work as pairs in the three date classes: AsString produces the one and
// SetAsString feeds the other, so a change to either must keep the text readable by its partner.
QString TDateTimeField::defaultText(TDateTime value) const { return DateTimeToStr(value); }
QString TDateField::defaultText(TDateTime value) const { return DateToStr(value); }
QString TTimeField::defaultText(TDateTime value) const { return TimeToStr(value); }

TDateTime TDateTimeField::parse(const QString& text) const
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v))
        DatabaseError(dbText(dbtext::InvalidDateTimeValue, text, DisplayName()), DataSet());
    return v;
}

TDateTime TDateField::parse(const QString& text) const
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v))
        DatabaseError(dbText(dbtext::InvalidDateTimeValue, text, DisplayName()), DataSet());
    return v;
}

TDateTime TTimeField::parse(const QString& text) const
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v))
        DatabaseError(dbText(dbtext::InvalidDateTimeValue, text, DisplayName()), DataSet());
    return v;
}

QString TDateTimeField::AsString() const
{
    QString text;
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsString(const QString& value)
{
    const QString t = value.trimmed();
    // Blank text clears the field; anything else goes through the class's parse, which raises with
    // the field's name when it fails.
    if (t.isEmpty())
        Clear();
    else
        SetAsDateTime(parse(t));
}

void TDateTimeField::GetText(QString& text, bool displayText) const
{
    double v = 0;
    if (!GetData(&v, false)) {
        text.clear();
        return;
    }
    // DisplayFormat affects display only. Editing text keeps the default form, as it has to be
    // parsed again.
    text = displayText && !DisplayFormat.isEmpty() ? FormatDateTime(DisplayFormat, v) : defaultText(v);
}

// ---------------------------------------------------------------- BLOBs

int64_t TBlobField::BlobSize() const
{
    if (!DataSet())
        return 0;
    // Opens a read stream just to learn its length; a missing data set or stream counts as size 0.
    std::unique_ptr<QIODevice> s = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    return s ? s->size() : 0;
}

bool TBlobField::IsNull() const
{
    // Once modified_ is set, the BLOB stream decides instead of the record buffer, and an empty
    // BLOB counts as null.
    if (modified_)
        return BlobSize() == 0;
    return TField::IsNull();
}

QByteArray TBlobField::AsBytes() const
{
    if (!DataSet())
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    std::unique_ptr<QIODevice> s = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    return s ? s->readAll() : QByteArray();
}

void TBlobField::SetAsBytes(const QByteArray& value)
{
    if (!DataSet())
        DatabaseError(dbText(dbtext::DataSetMissing, DisplayName()));
    std::unique_ptr<QIODevice> s = DataSet()->CreateBlobStream(this, bmWrite);
    if (!s)
        DatabaseError(dbText(dbtext::FieldReadOnly, DisplayName()), DataSet());
    // An empty value writes nothing, so emptying the field depends on a bmWrite stream starting
    // empty. A short write raises rather than leaving a cut value unnoticed.
    if (!value.isEmpty() && s->write(value) != value.size())
        DatabaseError(dbText(dbtext::FieldValueError, DisplayName()), DataSet());
}

// The base class does the reverse and calls Clear from SetAsBytes for empty input.
// TBlobField::SetAsBytes must not do that, or the two would call each other without end.
void TBlobField::Clear() { SetAsBytes({}); }

Variant TBlobField::AsVariant() const
{
    if (IsNull())
        return Variant::Null();
    return Variant::fromBytes(AsBytes());
}

void TBlobField::SetAsVariant(const Variant& value)
{
    if (value.isClear())
        Clear();
    else if (value.isText())
        SetAsString(value.toString());
    else
        SetAsBytes(value.toBytes());
}

// The bytes as characters one for one, so that binary values survive text.
QString TBlobField::AsString() const { return QString::fromLatin1(AsBytes()); }
// Characters above U+00FF have no single byte and do not survive this; the memo classes below
// override the pair with UTF-8 and UTF-16.
void TBlobField::SetAsString(const QString& value) { SetAsBytes(value.toLatin1()); }

// Reads from the stream's current position to its end, so a stream already at its end empties the
// field.
void TBlobField::LoadFromStream(QIODevice& stream) { SetAsBytes(stream.readAll()); }

void TBlobField::SaveToStream(QIODevice& stream) const
{
    const QByteArray bytes = AsBytes();
    if (stream.write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Stream write error"));
}

void TBlobField::FreeBuffers()
{
    // Clearing the flag makes a second call do nothing and sends IsNull back to the record buffer.
    if (modified_) {
        if (DataSet())
            DataSet()->CloseBlob(this);
        modified_ = false;
    }
}

void TBlobField::GetText(QString& text, bool displayText) const
{
    if (!displayText) {
        text = AsString();
        return;
    }
    // Shows a placeholder instead of the contents, with its case telling the state: a type named
    // "Memo" gives "(memo)" when null and "(MEMO)" when it holds data.
    const QString name = QLatin1Char('(') + FieldTypeName(DataType()) + QLatin1Char(')');
    text = IsNull() ? name.toLower() : name.toUpper();
}

Variant TMemoField::AsVariant() const
{
    if (IsNull())
        return Variant::Null();
    return Variant(AsString());
}

QString TMemoField::AsString() const { return QString::fromUtf8(AsBytes()); }
void TMemoField::SetAsString(const QString& value) { SetAsBytes(value.toUtf8()); }

QString TWideMemoField::AsString() const
{
    const QByteArray b = AsBytes();
    // The bytes are UTF-16 units in the machine's byte order, as SetAsString writes them. An odd
    // last byte is dropped: 5 bytes give 2 units.
    return QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
}

void TWideMemoField::SetAsString(const QString& value)
{
    SetAsBytes(QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2));
}

// ---------------------------------------------------------------- factory

std::unique_ptr<TField> CreateFieldOfType(TFieldType type)
{
    // The constructors are not told the requested type, so types that share a case, such as
    // ftInteger and ftAutoInc, give identical objects. A new field class needs a case here; types
    // without one yield nullptr, which the caller must handle.
    switch (type) {
    case ftString: case ftFixedChar: return std::make_unique<TStringField>();
    case ftWideString: case ftFixedWideChar: return std::make_unique<TWideStringField>();
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftInteger: case ftAutoInc: return std::make_unique<TIntegerField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftFloat: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBCD: return std::make_unique<TBCDField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftBlob: return std::make_unique<TBlobField>();
    case ftMemo: return std::make_unique<TMemoField>();
    case ftWideMemo: return std::make_unique<TWideMemoField>();
    case ftGraphic: return std::make_unique<TGraphicField>();
    case ftOraBlob: return std::make_unique<TOraBlobField>();
    case ftOraClob: return std::make_unique<TOraClobField>();
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- TFields

TFields::~TFields()
{
    // Detached before the fields are destroyed, so that nothing run during their destruction
    // reaches a data set that may itself be going away.
    for (auto& f : items_)
        f->dataSet_ = nullptr;
}

TField* TFields::Fields(int index) const
{
    if (index < 0 || index >= Count())
        DatabaseError(dbText(dbtext::FieldIndexError), dataSet_);
    return items_[size_t(index)].get();
}

TField* TFields::Add(std::unique_ptr<TField> field)
{
    if (!field)
        return nullptr;
    // All checks come before any change, so a raised error leaves the list as it was; the rejected
    // field is destroyed with the parameter that owns it.
    if (field->FieldName().isEmpty())
        DatabaseError(dbText(dbtext::FieldNameMissing), dataSet_);
    if (FindField(field->FieldName()))
        DatabaseError(dbText(dbtext::DuplicateFieldName, field->FieldName()), dataSet_);
    if (dataSet_ && dataSet_->Active())
        DatabaseError(dbText(dbtext::DataSetOpen), dataSet_);
    // Only data fields need a known type.
    if (field->fieldKind_ == fkData && field->dataType_ == ftUnknown)
        DatabaseError(dbText(dbtext::UnknownFieldType, field->FieldName()), dataSet_);
    field->dataSet_ = dataSet_;
    items_.push_back(std::move(field));
    // Stays valid when the vector grows, because only the owning pointers move, not the fields.
    TField* added = items_.back().get();
    // Sent once the list is complete, so receivers see the new field, and withheld while the data
    // set is being destroyed.
    if (dataSet_ && !dataSet_->ComponentState().contains(csDestroying))
        dataSet_->DataEvent(deFieldListChange, 0);
    return added;
}

std::unique_ptr<TField> TFields::Remove(TField* field)
{
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() == field) {
            if (dataSet_ && dataSet_->Active())
                DatabaseError(dbText(dbtext::DataSetOpen), dataSet_);
            // Ownership passes to the caller. The field is out of the list and detached before the
            // event goes out, and returning at once avoids using the iterator that erase made
            // invalid.
            std::unique_ptr<TField> out = std::move(*it);
            items_.erase(it);
            out->dataSet_ = nullptr;
            if (dataSet_ && !dataSet_->ComponentState().contains(csDestroying))
                dataSet_->DataEvent(deFieldListChange, 0);
            return out;
        }
    }
    // A field that is not in this list is no error and changes nothing.
    return nullptr;
}

void TFields::Clear()
{
    if (items_.empty())
        return;
    // The pointers are cut first, then the fields destroyed, then the event sent, so receivers
    // find an empty list. Any TField pointer held elsewhere is dangling afterwards.
    for (auto& f : items_)
        f->dataSet_ = nullptr;
    items_.clear();
    if (dataSet_ && !dataSet_->ComponentState().contains(csDestroying))
        dataSet_->DataEvent(deFieldListChange, 0);
}

int TFields::IndexOf(const TField* field) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)].get() == field)
            return i;
    return -1;
}

TField* TFields::FindField(const QString& name) const
{
    // Ignores case, as Add's duplicate check relies on: "Id" and "ID" cannot both be in the list
    // through Add.
    for (const auto& f : items_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TFields::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    // Raises instead of returning nullptr, so callers can use the result directly; FindField is
    // the one for optional fields.
    if (!f)
        DatabaseError(dbText(dbtext::FieldNotFound, name), dataSet_);
    return f;
}

TField* TFields::FieldByNumber(int32_t fieldNo) const
{
    // Matches the bound number, not the position in the list, which may differ.
    for (const auto& f : items_)
        if (f->fieldNo_ == fieldNo)
            return f.get();
    return nullptr;
}

QStringList TFields::FieldNames() const
{
    QStringList out;
    for (const auto& f : items_)
        out.append(f->FieldName());
    return out;
}

} // namespace plat
