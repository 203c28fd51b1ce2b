// The OCI 7 mode of a query: its cursor data area on the session's logon data area, and the
// calls of parse, binds, describe, defines, execution and fetches on it, LONG values read
// on in parts, and the row id of the last statement. The steps that call these are the same
// in both modes (OracleQuery.cpp, OracleSelectList.cpp); every call here is made under the
// session lock, which a thread-safe session takes in this mode.

#include "OracleQuery.h"

#include "OracleText.h"

#include <algorithm>
#include <cstring>

namespace {

// The session lock around one client call. A failing call releases the lock through its
// error (building an EOracleError leaves the session's call), which makes the leave here a
// no-op.
struct CallLock {
    TOracleSession* session;
    explicit CallLock(TOracleSession* s) : session(s) { session->EnterCall(true); }
    ~CallLock() { session->LeaveCall(true); }
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;
};

// The fetched part of an OCI 7 LONG column, and the growing parts read on after it.
constexpr int kLongFetchedPart = 4096;
constexpr int kLongLargestPart = 32768;
// GetLongField serves larger requests in parts of this size.
constexpr int kLongRequestPart = 64000;

} // namespace

int TOracleQuery::code7() const { return cda_.rc; }

void TOracleQuery::raiseError7()
{
    endCursor();
    callAfterQueryIfPending();
    RaiseOracleError(session_, TOracleErrorSource(cda_.rc), this);
}

void TOracleQuery::open7()
{
    // A cursor variable's area is opened by the statement that opens its cursor.
    if (!cursorVariable_) {
        CallLock lock(session_);
        std::memset(&cda_, 0, sizeof cda_);
        if (OCI_FN(oopen)(&cda_, session_->LogonDataArea(), nullptr, -1, -1, nullptr, -1) != 0)
            raiseError7();
    }
    handlesOpen_ = true;
}

void TOracleQuery::release7()
{
    CallLock lock(session_);
    OCI_FN(oclose)(&cda_);
    std::memset(&cda_, 0, sizeof cda_);
}

void TOracleQuery::parse7(const QByteArray& text)
{
    // Deferred (the text goes to the server with the first describe or execution) and with
    // the behaviour of release 7.
    constexpr sword kDeferred = 1;
    constexpr ub4 kVersion7 = 2;
    const sword rc =
        OCI_FN(oparse)(&cda_, reinterpret_cast<OraText*>(const_cast<char*>(text.constData())), -1, kDeferred, kVersion7);
    lastStatus_ = rc;
    if (rc != 0) {
        setErrorPosition();
        parsedText_.clear();
        raiseError7();
    }
    functionType_ = cda_.ft;
}

void TOracleQuery::bindScalar7(const QByteArray& name, TVariableData* v, int type, int32_t size, BindRecord& record)
{
    // An array of elements longer than the bind (strings above the longest bind of this
    // mode) is bound at its elements' length, so that each value starts where it is; the
    // values themselves end at their terminating zero.
    const bool array = v->IsTable || v->ArraySize > 1;
    const int32_t length = array && !IsLongType(type) ? v->BufferSize : size;
    CallLock lock(session_);
    const sword rc = OCI_FN(obndra)(&cda_, reinterpret_cast<OraText*>(const_cast<char*>(name.constData())), -1,
                                    static_cast<ub1*>(v->Buffer), length, type, -1, v->Indicators.data(), nullptr,
                                    nullptr, v->IsTable ? ub4(v->ArraySize) : 0, v->IsTable ? &record.count : nullptr,
                                    nullptr, -1, -1);
    if (rc != 0)
        raiseError7();
}

void TOracleQuery::bindCursor7(const QByteArray& name, TOracleQuery* child, TVariableData* v)
{
    // The other query's cursor data area is bound as a cursor (102); the block opens it.
    constexpr sword kCursor = 102;
    std::memset(&child->cda_, 0, sizeof child->cda_);
    CallLock lock(session_);
    const sword rc = OCI_FN(obndra)(&cda_, reinterpret_cast<OraText*>(const_cast<char*>(name.constData())), -1,
                                    reinterpret_cast<ub1*>(&child->cda_), sword(sizeof child->cda_), kCursor, -1,
                                    v->Indicators.data(), nullptr, nullptr, 0, nullptr, nullptr, -1, -1);
    if (rc != 0)
        raiseError7();
}

