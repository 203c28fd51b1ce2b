#pragma once
// The memory a query exchanges with the Oracle client: bind variables with
// their buffers and conversions (TVariableData), the collection of a query's
// variables with its "Data" stream (TVariables), select-list columns with
// their row buffers (TFieldData) and the pieces of a LONG value (TLongPiece).
//
// Values cross this unit as variants. Slots that hold a client object (a
// descriptor, a handle, an object instance, a value object of ours) are
// pointer-sized, and such a value travels in a variant as a 64-bit integer
// (ObjectToVariant, VariantToObject).
//
// Threads: none of these classes lock; a query and its buffers are used by
// one thread at a time.

#include "OciTypes.h"
#include "OracleTypeCodes.h"
#include "OracleValueSession.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class QIODevice;
class TLOBLocator;
class TOracleObject;
class TOracleReference;
class TOracleSession;
class TOracleTimestamp;
class TVariables;
namespace plat {
class TParams;
}

// ---- text routines -----------------------------------------------------------------------

// Text sent to the server loses its carriage returns, unless the session's
// ConvertCRLF is off (a nil session converts).
QByteArray RemoveCarriageReturns(const QByteArray& text, TOracleSession* session);
QString RemoveCarriageReturnsW(const QString& text, TOracleSession* session);
// Text received gets CR LF for every lone CR, lone LF and CR LF, unless the
// session's ConvertCRLF is off.
QByteArray AdjustLineBreaks(const QByteArray& text, TOracleSession* session);
QString AdjustLineBreaksW(const QString& text, TOracleSession* session);
// Swaps the two bytes of every character for the big-endian UTF-16 set 2000.
QString SwapUTF16Bytes(const QString& text, uint16_t charSetId);

// 870, 871 and 873.
bool IsUTF8CharSet(uint16_t charSetId);
// 1000 and 2000 (2000 big-endian).
bool IsUTF16CharSet(uint16_t charSetId);

// A client object or value object in a variant, and back; VariantToObject
// raises EVariantError for a variant that is not an integer.
Variant ObjectToVariant(const void* object);
void* VariantToObject(const Variant& value);

// ---- TVariableData -----------------------------------------------------------------------

// What the variables need of the query that owns them. TOracleQuery
// implements it; the "Data" stream and AssignTo declare variables through it.
class TVariablesOwner {
public:
    virtual ~TVariablesOwner() = default;
    virtual TVariables* Variables() = 0;
    virtual void DeleteVariables() = 0;
    virtual void DeclareVariable(const QString& name, int dataType) = 0;
    virtual void DimTable(const QString& name, int tableSize, int stringSize) = 0;
    virtual Variant GetVariable(const QString& name) = 0;
    virtual void SetVariable(const QString& name, const Variant& value) = 0;
};

// One bind variable. Buffer holds ArraySize elements of BufferSize bytes,
// or for a complex type the object bound (not owned). Indicators has one
// entry per element: -1 null, 0 a value.
class TVariableData {
public:
    // A variable as a declaration leaves it: one element, null, with the
    // buffer its type needs (see DeclaredBufferSize). The name is kept as
    // given; TVariables::Declare normalises it.
    TVariableData(const QString& name, int dataType);
    ~TVariableData();
    TVariableData(const TVariableData&) = delete;
    TVariableData& operator=(const TVariableData&) = delete;

    // Buffer bytes a declaration gives a type: 4001 for strings (501 when the
    // name holds ROWID), 32513 for long PL/SQL strings, 7 for DATE, 4 and 8
    // for integers and floats, 0 for VARCHAR2 text, LONG, LONG RAW (sized
    // when a value is assigned) and the complex types. -1 for a type that
    // cannot be declared.
    static int32_t DeclaredBufferSize(const QString& name, int dataType);

