/*
 * Gives access to Oracle object instances, their attributes and REFs through the client's object
 * calls. A TOracleObject either creates its own instance or is pointed at one that belongs to a
 * query row or an enclosing object; once the type descriptor is pinned, the type is described into
 * one flat list in which an embedded object's attributes follow it under dotted names. Reads go
 * from a TObjectAttribute through its owner's AttrValue to the slot in the instance, and nulls
 * come from the indicator array beside it. Changes made through a TOracleReference go back to the
 * owner by AttributeChanged. Handles, pins and REF copies are tied to the session, so release
 * gives them up in a fixed order.
 */
#include "OracleObjects.h"

#include "Exception.h"
#include "OracleCI.h"
#include "OracleDateText.h"
#include "OracleErrors.h"
#include "OracleLOB.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "OracleTimestamp.h"
#include "OracleTypes.h"

#include <algorithm>
#include <cstring>

// Holds an object from early in its constructor until the end of release, so a constructor that
// fails also takes its entry out again.
plat::TThreadList<TOracleObject*> OracleObjectList;
// The same arrangement for references: added first in the constructor, removed last in release.
plat::TThreadList<TOracleReference*> OracleReferenceList;

namespace {

// Shared by objects, attributes and references, so the prefix names TOracleObject even when a
// reference raises it.
const QString InvalidHandleMessage = QStringLiteral("TOracleObject: Invalid handle");

// The client writes the attribute straight into v and is given no size, so T must have exactly the
// width of the attribute asked for: ub2 for a count, sb1 for a scale (which can be negative), a
// pointer for a nested descriptor. A wider or narrower T would give a wrong value or overwrite the
// stack.
template <class T>
T attrOf(const TOracleObject& o, const void* param, ub4 attr)
{
    T v{};
    o.Check(OCI_FN(OCIAttrGet)(param, OCI_DTYPE_PARAM, &v, nullptr, attr, o.ErrorHandle()));
    return v;
}

// The text belongs to the describe handle and comes with a length, so it is copied here before
// that handle is reused or freed. An attribute without text gives a null QString.
QString textOf(const TOracleObject& o, const void* param, ub4 attr)
{
    char* t = nullptr;
    ub4 n = 0;
    o.Check(OCI_FN(OCIAttrGet)(param, OCI_DTYPE_PARAM, &t, &n, attr, o.ErrorHandle()));
    return t ? QString::fromUtf8(t, static_cast<int>(n)) : QString();
}

// Value slots as the client keeps them: numbers and dates in place, everything else behind
// a pointer of this process's size.
int32_t slotSize(const TObjectAttribute& a)
{
    // The sizes are those of the client's structures: an OCINumber takes 22 bytes, an OCIDate 7
    // bytes padded to 8. An embedded object gives 0 because its own attributes, listed after it,
    // take up the space.
    switch (a.DataType) {
    case SQLT_INT:
    case SQLT_FLT: return 22;
    case SQLT_DAT: return 8;
    case SQLT_NTY: return a.IsCollection ? static_cast<int32_t>(sizeof(void*)) : 0;
    default: return static_cast<int32_t>(sizeof(void*));
    }
}

// Describes the type by its upper-cased name and pins its descriptor through a REF of our
// own; the status of the first failing call.
sword lookUpTypeDescriptor(TOracleSession* s, OCIError* errhp, const QString& name, OCIRef** tdoRef, OCIType** tdo)
{
    void* h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(s->Environment(), &h, OCI_HTYPE_DESCRIBE, 0, nullptr) != OCI_SUCCESS)
        return OCI_INVALID_HANDLE;
    auto* dschp = static_cast<OCIDescribe*>(h);
    // The data dictionary keeps unquoted names in upper case, so a name typed in lower case is
    // found as well.
    const QByteArray upper = name.toUpper().toUtf8();
    sword rc = OCI_FN(OCIDescribeAny)(s->ServiceContext(), errhp, const_cast<char*>(upper.constData()),
                                      static_cast<ub4>(upper.size()), OCI_OTYPE_NAME, OCI_DEFAULT, OCI_PTYPE_TYPE,
                                      dschp);
    OCIParam* param = nullptr;
    OCIRef* ref = nullptr;
    if (rc == OCI_SUCCESS)
        rc = OCI_FN(OCIAttrGet)(dschp, OCI_HTYPE_DESCRIBE, &param, nullptr, OCI_ATTR_PARAM, errhp);
    if (rc == OCI_SUCCESS)
        rc = OCI_FN(OCIAttrGet)(param, OCI_DTYPE_PARAM, &ref, nullptr, OCI_ATTR_REF_TDO, errhp);
    // The REF read from the describe handle goes away with that handle, so it is copied into a REF
    // of our own before the pin. If a later step fails, tdoRef may already be set; the callers
    // keep it in a member and their release frees it.
    if (rc == OCI_SUCCESS)
        rc = OCI_FN(OCIObjectNew)(s->Environment(), errhp, s->ServiceContext(), OCI_TYPECODE_REF, nullptr, nullptr,
                                  OCI_DURATION_SESSION, TRUE, reinterpret_cast<dvoid**>(tdoRef));
    if (rc == OCI_SUCCESS)
        rc = OCI_FN(OCIRefAssign)(s->Environment(), errhp, ref, tdoRef);
    if (rc == OCI_SUCCESS)
        rc = OCI_FN(OCIObjectPin)(s->Environment(), errhp, *tdoRef, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION,
                                  OCI_LOCK_NONE, reinterpret_cast<dvoid**>(tdo));
    // Reached on success and failure alike, which is why the steps above chain on rc instead of
    // throwing.
    OCI_FN(OCIHandleFree)(dschp, OCI_HTYPE_DESCRIBE);
    return rc;
}

} // namespace

// typeRef_ is the copy that readAttribute made. Freeing it needs the owner's error handle and the
// session's environment, so the owner must destroy its attributes before it frees its handles.
// Without a session the call is skipped.
TObjectAttribute::~TObjectAttribute()
{
    if (typeRef_ && Owner && Owner->Session() && Owner->Session()->Environment())
        OCI_FN(OCIObjectFree)(Owner->Session()->Environment(), Owner->ErrorHandle(), typeRef_, 0);
}

