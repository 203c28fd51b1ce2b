// TVariables: the collection of a query's bind variables, its copy to
// another query and its "Data" stream.

#include "OracleTypes.h"

#include "Ansi.h"
#include "Exception.h"
#include "OracleText.h"
#include "Params.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

// The pointer returned is borrowed: the collection owns the variable, and the pointer dies when
// that variable is replaced, deleted or cleared.
TVariableData* TVariables::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items_[size_t(index)].get();
}

// Works character by character, so the length changes only by the colon: "emp" and ":emp" both
// give ":EMP", and an empty name gives ":".
QString TVariables::NormalizeName(const QString& name)
{
    // Upper case through the ANSI code page, as names are 8-bit text there;
    // a character without a byte keeps its own case.
    QString upper = name;
    for (QChar& c : upper) {
        if (plat::ansi::byteOf(c.unicode()) < 0)
            continue;
        const QChar u = c.toUpper();
        // The upper-case form is taken only when it has a byte too. With code page 1252, for
        // example, U+00B5 would become U+039C, which has no byte there, so it stays as it is.
        if (plat::ansi::byteOf(u.unicode()) >= 0)
            c = u;
    }
    return upper.startsWith(QLatin1Char(':')) ? upper : QLatin1Char(':') + upper;
}

// Only the name sought is normalised here. The match relies on the stored names being normalised
// already, which Declare sees to.
int TVariables::IndexOf(const QString& name) const
{
    const QString key = NormalizeName(name);
    for (int i = 0; i < Count(); ++i) {
        if (items_[size_t(i)]->Name == key)
            return i;
    }
    return -1;
}

TVariableData* TVariables::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : items_[size_t(i)].get();
}

// Upholds the rule that stored names are normalised and unique. The pointer returned stays valid
// while other variables are added, since the vector moves only the owning pointers, but
// redeclaring the same name destroys the object it points to.
TVariableData* TVariables::Declare(const QString& name, int dataType)
{
    if (name.isEmpty())
        throw Exception(QStringLiteral("You cannot declare a variable with an empty name"));
    const QString key = NormalizeName(name);
    // Built before the collection is touched, so an exception from the constructor leaves the
    // variables as they were.
    auto variable = std::make_unique<TVariableData>(key, dataType);
    TVariableData* result = variable.get();
    const int i = IndexOf(key);
    if (i >= 0)
        items_[size_t(i)] = std::move(variable);
    else
        items_.push_back(std::move(variable));
    return result;
}

void TVariables::Delete(int index)
{
    // Called for its range check alone: erasing at an index out of range would be undefined
    // behaviour. Later variables move down by one index.
    Items(index);
    items_.erase(items_.begin() + index);
}

void TVariables::Clear() { items_.clear(); }

void TVariables::AssignTo(TVariables& destination) const
{
    if (!Query || !destination.Query)
        throw EConvertError(QStringLiteral("Can only Assign TVariables owned by a TOracleQuery"));
    // Without this test, assigning a collection to itself would delete the source before it is
    // copied.
    if (&destination == this)
        return;
    destination.Query->DeleteVariables();
    for (const auto& v : items_) {
        destination.Query->DeclareVariable(v->Name, v->DataType);
        // A table passes on its dimensions, not its element values. A string element's size
        // includes the zero byte, so one is taken off: a BufferSize of 21 is passed as a string
        // size of 20.
        if (v->IsTable)
            destination.Query->DimTable(v->Name, v->ArraySize, v->DataType == SQLT_STR ? v->BufferSize - 1 : 0);
        else
            destination.Query->SetVariable(v->Name, Query->GetVariable(v->Name));
    }
}

