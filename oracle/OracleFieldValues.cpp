// The values of the current row of a query: the field getters with their conversions, the
// number and text forms they share, and the LOB, object and REF columns pointed at the row.

#include "OracleQuery.h"

#include "Ansi.h"
#include "OracleDateText.h"
#include "OracleLOB.h"
#include "OracleObjects.h"
#include "OracleTimestamp.h"
#include "FormatSettings.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Text up to its zero byte, at most size bytes.
QByteArray bufferBytes(const uint8_t* p, int32_t size)
{
    const void* z = std::memchr(p, 0, size_t(std::max(0, size)));
    return QByteArray(reinterpret_cast<const char*>(p), z ? static_cast<const uint8_t*>(z) - p : size);
}

int32_t truncateToInt(double v)
{
    const double t = std::trunc(v);
    if (!(t >= -9.2e18 && t <= 9.2e18))
        throw EConvertError(QStringLiteral("Invalid integer value"));
    return int32_t(int64_t(t));
}

} // namespace

void AppendFloatText(double value, QString& out)
{
    // FloatToStr's text (15 significant digits, trailing zeros dropped, plain
    // notation for exponents -5 to 14) without going through printf, which
    // dominated the cost of reading a result as text.
    if (!std::isfinite(value) || value == 0) {
        out += FloatToStr(value);
        return;
    }
    char buf[40];
    // A whole number below 10^15 is its digits (a key column read as a float).
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        out.append(QLatin1StringView(buf, r.ptr - buf));
        return;
    }
    // Most values have a few decimals: the text is the digits of the value
    // times 10^d for the fewest decimals d that give the value back. The
    // quotient of two exact doubles is rounded correctly, so the digits over
    // 10^d equal the value exactly when their text reads back as the value;
    // and a text of at most 15 digits that reads back as the value is the
    // value rounded to 15 digits.
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    const double magnitude = std::abs(value);
    if (magnitude >= 1e-5) {
        for (int d = 1; d < int(std::size(powers)); ++d) {
            const double n = std::round(magnitude * powers[d]);
            if (!(n < 1e15))
                break;
            if (n / powers[d] != magnitude)
                continue;
            const auto digitsEnd = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(n)).ptr;
            const int length = int(digitsEnd - buf);
            // Plain notation is for exponents from -5 up.
            if (length - 1 - d < -5)
                break;
            char16_t text[48];
            int o = 0;
            if (value < 0)
                text[o++] = u'-';
            const char16_t separator = FormatSettings().DecimalSeparator.unicode();
            if (length > d) {
                for (int i = 0; i < length - d; ++i)
                    text[o++] = char16_t(buf[i]);
                text[o++] = separator;
                for (int i = length - d; i < length; ++i)
                    text[o++] = char16_t(buf[i]);
            } else {
                text[o++] = u'0';
                text[o++] = separator;
                for (int i = length; i < d; ++i)
                    text[o++] = u'0';
                for (int i = 0; i < length; ++i)
                    text[o++] = char16_t(buf[i]);
            }
            out.append(reinterpret_cast<const QChar*>(text), o);
            return;
        }
    }
    // The shortest text that reads back as the value, when it has at most 15
    // digits, is the value rounded to 15 digits (half a unit of a double is
    // less than half a unit of the 15th digit), and costs far less to make.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char* mantissa = buf + (buf[0] == '-' ? 1 : 0);
    const char* e = std::find(mantissa, static_cast<const char*>(r.ptr), 'e');
    // d.ddd: the digits and, past the first, the point.
    const auto shortestDigits = (e - mantissa) - (e - mantissa > 1 ? 1 : 0);
    if (shortestDigits > 15)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const char* end = r.ptr;
    e = std::find(static_cast<const char*>(buf), end, 'e');
    if (e == end) {
        out += FloatToStr(value);
        return;
    }
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    if (exponent < -5 || exponent > 14) {
        out += FloatToStr(value);
        return;
    }
    const bool negative = buf[0] == '-';
    const char* m = buf + (negative ? 1 : 0);
    // The digits without the point.
    char digits[20];
    int n = 0;
    for (const char* c = m; c < e; ++c)
        if (*c != '.')
            digits[n++] = *c;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    char16_t text[48];
    int o = 0;
    if (negative)
        text[o++] = u'-';
    const char16_t separator = FormatSettings().DecimalSeparator.unicode();
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            text[o++] = i < n ? char16_t(digits[i]) : u'0';
        if (n > exponent + 1) {
            text[o++] = separator;
            for (int i = exponent + 1; i < n; ++i)
                text[o++] = char16_t(digits[i]);
        }
    } else {
        text[o++] = u'0';
        text[o++] = separator;
        for (int i = 0; i < -exponent - 1; ++i)
            text[o++] = u'0';
        for (int i = 0; i < n; ++i)
            text[o++] = char16_t(digits[i]);
    }
    out.append(reinterpret_cast<const QChar*>(text), o);
}