bool TObjectAttribute::IsNull() const
{
    // An attribute without an owner counts as null, but an owner without an indicator array counts
    // as having values, since nothing there can say otherwise.
    if (!Owner)
        return true;
    const OCIInd* ind = Owner->Indicator();
    if (!ind)
        return false;
    // The attributes of a null object, or of a null object inside it, have no values
    // whatever their own indicators hold.
    if (*ind != 0)
        return true;
    // Walks the enclosing objects from the outside in. For ADDR.GEO.LAT it looks up ADDR and then
    // ADDR.GEO, and either one being null makes LAT null. Indicators are two bytes wide, so the
    // byte offset is halved to index the array.
    for (qsizetype dot = Name.indexOf(QLatin1Char('.')); dot >= 0; dot = Name.indexOf(QLatin1Char('.'), dot + 1))
        if (const TObjectAttribute* outer = Owner->FindAttr(Name.left(dot), false))
            if (ind[outer->IndicatorOffset / 2] != 0)
                return true;
    // For an object held by pointer the client's own status for the attribute decides, not the
    // flat indicator array.
    if (ByPointer) {
        OCIInd status = 0;
        Owner->AttrValue(*this, nullptr, &status);
        return status != 0;
    }
    return ind[IndicatorOffset / 2] != 0;
}

namespace {

// The exact text of a NUMBER: its integer digits first, then as many decimals as the
// 38 digits of a NUMBER leave.
QString numberText(const TOracleObject& o, const OCINumber* number)
{
    // Formats with one number picture. The size goes in as the room in the buffer and comes back
    // as the length written, and it is capped before the copy.
    auto toText = [&](const QByteArray& format) {
        char buffer[80];
        ub4 size = sizeof buffer;
        o.Check(OCI_FN(OCINumberToText)(o.ErrorHandle(), number, reinterpret_cast<const OraText*>(format.constData()),
                                        static_cast<ub4>(format.size()), nullptr, 0, &size,
                                        reinterpret_cast<OraText*>(buffer)));
        return QByteArray(buffer, static_cast<qsizetype>(std::min<ub4>(size, sizeof buffer)));
    };
    // The first pass only finds out how many integer digits there are. For 123.45 it gives 123, so
    // the second picture has 3 nines before the D and 35 after it, and the result is 123.45.
    // Rounding in the first pass can only add a digit: 99.99 gives 100, which leaves 35 decimals,
    // still enough.
    QByteArray text = toText("FM" + QByteArray(38, '9'));
    // The integer digits, the sign not counted.
    int digits = 0;
    for (qsizetype i = text.startsWith('-') ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++digits;
    if (digits < 38)
        text = toText("FM" + QByteArray(digits, '9') + 'D' + QByteArray(38 - digits, '9'));
    // A whole number comes out of the second picture with a bare decimal character at its end, as
    // in 123., and that is cut off here.
    while (!text.isEmpty() && !(text.back() >= '0' && text.back() <= '9'))
        text.chop(1);
    return QString::fromLatin1(text);
}

QString hexText(const ub1* bytes, ub4 size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)).toHex().toUpper());
}

} // namespace

Variant TObjectAttribute::GetValue() const
{
    TOracleSession* s = Owner ? Owner->Session() : nullptr;
    if (!s)
        throw Exception(InvalidHandleMessage);
    // The session's NullValue setting decides how null looks to the caller: a Null variant or an
    // unassigned one. Each branch below returns this same value, so callers see one kind of null
    // for a session.
    const Variant nullValue = s->NullValue == nvNull ? Variant::Null() : Variant();
    // Objects and REFs have no plain value and come back as null here even when they are set; they
    // are reached through ObjAttr and RefAttr.
    if (IsNull() || IsObjectOrRefType(DataType))
        return nullValue;
    OCIInd* indicator = nullptr;
    // value is the address of the slot inside the instance, not a copy. For numbers and dates the
    // data is at that address; for the other types the address holds a pointer, which pointed
    // follows.
    dvoid* value = Owner->AttrValue(*this, &indicator);
    // Values the client keeps behind a pointer: a slot without one holds nothing.
    auto pointed = [&]() -> dvoid* { return value ? *static_cast<dvoid**>(value) : nullptr; };
    switch (DataType) {
    case SQLT_INT:
    case SQLT_FLT: {
        if (!value)
            return nullValue;
        // The session chooses the representation from precision and scale: a 32-bit integer, a
        // double, or, for any other type it sets, the exact decimal text. The attribute's own
        // DataType only leads into this branch and does not settle the result.
        int type = 4, size = 8;
        s->NumberDefineType(Precision, Scale, false, type, size);
        const auto* number = static_cast<const OCINumber*>(value);
        if (type == SQLT_INT) {
            int32_t v = 0;
            Owner->Check(OCI_FN(OCINumberToInt)(Owner->ErrorHandle(), number, sizeof v, OCI_NUMBER_SIGNED, &v));
            return Variant(v);
        }
        if (type == SQLT_FLT) {
            double v = 0;
            Owner->Check(OCI_FN(OCINumberToReal)(Owner->ErrorHandle(), number, sizeof v, &v));
            return Variant(v);
        }
        return Variant(numberText(*Owner, number));
    }
    case SQLT_STR: {
        if (AsText) {
            // A timestamp turned into text by readAttribute still has a date-time descriptor
            // behind its slot, so it must be caught before the slot is read as an OCIString. Scale
            // is passed as the number of fractional second digits.
            auto* dt = static_cast<OCIDateTime*>(pointed());
            if (!dt)
                return nullValue;
            char buffer[151];
            ub4 size = sizeof buffer;
            Owner->Check(OCI_FN(OCIDateTimeToText)(s->Environment(), Owner->ErrorHandle(), dt, nullptr, 0,
                                                   static_cast<ub1>(Scale), nullptr, 0, &size,
                                                   reinterpret_cast<OraText*>(buffer)));
            return Variant(QString::fromLatin1(buffer, static_cast<qsizetype>(std::min<ub4>(size, sizeof buffer))));
        }
        auto* text = static_cast<OCIString*>(pointed());
        if (!text)
            return nullValue;
        const OraText* bytes = OCI_FN(OCIStringPtr)(s->Environment(), text);
        const ub4 size = OCI_FN(OCIStringSize)(s->Environment(), text);
        if (!bytes)
            return nullValue;
        const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
        // Text keeps every character: UTF-8 and UTF-16 attributes are decoded from their
        // own sets, as the query does for such columns, others from the client's.
        if (IsUTF16CharSet(CharSetId)) {
            // Two bytes make one QChar, so 10 bytes give 5 characters. The bytes are copied
            // unchanged and only then put into this machine's order according to the character set
            // id.
            QString text(data.size() / 2, Qt::Uninitialized);
            std::memcpy(text.data(), data.constData(), static_cast<size_t>(text.size()) * 2);
            return Variant(AdjustLineBreaksW(SwapUTF16Bytes(text, CharSetId), s));
        }
        if (IsUTF8CharSet(CharSetId))
            return Variant(AdjustLineBreaksW(UTF8ToWideString(data, CharSetId), s));
        return Variant(AdjustLineBreaksW(s->FromClientText(data), s));
    }
    case SQLT_DAT:
        if (!value)
            return nullValue;
        return Variant::fromDate(OCIDateToDateTime(*static_cast<const OCIDate*>(value)));
    case SQLT_BIN: {
        auto* raw = static_cast<OCIRaw*>(pointed());
        if (!raw)
            return nullValue;
        return Variant(hexText(OCI_FN(OCIRawPtr)(s->Environment(), raw), OCI_FN(OCIRawSize)(s->Environment(), raw)));
    }
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILE: {
        if (!pointed())
            return nullValue;
        TLOBLocator lob(s, DataType);
        // The form must be set before the LOB is read, because it tells the client whether the
        // value is a CLOB or an NCLOB; an attribute that reports form 0 is read as 1. The id is
        // passed on only for UTF-8 and UTF-16, which makes the locator count in UTF-16 units.
        if (DataType == SQLT_CLOB) {
            lob.SetCharSetForm(CharSetForm ? CharSetForm : 1);
            if (IsUTF8CharSet(CharSetId) || IsUTF16CharSet(CharSetId))
                lob.SetCharSetId(CharSetId);
        }
        // Reads through the locator in the instance instead of a copy. The descriptor still
        // belongs to the instance, so the temporary lob is pointed back at its own locator once
        // the data has been read.
        lob.PointAt(static_cast<OCILobLocator**>(value), indicator);
        const int64_t size = lob.GetLength();
        // An empty LOB gives the same result as a null one, so a caller cannot tell the two apart
        // from this value.
        if (size == 0)
            return nullValue;
        if (DataType == SQLT_CLOB) {
            const Variant text = lob.IsUnicode() ? Variant(lob.AsWideString()) : Variant(s->FromClientText(lob.GetAsString()));
            lob.PointAt(nullptr, nullptr);
            return text;
        }
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        // Read can give fewer bytes than the length asked for; the array is cut to what arrived so
        // that no uninitialised bytes remain at the end.
        bytes.resize(static_cast<qsizetype>(lob.Read(bytes.data(), size)));
        if (DataType == SQLT_BFILE)
            lob.CloseFile();
        lob.PointAt(nullptr, nullptr);
        return Variant::fromBytes(bytes);
    }
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
        auto* dt = static_cast<OCIDateTime*>(pointed());
        if (!dt)
            return nullValue;
        TDateTime v = 0;
        Owner->Check(OCIDateTimeToDateTime(s, Owner->ErrorHandle(), dt, v));
        return Variant::fromDate(v);
    }
    default:
        throw Exception(QStringLiteral("Attribute type not supported (%1).").arg(DataType));
    }
}