    // Converts and stores a value in element index. A text longer than the
    // element raises "Value too long for variable " + Name rather than being
    // cut.
    void SetValue(int index, const Variant& value, TOracleSession* session);
    // Resizes to count elements, all null; stringSize > 0 sets the element
    // size of a string variable to stringSize + 1.
    void SetArraySize(int count, int stringSize, TOracleSession* session);
    // Frees an owned buffer: Buffer nil, BufferSize 0.
    void FreeBuffer();
    // Replaces the buffer by an owned, zeroed one of count elements of
    // elementSize bytes.
    void AllocateBuffer(int32_t elementSize, int32_t count);
    // The largest buffer AllocateBuffer gives, INT32_MAX bytes unless set
    // lower: tables of gigabytes are allowed, but under a fuzzer's sanitizers
    // they only measure the allocator.
    static void SetBufferLimit(int64_t bytes);
    // The value as the query's debug display shows it.
    QString DisplayText(TVariablesOwner* query) const;

    // Start of element index (null without a buffer).
    uint8_t* Element(int index) const;
    // Value of element index read back from the buffer (Null when its
    // indicator says null).
    Variant ElementValue(int index, TOracleSession* session) const;

    QString Name;
    int16_t DataType = 0;
    int32_t BufferSize = 0;
    void* Buffer = nullptr;
    std::vector<int16_t> Indicators;
    int32_t ValueLength = 0;
    int32_t ArraySize = 1;
    bool IsTable = false;
    bool OwnsBuffer = false;
    bool IsComplex = false;
    double TimestampValue = 0;
    std::unique_ptr<TOracleTimestamp> Timestamp;
    uint16_t CharSetId = 0;

private:
    void storeText8(uint8_t* slot, const QByteArray& bytes);
    struct FreeMemory {
        void operator()(uint8_t* p) const noexcept { std::free(p); }
    };
    // Zeroed by the system a page at a time: a large table costs memory only
    // for the elements that are used.
    std::unique_ptr<uint8_t[], FreeMemory> owned_;
};

// ---- TVariables ------------------------------------------------------------------------------

class TVariables {
public:
    // The stream version written.
    static constexpr int32_t StreamVersion = 4;

    explicit TVariables(TVariablesOwner* query = nullptr) : Query(query) {}
    TVariables(const TVariables&) = delete;
    TVariables& operator=(const TVariables&) = delete;

    int Count() const { return int(items_.size()); }
    TVariableData* Items(int index) const;

    // ":" + the name upper-cased through the ANSI code page, unless it
    // starts with a colon already.
    static QString NormalizeName(const QString& name);
    // Index of a variable by name in any of its spellings; -1 when missing.
    int IndexOf(const QString& name) const;
    TVariableData* Find(const QString& name) const;

    // Declares a variable as a query does: an empty name raises "You cannot
    // declare a variable with an empty name", an unknown type "Unsupported
    // variable type"; a variable of the same name is replaced in its place.
    TVariableData* Declare(const QString& name, int dataType);
    void Delete(int index);
    void Clear();

    // Copies into another query's variables: declarations, tables, values.
    // Both must belong to a query, else EConvertError "Can only Assign
    // TVariables owned by a TOracleQuery".
    void AssignTo(TVariables& destination) const;
    // From a parameter list: the variables are replaced by one per
    // parameter, named ":" + its name, typed by its value's variant type
    // (integers, small integers, bytes and Booleans 3, floats and currency
    // 4, dates 12, texts 5, with a 4001-byte buffer), and given its value.
    // Any other value, Null included, raises "Unsupported variable type".
    void Assign(const plat::TParams& source);
    // Into a parameter list: one parameter per variable, named without the
    // colon, valued Null for a null variable.
    void AssignTo(plat::TParams& destination) const;

    // The "Data" stream. Reading accepts versions 1 to 4 and declares each
    // variable on the owning query; a stream whose counts or lengths do not
    // fit is refused ("Invalid Query variables data: ...") before anything
    // is read past it.
    void ReadData(QIODevice& stream);
    void WriteData(QIODevice& stream) const;
    QByteArray DataBytes() const;
    // Whether the "Data" property is stored: without an ancestor when there
    // is a variable, else when the variables differ from the ancestor's.
    bool ShouldWriteData(const TVariables* ancestor) const;
    bool SameData(const TVariables& other) const;

