// The parse of a query's text, reused while the text and its variables stay as they were,
// and the binding of its variables by kind.

#include "OracleQuery.h"

#include "OracleLOB.h"
#include "OracleObjects.h"
#include "OracleTimestamp.h"

#include <algorithm>

namespace {

// Both modes must leave the same numbering in functionType_: parse7 takes the code from the cursor
// data area, and this gives the OCI 8 statement types matching codes. A create statement, for one,
// falls to -1, which reusableFunction turns down, so its text is prepared again on each parse.
int mapStatementType(ub2 type)
{
    switch (type) {
    case OCI_STMT_SELECT: return 4;
    case OCI_STMT_UPDATE: return 5;
    case OCI_STMT_DELETE: return 9;
    case OCI_STMT_INSERT: return 3;
    case OCI_STMT_BEGIN:
    case OCI_STMT_DECLARE: return 34;
    default: return -1;
    }
}

// The 0 that parse sets before it starts is not in this list, so a parse broken off halfway is not
// taken for a finished one.
bool reusableFunction(int type)
{
    switch (type) {
    case 3: case 4: case 5: case 9: case 33: case 34: case 35: case 54: case 55: case 56: return true;
    default: return false;
    }
}

} // namespace

// ---- parse and bind ----------------------------------------------------------------------------

QByteArray TOracleQuery::buildText()
{
    // The lines end in LF; a line given whole (ExecSQL) keeps the carriage returns of its literals.
    QString text;
    for (int i = 0; i < sql_.Count(); ++i) {
        text += sql_.Strings(i);
        text += QLatin1Char('\n');
    }
    // Texts without substitution variables skip the search for names altogether.
    bool hasSubstitution = false;
    for (int i = 0; i < variables_.Count(); ++i)
        hasSubstitution |= variables_.Items(i)->DataType == QZ_TYPE_SUBSTITUTION;
    if (hasSubstitution) {
        // Only trusted text may be substituted: the value becomes part of
        // the statement. Positions are replaced from the last one so that
        // earlier ones stay valid.
        auto found = FindVariables(text, true);
        for (int i = found->Count() - 1; i >= 0; --i) {
            const QString name = (*found)[i];
            TVariableData* v = variables_.Find(name);
            // Any other name stays in the text as a placeholder, for bind to supply by name.
            if (!v || v->DataType != QZ_TYPE_SUBSTITUTION)
                continue;
            // VariablePosition counts from 1, QString from 0, and the extra character replaced is
            // the colon. In "select * from :T" the position 15 becomes index 14, and two
            // characters give way to the value, so "emp" yields "select * from emp".
            const int position = VariablePosition(*found, i) - 1;
            const Variant value = v->ElementValue(0, session_);
            const QString replacement = value.isClear() ? QString() : value.toString();
            text.replace(position, name.size() + 1, replacement);
        }
    }
    text = LineBreaksAsSent(text);
    // A query without lines still yields one character. parse relies on this as well: a cleared
    // parsedText_ can then not equal the new text.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    // Substituted values are part of the returned bytes, so changing one makes the comparison in
    // parse fail and the statement is prepared afresh.
    return toClient(text);
}