QString TObjectAttribute::GetAsString() const
{
    // Null is tested before the type, so a null LOB or object attribute gives an empty string,
    // while one with a value raises the exception below.
    if (IsNull())
        return QString();
    if (!IsNumericType(DataType) && DataType != SQLT_STR && DataType != SQLT_DAT && DataType != SQLT_BIN)
        throw Exception(QStringLiteral("Cannot convert attribute ") + Name + QStringLiteral(" to a String"));
    const Variant value = GetValue();
    // With a session that represents null as an unassigned value, or a slot that turns out to hold
    // nothing, there is no value to convert.
    if (value.isClear())
        return QString();
    switch (DataType) {
    case SQLT_INT: return QString::number(value.toInt64());
    // Exact text stays as the server wrote it.
    case SQLT_FLT: return value.isText() ? value.toString() : FastFloatToStr(value.toDouble());
    case SQLT_DAT: return FastDateText(value.toDouble());
    default: return value.toString();
    }
}

QString TObjectAttribute::GetAsWideString() const
{
    return GetAsString();
}

TOracleObject::TOracleObject(TOracleSession* session, const QString& typeName, const QString& tableName)
    : TypeName(typeName), session_(session)
{
    // Stands before the object enters the list and before the try block: if it throws, nothing has
    // been acquired and nothing needs undoing.
    RequireOCI8(session, QStringLiteral("A TOracleObject instance"));
    OracleObjectList.Add(this);
    try {
        allocateHandles();
        if (typeName.isEmpty())
            throw Exception(QStringLiteral("You must supply an object type"));
        if (!tableName.isEmpty()) {
            const QByteArray full = tableName.toUpper().toUtf8();
            // HR.STAFF gives schema HR and table STAFF. Without a dot the schema is passed empty
            // and the whole text is the table name.
            const int dot = full.indexOf('.');
            const QByteArray schema = dot < 0 ? QByteArray() : full.left(dot);
            const QByteArray table = dot < 0 ? full : full.mid(dot + 1);
            Check(OCI_FN(OCIObjectPinTable)(session->Environment(), errhp_, session->ServiceContext(),
                                            reinterpret_cast<const OraText*>(schema.constData()),
                                            static_cast<ub4>(schema.size()),
                                            reinterpret_cast<const OraText*>(table.constData()),
                                            static_cast<ub4>(table.size()), nullptr, OCI_DURATION_SESSION, &table_));
        }
        lookUpType(typeName);
        Check(OCI_FN(OCIDescribeAny)(session->ServiceContext(), errhp_, tdo_, 0, OCI_OTYPE_PTR, OCI_DEFAULT,
                                     OCI_PTYPE_TYPE, dschp_));
        OCIParam* top = nullptr;
        Check(OCI_FN(OCIAttrGet)(dschp_, OCI_HTYPE_DESCRIBE, &top, nullptr, OCI_ATTR_PARAM, errhp_));
        // OCIObjectNew needs the type code as well as the descriptor. It is read now because
        // describeAttributes describes the type again into the same handle, after which top can no
        // longer be used.
        const auto code = attrOf<OCITypeCode>(*this, top, OCI_ATTR_TYPECODE);
        // With a table the new instance is a persistent object of that table; without one it is a
        // free-standing value. table_ also decides in release whether the instance is unpinned or
        // freed.
        Check(OCI_FN(OCIObjectNew)(session->Environment(), errhp_, session->ServiceContext(), code, tdo_, table_,
                                   OCI_DURATION_SESSION, table_ ? FALSE : TRUE, &instance_));
        dvoid* ind = nullptr;
        if (OCI_FN(OCIObjectGetInd)(session->Environment(), errhp_, instance_, &ind) == OCI_SUCCESS && ind) {
            indicator_ = static_cast<OCIInd*>(ind);
            // A new object is null until one of its attributes changes.
            *indicator_ = -1;
        }
        describeAttributes();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so whatever was acquired up
        // to this point is given back here.
        release();
        throw;
    }
}