QString FastFloatToStr(double value)
{
    QString text;
    AppendFloatText(value, text);
    return text;
}

void AppendUTF8Text(const char* bytes, qsizetype length, QString& out)
{
    // A UTF-8 text never takes more UTF-16 units than it has bytes; ASCII,
    // most of any result, is widened eight bytes at a time.
    const qsizetype at = out.size();
    out.resize(at + length);
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + at;
    qsizetype ascii = 0;
#if defined(__SSE2__)
    // Sixteen at a time where the machine has the registers for it; a text
    // of sixteen or more ends with the sixteen that end it, when they are
    // ASCII too.
    const auto widenSixteen = [&](qsizetype at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        if (_mm_movemask_epi8(v))
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        return true;
    };
    while (ascii + 16 <= length && widenSixteen(ascii))
        ascii += 16;
    if (ascii + 16 > length && length >= 16 && widenSixteen(length - 16))
        return;
#endif
    for (uint64_t block; ascii + 8 <= length; ascii += 8) {
        std::memcpy(&block, bytes + ascii, 8);
        if (block & 0x8080808080808080ull)
            break;
        for (int i = 0; i < 8; ++i)
            to[ascii + i] = char16_t(static_cast<unsigned char>(bytes[ascii + i]));
    }
    while (ascii < length && static_cast<unsigned char>(bytes[ascii]) < 0x80) {
        to[ascii] = char16_t(bytes[ascii]);
        ++ascii;
    }
    if (ascii == length)
        return;
    // The rest as QString::fromUtf8 decodes the value: a byte-order mark
    // that opens the value is dropped, one further on kept, and a sequence
    // cut off at the end is an invalid one.
    QStringDecoder decoder(QStringDecoder::Utf8, ascii == 0 ? QStringDecoder::Flag::Stateless
                                                            : QStringDecoder::Flag::Stateless
                                                                  | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(to + ascii),
                                              QByteArrayView(bytes + ascii, length - ascii));
    out.resize(end - out.constData());
}

// ---- values ----------------------------------------------------------------------------------

bool TOracleQuery::FieldIsNull(int index) const
{
    const TFieldData& f = rowField(index);
    if (f.FetchType == SQLT_NTY) {
        const auto* ind = size_t(rowIndex_) < f.NullStructs.size()
                              ? static_cast<const OCIInd*>(f.NullStructs[size_t(rowIndex_)])
                              : nullptr;
        return !ind || *ind != 0;
    }
    if (f.FetchType == SQLT_REF)
        return f.Indicators[size_t(rowIndex_)] == -1 || !f.Reference || f.Reference->IsNull();
    return f.Indicators[size_t(rowIndex_)] == -1;
}

bool TOracleQuery::FieldIsNullByName(const QString& name) const { return FieldIsNull(indexOf(name)); }

QByteArray TOracleQuery::longBytes(const TFieldData& f) const
{
    if (!session_->OCI8Mode())
        return longBytes7(f);
    QByteArray bytes;
    bytes.reserve(f.LongLength());
    for (const auto& piece : f.Pieces)
        bytes.append(reinterpret_cast<const char*>(piece->Data), piece->UsedLength);
    return bytes;
}