// Leaves a prepared statement and its functionType_ for bind to work on. When the text is
// unchanged and its kind reusable, the statement, its bind records and its fields all stay as they
// were.
void TOracleQuery::parse()
{
    errorLine_ = errorPosition_ = 0;
    open();
    // The statement of a cursor variable was supplied by bindCursor of another query, so there is
    // no text to prepare. It counts as a select, and its columns have to be described anew because
    // each opening may bring different ones.
    if (cursorVariable_) {
        functionType_ = 4;
        described_ = false;
        return;
    }
    const QByteArray text = buildText();
    // arraySize_ still holds what the previous bind left, so a query that last ran with arrays is
    // prepared anew even if its variables are single values now.
    bool arrays = arraySize_ > 1;
    for (int i = 0; i < variables_.Count(); ++i) {
        const TVariableData* v = variables_.Items(i);
        arrays |= IsLongType(v->DataType) || v->IsTable || v->ArraySize > 1;
    }
    if (arrays && session_->OCI8Mode())
        parsedText_.clear();
    if (Optimize() && parsedText_ == text && reusableFunction(functionType_))
        return;

    clearFields();
    // The text is stored before the outcome is known, so the failure paths below clear it again;
    // otherwise the next parse could take a failed statement for a prepared one.
    parsedText_ = text;
    functionType_ = 0;
    session_->EnterCall(true);
    // Ends the session's call on every way out, exceptions included. parse7 takes no lock itself
    // and runs under this one.
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(true); }
    } leave{session_};
    // A handle from OCIStmtPrepare2 has to go back through OCIStmtRelease, one from OCIHandleAlloc
    // through OCIHandleFree. This must happen before stmtFromCache_ is set for the new statement.
    if (stmthp_) {
        if (stmtFromCache_)
            OCI_FN(OCIStmtRelease)(stmthp_, errhp_, nullptr, 0, OCI_DEFAULT);
        else
            OCI_FN(OCIHandleFree)(stmthp_, OCI_HTYPE_STMT);
        stmthp_ = nullptr;
    }
    // Bind handles belong to the statement handle and end with it. A record kept here would let
    // bindScalar skip a bind that the new statement needs.
    binds_.clear();
    described_ = false;
    if (!session_->OCI8Mode()) {
        parse7(text);
        return;
    }
    sword status;
    // OCIStmtPrepare2 supplies the statement handle itself, whereas OCIStmtPrepare needs one
    // allocated beforehand.
    if (session_->StatementCacheInUse()) {
        stmtFromCache_ = true;
        status = OCI_FN(OCIStmtPrepare2)(session_->ServiceContext(), &stmthp_, errhp_,
                                         reinterpret_cast<const OraText*>(text.constData()), ub4(text.size()),
                                         nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT);
    } else {
        stmtFromCache_ = false;
        void* h = nullptr;
        status = OCI_FN(OCIHandleAlloc)(session_->Environment(), &h, OCI_HTYPE_STMT, 0, nullptr);
        if (status != OCI_SUCCESS) {
            // The reason is on the environment, not on the query's error
            // handle (which may still hold an earlier error).
            parsedText_.clear();
            endCursor();
            callAfterQueryIfPending();
            RaiseEnvironmentError(session_->Environment(), session_, this,
                                  QStringLiteral("Cannot allocate an Oracle client handle"));
        }
        stmthp_ = static_cast<OCIStmt*>(h);
        status = OCI_FN(OCIStmtPrepare)(stmthp_, errhp_, reinterpret_cast<const OraText*>(text.constData()),
                                            ub4(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    }
    lastStatus_ = status;
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) {
        setErrorPosition();
        parsedText_.clear();
        raiseError(status);
    }
    // The batch size alone decides the round trips.
    ub4 zero = 0;
    // Rows and memory are both zeroed because each is a separate limit on reading ahead. Any error
    // goes to errhp2_, so errhp_ keeps the state of the prepare.
    OCI_FN(OCIAttrSet)(stmthp_, OCI_HTYPE_STMT, &zero, 0, OCI_ATTR_PREFETCH_ROWS, errhp2_);
    OCI_FN(OCIAttrSet)(stmthp_, OCI_HTYPE_STMT, &zero, 0, OCI_ATTR_PREFETCH_MEMORY, errhp2_);
    ub2 type = 0;
    readStatementAttribute(&type, OCI_ATTR_STMT_TYPE);
    functionType_ = mapStatementType(type);
}