// For instances that belong to someone else, a query row or an enclosing object. There is no type
// and no instance until SetInstance is called, and release leaves the instance alone because
// ownsInstance_ is false.
TOracleObject::TOracleObject(TOracleSession* session) : session_(session), ownsInstance_(false)
{
    OracleObjectList.Add(this);
    try {
        allocateHandles();
    } catch (...) {
        release();
        throw;
    }
}

TOracleObject::~TOracleObject()
{
    release();
}

std::unique_ptr<TOracleObject> TOracleObject::CreateNamed(TOracleSession* session, const QString& name,
                                                          int32_t number, const QString& tableName,
                                                          const QString& typeName)
{
    auto object = std::make_unique<TOracleObject>(session, typeName, tableName);
    object->setObjectName(name);
    object->Number = number;
    return object;
}

// Each handle goes into its member as soon as it exists, so if the second allocation fails, the
// release called by the constructor still frees the first.
void TOracleObject::allocateHandles()
{
    TOracleSession* session = session_.data();
    if (!session || !session->Connected())
        throw Exception(NotLoggedOnMessage);
    void* h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(session->Environment(), &h, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
        throw Exception(InvalidHandleMessage);
    errhp_ = static_cast<OCIError*>(h);
    h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(session->Environment(), &h, OCI_HTYPE_DESCRIBE, 0, nullptr) != OCI_SUCCESS)
        throw Exception(InvalidHandleMessage);
    dschp_ = static_cast<OCIDescribe*>(h);
}

void TOracleObject::SetInstance(dvoid* instance, OCIInd* indicator, const QString& typeName, OCIRef* typeRef)
{
    TOracleSession* s = Session();
    if (!s || !errhp_)
        throw Exception(InvalidHandleMessage);
    // The cached references and nested objects point into the previous instance and its
    // indicators, so they go before the new instance is set. Pointers that RefAttr or ObjAttr
    // returned earlier are invalid after this call.
    refs_.clear();
    nested_.clear();
    instance_ = instance;
    TypeName = typeName;
    // The type is pinned once and kept for later rows; a typeRef passed after that is ignored, so
    // one object must stay with instances of one type. The REF is copied so that the pin does not
    // depend on the caller's REF staying alive.
    if (!tdo_ && typeRef) {
        Check(OCI_FN(OCIObjectNew)(s->Environment(), errhp_, s->ServiceContext(), OCI_TYPECODE_REF, nullptr, nullptr,
                                   OCI_DURATION_SESSION, TRUE, reinterpret_cast<dvoid**>(&tdoRef_)));
        Check(OCI_FN(OCIRefAssign)(s->Environment(), errhp_, typeRef, &tdoRef_));
        Check(OCI_FN(OCIObjectPin)(s->Environment(), errhp_, tdoRef_, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION,
                                   OCI_LOCK_NONE, reinterpret_cast<dvoid**>(&tdo_)));
    }
    indicator_ = indicator;
    // A caller without an indicator gets the one the client keeps with the instance. If the client
    // has none either, indicator_ stays null and IsNull answers false.
    if (!indicator_ && instance_) {
        dvoid* ind = nullptr;
        if (OCI_FN(OCIObjectGetInd)(s->Environment(), errhp_, instance_, &ind) == OCI_SUCCESS)
            indicator_ = static_cast<OCIInd*>(ind);
    }
    if (tdo_)
        describeAttributes();
}

void TOracleObject::release()
{
    // Nothing here may throw: errors of the client are ignored.
    TOracleSession* s = session_.data();
    OCIEnv* env = s ? s->Environment() : nullptr;
    // The dependants go first. The attributes free their type REFs with this object's error handle
    // and session, so they must be cleared while errhp_ still exists; element_ points into
    // attributes_ and is dropped with them.
    query_.reset();
    refs_.clear();
    nested_.clear();
    element_ = nullptr;
    attributes_.clear();
    if (env && errhp_) {
        // An object of a table lives in the client's object cache and is only unpinned, while a
        // value created here is freed. A borrowed instance is left to its owner.
        if (instance_ && ownsInstance_) {
            if (table_)
                OCI_FN(OCIObjectUnpin)(env, errhp_, instance_);
            else
                OCI_FN(OCIObjectFree)(env, errhp_, instance_, 0);
        }
        if (table_)
            OCI_FN(OCIObjectUnpin)(env, errhp_, table_);
        if (tdo_)
            OCI_FN(OCIObjectUnpin)(env, errhp_, tdo_);
        if (tdoRef_)
            OCI_FN(OCIObjectFree)(env, errhp_, tdoRef_, 0);
    }
    instance_ = table_ = nullptr;
    tdo_ = nullptr;
    tdoRef_ = nullptr;
    if (dschp_)
        OCI_FN(OCIHandleFree)(dschp_, OCI_HTYPE_DESCRIBE);
    if (errhp_)
        OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
    dschp_ = nullptr;
    errhp_ = nullptr;
    OracleObjectList.Remove(this);
}

TOracleSession* TOracleObject::Session() const
{
    return session_.data();
}

// Only these two statuses raise. Success with information and the other codes pass silently, so a
// caller that depends on them has to test the status itself.
void TOracleObject::Check(sword status) const
{
    if (status == OCI_INVALID_HANDLE)
        throw Exception(InvalidHandleMessage);
    if (status == OCI_ERROR)
        RaiseOracleError(session_.data(), ErrorSourceOf(errhp_), nullptr);
}

void TOracleObject::lookUpType(const QString& name)
{
    Check(lookUpTypeDescriptor(Session(), errhp_, name, &tdoRef_, &tdo_));
}

// The first indicator in the array is that of the object as a whole. Without an array the object
// counts as not null.
bool TOracleObject::IsNull() const
{
    return indicator_ && *indicator_ != 0;
}

int TOracleObject::AttrCount()
{
    describeAttributes();
    return static_cast<int>(attributes_.size());
}

// The index runs over the flat list, so an embedded object's attributes have positions of their
// own right after it. For a collection type, index 0 is the description of its element.
TObjectAttribute* TOracleObject::GetAttr(int index)
{
    describeAttributes();
    if (index < 0 || index >= static_cast<int>(attributes_.size()))
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return attributes_[static_cast<size_t>(index)].get();
}