void TVariables::Assign(const plat::TParams& source)
{
    // With a query, every change goes through it, here and in the loop below; without one, the
    // collection declares the variables and stores the values itself.
    if (Query)
        Query->DeleteVariables();
    else
        Clear();
    for (int i = 0; i < source.Count(); ++i) {
        const plat::TParam* param = source.Items(i);
        const Variant value = param->Value();
        int dataType = 0;
        // The type comes from the value's variant type alone. An unsupported value raises only
        // when its turn comes, after the old variables are gone and the earlier parameters have
        // been declared.
        switch (value.type()) {
        case varSmallint: case varInteger: case varBoolean: case varByte: dataType = SQLT_INT; break;
        case varSingle: case varDouble: case varCurrency: dataType = SQLT_FLT; break;
        case varDate: dataType = SQLT_DAT; break;
        case varOleStr: case varString: case varUString: dataType = SQLT_STR; break;
        default: throw Exception(QStringLiteral("Unsupported variable type"));
        }
        // Names are kept as every variable's are, so that lookups by name find them.
        const QString name = NormalizeName(param->Name);
        if (Query)
            Query->DeclareVariable(name, dataType);
        else
            Declare(name, dataType);
        TVariableData* v = Find(name);
        // A string whose name holds ROWID is declared with 501 bytes, so it is given the full 4001
        // here before its value is stored.
        if (dataType == SQLT_STR && v->BufferSize != 4001)
            v->AllocateBuffer(4001, 1);
        v->Indicators.assign(1, -1);
        if (Query)
            Query->SetVariable(name, value);
        else
            v->SetValue(0, value, nullptr);
    }
}

void TVariables::AssignTo(plat::TParams& destination) const
{
    destination.Clear();
    for (const auto& v : items_) {
        plat::TParam* param = destination.Add();
        // Takes off the one colon that NormalizeName puts in front, so a name survives the round
        // trip through Assign: ":ID" becomes "ID" and then ":ID" again.
        param->Name = v->Name.startsWith(QLatin1Char(':')) ? v->Name.mid(1) : v->Name;
        const bool null = v->Indicators.empty() || v->Indicators[0] == -1;
        // The null test comes first, so neither the query nor the buffer is asked for the value of
        // a null variable. Without a query, element 0 is read under the default session
        // preferences.
        param->SetValue(null ? Variant::Null() : Query ? Query->GetVariable(v->Name) : v->ElementValue(0, nullptr));
    }
}

// ---- the "Data" stream ---------------------------------------------------------------------
//
// Little-endian 32-bit integers:
//   version (4), count, then per variable:
//   name length in bytes, name (UTF-16 from version 4, 8-bit before),
//   type, [from 2] value length and value bytes (0: null),
//   [from 3] table flag, and for a table its size and string size.

namespace {

// The types whose value ends at its first zero byte. The writer cuts values by this test and
// ReadData demands the zero byte by the same one, so a change here affects both directions of the
// stream.
bool isTerminatedStringType(int t) { return t == 1 || t == 5 || t == 10 || t == 97; }

// The bytes of element 0 as the stream stores them: empty for null.
QByteArray streamValue(const TVariableData& v)
{
    // Any indicator other than 0 counts as null here. A complex variable's Buffer points to the
    // bound object rather than to value bytes, so it must not be copied into the stream.
    if (v.Indicators.empty() || v.Indicators[0] != 0 || v.IsComplex || !v.Buffer || v.BufferSize <= 0)
        return QByteArray();
    const auto* p = static_cast<const char*>(v.Buffer);
    if (isTerminatedStringType(v.DataType)) {
        const void* z = std::memchr(p, 0, size_t(v.BufferSize));
        // The zero byte is counted in: "AB" in a 4001-byte buffer is stored as 3 bytes. This also
        // keeps an empty text, stored as 1 byte, distinct from null, stored as 0 bytes. Without a
        // zero byte the whole element is taken, and the search never leaves it.
        const qsizetype n = z ? static_cast<const char*>(z) - p + 1 : v.BufferSize;
        return QByteArray(p, n);
    }
    return QByteArray(p, v.BufferSize);
}

int32_t streamStringSize(const TVariableData& v)
{
    return isTerminatedStringType(v.DataType) ? v.BufferSize - 1 : 0;
}

void writeInt(QIODevice& out, int32_t value)
{
    const int32_t le = qToLittleEndian(value);
    out.write(reinterpret_cast<const char*>(&le), 4);
}

// Never returns, so the code after a failed check can rely on the condition having held.
[[noreturn]] void invalidData(const QString& what)
{
    throw Exception(QStringLiteral("Invalid Query variables data: ") + what);
}

// Reads exactly what the stream holds, never more than is there: a length
// read from the stream is checked against the bytes that remain before
// anything is allocated for it.
class StreamReader {
public:
    explicit StreamReader(QIODevice& in) : in_(in) {}

    int32_t readInt(const char* what)
    {
        const QByteArray b = read(4, what);
        return qFromLittleEndian<int32_t>(b.constData());
    }

