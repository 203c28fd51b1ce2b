/*
 * Moves values between Variants and the raw buffers that the Oracle client binds and fetches.
 * TVariableData::SetValue writes a Variant into one element of a bind buffer and sets its
 * indicator; ElementValue goes the other way through BufferToVariant, which decodes by type code,
 * character set and session settings. Text loses its carriage returns on the way in and regains CR
 * LF breaks on the way out when the session converts them. TFieldData holds the rows of a fetched
 * column, and releaseRows gives back the client objects whose pointers lie in those rows.
 */
#include "OracleTypes.h"

#include "Ansi.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "OracleCI.h"
#include "OracleErrors.h"
#include "OracleText.h"
#include "OracleTimestamp.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// ---- text routines -----------------------------------------------------------------------

QByteArray RemoveCarriageReturns(const QByteArray& text, TOracleSession* session)
{
    // Text without a carriage return is returned as it is, which spares a copy and a replace pass.
    if (!SessionConvertCRLF(session) || !text.contains('\r'))
        return text;
    QByteArray out = text;
    out.replace("\r", "");
    return out;
}

QString RemoveCarriageReturnsW(const QString& text, TOracleSession* session)
{
    if (!SessionConvertCRLF(session) || !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.remove(QLatin1Char('\r'));
    return out;
}

namespace {

// Turns CR, LF and CR LF each into one CR LF, for 8-bit and UTF-16 text alike. For example, a LF b
// CR LF c becomes a CR LF b CR LF c, so text that already has full breaks does not change.
template <class S, class C> S adjustBreaks(const S& text, C cr, C lf)
{
    S out;
    // An eighth more than the input leaves room for added characters; text with more breaks than
    // that just grows the buffer.
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const C c = text[i];
        if (c == cr) {
            out += cr;
            out += lf;
            // The LF of an existing pair is skipped here, otherwise the next round would write a
            // second break for it.
            if (i + 1 < n && text[i + 1] == lf)
                ++i;
        } else if (c == lf) {
            out += cr;
            out += lf;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QByteArray AdjustLineBreaks(const QByteArray& text, TOracleSession* session)
{
    if (!SessionConvertCRLF(session))
        return text;
    return adjustBreaks<QByteArray, char>(text, '\r', '\n');
}

QString AdjustLineBreaksW(const QString& text, TOracleSession* session)
{
    if (!SessionConvertCRLF(session))
        return text;
    return adjustBreaks<QString, QChar>(text, QLatin1Char('\r'), QLatin1Char('\n'));
}

QString SwapUTF16Bytes(const QString& text, uint16_t charSetId)
{
    // Of the two ids that IsUTF16CharSet accepts, only 2000 is swapped; 1000 passes unchanged. The
    // swap is its own inverse (0x0041 gives 0x4100 and back), so the same call serves both writing
    // and reading.
    if (charSetId != 2000)
        return text;
    QString out = text;
    for (QChar& c : out)
        c = QChar(char16_t((c.unicode() >> 8) | (c.unicode() << 8)));
    return out;
}

bool IsUTF8CharSet(uint16_t id) { return id == 870 || id == 871 || id == 873; }

bool IsUTF16CharSet(uint16_t id) { return id == 1000 || id == 2000; }

// Client objects travel through Variants as 64-bit integers holding the bare address. No ownership
// goes with them, so the object must outlive the Variant's use.
Variant ObjectToVariant(const void* object)
{
    return Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(object)));
}

void* VariantToObject(const Variant& value)
{
    // Only integer variants are taken, so a text or a float is never converted into an address.
    if (!value.isInteger())
        throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (Int64)")
                                .arg(Variant::typeName(value.type())));
    return reinterpret_cast<void*>(static_cast<intptr_t>(value.toInt64()));
}

// ---- TVariableData -----------------------------------------------------------------------

namespace {

bool isWideText(const Variant& v) { return v.type() == varOleStr || v.type() == varUString; }

// Text of a variant as a date in the user's locale, any other value as a
// number.
TDateTime dateOf(const Variant& v)
{
    if (v.isText()) {
        TDateTime d = 0;
        if (!TryStrToDateTime(v.toString(), d))
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
        return d;
    }
    return v.toDouble();
}

} // namespace

TVariableData::TVariableData(const QString& name, int dataType) : Name(name), DataType(int16_t(dataType))
{
    // A negative size marks a type that variables do not support. Zero means no buffer yet:
    // complex types hold an object pointer instead, and LONG, LONG RAW and substitution variables
    // get a buffer sized to each value.
    const int32_t size = DeclaredBufferSize(name, dataType);
    if (size < 0)
        throw Exception(QStringLiteral("Unsupported variable type"));
    IsComplex = IsComplexType(dataType);
    // A new variable has one element, which is null until SetValue fills it.
    Indicators.assign(1, -1);
    if (size > 0)
        AllocateBuffer(size, 1);
}

TVariableData::~TVariableData() = default;

int32_t TVariableData::DeclaredBufferSize(const QString& name, int dataType)
{
    switch (dataType) {
    case QZ_TYPE_SUBSTITUTION: case SQLT_LNG: case SQLT_LBI: return 0;
    case SQLT_INT: return 4;
    case SQLT_FLT: return 8;
    // A string variable whose name contains ROWID in any letter case, such as p_rowid, gets 501
    // bytes instead of 4001. Both sizes include the terminating zero.
    case SQLT_STR: return UpperCaseWide(name).contains(QLatin1String("ROWID")) ? 501 : 4001;
    case QZ_TYPE_LONG_STRING: return 32513;
    case SQLT_DAT: return 7;
    case SQLT_AVC: return 4001;
    default: return IsComplexType(dataType) ? 0 : -1;
    }
}

namespace {

// One limit shared by all variables, checked by AllocateBuffer and SetArraySize. It is atomic
// because it can be set while other threads allocate.
std::atomic<int64_t> maxBufferBytes{INT32_MAX};

} // namespace

void TVariableData::SetBufferLimit(int64_t bytes) { maxBufferBytes = bytes; }

void TVariableData::AllocateBuffer(int32_t elementSize, int32_t count)
{
    // The product needs 64 bits: 4001 bytes for 1,000,000 elements is 4,001,000,000, which would
    // wrap in 32 bits but is refused here under the default limit. The refusal comes before the
    // old buffer is touched.
    const int64_t total = int64_t(elementSize) * count;
    if (elementSize < 0 || count < 0 || total > maxBufferBytes)
        throw Exception(QStringLiteral("Buffer too large for variable ") + Name);
    // At least one byte is requested, because calloc may return null for zero bytes and that would
    // look like a failure. The memory starts zeroed, which SetValue relies on for the terminator
    // of LONG text.
    owned_.reset(static_cast<uint8_t*>(std::calloc(size_t(std::max<int64_t>(total, 1)), 1)));
    if (!owned_)
        throw Exception(QStringLiteral("Buffer too large for variable ") + Name);
    Buffer = owned_.get();
    BufferSize = elementSize;
    OwnsBuffer = true;
}

void TVariableData::FreeBuffer()
{
    owned_.reset();
    OwnsBuffer = false;
    Buffer = nullptr;
    BufferSize = 0;
}

uint8_t* TVariableData::Element(int index) const
{
    // The Buffer of a complex variable is the client object itself, not an array of slots, so it
    // has no element address. The index is not checked here; callers compare it with Indicators
    // first.
    if (!Buffer || IsComplex)
        return nullptr;
    return static_cast<uint8_t*>(Buffer) + size_t(index) * size_t(BufferSize);
}

void TVariableData::storeText8(uint8_t* slot, const QByteArray& bytes)
{
    // A text is stored whole with its zero byte, or not at all: cutting it
    // would bind a different value (and could split a UTF-8 character).
    if (bytes.size() + 1 > BufferSize)
        throw Exception(QStringLiteral("Value too long for variable ") + Name);
    std::memcpy(slot, bytes.constData(), size_t(bytes.size()));
    slot[bytes.size()] = 0;
}

// The conversions of a value by the variable's type. The element's indicator
// becomes 0 (present) or -1 (null) as the type's rule says.
void TVariableData::SetValue(int index, const Variant& value, TOracleSession* session)
{
    if (index < 0 || index >= int(Indicators.size()))
        throw Exception(QStringLiteral("Element %1 out of range for variable ").arg(index) + Name);

    // Only the indicator marks a null. A plain element's old bytes stay in the buffer, whereas a
    // complex variable also drops its object pointer.
    if (value.isClear()) {
        Indicators[index] = -1;
        if (IsComplex)
            Buffer = nullptr;
        return;
    }

    // Gives the element's address once the slot is known to exist and to hold the needed bytes, so
    // the copies below cannot overrun it.
    auto slot = [&](int32_t needed) {
        uint8_t* p = Element(index);
        if (!p || BufferSize < needed)
            throw Exception(QStringLiteral("No buffer for variable ") + Name);
        return p;
    };

    // Both kinds of conversion error are replaced by one message that names the variable; other
    // exceptions leave unchanged.
    try {
        switch (DataType) {
        case QZ_TYPE_SUBSTITUTION:
        case SQLT_LNG: {
            const QByteArray text = RemoveCarriageReturns(value.toAnsi(), session);
            FreeBuffer();
            // These variables hold a single value in a buffer made to fit it. The extra byte stays
            // zero as the terminator, and ValueLength leaves it out: "abc" gives 4 bytes and a
            // length of 3.
            AllocateBuffer(int32_t(text.size()) + 1, 1);
            std::memcpy(Buffer, text.constData(), size_t(text.size()));
            ValueLength = int32_t(text.size());
            if (!Indicators.empty())
                Indicators[0] = 0;
            return;
        }
        case SQLT_INT: {
            const int32_t v = value.toInt();
            // The value is converted before the slot is written and the indicator is set last, so
            // a failed conversion leaves the element as it was.
            std::memcpy(slot(4), &v, 4);
            break;
        }
        case SQLT_FLT: {
            const double v = value.toDouble();
            std::memcpy(slot(8), &v, 8);
            break;
        }
        case SQLT_STR:
        case QZ_TYPE_LONG_STRING:
        case SQLT_AVC:
            if (IsUTF16CharSet(CharSetId)) {
                // An 8-bit string is read as UTF-8 here; other variants give their text directly.
                QString text = value.type() == varString ? UTF8ToWideString(value.toAnsi()) : value.toString();
                text = SwapUTF16Bytes(RemoveCarriageReturnsW(text, session), CharSetId);
                const int32_t bytes = int32_t(text.size()) * 2;
                // Room for the whole text and a two-byte terminator.
                if (bytes + 2 > BufferSize)
                    throw Exception(QStringLiteral("Value too long for variable ") + Name);
                uint8_t* p = slot(1);
                // Clearing the whole element supplies the two-byte terminator and removes the rest
                // of a longer earlier value. ElementValue finds the end of the text by that
                // terminator.
                std::memset(p, 0, size_t(BufferSize));
                std::memcpy(p, text.utf16(), size_t(bytes));
                ValueLength = bytes;
            } else if (IsUTF8CharSet(CharSetId) && isWideText(value)) {
                // Only wide text is encoded to UTF-8. Values of other types take the branch below,
                // which stores their 8-bit form.
                storeText8(slot(1), WideStringToUTF8(RemoveCarriageReturnsW(value.toString(), session), CharSetId));
            } else {
                storeText8(slot(1), RemoveCarriageReturns(value.toAnsi(), session));
            }
            break;
        case SQLT_DAT: {
            const TDateTime d = dateOf(value);
            // A zero date becomes a null when the session asks for it, and the slot is then not
            // written.
            if (d == 0 && SessionZeroDateIsNull(session)) {
                Indicators[index] = -1;
                return;
            }
            DateTimeToOracleDate(d, slot(7));
            break;
        }
        case SQLT_LBI: {
            QByteArray bytes;
            // Raw data comes from an 8-bit string, byte for byte, or from a byte array. Other
            // variants are refused, not converted.
            if (value.type() == varString)
                bytes = value.toAnsi();
            else if (value.isByteArray())
                bytes = value.toBytes();
            else
                throw Exception(QStringLiteral("Only one-dimensional array of bytes allowed for ") + Name);
            FreeBuffer();
            AllocateBuffer(int32_t(bytes.size()), 1);
            if (!bytes.isEmpty())
                std::memcpy(Buffer, bytes.constData(), size_t(bytes.size()));
            ValueLength = int32_t(bytes.size());
            if (!Indicators.empty())
                Indicators[0] = 0;
            return;
        }
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ:
            // An integer is taken as an object's address, never as a day number. A date must
            // therefore arrive as text or as a non-integer number: 45000.0 is a date, while the
            // integer 45000 would be treated as a pointer.
            if (value.isInteger()) {
                Buffer = VariantToObject(value);
                Indicators[index] = Buffer ? 0 : -1;
                return;
            }
            TimestampValue = dateOf(value);
            // A plain date is kept in TimestampValue, so an object pointer from an earlier call
            // must not remain.
            Buffer = nullptr;
            Indicators[index] = TimestampValue == 0 && SessionZeroDateIsNull(session) ? -1 : 0;
            return;
        default:
            if (!IsComplex)
                throw Exception(QStringLiteral("Unsupported variable type for ") + Name);
            if (!value.isInteger())
                throw Exception(QStringLiteral("Pass LongInt(Object) to complex variable ") + Name);
            // The pointer is borrowed: the variable keeps the address and a zero address counts as
            // null.
            Buffer = VariantToObject(value);
            Indicators[index] = Buffer ? 0 : -1;
            return;
        }
    } catch (const EVariantError&) {
        throw Exception(QStringLiteral("Variant conversion error for variable ") + Name);
    } catch (const EConvertError&) {
        throw Exception(QStringLiteral("Variant conversion error for variable ") + Name);
    }
    // Only the cases that end in break arrive here; the others have set their indicators and
    // returned.
    Indicators[index] = 0;
}

void TVariableData::SetArraySize(int count, int stringSize, TOracleSession* session)
{
    if (count < 0)
        throw Exception(QStringLiteral("Invalid array size for variable ") + Name);
    // Indicators take two bytes an element, so a huge count is refused even for a variable that
    // has no buffer of its own.
    if (int64_t(count) * int64_t(sizeof(int16_t)) > maxBufferBytes)
        throw Exception(QStringLiteral("Buffer too large for variable ") + Name);
    // An unchanged shape returns early and keeps the values. stringSize excludes the terminator,
    // hence the comparison with BufferSize - 1.
    if (count == ArraySize && (stringSize <= 0 || stringSize == BufferSize - 1))
        return;
    // The buffer first: it refuses a size that cannot be held before the
    // indicators (two bytes an element) are made for it.
    if (OwnsBuffer) {
        int32_t size = BufferSize;
        if (DataType == SQLT_STR || DataType == SQLT_AVC) {
            // Without a stringSize the slot can only shrink to the session's limit: 4001 becomes
            // 2001 when that limit is 2000, but 501 stays 501. A given stringSize replaces this,
            // so 100 makes 101-byte slots.
            size = std::min(size, SessionMaxVarcharLength(session) + 1);
            // The guard keeps the added terminator from overflowing at INT32_MAX; AllocateBuffer
            // then judges the size.
            if (stringSize > 0)
                size = stringSize < INT32_MAX ? stringSize + 1 : INT32_MAX;
        }
        AllocateBuffer(size, count);
    }
    // Resizing discards the old values: every element is null until it is set again.
    Indicators.assign(size_t(count), -1);
    ArraySize = count;
}

Variant TVariableData::ElementValue(int index, TOracleSession* session) const
{
    // An index out of range and any nonzero indicator both read as Null.
    if (index < 0 || index >= int(Indicators.size()) || Indicators[index] != 0)
        return Variant::Null();
    if (IsComplex)
        return ObjectToVariant(Buffer);
    switch (DataType) {
    case QZ_TYPE_SUBSTITUTION:
    case SQLT_LNG:
    case SQLT_LBI:
        return BufferToVariant(Buffer, DataType, CharSetId, session, ValueLength);
    default: {
        const uint8_t* p = Element(index);
        if (!p)
            return Variant::Null();
        int32_t length = BufferSize;
        // UTF-16 text can contain single zero bytes, so its end is a zero pair at an even offset:
        // 41 00 42 00 00 00 gives a length of 4. For 8-bit text, BufferToVariant looks for the
        // zero itself.
        if (IsZeroTerminatedType(DataType) && IsUTF16CharSet(CharSetId)) {
            length = 0;
            while (length + 1 < BufferSize && (p[length] || p[length + 1]))
                length += 2;
        }
        return BufferToVariant(p, DataType, CharSetId, session, length);
    }
    }
}

QString TVariableData::DisplayText(TVariablesOwner* query) const
{
    // The shape is tested before the type, so an array of LONG shows as an array. Types that hold
    // bulk data or objects show a fixed label and their value is not read.
    if (IsTable)
        return QStringLiteral("(PL/SQL Table)");
    if (ArraySize >= 2)
        return QStringLiteral("(Array)");
    switch (DataType) {
    case SQLT_LNG: return QStringLiteral("(Long)");
    case SQLT_LBI: return QStringLiteral("(Long Raw)");
    case SQLT_NTY: return QStringLiteral("(Object)");
    case SQLT_REF: return QStringLiteral("(Reference)");
    case SQLT_CLOB: return QStringLiteral("(CLOB)");
    case SQLT_BLOB: return QStringLiteral("(BLOB)");
    case SQLT_BFILE: return QStringLiteral("(BFile)");
    case SQLT_RSET: return QStringLiteral("(Cursor)");
    default: break;
    }
    // The value is looked up by name through the owner. Without an owner the text is Null, even if
    // an element is set.
    const Variant v = query ? query->GetVariable(Name) : Variant::Null();
    return v.isClear() ? QStringLiteral("Null") : v.toString();
}

// ---- buffers to values -------------------------------------------------------------------------

namespace {

// 8-bit text up to its zero byte, at most length bytes.
QByteArray zeroTerminated(const uint8_t* p, int32_t length)
{
    // A negative length would turn into a huge size_t in memchr.
    if (length < 0)
        length = 0;
    const void* z = std::memchr(p, 0, size_t(length));
    // Text that fills its buffer without a zero byte is taken up to length.
    const qsizetype n = z ? static_cast<const uint8_t*>(z) - p : length;
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

template <class T> T readValue(const void* p)
{
    T v;
    // Copying the bytes lets p have any alignment, which a cast and a direct read would not.
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

Variant BufferToVariant(const void* buffer, int dataType, uint16_t charSetId, TOracleSession* session,
                        int32_t length)
{
    if (!buffer)
        return Variant::Null();
    const auto* p = static_cast<const uint8_t*>(buffer);
    switch (dataType) {
    case SQLT_CHR:
    case SQLT_STR:
    case QZ_TYPE_LONG_STRING:
    case SQLT_AVC:
        if (IsUTF16CharSet(charSetId)) {
            // length counts bytes, and an odd last byte is dropped: 7 bytes give 3 characters. The
            // caller must pass the true text length, as this branch does not look for a
            // terminator.
            QString text(qsizetype(std::max(0, length) / 2), Qt::Uninitialized);
            std::memcpy(text.data(), p, size_t(text.size()) * 2);
            text = AdjustLineBreaksW(SwapUTF16Bytes(text, charSetId), session);
            if (SessionConvertUTF(session) == cuUTF16ToUTF8)
                return Variant::fromAnsi(WideStringToUTF8(text));
            return Variant(text);
        }
        // UTF-8 is decoded only if the session asks for wide strings; otherwise the bytes are
        // returned in the database's encoding.
        if (IsUTF8CharSet(charSetId) && SessionConvertUTF(session) == cuUTF8ToUTF16)
            return Variant(AdjustLineBreaksW(UTF8ToWideString(zeroTerminated(p, length), charSetId), session));
        return Variant::fromAnsi(AdjustLineBreaks(zeroTerminated(p, length), session));
    case SQLT_INT:
        return Variant(readValue<int32_t>(p));
    case SQLT_NTY:
    case SQLT_REF:
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILE:
    case SQLT_RSET:
        // For these types the buffer is a slot holding a pointer, and the Variant gets that
        // pointer, not the slot's address.
        return ObjectToVariant(readValue<void*>(p));
    case SQLT_FLT:
        return Variant(readValue<double>(p));
    case SQLT_LNG:
        // LONG data keeps its zero bytes and line breaks, since it is taken by length alone.
        return Variant::fromAnsi(QByteArray(reinterpret_cast<const char*>(p), std::max(0, length)));
    case SQLT_DAT:
        return Variant::fromDate(OracleDateToDateTime(p));
    case SQLT_LBI:
        return Variant::fromBytes(QByteArray(reinterpret_cast<const char*>(p), std::max(0, length)));
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
        // The slot holds a descriptor pointer that is still null if none was put there. The
        // descriptor is only read here and stays with its owner.
        auto* descriptor = readValue<OCIDateTime*>(p);
        if (!descriptor)
            return Variant::Null();
        TDateTime value = 0;
        OCIError* errhp = SessionAttributeErrorHandle(session);
        const sword status = OCIDateTimeToDateTime(session, errhp, descriptor, value);
        if (status == OCI_INVALID_HANDLE)
            throw Exception(QStringLiteral("TOracleTimestamp: Invalid handle"));
        if (status == OCI_ERROR)
            RaiseOracleError(session, ErrorSourceOf(errhp), nullptr);
        return Variant::fromDate(value);
    }
    default:
        return Variant();
    }
}

// ---- column buffers ----------------------------------------------------------------------------

void TLongPiece::Allocate(int32_t size)
{
    // A size of zero or less releases the piece's memory. UsedLength is not touched in either
    // case.
    if (size <= 0) {
        owned_.reset();
        Data = nullptr;
        AllocatedSize = 0;
        return;
    }
    owned_ = std::make_unique<uint8_t[]>(size_t(size));
    Data = owned_.get();
    AllocatedSize = size;
}

void TFieldData::AllocateRows(int32_t rows, int32_t elementSize)
{
    // The 64-bit product keeps a large row count from wrapping before it is compared.
    if (rows < 0 || elementSize < 0 || int64_t(rows) * elementSize > INT32_MAX)
        throw Exception(QStringLiteral("Buffer too large for field ") + Name);
    // Zeroed rows make RowPointer return null until a pointer is stored. Replacing Buffer frees
    // only the bytes, so client objects held in the old rows must be released beforehand.
    Buffer = std::make_unique<uint8_t[]>(size_t(rows) * size_t(elementSize));
    FetchSize = elementSize;
    BufferRows = rows;
    Indicators.assign(size_t(rows), 0);
    Lengths.assign(size_t(rows), 0);
    ReturnCodes.assign(size_t(rows), 0);
}

uint8_t* TFieldData::Row(int row) const
{
    if (!Buffer || row < 0 || row >= BufferRows)
        return nullptr;
    return Buffer.get() + size_t(row) * size_t(FetchSize);
}

void* TFieldData::RowPointer(int row) const
{
    const uint8_t* p = Row(row);
    // Null can mean no such row, a row too small for a pointer, or an empty slot. SetRowPointer
    // throws for the first two.
    if (!p || FetchSize < int32_t(sizeof(void*)))
        return nullptr;
    return readValue<void*>(p);
}

void TFieldData::SetRowPointer(int row, void* pointer)
{
    uint8_t* p = Row(row);
    if (!p || FetchSize < int32_t(sizeof(void*)))
        throw Exception(QStringLiteral("Field ") + Name + QStringLiteral(" has no pointer slot for row %1").arg(row));
    std::memcpy(p, &pointer, sizeof pointer);
}

int32_t TFieldData::LongLength() const
{
    int32_t total = 0;
    // Adds the bytes used, not those allocated: pieces using 2000, 2000 and 500 bytes give 4500.
    for (const auto& piece : Pieces)
        total += piece->UsedLength;
    return total;
}

void TFieldData::ClearPieces() { Pieces.clear(); }

void TFieldData::FreeRowObjects()
{
    if (IsObjectOrRefType(FetchType)) {
        for (int row = 0; row < BufferRows; ++row) {
            if (void* object = RowPointer(row); object && OCIEntry.OCIObjectFree)
                OCI_FN(OCIObjectFree)(Environment, ErrorHandle, object, 0);
            // Clearing the row keeps a later call from freeing the same instance again.
            if (uint8_t* p = Row(row))
                std::memset(p, 0, size_t(FetchSize));
        }
        std::fill(ReturnCodes.begin(), ReturnCodes.end(), uint16_t(0));
        std::fill(NullStructs.begin(), NullStructs.end(), nullptr);
    } else if (IsInternalLOBType(FetchType) && ClientLevel81 && OCIEntry.OCILobIsTemporary
               && OCIEntry.OCILobFreeTemporary) {
        // Only the temporary LOB's data is freed here. The locator stays in its row, to be reused
        // or to be freed by releaseRows.
        for (int row = 0; row < BufferRows; ++row) {
            auto* locator = static_cast<OCILobLocator*>(RowPointer(row));
            if (!locator)
                continue;
            boolean temporary = 0;
            if (OCI_FN(OCILobIsTemporary)(Environment, ErrorHandle, locator, &temporary) == OCI_SUCCESS
                && temporary)
                OCI_FN(OCILobFreeTemporary)(ServiceContext, ErrorHandle, locator);
        }
    }
}

// Gives every client object back. Temporary LOBs are freed while their
// locators still exist, then the locators themselves.
void TFieldData::releaseRows()
{
    LOBLocator.reset();
    // The value objects point into the rows and hold their type descriptors.
    Object.reset();
    Reference.reset();
    FreeRowObjects();
    // Zero means that the column's rows hold no descriptors, and the loop below then frees none.
    ub4 descriptorType = 0;
    if (FetchType == SQLT_BFILE)
        descriptorType = OCI_DTYPE_FILE;
    else if (IsLOBType(FetchType))
        descriptorType = OCI_DTYPE_LOB;
    else if (IsTimestampType(FetchType))
        descriptorType = TimestampDescriptorType(FetchType);
    for (int row = 0; row < BufferRows; ++row) {
        // For a text or number column this may be plain data read as if it were a pointer. It is
        // never followed, because such types reach the last branch and are skipped.
        void* object = RowPointer(row);
        if (!object)
            continue;
        if (descriptorType && OCIEntry.OCIDescriptorFree)
            OCI_FN(OCIDescriptorFree)(object, descriptorType);
        else if (FetchType == SQLT_RSET && OCIEntry.OCIHandleFree)
            OCI_FN(OCIHandleFree)(object, OCI_HTYPE_STMT);
        else
            continue;
        // With the slot emptied, a second pass finds nothing left to free.
        SetRowPointer(row, nullptr);
    }
    // The pinned object is only unpinned, while the separate instance is freed. Both pointers are
    // then cleared so that neither is given back twice.
    if (PinnedObject && OCIEntry.OCIObjectUnpin)
        OCI_FN(OCIObjectUnpin)(Environment, ErrorHandle, PinnedObject);
    PinnedObject = nullptr;
    if (ObjectInstance && OCIEntry.OCIObjectFree)
        OCI_FN(OCIObjectFree)(Environment, ErrorHandle, ObjectInstance, 0);
    ObjectInstance = nullptr;
}

TFieldData::~TFieldData() { releaseRows(); }