TObjectAttribute* TOracleObject::FindAttr(const QString& name, bool raise)
{
    describeAttributes();
    // Names are compared whole, including the path: CITY does not find ADDR.CITY. An embedded
    // object's attribute must be asked for with its prefix, in any letter case.
    for (const auto& a : attributes_)
        if (a->Name.compare(name, Qt::CaseInsensitive) == 0)
            return a.get();
    if (raise)
        throw Exception(QStringLiteral("Unknown attribute: ") + name);
    return nullptr;
}

bool TOracleObject::AttrIsNull(const QString& name)
{
    return FindAttr(name, true)->IsNull();
}

void TOracleObject::describeAttributes()
{
    // A query's object learns its type with the first row.
    if (described_ || !tdo_)
        return;
    described_ = true;
    // The first two bytes of the indicator structure belong to the object itself, so the first
    // attribute has offset 2, which is index 1. Values have no such header and start at 0.
    indicatorSize_ = 2;
    valueOffset_ = 0;
    Check(OCI_FN(OCIDescribeAny)(Session()->ServiceContext(), errhp_, tdo_, 0, OCI_OTYPE_PTR, OCI_DEFAULT,
                                 OCI_PTYPE_TYPE, dschp_));
    OCIParam* top = nullptr;
    Check(OCI_FN(OCIAttrGet)(dschp_, OCI_HTYPE_DESCRIBE, &top, nullptr, OCI_ATTR_PARAM, errhp_));
    describeType(top, QString(), true);
}

// Appends the attributes of one level and calls itself for embedded objects, with offsets running
// on through all levels. With 8-byte pointers, a NUMBER named ID gets indicator 2 and value 0. An
// embedded ADDR gets indicator 4, and its value moves from 22 up to 24. ADDR.CITY, a string, gets
// indicator 6 and value 24 as well, because ADDR adds no size, and the next value starts at 32.
void TOracleObject::describeType(OCIParam* type, const QString& prefix, bool top)
{
    if (top) {
        typeCode_ = attrOf<OCITypeCode>(*this, type, OCI_ATTR_TYPECODE);
        // A collection is described by a single nameless entry for its element. The name is
        // cleared after readAttribute because that call fills it in.
        if (typeCode_ == OCI_TYPECODE_NAMEDCOLLECTION) {
            collectionKind_ = attrOf<OCITypeCode>(*this, type, OCI_ATTR_COLLECTION_TYPECODE);
            auto* elementParam = attrOf<OCIParam*>(*this, type, OCI_ATTR_COLLECTION_ELEMENT);
            attributes_.push_back(std::make_unique<TObjectAttribute>());
            element_ = attributes_.back().get();
            element_->Owner = this;
            readAttribute(elementParam, *element_);
            element_->Name.clear();
        }
    }
    const auto count = attrOf<ub2>(*this, type, OCI_ATTR_NUM_TYPE_ATTRS);
    auto* list = attrOf<OCIParam*>(*this, type, OCI_ATTR_LIST_TYPE_ATTRS);
    for (ub4 i = 1; i <= count; ++i) {
        OCIParam* p = nullptr;
        Check(OCI_FN(OCIParamGet)(list, OCI_DTYPE_PARAM, errhp_, reinterpret_cast<dvoid**>(&p), i));
        attributes_.push_back(std::make_unique<TObjectAttribute>());
        // This reference stays good through the recursive call below, although the vector grows
        // there: the vector holds pointers, and the attributes themselves do not move.
        TObjectAttribute& a = *attributes_.back();
        a.Owner = this;
        readAttribute(p, a);
        a.Name = prefix + a.Name;
        a.IndicatorOffset = indicatorSize_;
        indicatorSize_ += 2;
        const int32_t size = slotSize(a);
        if (size == 0 || size == static_cast<int32_t>(sizeof(void*))) {
            const int32_t align = static_cast<int32_t>(sizeof(void*));
            const int32_t aligned = (valueOffset_ + align - 1) / align * align;
            if (aligned != valueOffset_) {
                // Attributes just before this one that started at the old offset (an
                // embedded object without slots of its own) move with it.
                for (size_t k = attributes_.size() - 1; k-- > 0;) {
                    if (attributes_[k]->ValueOffset != valueOffset_)
                        break;
                    attributes_[k]->ValueOffset = aligned;
                }
                valueOffset_ = aligned;
            }
        }
        a.ValueOffset = valueOffset_;
        valueOffset_ += size;
        if (a.DataType == SQLT_NTY && !a.IsCollection && a.typeRef_) {
            // The embedded object's attributes follow it in the one list.
            OCIType* nested = nullptr;
            TOracleSession* s = Session();
            Check(OCI_FN(OCIObjectPin)(s->Environment(), errhp_, a.typeRef_, nullptr, OCI_PIN_ANY,
                                       OCI_DURATION_SESSION, OCI_LOCK_NONE, reinterpret_cast<dvoid**>(&nested)));
            // The nested type gets a describe handle of its own, because the loop is still reading
            // list from the outer one. It has to live until the recursive call returns, as
            // nestedTop and the lists below it belong to it, and it is freed on the exception path
            // too.
            OCIDescribe* inner = nullptr;
            void* h = nullptr;
            if (OCI_FN(OCIHandleAlloc)(s->Environment(), &h, OCI_HTYPE_DESCRIBE, 0, nullptr) != OCI_SUCCESS)
                throw Exception(InvalidHandleMessage);
            inner = static_cast<OCIDescribe*>(h);
            try {
                Check(OCI_FN(OCIDescribeAny)(s->ServiceContext(), errhp_, nested, 0, OCI_OTYPE_PTR, OCI_DEFAULT,
                                             OCI_PTYPE_TYPE, inner));
                OCIParam* nestedTop = nullptr;
                Check(OCI_FN(OCIAttrGet)(inner, OCI_HTYPE_DESCRIBE, &nestedTop, nullptr, OCI_ATTR_PARAM, errhp_));
                describeType(nestedTop, a.Name + QLatin1Char('.'), false);
            } catch (...) {
                OCI_FN(OCIHandleFree)(inner, OCI_HTYPE_DESCRIBE);
                throw;
            }
            OCI_FN(OCIHandleFree)(inner, OCI_HTYPE_DESCRIBE);
        }
    }
}