    QByteArray read(int64_t count, const char* what)
    {
        if (count < 0)
            invalidData(QStringLiteral("negative length for the %1").arg(QLatin1String(what)));
        // Only a random-access device knows how much is left. For a sequential one, the loop below
        // finds a short stream when a read brings nothing.
        if (!in_.isSequential() && count > in_.size() - in_.pos())
            invalidData(QStringLiteral("the %1 runs past the end of the data").arg(QLatin1String(what)));
        QByteArray out;
        while (out.size() < count) {
            // Reading in pieces makes the memory used grow with the bytes that arrive, not with
            // the length claimed. A count of 200000 takes at least four reads: three of 65536
            // bytes and one of 3392.
            const QByteArray part = in_.read(std::min<int64_t>(count - out.size(), 65536));
            if (part.isEmpty())
                invalidData(QStringLiteral("the %1 runs past the end of the data").arg(QLatin1String(what)));
            out += part;
        }
        return out;
    }

private:
    QIODevice& in_;
};

// One variable as parsed, held apart from the collection until the whole stream has been checked.
// Fields that an older version lacks keep these defaults: no value before version 2, no table
// before version 3.
struct StreamVariable {
    QString name;
    int32_t type = 0;
    QByteArray value;
    bool table = false;
    int32_t tableSize = 0;
    int32_t stringSize = 0;
};

} // namespace

// The field order and widths must match what ReadData expects for StreamVersion. Only element 0 of
// a table is written, since streamValue looks no further.
void TVariables::WriteData(QIODevice& stream) const
{
    writeInt(stream, StreamVersion);
    writeInt(stream, Count());
    for (const auto& v : items_) {
        QByteArray name;
        name.reserve(v->Name.size() * 2);
        // The low byte goes first whatever the machine's byte order, so ":ID" is written with
        // length 6 as 3A 00 49 00 44 00.
        for (const QChar c : v->Name) {
            name += char(c.unicode() & 0xFF);
            name += char(c.unicode() >> 8);
        }
        writeInt(stream, int32_t(name.size()));
        stream.write(name);
        writeInt(stream, v->DataType);
        const QByteArray value = streamValue(*v);
        writeInt(stream, int32_t(value.size()));
        stream.write(value);
        writeInt(stream, v->IsTable ? 1 : 0);
        if (v->IsTable) {
            writeInt(stream, v->ArraySize);
            writeInt(stream, streamStringSize(*v));
        }
    }
}

QByteArray TVariables::DataBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteData(buffer);
    return bytes;
}