    TVariablesOwner* Query = nullptr;

private:
    std::vector<std::unique_ptr<TVariableData>> items_;
};

// ---- column buffers ----------------------------------------------------------------------------

// One piece of a LONG or LONG RAW value read in pieces.
class TLongPiece {
public:
    TLongPiece() = default;
    explicit TLongPiece(int32_t size) { Allocate(size); }
    // Owned, zeroed data of size bytes.
    void Allocate(int32_t size);

    int32_t AllocatedSize = 0; // the piece owns its data when above 0
    int32_t UsedLength = 0;
    uint8_t* Data = nullptr;

private:
    std::unique_ptr<uint8_t[]> owned_;
};

// One select-list column and its row buffers. The query fills the
// description, allocates the rows (AllocateRows) and puts one descriptor,
// handle or object pointer per row into pointer-sized slots for LOB,
// timestamp, cursor, object and reference columns; the destructor gives them
// back to the client.
class TFieldData {
public:
    TFieldData() = default;
    ~TFieldData();
    TFieldData(const TFieldData&) = delete;
    TFieldData& operator=(const TFieldData&) = delete;

    // Buffers for rows rows of elementSize bytes each, zeroed, with
    // indicators, lengths and return codes.
    void AllocateRows(int32_t rows, int32_t elementSize);
    uint8_t* Row(int row) const;
    // The pointer in a row's slot (null when the slot is too small to hold
    // one).
    void* RowPointer(int row) const;
    void SetRowPointer(int row, void* pointer);

    // Frees the objects of every row (object and reference columns) and the
    // temporary LOBs of CLOB and BLOB rows, before the buffers are refilled.
    void FreeRowObjects();
    // Total length of a LONG value read in pieces.
    int32_t LongLength() const;
    // Empties the piece list.
    void ClearPieces();

    int32_t DescribedSize = 0;
    int16_t DescribedType = 0;
    QString Name;
    int16_t Precision = 0;
    int16_t Scale = 0;
    bool Nullable = true;
    int16_t FetchType = 0;
    int32_t FetchSize = 0; // bytes per row
    int32_t BufferRows = 0;
    std::unique_ptr<uint8_t[]> Buffer;
    std::vector<int16_t> Indicators;
    std::vector<uint16_t> Lengths;
    std::vector<uint16_t> ReturnCodes;
    std::vector<std::unique_ptr<TLongPiece>> Pieces;
    // Object columns: the pinned type descriptor and the REF it was pinned through.
    void* PinnedObject = nullptr;
    void* ObjectInstance = nullptr;
    uint16_t ObjectTypeCode = 0;
    // Object columns: the client's null structure of each row's object.
    std::vector<void*> NullStructs;
    OCIEnv* Environment = nullptr;
    OCISvcCtx* ServiceContext = nullptr;
    OCIError* ErrorHandle = nullptr;
    QString TypeName;
    uint8_t CharSetForm = 0;
    uint16_t CharSetId = 0;
    bool UTF8CharSet = false;
    bool UTF16CharSet = false;
    int32_t CharSize = 0; // characters (from client level 9.0)
    // The locator of the current row; owned by the column.
    std::shared_ptr<TLOBLocator> LOBLocator;
    // The object (a TXMLType for SYS.XMLTYPE) or REF of the current row; owned by
    // the column.
    std::shared_ptr<TOracleObject> Object;
    std::shared_ptr<TOracleReference> Reference;

private:
    void releaseRows();
};

// Reads a client buffer: a fetched column value or an element of a bind
// buffer. length is the value's length in bytes (for text: the most that is
// read; a zero byte ends it earlier).
Variant BufferToVariant(const void* buffer, int dataType, uint16_t charSetId, TOracleSession* session,
                        int32_t length);