void TOracleObject::readAttribute(OCIParam* p, TObjectAttribute& a)
{
    TOracleSession* s = Session();
    a.Name = textOf(*this, p, OCI_ATTR_NAME).left(30);
    a.RawType = attrOf<ub2>(*this, p, OCI_ATTR_DATA_TYPE);
    // The three character types are folded into SQLT_STR so that the code after this has one
    // string case; RawType keeps what the server reported.
    a.DataType = a.RawType == SQLT_CHR || a.RawType == SQLT_VCS || a.RawType == SQLT_AFC ? SQLT_STR : a.RawType;
    a.CharSetId = attrOf<ub2>(*this, p, OCI_ATTR_CHARSET_ID);
    a.CharSetForm = attrOf<ub1>(*this, p, OCI_ATTR_CHARSET_FORM);
    // The test relies on the folding above, since it looks at DataType. An attribute that declares
    // a UTF-8 or UTF-16 set keeps it, and GetValue chooses its decoder by this id.
    if (!IsUTF8CharSet(a.CharSetId) && !IsUTF16CharSet(a.CharSetId) && IsUTF8Client() && IsStringType(a.DataType))
        a.CharSetId = 873;
    const bool timestamp = IsTimestampType(a.DataType);
    const bool interval = IsIntervalType(a.DataType);
    if (timestamp || interval) {
        a.Scale = attrOf<sb1>(*this, p, OCI_ATTR_SCALE);
        // Under the session's preference a timestamp is treated from here on as a string marked
        // AsText, so GetAsString accepts it. Without the preference it keeps its type: GetValue
        // gives a date and GetAsString refuses it.
        if (interval || s->Preferences().TimestampAsString()) {
            a.DataType = SQLT_STR;
            a.AsText = true;
        }
    }
    if (IsObjectOrRefType(a.DataType)) {
        a.TypeName = textOf(*this, p, OCI_ATTR_SCHEMA_NAME) + QLatin1Char('.') + textOf(*this, p, OCI_ATTR_TYPE_NAME);
        // The REF in the describe handle is only borrowed; the attribute keeps a copy, which its
        // destructor frees. ObjAttr and RefAttr later pin the type through this copy without
        // another lookup by name.
        OCIRef* ref = attrOf<OCIRef*>(*this, p, OCI_ATTR_REF_TDO);
        Check(OCI_FN(OCIObjectNew)(s->Environment(), errhp_, s->ServiceContext(), OCI_TYPECODE_REF, nullptr, nullptr,
                                   OCI_DURATION_SESSION, TRUE, reinterpret_cast<dvoid**>(&a.typeRef_)));
        Check(OCI_FN(OCIRefAssign)(s->Environment(), errhp_, ref, &a.typeRef_));
    }
    if (a.DataType == SQLT_NTY) {
        a.TypeCode = attrOf<OCITypeCode>(*this, p, OCI_ATTR_TYPECODE);
        a.IsCollection = a.TypeCode == OCI_TYPECODE_NAMEDCOLLECTION;
        // The type's "final" flag decides whether the slot holds the value or a pointer to it.
        OCIType* nested = nullptr;
        Check(OCI_FN(OCIObjectPin)(s->Environment(), errhp_, a.typeRef_, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION,
                                   OCI_LOCK_NONE, reinterpret_cast<dvoid**>(&nested)));
        void* h = nullptr;
        if (OCI_FN(OCIHandleAlloc)(s->Environment(), &h, OCI_HTYPE_DESCRIBE, 0, nullptr) != OCI_SUCCESS)
            throw Exception(InvalidHandleMessage);
        auto* inner = static_cast<OCIDescribe*>(h);
        ub1 final = 1;
        sword rc = OCI_FN(OCIDescribeAny)(s->ServiceContext(), errhp_, nested, 0, OCI_OTYPE_PTR, OCI_DEFAULT,
                                          OCI_PTYPE_TYPE, inner);
        OCIParam* top = nullptr;
        if (rc == OCI_SUCCESS)
            rc = OCI_FN(OCIAttrGet)(inner, OCI_HTYPE_DESCRIBE, &top, nullptr, OCI_ATTR_PARAM, errhp_);
        // An opaque type (XMLTYPE) reports no "final" flag of its own.
        if (rc == OCI_SUCCESS && a.TypeCode == OCI_TYPECODE_OBJECT)
            rc = OCI_FN(OCIAttrGet)(top, OCI_DTYPE_PARAM, &final, nullptr, OCI_ATTR_IS_FINAL_TYPE, errhp_);
        // The handle is freed before the status is checked, because Check may throw.
        OCI_FN(OCIHandleFree)(inner, OCI_HTYPE_DESCRIBE);
        Check(rc);
        a.ByPointer = final == 0;
    }
    a.DataSize = attrOf<ub2>(*this, p, OCI_ATTR_DATA_SIZE);
    if (a.DataType == SQLT_NUM) {
        a.Precision = attrOf<ub1>(*this, p, OCI_ATTR_PRECISION);
        a.Scale = attrOf<sb1>(*this, p, OCI_ATTR_SCALE);
        // A scale of -127 with precision 0 is how a NUMBER declared without either is reported;
        // with the scale set to 0 it takes the floating branch below. NUMBER(5) becomes an
        // integer. NUMBER(10) does not, since ten digits can exceed 2147483647, and NUMBER(7,2)
        // does not because of its decimals.
        if (a.Scale == -127 && a.Precision == 0)
            a.Scale = 0;
        a.DataType = a.Scale > 0 || a.Precision > 9 || (a.Scale == 0 && a.Precision == 0) ? 4 : 3;
    }
}

dvoid* TOracleObject::AttrValue(const TObjectAttribute& a, OCIInd** indicator, OCIInd* nullStatus)
{
    if (!instance_ || !tdo_)
        throw Exception(InvalidHandleMessage);
    // The client wants the path as separate names: ADDR.CITY becomes ADDR and CITY, each of length
    // 4. The pointers in names refer to the bytes in parts, so parts must stay unchanged until the
    // call returns.
    const QList<QByteArray> parts = a.Name.toUtf8().split('.');
    std::vector<const OraText*> names;
    std::vector<ub4> lengths;
    for (const QByteArray& p : parts) {
        names.push_back(reinterpret_cast<const OraText*>(p.constData()));
        lengths.push_back(static_cast<ub4>(p.size()));
    }
    OCIInd status = 0;
    dvoid* nullStruct = nullptr;
    dvoid* value = nullptr;
    OCIType* attrTdo = nullptr;
    Check(OCI_FN(OCIObjectGetAttr)(Session()->Environment(), errhp_, instance_, indicator_, tdo_, names.data(),
                                   lengths.data(), static_cast<ub4>(names.size()), nullptr, 0, &status, &nullStruct,
                                   &value, &attrTdo));
    // The indicator comes from this object's own array by the flat offset, so a caller can write
    // through it as well as read it. The status reported by the client is only a copy and is
    // handed out separately.
    if (indicator)
        *indicator = indicator_ ? indicator_ + a.IndicatorOffset / 2 : nullptr;
    if (nullStatus)
        *nullStatus = status;
    return value;
}