// The text of a column in a string buffer: UTF-8 columns are decoded as
// UTF-8 (their bytes are UTF-8 whatever the conversion preference), others
// through the client's character set.
QString TOracleQuery::fieldText(int index) const
{
    const TFieldData& f = *fields_[size_t(index)];
    const uint8_t* p = f.Row(rowIndex_);
    if (f.UTF16CharSet) {
        QString text(qsizetype(f.Lengths[size_t(rowIndex_)] / 2), Qt::Uninitialized);
        std::memcpy(text.data(), p, size_t(text.size()) * 2);
        return AdjustLineBreaksW(SwapUTF16Bytes(text, f.CharSetId), session_);
    }
    // Every field of every row passes here: the text is decoded straight
    // from the buffer, and line breaks are looked at only when there is one.
    const auto* text = reinterpret_cast<const char*>(p);
    const qsizetype length = qsizetype(strnlen(text, size_t(std::max(0, f.FetchSize))));
    const bool breaks = std::memchr(text, '\n', size_t(length)) || std::memchr(text, '\r', size_t(length));
    // Set 871 may hold surrogate halves, which only the library's own
    // decoder pairs up.
    QString decoded = !f.UTF8CharSet ? fromClient(QByteArray::fromRawData(text, length))
                      : f.CharSetId == 871 ? UTF8ToWideString(QByteArray::fromRawData(text, length), f.CharSetId)
                                           : QString::fromUtf8(text, length);
    return breaks ? AdjustLineBreaksW(decoded, session_) : decoded;
}

bool TOracleQuery::FieldUTF8Bytes(int index, const char*& data, qsizetype& length) const
{
    const TFieldData& f = rowField(index);
    if (f.FetchType != SQLT_STR || exactNumber_[size_t(index)] || !f.UTF8CharSet || f.CharSetId == 871 ||
        f.Indicators[size_t(rowIndex_)] == -1)
        return false;
    const auto* text = reinterpret_cast<const char*>(f.Row(rowIndex_));
    length = qsizetype(strnlen(text, size_t(std::max(0, f.FetchSize))));
    if (std::memchr(text, '\n', size_t(length)) || std::memchr(text, '\r', size_t(length)))
        return false;
    data = text;
    return true;
}

QString TOracleQuery::longText(const TFieldData& f) const
{
    const QByteArray bytes = longBytes(f);
    if (f.UTF8CharSet)
        return AdjustLineBreaksW(UTF8ToWideString(bytes, f.CharSetId), session_);
    return AdjustLineBreaksW(fromClient(bytes), session_);
}

namespace {

// Digits of an integer text, sign aside; 0 when the text is not an integer.
int integerDigits(const QString& text)
{
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= start)
        return 0;
    for (qsizetype i = start; i < text.size(); ++i)
        if (!text[i].isDigit())
            return 0;
    return int(text.size() - start);
}

// A number's text as the server writes it, with the session's decimal character
// (NLS_NUMERIC_CHARACTERS): that text has no group separator, so its one character that is
// no digit, sign or exponent is the decimal point.
QString withDecimalPoint(const QByteArray& serverText)
{
    QString text = QString::fromLatin1(serverText).trimmed();
    for (QChar& c : text)
        if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+') && c != QLatin1Char('E')
            && c != QLatin1Char('e'))
            c = QLatin1Char('.');
    return text;
}

double exactNumberValue(const QByteArray& serverText)
{
    bool ok = false;
    const double v = withDecimalPoint(serverText).toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'") + QString::fromLatin1(serverText)
                            + QStringLiteral("' is not a valid floating point value"));
    return v;
}

} // namespace

QString NumberFetchText(const QByteArray& serverText, int precision)
{
    QString text = withDecimalPoint(serverText);
    if (precision <= 15 && integerDigits(text) <= 15) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok)
            return FastFloatToStr(v);
    }
    if (text.contains(QLatin1Char('E')) || text.contains(QLatin1Char('e'))) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok ? FloatToStr(v) : text;
    }
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    else if (text.startsWith(QLatin1String("-.")))
        text.insert(1, QLatin1Char('0'));
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}

