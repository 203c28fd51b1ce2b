#pragma once
// The enumerations, sets, exceptions and message texts of the data-access
// layer (data sets, fields, data sources), and the native date and time
// forms that field buffers hold.
//
// The enumerations keep the class library's names and order: data set
// states, data events, field types and kinds, record-read modes and
// results, bookmark flags. Sets of them are TSet<E>.

#include "DateTime.h"
#include "Exception.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

namespace plat {

// ---------------------------------------------------------------- sets

// A set of the values of a small enumeration (at most 32 values).
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items)
            bits_ |= bit(e);
    }
    constexpr bool contains(E e) const { return (bits_ & bit(e)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr TSet& include(E e)
    {
        bits_ |= bit(e);
        return *this;
    }
    constexpr TSet& exclude(E e)
    {
        bits_ &= ~bit(e);
        return *this;
    }
    constexpr TSet operator+(TSet o) const { return fromBits(bits_ | o.bits_); }
    constexpr TSet operator-(TSet o) const { return fromBits(bits_ & ~o.bits_); }
    constexpr TSet operator*(TSet o) const { return fromBits(bits_ & o.bits_); }
    constexpr bool operator==(const TSet& o) const { return bits_ == o.bits_; }
    constexpr uint32_t bits() const { return bits_; }
    static constexpr TSet fromBits(uint32_t bits)
    {
        TSet s;
        s.bits_ = bits;
        return s;
    }

private:
    static constexpr uint32_t bit(E e) { return uint32_t(1) << unsigned(e); }
    uint32_t bits_ = 0;
};

// ---------------------------------------------------------------- enumerations

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};
using TDataSetStates = TSet<TDataSetState>;
// States in which the record being edited can be written.
inline constexpr TDataSetStates dsEditModes{dsEdit, dsInsert, dsSetKey};
// States in which field values can be written at all.
inline constexpr TDataSetStates dsWriteModes{dsEdit,      dsInsert, dsSetKey,      dsCalcFields,
                                             dsFilter,    dsNewValue, dsInternalCalc};

// What a data set tells its data sources and links. The argument of an
// event (the Info of the class library) is a TField* for deFieldChange,
// deRecordChange and deFocusControl (nullptr for "no field"), and the
// number of buffers the window scrolled by for deDataSetScroll.
enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange,
};

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
};

// The class library's name of a field type ("String", "Integer").
QString FieldTypeName(TFieldType type);
// Field types whose values live outside the record buffer, read and written
// through BLOB streams.
bool IsBlobFieldType(TFieldType type);

// The names of a ";"-separated list (of fields, parameters), each trimmed,
// empty ones left out.
QStringList SplitFieldNames(const QString& names);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using TFieldKinds = TSet<TFieldKind>;

// How the data set asks its derived class for a record.
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// What a record buffer stands for: a record (current), the record being
// inserted, or the places before the first and after the last record.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem>;

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// What an OnPostError, OnDeleteError or OnEditError handler answers.
enum TDataAction { daFail, daAbort, daRetry };

enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = TSet<TProviderFlag>;

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TSet<TIndexOption>;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// Attributes of a field definition.
enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TSet<TFieldAttribute>;

// ---------------------------------------------------------------- exceptions

// The data-access layer's own errors: misuse of a data set or field, values
// a field refuses, failures a derived data set reports. OnPostError,
// OnDeleteError and OnEditError see only these.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The silent exception: an operation stopped on purpose (an error handler
// answered daAbort). Callers that show errors skip it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Raises EDatabaseError. With a component that has a name (a data set, or a
// field's data set: its objectName()), the message is "Name: message", as
// the class library words its database errors.
[[noreturn]] void DatabaseError(const QString& message, const QObject* component = nullptr);

// ---------------------------------------------------------------- texts

// The platform's message texts, with %1, %2 ... where the class library had
// its format arguments.
namespace dbtext {
inline constexpr const char NotEditing[] = "Dataset not in edit or insert mode";
inline constexpr const char FieldRequired[] = "Field '%1' must have a value";
inline constexpr const char FieldNotFound[] = "Field '%1' not found";
inline constexpr const char DataSetOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr const char DataSetClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr const char DataSetEmpty[] = "Cannot perform this operation on an empty dataset";
inline constexpr const char DataSetReadOnly[] = "Cannot modify a read-only dataset";
inline constexpr const char DataSetUnidirectional[] = "Operation not allowed on a unidirectional dataset";
inline constexpr const char RecordNotFound[] = "Record not found";
inline constexpr const char FieldReadOnly[] = "Field '%1' cannot be modified";
inline constexpr const char FieldAccessError[] = "Cannot access field '%1' as type %2";
inline constexpr const char FieldTypeMismatch[] = "Type mismatch for field '%1', expecting: %2 actual: %3";
inline constexpr const char FieldRangeError[] = "%1 is not a valid value for field '%2'. The allowed range is %3 to %4";
inline constexpr const char InvalidIntegerValue[] = "'%1' is not a valid integer value for field '%2'";
inline constexpr const char InvalidFloatValue[] = "'%1' is not a valid floating point value for field '%2'";
inline constexpr const char InvalidBoolValue[] = "'%1' is not a valid boolean value for field '%2'";
inline constexpr const char InvalidDateTimeValue[] = "'%1' is not a valid date and time for field '%2'";
inline constexpr const char DuplicateFieldName[] = "Duplicate field name '%1'";
inline constexpr const char FieldNameMissing[] = "Field name missing";
inline constexpr const char DataSetMissing[] = "Field '%1' has no dataset";
inline constexpr const char UnknownFieldType[] = "Field '%1' is of an unknown type";
inline constexpr const char InvalidCalcType[] = "Field '%1' cannot be a calculated or lookup field";
inline constexpr const char LookupInfoError[] = "Lookup information for field '%1' is incomplete";
inline constexpr const char FieldIndexError[] = "Field index out of range";
inline constexpr const char ParameterNotFound[] = "Parameter '%1' not found";
inline constexpr const char IndexNotFound[] = "Index '%1' not found";
inline constexpr const char CircularDataLink[] = "Circular datalinks are not allowed";
inline constexpr const char ProviderSQLNotSupported[] = "SQL not supported";
inline constexpr const char ProviderExecuteNotSupported[] = "Execute not supported";
inline constexpr const char ProviderParamsNotSupported[] = "Parameters not supported";
inline constexpr const char FieldValueError[] = "Invalid value for field '%1'";
inline constexpr const char NotBlobField[] = "Field '%1' is not a BLOB field";
} // namespace dbtext

// A text of dbtext with its arguments filled in.
QString dbText(const char* text);
QString dbText(const char* text, const QString& a1);
QString dbText(const char* text, const QString& a1, const QString& a2);
QString dbText(const char* text, const QString& a1, const QString& a2, const QString& a3);
QString dbText(const char* text, const QString& a1, const QString& a2, const QString& a3, const QString& a4);

// ---------------------------------------------------------------- native date and time

// A date-time as days since 0001-01-01 (plus one: 0001-01-01 is day 1) and
// milliseconds of the day. Day 693594 is 1899-12-30, TDateTime 0.
struct TTimeStamp {
    int32_t Time = 0; // milliseconds since midnight, 0 .. 86399999
    int32_t Date = 0;
};

// Whole days and the milliseconds of the day, rounded; a time that rounds
// to midnight of the next day is carried into the date. Values before
// 1899-12-30 keep their positive time of day (the TDateTime sign rule).
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// The native form of a date-time field: Date x 86400000 + Time.
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

} // namespace plat