TOracleReference* TOracleObject::RefAttr(const QString& name)
{
    // The key is upper-cased so that different spellings of a name share one reference. This
    // object keeps ownership; the pointer handed out ends with the next SetInstance or with the
    // object.
    const QString key = name.toUpper();
    auto it = refs_.find(key);
    if (it != refs_.end())
        return it->second.get();
    TObjectAttribute* a = FindAttr(name, true);
    if (a->DataType != SQLT_REF)
        throw Exception(QStringLiteral("Attribute ") + name + QStringLiteral(" is not a reference"));
    auto ref = std::make_unique<TOracleReference>(Session(), a->TypeName, a->typeRef_);
    OCIInd* ind = nullptr;
    // The reference works directly on the slot in the instance, so a change to it is a change to
    // the object. owner_ and attrName_ let it report that change.
    ref->refInUse_ = static_cast<OCIRef**>(AttrValue(*a, &ind));
    ref->indicator_ = ind;
    ref->owner_ = this;
    ref->attrName_ = a->Name;
    return (refs_[key] = std::move(ref)).get();
}

TOracleObject* TOracleObject::ObjAttr(const QString& name)
{
    // Cached in the same way as references: a second request gives the same nested object with
    // whatever it has cached itself.
    const QString key = name.toUpper();
    if (auto it = nested_.find(key); it != nested_.end())
        return it->second.get();
    // The lookup does not raise, so an unknown name and an attribute of another type end in the
    // same message.
    TObjectAttribute* a = FindAttr(name, false);
    if (!a || a->DataType != SQLT_NTY)
        throw Exception(QStringLiteral("Attribute ") + name + QStringLiteral(" is not an object"));
    std::unique_ptr<TOracleObject> nested;
    if (a->TypeName.compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) == 0)
        nested = std::make_unique<TXMLType>(Session());
    else
        nested = std::make_unique<TOracleObject>(Session());
    nested->root_ = Root();
    OCIInd* indicator = nullptr;
    // The nested object uses the parent's array from its own position on. If ADDR has offset 4,
    // its indicator is index 2 of the parent; CITY is index 1 as the nested object counts, and
    // that is the parent's index 3, where ADDR.CITY is found. Both views therefore see the same
    // nulls.
    dvoid* value = AttrValue(*a, &indicator);
    // The slot of a collection or of an object of a type that is not final holds a
    // pointer to the instance; an embedded final object is the instance itself.
    dvoid* instance = (a->IsCollection || a->ByPointer) && value ? *static_cast<dvoid**>(value) : value;
    nested->SetInstance(instance, indicator, a->TypeName, a->typeRef_);
    return (nested_[key] = std::move(nested)).get();
}

TXMLType* TOracleObject::XMLAttr(const QString& name)
{
    // ObjAttr creates a TXMLType only for SYS.XMLTYPE, so the cast fails for an object of another
    // type. A name that is no object at all has already raised in ObjAttr.
    auto* xml = dynamic_cast<TXMLType*>(ObjAttr(name));
    if (!xml)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return xml;
}

void TOracleObject::AttributeChanged(const QString& name)
{
    // Marking the object as updated is what makes the client send it to the server at the next
    // flush. A value without a table has no stored row behind it, so there is nothing to mark. The
    // attribute's own indicator is not touched here; whoever changed the value sets it.
    if (table_)
        Check(OCI_FN(OCIObjectMarkUpdate)(Session()->Environment(), errhp_, instance_));
    if (!indicator_)
        return;
    // Every enclosing object named by a prefix before a "." has a value now.
    for (int dot = name.indexOf(QLatin1Char('.')); dot >= 0; dot = name.indexOf(QLatin1Char('.'), dot + 1))
        if (TObjectAttribute* outer = FindAttr(name.left(dot), false))
            indicator_[outer->IndicatorOffset / 2] = 0;
    *indicator_ = 0;
}

// Has the server turn the XML into text: an anonymous block takes this object as a bind variable
// and appends its CLOB form to the session's XML locator, which is then read back. A null object
// gives an empty string without a call to the server.
QString TOracleObject::XMLText()
{
    if (IsNull() || !instance_)
        return QString();
    TOracleSession* s = Session();
    if (!s)
        throw Exception(InvalidHandleMessage);
    s->EnterCall(false);
    // LeaveCall runs on every way out, exceptions included. On the normal path the text has
    // already been read into the returned string by then.
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(false); }
    } leave{s};
    // This locator belongs to the session and is used again by the next call, so its earlier
    // content must go first; that is why the block trims it to 0 before it appends.
    TLOBLocator* xml = s->XMLData();
    // The query is created on first use and kept, so later calls only clear it and declare their
    // variables again.
    if (!query_) {
        query_ = std::make_unique<TOracleQuery>();
        query_->setObjectName(QStringLiteral("Query"));
        query_->SetSession(s);
    }
    query_->Clear();
    query_->DeclareVariable(QStringLiteral("norq_object"), SQLT_NTY);
    query_->SetComplexVariable(QStringLiteral("norq_object"), this);
    query_->DeclareVariable(QStringLiteral("xmldata"), SQLT_CLOB);
    query_->SetComplexVariable(QStringLiteral("xmldata"), xml);
    TStringList lines;
    for (const char* line : {"declare", "  norq_object sys.xmltype;", "  xmldata clob;", "begin",
                             "  norq_object := :norq_object;", "  xmldata := norq_object.getclobval();",
                             "  sys.dbms_lob.trim(:xmldata, 0);", "  sys.dbms_lob.append(:xmldata, xmldata);", "end;"})
        lines.Add(QString::fromLatin1(line));
    query_->SetSQL(lines);
    query_->Execute();
    query_->Close();
    // The CLOB arrives in the client's character set, whatever the database's.
    return xml->AsWideString();
}