Variant TOracleQuery::Field(int index) const
{
    if (index < 0 || index >= int(fields_.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    const TFieldData& f = rowField(index);
    const Variant nullValue = session_ && session_->NullValue == nvNull ? Variant::Null() : Variant();
    if (IsObjectOrRefType(f.FetchType)) {
        if (FieldIsNull(index))
            return nullValue;
        if (f.FetchType == SQLT_REF)
            return Variant(f.Reference->AsHexString());
        if (auto* xml = dynamic_cast<TXMLType*>(f.Object.get()))
            return Variant(xml->XMLText());
        return nullValue;
    }
    if (f.Indicators[size_t(rowIndex_)] == -1 || f.FetchType == SQLT_RSET)
        return nullValue;
    const uint8_t* p = f.Row(rowIndex_);
    switch (f.FetchType) {
    case SQLT_LNG:
        if (f.UTF8CharSet && session_ && session_->Preferences().ConvertUTF() == cuUTF8ToUTF16)
            return Variant(longText(f));
        return Variant(longText(f));
    case SQLT_LBI:
        return Variant::fromBytes(longBytes(f));
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILE: {
        const Variant value = lobValue(f);
        return value.isNull() ? nullValue : value;
    }
    case SQLT_STR:
        if (exactNumber_[size_t(index)])
            return Variant(exactNumberValue(bufferBytes(p, f.FetchSize)));
        if (f.UTF8CharSet || f.UTF16CharSet)
            return Variant(fieldText(index));
        return BufferToVariant(p, 5, f.CharSetId, session_, f.FetchSize);
    default:
        return BufferToVariant(p, f.FetchType, f.CharSetId, session_, f.FetchSize);
    }
}

Variant TOracleQuery::FieldByName(const QString& name) const { return Field(indexOf(name)); }

namespace {

// Row buffers are not aligned for their values.
int32_t rowInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double rowDouble(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

QString TOracleQuery::FieldAsString(int index) const
{
    const TFieldData& f = rowField(index);
    if (IsObjectOrRefType(f.FetchType)) {
        if (FieldIsNull(index))
            return QString();
        if (f.FetchType == SQLT_REF)
            return f.Reference->AsHexString();
        if (auto* xml = dynamic_cast<TXMLType*>(f.Object.get()))
            return xml->XMLText();
        throw Exception(QStringLiteral("Cannot convert field ") + f.Name + QStringLiteral(" to a String"));
    }
    if (f.Indicators[size_t(rowIndex_)] == -1)
        return QString();
    const uint8_t* p = f.Row(rowIndex_);
    switch (f.FetchType) {
    case SQLT_INT: return QString::number(rowInt32(p));
    case SQLT_FLT: return FastFloatToStr(rowDouble(p));
    case SQLT_STR:
        if (exactNumber_[size_t(index)])
            return NumberFetchText(bufferBytes(p, f.FetchSize), f.Precision);
        return fieldText(index);
    case SQLT_LNG:
        return longText(f);
    case SQLT_DAT: {
        return FastDateText(OracleDateToDateTime(p));
    }
    case SQLT_LBI:
        return plat::ansi::decode(longBytes(f));
    case SQLT_CLOB: {
        const Variant value = lobValue(f);
        return value.isNull() ? QString() : value.toString();
    }
    case SQLT_BLOB:
    case SQLT_BFILE: {
        const Variant value = lobValue(f);
        return value.isNull() ? QString() : plat::ansi::decode(value.toBytes());
    }
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        return FormatDateTime(QStringLiteral("ddddd tt"), timestampValue(f));
    default:
        throw Exception(QStringLiteral("Cannot convert field ") + f.Name + QStringLiteral(" to a String"));
    }
}

QString TOracleQuery::FieldAsStringByName(const QString& name) const { return FieldAsString(indexOf(name)); }

QString TOracleQuery::FieldAsWideString(int index) const
{
    const TFieldData& f = rowField(index);
    if (IsObjectOrRefType(f.FetchType))
        return FieldAsString(index);
    if (f.Indicators[size_t(rowIndex_)] == -1)
        return QString();
    if ((f.UTF16CharSet || f.UTF8CharSet) && f.FetchType == SQLT_STR && !exactNumber_[size_t(index)])
        return fieldText(index);
    if ((f.UTF16CharSet || f.UTF8CharSet) && f.FetchType == SQLT_CLOB)
        return f.LOBLocator->AsWideString();
    return FieldAsString(index);
}

TFieldValueKind TOracleQuery::FieldPlainValue(int index, double& value) const
{
    const TFieldData& f = rowField(index);
    if (f.Indicators[size_t(rowIndex_)] == -1)
        return TFieldValueKind::None;
    const uint8_t* p = f.Row(rowIndex_);
    switch (f.FetchType) {
    case SQLT_INT: value = rowInt32(p); return TFieldValueKind::Integer;
    case SQLT_FLT: value = rowDouble(p); return TFieldValueKind::Float;
    case SQLT_DAT: value = OracleDateToDateTime(p); return TFieldValueKind::Date;
    default: return TFieldValueKind::None;
    }
}

void TOracleQuery::AppendPlainValueText(TFieldValueKind kind, double value, QString& out)
{
    switch (kind) {
    case TFieldValueKind::Integer: {
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, int32_t(value));
        out.append(QLatin1StringView(digits, r.ptr - digits));
        return;
    }
    case TFieldValueKind::Float: AppendFloatText(value, out); return;
    case TFieldValueKind::Date: AppendFastDateText(value, out); return;
    case TFieldValueKind::None: return;
    }
}

void TOracleQuery::AppendFieldText(int index, QString& out) const
{
    // Every value of an export passes here: the common kinds go into the
    // text without a string of their own.
    const TFieldData& f = rowField(index);
    if (IsObjectOrRefType(f.FetchType)) {
        out += FieldAsString(index);
        return;
    }
    if (f.Indicators[size_t(rowIndex_)] == -1)
        return;
    const uint8_t* p = f.Row(rowIndex_);
    switch (f.FetchType) {
    case SQLT_INT:
    case SQLT_FLT:
    case SQLT_DAT: {
        // The value is read first: the order in which the arguments of one
        // call are worked out is the compiler's choice.
        double value = 0;
        const TFieldValueKind kind = FieldPlainValue(index, value);
        AppendPlainValueText(kind, value, out);
        return;
    }
    case SQLT_STR:
        if (!exactNumber_[size_t(index)] && f.UTF8CharSet && !f.UTF16CharSet && f.CharSetId != 871) {
            const auto* text = reinterpret_cast<const char*>(p);
            const qsizetype length = qsizetype(strnlen(text, size_t(std::max(0, f.FetchSize))));
            if (!std::memchr(text, '\n', size_t(length)) && !std::memchr(text, '\r', size_t(length))) {
                AppendUTF8Text(text, length, out);
                return;
            }
        }
        break;
    default: break;
    }
    out += FieldAsWideString(index);
}

QString TOracleQuery::FieldAsWideStringByName(const QString& name) const
{
    return FieldAsWideString(indexOf(name));
}

int32_t TOracleQuery::FieldAsInteger(int index) const
{
    const TFieldData& f = rowField(index);
    if (f.Indicators[size_t(rowIndex_)] == -1)
        return 0;
    const uint8_t* p = f.Row(rowIndex_);
    switch (f.FetchType) {
    case SQLT_INT: return rowInt32(p);
    case SQLT_FLT: return truncateToInt(rowDouble(p));
    case SQLT_STR:
        if (exactNumber_[size_t(index)])
            return truncateToInt(exactNumberValue(bufferBytes(p, f.FetchSize)));
        return StrToInt(fieldText(index));
    case SQLT_DAT:
        return truncateToInt(OracleDateToDateTime(p));
    default:
        throw Exception(QStringLiteral("Cannot convert field ") + f.Name + QStringLiteral(" to an Integer"));
    }
}

int32_t TOracleQuery::FieldAsIntegerByName(const QString& name) const { return FieldAsInteger(indexOf(name)); }

double TOracleQuery::FieldAsFloat(int index) const
{
    const TFieldData& f = rowField(index);
    if (f.Indicators[size_t(rowIndex_)] == -1)
        return 0;
    const uint8_t* p = f.Row(rowIndex_);
    switch (f.FetchType) {
    case SQLT_INT: return rowInt32(p);
    case SQLT_FLT: return rowDouble(p);
    case SQLT_STR:
        if (exactNumber_[size_t(index)])
            return exactNumberValue(bufferBytes(p, f.FetchSize));
        return StrToFloat(fieldText(index));
    case SQLT_DAT:
        return OracleDateToDateTime(p);
    default:
        throw Exception(QStringLiteral("Cannot convert field ") + f.Name + QStringLiteral(" to a Float"));
    }
}

TDateTime TOracleQuery::FieldAsDate(int index) const
{
    const TFieldData& f = rowField(index);
    if (f.Indicators[size_t(rowIndex_)] == -1)
        return 0;
    const uint8_t* p = f.Row(rowIndex_);
    switch (f.FetchType) {
    case SQLT_INT: return rowInt32(p);
    case SQLT_FLT: return rowDouble(p);
    case SQLT_STR:
        if (exactNumber_[size_t(index)])
            return exactNumberValue(bufferBytes(p, f.FetchSize));
        return StrToDateTime(fieldText(index));
    case SQLT_DAT:
        return OracleDateToDateTime(p);
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        return timestampValue(f);
    default:
        throw Exception(QStringLiteral("Cannot convert field ") + f.Name + QStringLiteral(" to a Date"));
    }
}

TDateTime TOracleQuery::FieldAsDateByName(const QString& name) const { return FieldAsDate(indexOf(name)); }

TDateTime TOracleQuery::timestampValue(const TFieldData& f) const
{
    auto* descriptor = static_cast<OCIDateTime*>(f.RowPointer(rowIndex_));
    TDateTime value = 0;
    OCIError* errhp = session_->AttributeErrorHandle();
    const sword status = OCIDateTimeToDateTime(session_, errhp, descriptor, value);
    if (status == OCI_INVALID_HANDLE)
        throw Exception(QStringLiteral("TOracleTimestamp: Invalid handle"));
    if (status != OCI_SUCCESS)
        RaiseOracleError(session_, ErrorSourceOf(errhp), const_cast<TOracleQuery*>(this));
    return value;
}

int TOracleQuery::GetLongField(int index, void* buffer, int length, int offset) const
{
    const TFieldData& f = rowField(index);
    if (!IsLongType(f.FetchType))
        throw Exception(QStringLiteral("Field %1 is not a Long").arg(index));
    if (!session_->OCI8Mode())
        return getLongField7(f, buffer, length, offset);
    int copied = 0;
    int position = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    for (const auto& piece : f.Pieces) {
        if (copied >= length)
            break;
        const int pieceEnd = position + piece->UsedLength;
        if (pieceEnd > offset) {
            const int from = std::max(0, offset - position);
            const int n = std::min(piece->UsedLength - from, length - copied);
            std::memcpy(out + copied, piece->Data + from, size_t(n));
            copied += n;
        }
        position = pieceEnd;
    }
    return copied;
}

// ---- LOB columns -----------------------------------------------------------------------------

void TOracleQuery::pointObjectColumns()
{
    if (eof_ || rowIndex_ < 0 || rowIndex_ >= rowsInBuffer_)
        return;
    const size_t row = size_t(rowIndex_);
    OCIEnv* env = session_->Environment();
    for (auto& f : fields_) {
        if (f->FetchType == SQLT_NTY && f->Object && row < f->NullStructs.size()) {
            void* instance = f->RowPointer(rowIndex_);
            if (!instance) {
                // A row without an object gets an empty, null one of the column's type,
                // freed with the row.
                auto* tdo = static_cast<OCIType*>(f->PinnedObject);
                const sword status = OCI_FN(OCIObjectNew)(env, errhp_, session_->ServiceContext(), f->ObjectTypeCode,
                                                          tdo, nullptr, OCI_DURATION_SESSION, TRUE, &instance);
                if (status != OCI_SUCCESS)
                    raiseError(status);
                f->SetRowPointer(rowIndex_, instance);
                dvoid* ind = nullptr;
                if (OCI_FN(OCIObjectGetInd)(env, errhp_, instance, &ind) == OCI_SUCCESS && ind)
                    *static_cast<OCIInd*>(ind) = OCI_IND_NULL;
                f->NullStructs[row] = ind;
            }
            f->Object->SetInstance(instance, static_cast<OCIInd*>(f->NullStructs[row]), f->TypeName,
                                   static_cast<OCIRef*>(f->ObjectInstance));
        } else if (f->FetchType == SQLT_REF && f->Reference) {
            if (!f->RowPointer(rowIndex_)) {
                void* ref = nullptr;
                const sword status = OCI_FN(OCIObjectNew)(env, errhp_, session_->ServiceContext(), OCI_TYPECODE_REF,
                                                          nullptr, nullptr, OCI_DURATION_SESSION, TRUE, &ref);
                if (status != OCI_SUCCESS)
                    raiseError(status);
                f->SetRowPointer(rowIndex_, ref);
            }
            f->Reference->PointAt(reinterpret_cast<OCIRef**>(f->Row(rowIndex_)), &f->Indicators[row]);
            if (f->Indicators[row] == OCI_IND_NULL)
                f->Reference->Clear();
        }
    }
}

void TOracleQuery::pointLOBColumns()
{
    pointObjectColumns();
    for (auto& f : fields_) {
        if (!f->LOBLocator || rowIndex_ < 0 || rowIndex_ >= f->BufferRows)
            continue;
        TLOBLocator& lob = *f->LOBLocator;
        // A file left open by the previous row is closed; a failure there
        // must not stop the fetch.
        if (f->FetchType == SQLT_BFILE) {
            try {
                lob.CloseFile();
            } catch (const std::exception&) {
                // The next row opens its own file.
            }
        }
        lob.PointAt(reinterpret_cast<OCILobLocator**>(f->Row(rowIndex_)), &f->Indicators[size_t(rowIndex_)]);
    }
}

// The whole value of the current row: null for an empty LOB, the bytes of a
// BLOB or BFILE, the text of a CLOB (wide when the column is UTF-8 or
// UTF-16).
Variant TOracleQuery::lobValue(const TFieldData& f) const
{
    TLOBLocator& lob = *f.LOBLocator;
    if (lob.IsNull() || lob.GetLength() == 0)
        return Variant::Null();
    Variant value;
    if (f.FetchType == SQLT_CLOB) {
        value = lob.IsUnicode() ? Variant(lob.AsWideString()) : Variant::fromAnsi(lob.GetAsString());
    } else {
        lob.Seek(0, 0);
        QByteArray bytes(qsizetype(lob.GetLength()), Qt::Uninitialized);
        bytes.resize(qsizetype(lob.Read(bytes.data(), bytes.size())));
        value = Variant::fromBytes(bytes);
        if (f.FetchType == SQLT_BFILE)
            lob.CloseFile();
    }
    lob.Seek(0, 0);
    return value;
}

namespace {

// The locator, object or REF a column holds for the current row; a column of
// another kind is named in the error, with the kind asked for.
template <class T>
T* heldPart(const TFieldData& f, const std::shared_ptr<T>& part, const char* kind)
{
    if (!part)
        throw Exception(QStringLiteral("Field ") + f.Name + QStringLiteral(" is not ") + QLatin1String(kind));
    return part.get();
}

} // namespace

TLOBLocator* TOracleQuery::FieldAsLOBLocator(int index) const
{
    const TFieldData& f = rowField(index);
    return heldPart(f, f.LOBLocator, "a LOB");
}

TLOBLocator* TOracleQuery::FieldAsLOBLocatorByName(const QString& name) const
{
    return FieldAsLOBLocator(indexOf(name));
}

// ---- object and REF columns --------------------------------------------------------------------

TOracleObject* TOracleQuery::FieldAsObject(int index) const
{
    const TFieldData& f = rowField(index);
    return heldPart(f, f.Object, "an Object");
}

TOracleObject* TOracleQuery::FieldAsObjectByName(const QString& name) const { return FieldAsObject(indexOf(name)); }

TOracleReference* TOracleQuery::FieldAsReference(int index) const
{
    const TFieldData& f = rowField(index);
    return heldPart(f, f.Reference, "a Reference");
}

TOracleReference* TOracleQuery::FieldAsReferenceByName(const QString& name) const
{
    return FieldAsReference(indexOf(name));
}

TXMLType* TOracleQuery::FieldAsXMLType(int index) const
{
    TOracleObject* object = FieldAsObject(index);
    auto* xml = dynamic_cast<TXMLType*>(object);
    if (!xml)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return xml;
}

TXMLType* TOracleQuery::FieldAsXMLTypeByName(const QString& name) const { return FieldAsXMLType(indexOf(name)); }