// Each bind method checks its element count against arraySize_, where 0 means nothing counted yet.
// Two arrays of 10 leave 10; an array of 10 beside a single value throws, whichever comes first.
void TOracleQuery::bind()
{
    arraySize_ = 0;
    if (cursorVariable_)
        return;
    for (int i = 0; i < variables_.Count(); ++i) {
        TVariableData* v = variables_.Items(i);
        // buildText has already put the value into the text, so no placeholder is left to bind.
        if (v->DataType == QZ_TYPE_SUBSTITUTION)
            continue;
        const int type = v->DataType == QZ_TYPE_LONG_STRING ? SQLT_STR : v->DataType;
        switch (type) {
        case SQLT_NTY: case SQLT_REF: bindObject(v, type); break;
        case SQLT_CLOB: case SQLT_BLOB: case SQLT_BFILE: bindLOB(v, type); break;
        case SQLT_RSET: bindCursor(v); break;
        case SQLT_TIMESTAMP: case SQLT_TIMESTAMP_TZ: case SQLT_TIMESTAMP_LTZ: bindTimestamp(v, type); break;
        default: bindScalar(v, type); break;
        }
    }
}

void TOracleQuery::countSingleValue()
{
    if (arraySize_ != 0 && arraySize_ != 1)
        throw Exception(QStringLiteral("All arrays must be of equal size for Array DML"));
    arraySize_ = 1;
}

// An object or reference takes two calls: OCIBindByName creates the bind without a value address,
// then OCIBindObject adds the type descriptor and the address of the instance pointer. That
// address lies in the record, which must therefore stay in place until the statement has executed.
void TOracleQuery::bindObject(TVariableData* v, int type)
{
    const bool object = type == SQLT_NTY;
    RequireOCI8(session_, object ? QStringLiteral("An object variable") : QStringLiteral("A reference variable"));
    if (!v->Buffer)
        throw Exception((object ? QStringLiteral("Object variable ") : QStringLiteral("Reference variable ")) + v->Name
                        + QStringLiteral(" cannot be nil"));
    BindRecord& record = binds_[v->Name];
    record.address = nullptr;
    record.size = 0;
    OCIType* tdo = nullptr;
    if (object) {
        // Buffer is an untyped pointer, so it has to be stored as a QObject pointer for this pair
        // of casts to arrive at the right address.
        auto* o = static_cast<TOracleObject*>(static_cast<QObject*>(v->Buffer));
        record.object = o->Instance();
        record.objectIndicator = o->Indicator();
        tdo = o->TypeDescriptor();
        v->Indicators.assign(1, o->IsNull() ? -1 : 0);
    } else {
        auto* r = static_cast<TOracleReference*>(static_cast<QObject*>(v->Buffer));
        record.object = r->RefSlot() ? *r->RefSlot() : nullptr;
        record.objectIndicator = nullptr;
        tdo = r->TypeDescriptor();
        v->Indicators.assign(1, r->IsNull() ? -1 : 0);
    }
    const QByteArray name = toClient(v->Name);
    // An object reports null through its own indicator structure, passed to OCIBindObject; a
    // reference uses the plain indicator here.
    sword status = OCI_FN(OCIBindByName)(stmthp_, &record.bind, errhp_, reinterpret_cast<const OraText*>(name.constData()),
                                         sb4(name.size()), nullptr, 0, ub2(type), object ? nullptr : v->Indicators.data(),
                                         nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO)
        status = OCI_FN(OCIBindObject)(record.bind, errhp_, tdo, &record.object, nullptr,
                                       object ? &record.objectIndicator : nullptr, nullptr);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        raiseError(status);
    countSingleValue();
}