// The whole stream is read and checked first; only a stream that fits
// replaces the variables.
void TVariables::ReadData(QIODevice& stream)
{
    StreamReader in(stream);
    const int32_t version = in.readInt("version");
    if (version < 1 || version > StreamVersion)
        throw Exception(QStringLiteral("Invalid version of Query variables"));
    const int32_t count = in.readInt("variable count");
    if (count < 0)
        invalidData(QStringLiteral("negative variable count %1").arg(count));

    // Nothing is reserved for the count read from the stream: the list grows only as variables are
    // really parsed, so an inflated count fails at the end of the data.
    std::vector<StreamVariable> read;
    for (int32_t i = 0; i < count; ++i) {
        StreamVariable sv;
        const int32_t nameLength = in.readInt("name length");
        // An odd length would leave half a character. A negative even length passes this test and
        // is refused by read.
        if (version >= 4 && nameLength % 2 != 0)
            invalidData(QStringLiteral("odd name length %1 of variable %2").arg(nameLength).arg(i + 1));
        const QByteArray name = in.read(nameLength, "name");
        if (version >= 4) {
            sv.name.resize(name.size() / 2);
            for (qsizetype k = 0; k < sv.name.size(); ++k)
                sv.name[k] = QChar(char16_t(uchar(name[2 * k]) | (uchar(name[2 * k + 1]) << 8)));
        } else {
            sv.name = plat::ansi::decode(name);
        }
        if (sv.name.isEmpty())
            invalidData(QStringLiteral("variable %1 has no name").arg(i + 1));
        sv.type = in.readInt("type");
        // The name is normalised first because the size of a string depends on whether its name
        // holds ROWID.
        const int32_t declared = TVariableData::DeclaredBufferSize(NormalizeName(sv.name), sv.type);
        if (declared < 0)
            throw Exception(QStringLiteral("Unsupported variable type"));
        if (version >= 2) {
            const int32_t valueLength = in.readInt("value length");
            sv.value = in.read(valueLength, "value");
            if (!sv.value.isEmpty()) {
                if (IsComplexType(sv.type))
                    invalidData(QStringLiteral("a value for the complex variable ") + sv.name);
                // A declared size of 0 means the buffer is made to fit the value later, so there
                // is no limit to check. For a 4001-byte string, 4001 bytes including the zero byte
                // pass and 4002 are refused, even if the text itself ends earlier.
                if (declared > 0 && sv.value.size() > declared)
                    invalidData(QStringLiteral("the value of %1 is %2 bytes, its buffer holds %3")
                                    .arg(sv.name).arg(sv.value.size()).arg(declared));
                if (isTerminatedStringType(sv.type)) {
                    const qsizetype end = sv.value.indexOf('\0');
                    if (end < 0)
                        invalidData(QStringLiteral("the text of %1 has no terminating zero byte").arg(sv.name));
                    // The text ends at its first zero byte; what follows it
                    // is never written back, so it is not kept either.
                    sv.value.truncate(end + 1);
                }
            }
        }
        if (version >= 3) {
            const int32_t flag = in.readInt("table flag");
            if (flag != 0 && flag != 1)
                invalidData(QStringLiteral("table flag %1 of %2").arg(flag).arg(sv.name));
            if (flag == 1) {
                sv.table = true;
                sv.tableSize = in.readInt("table size");
                sv.stringSize = in.readInt("string size");
            }
        }
        read.push_back(std::move(sv));
    }

    // Tested after parsing but before any change, so a collection without a query is left
    // untouched.
    if (!Query)
        throw Exception(QStringLiteral("Can only read TVariables owned by a TOracleQuery"));
    Query->DeleteVariables();
    for (const auto& sv : read) {
        Query->DeclareVariable(sv.name, sv.type);
        // Looked up again because DeclareVariable returns nothing; the query is expected to have
        // declared the name in this very collection.
        TVariableData* v = Find(sv.name);
        if (!v)
            invalidData(QStringLiteral("the query did not declare ") + sv.name);
        if (!sv.value.isEmpty()) {
            const int32_t n = int32_t(sv.value.size());
            // No buffer yet means a type sized by its value, so one of exactly n bytes is made.
            // For VARCHAR2 text "AB", n is 3 and ValueLength becomes 2.
            if (!v->Buffer) {
                v->AllocateBuffer(n, 1);
                // VARCHAR2 text and LONG keep their zero byte out of the
                // value's length, as an assignment stores them.
                const bool terminated =
                    (v->DataType == QZ_TYPE_SUBSTITUTION || v->DataType == SQLT_LNG) && sv.value.endsWith('\0');
                v->ValueLength = terminated ? n - 1 : n;
            } else if (n > v->BufferSize) {
                invalidData(QStringLiteral("the value of %1 is %2 bytes, its buffer holds %3")
                                .arg(sv.name).arg(n).arg(v->BufferSize));
            }
            std::memcpy(v->Buffer, sv.value.constData(), size_t(n));
            if (!v->Indicators.empty())
                v->Indicators[0] = 0;
        }
        if (sv.table)
            Query->DimTable(sv.name, sv.tableSize, sv.stringSize);
    }
}

// Variables are compared by position, so the same ones in another order count as different. Values
// are compared in their stream form: bytes after a text's zero byte, table elements past the first
// and the objects bound to complex variables make no difference.
bool TVariables::SameData(const TVariables& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TVariableData& a = *items_[size_t(i)];
        const TVariableData& b = *other.items_[size_t(i)];
        // A variable without indicators is treated as null, as streamValue treats it.
        const int16_t ia = a.Indicators.empty() ? -1 : a.Indicators[0];
        const int16_t ib = b.Indicators.empty() ? -1 : b.Indicators[0];
        if (a.Name != b.Name || a.DataType != b.DataType || ia != ib || a.IsTable != b.IsTable
            || a.ArraySize != b.ArraySize || a.BufferSize != b.BufferSize || streamValue(a) != streamValue(b))
            return false;
    }
    return true;
}

bool TVariables::ShouldWriteData(const TVariables* ancestor) const
{
    return ancestor ? !SameData(*ancestor) : Count() > 0;
}