void TOracleQuery::executeOther7(ub4 iterations, ub4 offset)
{
    sword rc;
    {
        CallLock lock(session_);
        rc = OCI_FN(oexn)(&cda_, sword(iterations), sword(offset));
    }
    lastStatus_ = rc;
    // The rows processed count even when the statement failed (an array stops at its first
    // bad row).
    rowsProcessed_ = int(cda_.rpc);
    rowId7_ = cda_.rid;
    if (rc != 0) {
        setErrorPosition();
        parsedText_.clear();
        raiseError7();
    }
    functionType_ = cda_.ft;
}

void TOracleQuery::fetchBatch7(bool first)
{
    CallLock lock(session_);
    resetBuffers();
    // The first batch of a query comes with its execution; a cursor variable is open
    // already, and every further batch is fetched from where the last one ended.
    const sword rc = first && !cursorVariable_ ? OCI_FN(oexfet)(&cda_, ub4(rowsPerFetch_), 0, 0)
                                               : OCI_FN(ofen)(&cda_, sword(rowsPerFetch_));
    ++fetchCount_;
    lastStatus_ = rc;
    const int code = code7();
    if (code != 0 && code != 1403 && code != 1406) {
        setErrorPosition();
        raiseError7();
    }
    rowsInBuffer_ = int(cda_.rpc) - rowsProcessed_;
    rowsProcessed_ = int(cda_.rpc);
    rowIndex_ = 0;
    eof_ = rowsInBuffer_ <= 0;
    // A LONG column's fetched part is cut as it should be; any other cut value must not
    // pass for the whole value.
    for (const auto& f : fields_) {
        if (IsLongType(f->FetchType))
            continue;
        for (int row = 0; row < rowsInBuffer_ && row < int(f->ReturnCodes.size()); ++row) {
            if (f->ReturnCodes[size_t(row)] != 1406)
                continue;
            truncated_ = true;
            endCursor();
            callAfterQueryIfPending();
            EOracleError error(session_, this, TOracleErrorSource(1406));
            error.ErrorCode = 1406;
            error.setMessage(QStringLiteral("ORA-01406: fetched column value was truncated"));
            throw error;
        }
    }
}

void TOracleQuery::describeColumns7()
{
    CallLock lock(session_);
    for (sword position = 1;; ++position) {
        sb4 size = 0, dsize = 0;
        sb2 type = 0, precision = 0, scale = 0, nullable = 1;
        sb1 name[256];
        sb4 nameLength = sizeof name;
        OCI_FN(odescr)(&cda_, position, &size, &type, name, &nameLength, &dsize, &precision, &scale, &nullable);
        const int code = code7();
        // "Variable not in select list" ends the columns.
        if (code == 1007)
            break;
        if (code != 0) {
            clearFields();
            setErrorPosition();
            parsedText_.clear();
            raiseError7();
        }
        auto f = std::make_unique<TFieldData>();
        f->Name = fromClient(QByteArray(reinterpret_cast<const char*>(name), std::clamp<sb4>(nameLength, 0, sizeof name)));
        f->DescribedSize = size;
        f->DescribedType = type;
        f->Precision = precision;
        f->Scale = (scale == -127 && precision == 0) ? 0 : scale;
        f->Nullable = nullable != 0;
        // This interface describes no character sets: columns are in the database's.
        f->CharSetForm = 1;
        f->CharSetId = 1;
        if (IsStringType(type) && session_->ClientUTF8()) {
            f->UTF8CharSet = true;
            f->CharSetId = 873;
        }
        fields_.push_back(std::move(f));
    }
}

void TOracleQuery::defineField7(TFieldData& f, int position)
{
    const sword type = f.DescribedType == SQLT_OSL ? SQLT_OSL : f.FetchType;
    CallLock lock(session_);
    if (OCI_FN(odefin)(&cda_, position, f.Buffer.get(), f.FetchSize, type, -1, f.Indicators.data(), nullptr, -1, -1,
                       f.Lengths.data(), f.ReturnCodes.data())
        != 0)
        raiseError7();
}

int TOracleQuery::position7(const TFieldData& f) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].get() == &f)
            return int(i) + 1;
    return 0;
}