void TOracleQuery::bindLOB(TVariableData* v, int type)
{
    RequireOCI8(session_, QStringLiteral("A LOB Locator variable"));
    if (!v->Buffer)
        throw Exception(QStringLiteral("LOB variable ") + v->Name + QStringLiteral(" cannot be nil"));
    auto* lob = static_cast<TLOBLocator*>(static_cast<QObject*>(v->Buffer));
    v->Indicators.assign(1, lob->IsNull() ? -1 : 0);
    BindRecord& record = binds_[v->Name];
    record.address = nullptr;
    record.size = 0;
    const QByteArray name = toClient(v->Name);
    // OCI is given the address of the locator pointer, not of the locator, hence the size of a
    // pointer. The variable's object must outlive the execution.
    const sword status = OCI_FN(OCIBindByName)(stmthp_, &record.bind, errhp_,
                                               reinterpret_cast<const OraText*>(name.constData()), sb4(name.size()),
                                               lob->LocatorSlot(), sb4(sizeof(OCILobLocator*)), ub2(type),
                                               v->Indicators.data(), nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        raiseError(status);
    // The form is an attribute of the bind handle, so it can be set only once the bind has created
    // that handle.
    if (lob->IsNCLOB()) {
        ub1 form = lob->CharSetForm();
        OCI_FN(OCIAttrSet)(record.bind, OCI_HTYPE_BIND, &form, 0, OCI_ATTR_CHARSET_FORM, errhp_);
    }
    countSingleValue();
}

void TOracleQuery::bindCursor(TVariableData* v)
{
    if (!v->Buffer)
        throw Exception(QStringLiteral("Cursor variable ") + v->Name + QStringLiteral(" cannot be nil"));
    // The server opens the cursor in a statement handle (OCI 7: a cursor data area) of the
    // other query's own; executing that query then fetches from it.
    auto* child = static_cast<TOracleQuery*>(static_cast<QObject*>(v->Buffer));
    if (child == this)
        throw Exception(QStringLiteral("Assign TOracleQuery instance to variable ") + v->Name);
    if (child->session_ != session_)
        child->SetSession(session_);
    // The other query lets go of its previous cursor before its statement is replaced.
    child->Close();
    v->Indicators.assign(1, 0);
    BindRecord& record = binds_[v->Name];
    record.address = nullptr;
    record.size = 0;
    const QByteArray name = toClient(v->Name);
    if (!session_->OCI8Mode()) {
        // With this flag open7 leaves the child's area alone and the child's parse returns early,
        // since the block executed here opens the cursor.
        child->cursorVariable_ = true;
        child->described_ = false;
        child->handlesOpen_ = true;
        bindCursor7(name, child, v);
        countSingleValue();
        return;
    }
    child->open();
    void* h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(session_->Environment(), &h, OCI_HTYPE_STMT, 0, nullptr) != OCI_SUCCESS)
        RaiseEnvironmentError(session_->Environment(), session_, this,
                              QStringLiteral("Cannot allocate an Oracle client handle"));
    child->stmthp_ = static_cast<OCIStmt*>(h);
    // The handle was allocated directly, so the child's later parse must free it rather than
    // release it to the statement cache.
    child->stmtFromCache_ = false;
    child->cursorVariable_ = true;
    child->described_ = false;
    const sword status = OCI_FN(OCIBindByName)(stmthp_, &record.bind, errhp_,
                                               reinterpret_cast<const OraText*>(name.constData()), sb4(name.size()),
                                               &child->stmthp_, 0, ub2(SQLT_RSET), v->Indicators.data(), nullptr,
                                               nullptr, 0, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        raiseError(status);
    countSingleValue();
}

void TOracleQuery::bindTimestamp(TVariableData* v, int type)
{
    RequireOCI8(session_, QStringLiteral("A Timestamp variable"));
    TOracleTimestamp* ts = static_cast<TOracleTimestamp*>(static_cast<QObject*>(v->Buffer));
    if (!ts) {
        // Without a timestamp of its own the variable's date-time
        // value travels in an internal one.
        v->Timestamp = std::make_unique<TOracleTimestamp>(session_, type);
        // The indicator still belongs to TimestampValue at this point; it is overwritten from the
        // timestamp below, so it has to be read first.
        if (v->Indicators[0] == 0)
            v->Timestamp->SetAsDateTime(v->TimestampValue);
        else
            v->Timestamp->SetNull();
        ts = v->Timestamp.get();
    }
    v->Indicators.assign(1, ts->IsNull() ? -1 : 0);
    BindRecord& record = binds_[v->Name];
    // OCI needs the address of a descriptor pointer that lasts until execution, so the pointer is
    // kept in the record and not in a local variable.
    record.descriptor = ts->Descriptor();
    record.address = nullptr;
    record.size = 0;
    const QByteArray name = toClient(v->Name);
    const sword status = OCI_FN(OCIBindByName)(stmthp_, &record.bind, errhp_,
                                               reinterpret_cast<const OraText*>(name.constData()), sb4(name.size()),
                                               &record.descriptor, sb4(sizeof(OCIDateTime*)), ub2(type),
                                               v->Indicators.data(), nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        raiseError(status);
    countSingleValue();
}

void TOracleQuery::bindScalar(TVariableData* v, int type)
{
    // A PL/SQL table travels whole in one execution and so counts as 1: a table of 100 elements
    // may stand beside single values, an array of 100 may not.
    const int count = v->IsTable ? 1 : v->ArraySize;
    if (arraySize_ != 0 && arraySize_ != count)
        throw Exception(QStringLiteral("All arrays must be of equal size for Array DML"));
    arraySize_ = count;

    // Strings are bound no longer than the session's limit plus the terminating zero. With a limit
    // of 4000, elements of 10001 bytes are bound at 4001, while the step between them, set after
    // the bind, stays 10001.
    int32_t size = v->BufferSize;
    if (v->DataType == SQLT_STR || v->DataType == SQLT_AVC)
        size = std::min(size, session_->MaxVarcharLength() + 1);
    if (IsLongType(type))
        size = v->ValueLength;

    BindRecord& record = binds_[v->Name];
    const ub4 tableCount = v->IsTable ? ub4(tableCounts_[v->Name]) : 0;
    if (!session_->OCI8Mode()) {
        record.address = v->Buffer;
        record.size = size;
        record.count = tableCount;
        bindScalar7(toClient(v->Name), v, type, size, record);
        return;
    }
    // OCI reads the buffer at execution, so new values at the same address and size need no new
    // bind. Tables are excluded because their element count has to be refreshed.
    if (record.bind && record.address == v->Buffer && record.size == size && !v->IsTable)
        return;
    record.address = v->Buffer;
    record.size = size;
    record.count = tableCount;
    const QByteArray name = toClient(v->Name);
    // The maximum and the current element count are passed for tables only, as they are what makes
    // OCI treat the bind as a PL/SQL table. The count is also written back on execution, so it
    // lives in the record.
    const sword status = OCI_FN(OCIBindByName)(
        stmthp_, &record.bind, errhp_, reinterpret_cast<const OraText*>(name.constData()), sb4(name.size()), v->Buffer,
        sb4(size), ub2(type), v->Indicators.data(), nullptr, nullptr, v->IsTable ? ub4(v->ArraySize) : 0,
        v->IsTable ? &record.count : nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        raiseError(status);
    // A bind shorter than the elements still steps over whole elements.
    if (size != v->BufferSize && !IsLongType(type))
        OCI_FN(OCIBindArrayOfStruct)(record.bind, errhp_, ub4(v->BufferSize), sizeof(sb2), 0, 0);
    if (auto form = charsetForms_.find(v->Name); form != charsetForms_.end() && form->second) {
        ub1 f = ub1(form->second);
        OCI_FN(OCIAttrSet)(record.bind, OCI_HTYPE_BIND, &f, 0, OCI_ATTR_CHARSET_FORM, errhp_);
    }
    if (v->CharSetId) {
        ub2 id = v->CharSetId;
        OCI_FN(OCIAttrSet)(record.bind, OCI_HTYPE_BIND, &id, 0, OCI_ATTR_CHARSET_ID, errhp_);
    }
}