// Finds the type code of a pinned descriptor without building an object. It uses the session's
// shared error handle, so the error must be read from it before another call on that handle.
uint16_t ObjectTypeCode(TOracleSession* session, OCIType* tdo)
{
    if (!session || !session->Connected())
        throw Exception(NotLoggedOnMessage);
    OCIError* errhp = session->AttributeErrorHandle();
    void* h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(session->Environment(), &h, OCI_HTYPE_DESCRIBE, 0, nullptr) != OCI_SUCCESS)
        throw Exception(InvalidHandleMessage);
    auto* dschp = static_cast<OCIDescribe*>(h);
    OCIParam* param = nullptr;
    OCITypeCode code = 0;
    sword rc = OCI_FN(OCIDescribeAny)(session->ServiceContext(), errhp, tdo, 0, OCI_OTYPE_PTR, OCI_DEFAULT,
                                      OCI_PTYPE_TYPE, dschp);
    if (rc == OCI_SUCCESS)
        rc = OCI_FN(OCIAttrGet)(dschp, OCI_HTYPE_DESCRIBE, &param, nullptr, OCI_ATTR_PARAM, errhp);
    if (rc == OCI_SUCCESS)
        rc = OCI_FN(OCIAttrGet)(param, OCI_DTYPE_PARAM, &code, nullptr, OCI_ATTR_TYPECODE, errhp);
    // Freed before either throw below, so a failed call does not leave the handle behind.
    OCI_FN(OCIHandleFree)(dschp, OCI_HTYPE_DESCRIBE);
    if (rc == OCI_INVALID_HANDLE)
        throw Exception(InvalidHandleMessage);
    if (rc == OCI_ERROR)
        RaiseOracleError(session, ErrorSourceOf(errhp), nullptr);
    return code;
}

// ---- TOracleReference ---------------------------------------------------

TOracleReference::TOracleReference(TOracleSession* session, const QString& typeName, OCIRef* typeRef)
    : TypeName(typeName), session_(session)
{
    OracleReferenceList.Add(this);
    try {
        if (!session || !session->Connected())
            throw Exception(NotLoggedOnMessage);
        void* h = nullptr;
        if (OCI_FN(OCIHandleAlloc)(session->Environment(), &h, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
            throw Exception(InvalidHandleMessage);
        errhp_ = static_cast<OCIError*>(h);
        // The reference's own REF, empty at first. It is the one in use whenever PointAt is called
        // without a slot.
        check(OCI_FN(OCIObjectNew)(session->Environment(), errhp_, session->ServiceContext(), OCI_TYPECODE_REF,
                                   nullptr, nullptr, OCI_DURATION_SESSION, TRUE, reinterpret_cast<dvoid**>(&ref_)));
        // A given type REF is copied and pinned directly; without one the type is looked up on the
        // server by name. Both ways fill tdoRef_ and tdo_, so release need not know which was
        // taken.
        if (typeRef) {
            check(OCI_FN(OCIObjectNew)(session->Environment(), errhp_, session->ServiceContext(), OCI_TYPECODE_REF,
                                       nullptr, nullptr, OCI_DURATION_SESSION, TRUE,
                                       reinterpret_cast<dvoid**>(&tdoRef_)));
            check(OCI_FN(OCIRefAssign)(session->Environment(), errhp_, typeRef, &tdoRef_));
            check(OCI_FN(OCIObjectPin)(session->Environment(), errhp_, tdoRef_, nullptr, OCI_PIN_ANY,
                                       OCI_DURATION_SESSION, OCI_LOCK_NONE, reinterpret_cast<dvoid**>(&tdo_)));
        } else {
            check(lookUpTypeDescriptor(session, errhp_, typeName, &tdoRef_, &tdo_));
        }
    } catch (...) {
        release();
        throw;
    }
}

TOracleReference::~TOracleReference()
{
    release();
}

void TOracleReference::release()
{
    TOracleSession* s = session_.data();
    OCIEnv* env = s ? s->Environment() : nullptr;
    // The type is unpinned before the REF it was pinned through is freed. Only ref_ is freed, not
    // refInUse_, because a slot in an instance or a query row belongs to its owner.
    if (env && errhp_) {
        if (ref_)
            OCI_FN(OCIObjectFree)(env, errhp_, ref_, 0);
        if (tdo_)
            OCI_FN(OCIObjectUnpin)(env, errhp_, tdo_);
        if (tdoRef_)
            OCI_FN(OCIObjectFree)(env, errhp_, tdoRef_, 0);
    }
    ref_ = tdoRef_ = nullptr;
    tdo_ = nullptr;
    if (errhp_)
        OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
    errhp_ = nullptr;
    OracleReferenceList.Remove(this);
}

void TOracleReference::check(sword status) const
{
    if (status == OCI_INVALID_HANDLE)
        throw Exception(InvalidHandleMessage);
    if (status == OCI_ERROR)
        RaiseOracleError(session_.data(), ErrorSourceOf(errhp_), nullptr);
}

void TOracleReference::PointAt(OCIRef** slot, OCIInd* indicator)
{
    // Going back to the own REF also drops the indicator; from then on only the REF itself tells
    // whether it is null.
    refInUse_ = slot ? slot : &ref_;
    indicator_ = slot ? indicator : nullptr;
}

QString TOracleReference::AsHexString()
{
    if (!refInUse_ || !*refInUse_)
        return QString();
    OCIEnv* env = session_ ? session_->Environment() : nullptr;
    if (!env)
        throw Exception(InvalidHandleMessage);
    // The size from the client is the room needed for the text. OCIRefToHex puts the length it
    // really wrote in the same variable, and the text is cut to that.
    ub4 size = OCI_FN(OCIRefHexSize)(env, *refInUse_);
    QByteArray hex(static_cast<int>(size), '\0');
    check(OCI_FN(OCIRefToHex)(env, errhp_, *refInUse_, reinterpret_cast<OraText*>(hex.data()), &size));
    hex.truncate(static_cast<int>(size));
    return QString::fromLatin1(hex);
}

bool TOracleReference::IsNull()
{
    // The indicator goes first: when it says null, what the REF holds does not matter. After that,
    // a missing REF or a lost session also counts as null.
    if (indicator_ && *indicator_ != 0)
        return true;
    OCIEnv* env = session_ ? session_->Environment() : nullptr;
    return !refInUse_ || !*refInUse_ || !env || OCI_FN(OCIRefIsNull)(env, *refInUse_);
}

void TOracleReference::Clear()
{
    if (refInUse_ && *refInUse_ && session_)
        OCI_FN(OCIRefClear)(session_->Environment(), *refInUse_);
    // Called even when there was no REF to clear, so that the indicator and the owner agree with
    // the state in either case.
    changed();
}

void TOracleReference::changed()
{
    OCIEnv* env = session_ ? session_->Environment() : nullptr;
    // Worked out from the REF alone and not with IsNull, which would look at the indicator about
    // to be replaced: an old -1 would keep the value null for good after a REF had been assigned.
    const bool null = !refInUse_ || !*refInUse_ || !env || OCI_FN(OCIRefIsNull)(env, *refInUse_);
    if (indicator_)
        *indicator_ = null ? -1 : 0;
    // The indicator is set before the owner is told. The owner then marks itself and the enclosing
    // objects as not null, even when the REF was cleared: an object with a null attribute is still
    // an object.
    if (owner_)
        owner_->AttributeChanged(attrName_);
}