// Reads on from the server what a LONG column's fetched part left out, from offset; false
// when the part came back short (the value ends in it).
bool TOracleQuery::readLongPart7(const TFieldData& f, QByteArray& into, int length, int offset) const
{
    const qsizetype before = into.size();
    into.resize(before + length);
    ub4 got = 0;
    {
        CallLock lock(session_);
        if (OCI_FN(oflng)(const_cast<Cda_Def*>(&cda_), position7(f), reinterpret_cast<ub1*>(into.data() + before),
                          length, f.FetchType, &got, offset)
            != 0)
            const_cast<TOracleQuery*>(this)->raiseError7();
    }
    into.resize(before + qsizetype(std::min<ub4>(got, ub4(length))));
    return int(got) >= length;
}

QByteArray TOracleQuery::longBytes7(const TFieldData& f) const
{
    const int fetched = f.Lengths[size_t(rowIndex_)];
    QByteArray bytes(reinterpret_cast<const char*>(f.Row(rowIndex_)), std::min(fetched, f.FetchSize));
    // A full fetched part may have more behind it: parts of 4096, 8192 ... 32768 bytes
    // until one comes back short.
    if (bytes.size() < f.FetchSize && f.ReturnCodes[size_t(rowIndex_)] != 1406)
        return bytes;
    for (int part = kLongFetchedPart;; part = std::min(part * 2, kLongLargestPart))
        if (!readLongPart7(f, bytes, part, int(bytes.size())))
            break;
    return bytes;
}

int TOracleQuery::getLongField7(const TFieldData& f, void* buffer, int length, int offset) const
{
    auto* out = static_cast<char*>(buffer);
    const int fetched = std::min<int>(f.Lengths[size_t(rowIndex_)], f.FetchSize);
    const bool full = fetched >= f.FetchSize || f.ReturnCodes[size_t(rowIndex_)] == 1406;
    int copied = 0;
    int position = std::max(0, offset); // of the next byte in the value
    if (position < fetched) {
        copied = std::min(fetched - position, length);
        std::memcpy(out, f.Row(rowIndex_) + position, size_t(copied));
        position += copied;
    }
    // The rest comes from the server, in parts of at most 64000 bytes.
    while (full && copied < length) {
        QByteArray bytes;
        const bool more = readLongPart7(f, bytes, std::min(length - copied, kLongRequestPart), position);
        std::memcpy(out + copied, bytes.constData(), size_t(bytes.size()));
        copied += int(bytes.size());
        position += int(bytes.size());
        if (!more)
            break;
    }
    return copied;
}

QString TOracleQuery::LastRowId()
{
    // The area's ROWID is in the client's binary form: the server turns it into text, bound
    // as a ROWID (11) into a query of its own.
    if (!session_ || !session_->Connected() || session_->OCI8Mode())
        return lastRowId_;
    // Field by field: the padding between them is whatever the client's copy left there.
    const auto& r = rowId7_;
    if (r.rd.rcs4 == 0 && r.rd.rcs5 == 0 && r.rd.rcs6 == 0 && r.rcs7 == 0 && r.rcs8 == 0)
        return {};
    Cda_Def area{};
    char text[64] = {};
    sb2 indicator = 0;
    auto rowid = rowId7_;
    CallLock lock(session_);
    Lda_Def* lda = session_->LogonDataArea();
    bool ok = OCI_FN(oopen)(&area, lda, nullptr, -1, -1, nullptr, -1) == 0;
    ok = ok && OCI_FN(oparse)(&area, reinterpret_cast<OraText*>(const_cast<char*>("select :r from dual")), -1, 1, 2) == 0;
    ok = ok && OCI_FN(obndra)(&area, reinterpret_cast<OraText*>(const_cast<char*>(":r")), -1,
                              reinterpret_cast<ub1*>(&rowid), sword(sizeof rowid), SQLT_RID, -1, nullptr, nullptr,
                              nullptr, 0, nullptr, nullptr, -1, -1)
                   == 0;
    ok = ok && OCI_FN(odefin)(&area, 1, reinterpret_cast<ub1*>(text), sword(sizeof text), SQLT_STR, -1, &indicator,
                              nullptr, -1, -1, nullptr, nullptr)
                   == 0;
    ok = ok && OCI_FN(oexfet)(&area, 1, 0, 0) == 0;
    const int code = area.rc;
    OCI_FN(oclose)(&area);
    if (!ok)
        RaiseOracleError(session_, TOracleErrorSource(code), this);
    return indicator == 0 ? QString::fromLatin1(text) : QString();
}
