// TOracleQuery: statement text, bind variables, execution, array DML and
// batch fetching. The parse with reuse and the binding are in
// OracleQueryBind.cpp, the select list in OracleSelectList.cpp.

#include "OracleQuery.h"

#include "Ansi.h"
#include "OracleLOB.h"
#include "OracleObjects.h"
#include "OracleQueryThread.h"
#include "OracleTimestamp.h"
#include "Thread.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <dlfcn.h>

bool DisableQueryOptimize = true;

namespace {

// A function-local static is constructed on first use, so a display can also be installed while
// other files' statics are still being initialised. The reference lets SetQueryDebugDisplay assign
// through it.
TQueryDebugDisplay& queryDebugDisplay()
{
    static TQueryDebugDisplay display;
    return display;
}

} // namespace

TOracleQuery::TOracleQuery(QObject* owner) : QObject(owner) {}

// The thread goes first because it was created on this query and works with its members. Terminate
// comes before Resume, so a worker that is suspended is already marked for its end when it runs
// again.
TOracleQuery::~TOracleQuery()
{
    if (thread_) {
        thread_->Terminate();
        thread_->Resume();
        thread_.reset();
    }
    try {
        SetSession(nullptr);
    } catch (...) {
        // A destructor may not throw; the session lets go of its queries itself.
    }
    // Needed even after SetSession: for a query without a session, SetSession(nullptr) finds
    // nothing to change and returns before it reaches Close, which would otherwise clear the
    // fields.
    clearFields();
}

void TOracleQuery::SetSQL(const TStringList& lines)
{
    sql_.Clear();
    for (int i = 0; i < lines.Count(); ++i)
        sql_.Add(lines[i]);
}

void TOracleQuery::SetWideSQL(const QString& text) { sql_.SetText(text); }

// Closes the cursor while the old session is still set, since the handles can only be given back
// through it. If closing fails, the query is still taken off the old session's list and left
// without a session, the new one is not taken, and the error goes on to the caller.
void TOracleQuery::SetSession(TOracleSession* session)
{
    if (session == session_)
        return;
    if (session_) {
        try {
            Close();
        } catch (...) {
            session_->Queries().Remove(this);
            session_ = nullptr;
            throw;
        }
        session_->Queries().Remove(this);
    } else {
        Close();
    }
    session_ = session;
    if (session_)
        session_->Queries().Add(this);
}

// At least one row is kept as the batch size; 0 or a negative number becomes 1.
void TOracleQuery::SetReadBuffer(int32_t rows) { readBuffer_ = std::max(1, rows); }

void TOracleQuery::SetStringFieldsOnly(bool v)
{
    if (v == stringFieldsOnly_)
        return;
    stringFieldsOnly_ = v;
    forgetParse();
}

// ---- variables -------------------------------------------------------------------------------

QByteArray TOracleQuery::toClient(const QString& text) const
{
    if (session_)
        return session_->ToClientText(text);
    return IsUTF8Client() ? WideStringToUTF8(text) : plat::ansi::encode(text);
}

QString TOracleQuery::fromClient(const QByteArray& bytes) const
{
    return session_ ? session_->FromClientText(bytes) : ClientStringToWide(bytes);
}

// Fills in the character set only where it is still 0, so an id chosen through SetVariableCharset
// stays. Nothing happens before the session is connected, because only then is the client's
// character set asked for.
void TOracleQuery::adaptCharset(TVariableData* v) const
{
    const bool text = IsZeroTerminatedType(v->DataType);
    if (text && v->CharSetId == 0 && session_ && session_->Connected() && session_->ClientUTF8())
        v->CharSetId = 873;
}

// Catches up on variables declared or set before the session was connected, which adaptCharset had
// to pass over at that time. Running it again changes nothing for variables that have an id.
void TOracleQuery::AdaptVariableCharsets()
{
    for (int i = 0; i < variables_.Count(); ++i)
        adaptCharset(variables_.Items(i));
}

void TOracleQuery::Clear()
{
    DeleteVariables();
    sql_.Clear();
    forgetParse();
    // With this flag off, the next execute of a query runs without fetching and reads the select
    // list anew, instead of fetching straight into the buffers of the previous statement.
    described_ = false;
    cursorVariable_ = false;
}

void TOracleQuery::DeclareVariable(const QString& name, int dataType)
{
    variables_.Declare(name, dataType);
    // Counts are kept under the normalized name, so a variable declared again under any spelling
    // loses the element count its predecessor had as a PL/SQL table.
    tableCounts_.erase(TVariables::NormalizeName(name));
    forgetParse();
}

void TOracleQuery::DeleteVariables()
{
    variables_.Clear();
    tableCounts_.clear();
    forgetParse();
}

TVariableData* TOracleQuery::variableOrRaise(const QString& name, bool declaredText) const
{
    TVariableData* v = variables_.Find(name);
    if (!v)
        throw Exception(declaredText ? QStringLiteral("Variable ") + name + QStringLiteral(" not declared")
                                     : QStringLiteral("Unknown variable: ") + name);
    return v;
}

// Handles three shapes: an array for a PL/SQL table, which must fit the declared size; an array
// for an ordinary variable, which is resized to it; and a single value. A table takes no single
// value except an empty one, which sets its element count to 0.
void TOracleQuery::SetVariable(const QString& name, const Variant& value)
{
    TVariableData* v = variableOrRaise(name, true);
    adaptCharset(v);
    // A byte array given to a LONG RAW variable is one value, not an array with an element per
    // byte.
    if (value.isArray() && !(v->DataType == SQLT_LBI && value.isByteArray())) {
        if (v->IsComplex)
            throw Exception(name + QStringLiteral(" is a complex variable and cannot be an array"));
        if (v->DataType == QZ_TYPE_SUBSTITUTION)
            throw Exception(name + QStringLiteral(" is a substitution variable and cannot be an array"));
        const int count = int(value.arrayCount());
        if (v->IsTable) {
            if (count > v->ArraySize)
                throw Exception(QStringLiteral("Array is larger than PL/SQL Table (%1 > %2)").arg(count).arg(v->ArraySize));
            // All slots are marked null before the values go in, so leftovers of a longer earlier
            // array do not show. With a table of 10 and an array of 3, slots 3 to 9 stay null and
            // the count becomes 3.
            for (int i = 0; i < v->ArraySize; ++i)
                v->Indicators[i] = -1;
            tableCounts_[v->Name] = count;
        } else {
            v->SetArraySize(count, 0, session_);
        }
        for (int i = 0; i < count; ++i)
            v->SetValue(i, value.at(i), session_);
        return;
    }
    if (v->IsTable) {
        if (!value.isClear())
            throw Exception(name + QStringLiteral(" is a PL/SQL Table, assign a variant array to it"));
        tableCounts_[v->Name] = 0;
        return;
    }
    // Shrinks a variable that last held an array back to one element; otherwise GetVariable, which
    // looks at ArraySize, would go on returning an array.
    if (v->ArraySize != 1)
        v->SetArraySize(1, 0, session_);
    // LONG text goes as bytes: in the client's character set, not always the
    // ANSI code page.
    if (v->DataType == SQLT_LNG && value.isText() && value.type() != varString && session_ && session_->ClientUTF8()) {
        v->SetValue(0, Variant::fromAnsi(WideStringToUTF8(value.toString())), session_);
        return;
    }
    v->SetValue(0, value, session_);
}

// Returns an array for tables and array variables, the object itself for complex ones and a plain
// value otherwise. Empty values become Null or Unassigned according to the session's NullValue;
// without a session they are Unassigned.
Variant TOracleQuery::GetVariable(const QString& name)
{
    TVariableData* v = variableOrRaise(name, false);
    const bool nullIsNull = session_ && session_->NullValue == nvNull;
    auto nullValue = [&] { return nullIsNull ? Variant::Null() : Variant(); };
    if (v->IsTable || v->ArraySize > 1) {
        // A table gives only the elements in use, as set by SetVariable or written back by execute
        // after the call, not its full declared size. A count of 0 gives the null value instead of
        // an empty array.
        const int count = v->IsTable ? tableCounts_[v->Name] : v->ArraySize;
        if (count == 0)
            return nullValue();
        QList<Variant> items;
        items.reserve(count);
        for (int i = 0; i < count; ++i) {
            const Variant e = v->ElementValue(i, session_);
            items.append(e.isClear() ? nullValue()
                         : e.type() == varString && IsUTF8CharSet(v->CharSetId) ? Variant(UTF8ToWideString(e.toAnsi(), v->CharSetId))
                                                                               : e);
        }
        return Variant::array(items);
    }
    // A timestamp variable with no object assigned reads the date-time that takeTimestampResults
    // stored. This test has to come before the complex one, which would hand ObjectToVariant an
    // empty buffer.
    if (IsTimestampType(v->DataType) && !v->Buffer)
        return v->Indicators[0] == 0 ? Variant::fromDate(v->TimestampValue) : nullValue();
    if (v->IsComplex)
        return ObjectToVariant(v->Buffer);
    const Variant value = v->ElementValue(0, session_);
    if (value.isClear())
        return nullValue();
    if (v->DataType == SQLT_LNG) {
        // Line breaks are adjusted on the client's bytes, before these are decoded to wide text or
        // wrapped as ANSI.
        const QByteArray text = AdjustLineBreaks(value.toAnsi(), session_);
        return session_ && session_->ClientUTF8() ? Variant(UTF8ToWideString(text)) : Variant::fromAnsi(text);
    }
    if (value.type() == varString && IsUTF8CharSet(v->CharSetId))
        return Variant(UTF8ToWideString(value.toAnsi()));
    return value;
}

// The class of the object is checked here against the variable's type because later code relies on
// it: takeTimestampResults casts the buffer to a LOB locator or timestamp without a check of its
// own. A nullptr is accepted for every complex type and marks the variable null.
void TOracleQuery::SetComplexVariable(const QString& name, QObject* object)
{
    TVariableData* v = variableOrRaise(name, false);
    if (!v->IsComplex)
        throw Exception(name + QStringLiteral(" is not a complex variable"));
    if (object) {
        if (v->DataType == SQLT_NTY && !dynamic_cast<TOracleObject*>(object))
            throw Exception(QStringLiteral("Assign TOracleObject instance to variable ") + name);
        if (v->DataType == SQLT_REF && !dynamic_cast<TOracleReference*>(object))
            throw Exception(QStringLiteral("Assign TOracleReference instance to variable ") + name);
        if (v->DataType == SQLT_RSET && !dynamic_cast<TOracleQuery*>(object))
            throw Exception(QStringLiteral("Assign TOracleQuery instance to variable ") + name);
        if (IsLOBType(v->DataType) && !dynamic_cast<TLOBLocator*>(object))
            throw Exception(QStringLiteral("Assign TLOBLocator instance to variable ") + name);
        if (IsTimestampType(v->DataType)
            && !dynamic_cast<TOracleTimestamp*>(object))
            throw Exception(QStringLiteral("Assign TOracleTimestamp instance to variable ") + name);
    }
    v->Buffer = object;
    v->Indicators.assign(1, object ? 0 : -1);
}

// Turns a declared variable into a PL/SQL table with a fixed capacity. The string size is required
// for type 5 and must be 0 for the others. DimTable("T", 20, 30) on a string variable gives 20
// slots of size 30, with a count of 0 until SetVariable assigns an array.
void TOracleQuery::DimTable(const QString& name, int tableSize, int stringSize)
{
    TVariableData* v = variableOrRaise(name, true);
    const int t = v->DataType;
    if (t != 3 && t != 4 && t != 5 && t != 12)
        throw Exception(QStringLiteral("Only PL/SQL Tables of strings, integers, floats and dates supported"));
    if (t == 5 && stringSize < 1)
        throw Exception(QStringLiteral("You must specify a string size for a PL/SQL Table of strings"));
    if (t != 5 && stringSize != 0)
        throw Exception(QStringLiteral("You can only specify a string size for a PL/SQL Table of strings"));
    if (tableSize < 1)
        throw Exception(QStringLiteral("You must specify the size of the PL/SQL Table"));
    v->SetArraySize(tableSize, stringSize, session_);
    v->IsTable = true;
    tableCounts_[v->Name] = 0;
    forgetParse();
}

void TOracleQuery::SetVariableCharset(const QString& name, int charSetForm, int charSetId)
{
    TVariableData* v = variableOrRaise(name, true);
    // An id other than 0 stops adaptCharset from choosing one; 0 leaves the choice to it. The form
    // is kept beside the variable, under its normalized name.
    v->CharSetId = uint16_t(charSetId);
    charsetForms_[v->Name] = charSetForm;
}

int TOracleQuery::VariableType(int index) const
{
    if (index < 0 || index >= variables_.Count())
        throw Exception(QStringLiteral("Variable %1 does not exist").arg(index));
    return variables_.Items(index)->DataType;
}

// Gives an empty text on every failure instead of raising: the statement has already run by the
// time this is called, and a row id that cannot be read must not make it look failed.
QString TOracleQuery::readRowId()
{
    // The text of a row id descriptor needs a call of client release 9; it
    // is not one the library binds at load, so it is looked up here.
    using RowidToChar = sword (*)(OCIRowid*, OraText*, ub2*, OCIError*);
    auto toChar = reinterpret_cast<RowidToChar>(ClientHandle ? dlsym(ClientHandle, "OCIRowidToChar") : nullptr);
    if (!toChar)
        return QString();
    void* descriptor = nullptr;
    if (OCI_FN(OCIDescriptorAlloc)(session_->Environment(), &descriptor, OCI_DTYPE_ROWID, 0, nullptr) != OCI_SUCCESS)
        return QString();
    // Frees the descriptor on each of the returns below, including those after a failed client
    // call.
    struct Free {
        void* d;
        ~Free() { OCI_FN(OCIDescriptorFree)(d, OCI_DTYPE_ROWID); }
    } free{descriptor};
    OraText text[256];
    // Passes the capacity of the buffer in and receives the length of the text. The result is
    // built from that length, so no terminating zero is relied on.
    ub2 length = sizeof text;
    if (OCI_FN(OCIAttrGet)(stmthp_, OCI_HTYPE_STMT, descriptor, nullptr, OCI_ATTR_ROWID, errhp2_) != OCI_SUCCESS
        || toChar(static_cast<OCIRowid*>(descriptor), text, &length, errhp2_) != OCI_SUCCESS)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(text), std::min<int>(length, sizeof text));
}

QString TOracleQuery::VariableName(int index) const
{
    if (index < 0 || index >= variables_.Count())
        throw Exception(QStringLiteral("Variable %1 does not exist").arg(index));
    return variables_.Items(index)->Name;
}

void TOracleQuery::DeleteVariable(const QString& name)
{
    const QString key = TVariables::NormalizeName(name);
    const int index = variables_.IndexOf(key);
    if (index < 0)
        throw Exception(QStringLiteral("Variable ") + key + QStringLiteral(" not declared"));
    forgetParse();
    variables_.Delete(index);
    tableCounts_.erase(key);
    // Without this, a variable declared later under the same name would inherit the character set
    // form of the deleted one.
    charsetForms_.erase(key);
    if (session_ && session_->OracleLite())
        CloseCursor();
}

// ---- handles ---------------------------------------------------------------------------------

void TOracleQuery::requireSession() const
{
    if (!session_)
        throw Exception(QStringLiteral("Session undefined"));
}

// Allocates two error handles but no statement handle. errhp_ keeps the error of the statement
// itself, while errhp2_ serves follow-up reads such as the row count, so that reading them does
// not overwrite the error still to be reported. A second call does nothing while the handles are
// open.
void TOracleQuery::open()
{
    if (handlesOpen_)
        return;
    if (!session_->OCI8Mode()) {
        open7();
        return;
    }
    void* h = nullptr;
    const QString failed = QStringLiteral("Cannot allocate an Oracle client handle");
    if (OCI_FN(OCIHandleAlloc)(session_->Environment(), &h, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
        RaiseEnvironmentError(session_->Environment(), session_, this, failed);
    errhp_ = static_cast<OCIError*>(h);
    h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(session_->Environment(), &h, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS) {
        // handlesOpen_ is still false here, so releaseHandles would never free the first handle;
        // it has to go before the error is raised.
        OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
        errhp_ = nullptr;
        RaiseEnvironmentError(session_->Environment(), session_, this, failed);
    }
    errhp2_ = static_cast<OCIError*>(h);
    handlesOpen_ = true;
}

// Gives the handles back to the client and resets the parse state. The fields are left alone,
// unlike in Close, so applyCloseRule can call this after the last row or after a statement without
// touching them. Setting eof_ makes a later Next return at once.
void TOracleQuery::releaseHandles()
{
    if (handlesOpen_ && session_ && session_->Connected() && IsClientLoaded() && !session_->OCI8Mode()) {
        release7();
    } else if (handlesOpen_ && session_ && session_->Connected() && IsClientLoaded()) {
        session_->EnterCall(true);
        if (stmthp_) {
            // A statement from the client's cache is returned to the cache, while one allocated as
            // a handle is freed. Either happens before errhp_ is freed, since OCIStmtRelease still
            // reports through it.
            if (stmtFromCache_)
                OCI_FN(OCIStmtRelease)(stmthp_, errhp_, nullptr, 0, OCI_DEFAULT);
            else
                OCI_FN(OCIHandleFree)(stmthp_, OCI_HTYPE_STMT);
        }
        if (errhp_)
            OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
        if (errhp2_)
            OCI_FN(OCIHandleFree)(errhp2_, OCI_HTYPE_ERROR);
        session_->LeaveCall(true);
    }
    // Without a connection the handles went with the session's environment.
    stmthp_ = nullptr;
    errhp_ = errhp2_ = nullptr;
    stmtFromCache_ = false;
    binds_.clear();
    handlesOpen_ = false;
    parsedText_.clear();
    described_ = false;
    eof_ = true;
}

void TOracleQuery::Close()
{
    if (handlesOpen_)
        releaseHandles();
    clearFields();
}

// ---- errors ----------------------------------------------------------------------------------

int TOracleQuery::errorCodeOf(sword status) const
{
    // Turns a client status into an Oracle error number, 0 meaning success. "No data" becomes 1403
    // without asking the client. For an error the number is read from errhp_, and the text buffer
    // is tiny because its content is not used. Statuses not listed come back unchanged.
    switch (status) {
    case OCI_SUCCESS:
    case OCI_SUCCESS_WITH_INFO:
    case OCI_NEED_DATA: return 0;
    case OCI_NO_DATA: return 1403;
    case OCI_ERROR:
    case OCI_INVALID_HANDLE: {
        sb4 code = 0;
        OraText text[8];
        if (errhp_)
            OCI_FN(OCIErrorGet)(errhp_, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        return code;
    }
    default: return status;
    }
}

void TOracleQuery::callAfterQueryIfPending()
{
    if (afterQueryPending_) {
        // Cleared before the handler runs, so a handler that raises or calls back into the query
        // does not cause a second AfterQuery for the same execution.
        afterQueryPending_ = false;
        if (AfterQuery)
            AfterQuery(this);
    }
}

// Ends the busy cursor and delivers a pending AfterQuery before throwing, so callers need no
// cleanup of their own for these. The error is read from source when given, otherwise from errhp_;
// follow-up reads pass errhp2_.
void TOracleQuery::raiseError(sword status, OCIError* source)
{
    endCursor();
    callAfterQueryIfPending();
    if (status == OCI_INVALID_HANDLE)
        throw Exception(QStringLiteral("Invalid handle"));
    RaiseOracleError(session_, ErrorSourceOf(source ? source : errhp_), this);
}

// When a batch fails after some rows arrived, keeps those rows readable and stores the error for
// Next. The client's row count is cumulative: with 100 rows processed before and a count of 130,
// the buffer holds 30 rows. Returns false when no new row came, and the caller then raises at
// once.
bool TOracleQuery::holdErrorAfterRows(int processedBefore)
{
    ub4 rows = 0;
    if (OCI_FN(OCIAttrGet)(stmthp_, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, errhp2_) != OCI_SUCCESS
        || int(rows) <= processedBefore)
        return false;
    try {
        // The exception is built now, by raising and catching it, because later client calls may
        // replace the error held in errhp_.
        RaiseOracleError(session_, ErrorSourceOf(errhp_), this);
    } catch (...) {
        fetchError_ = std::current_exception();
    }
    rowsInBuffer_ = int(rows) - processedBefore;
    rowsProcessed_ = int(rows);
    rowIndex_ = 0;
    eof_ = false;
    return true;
}

void TOracleQuery::readStatementAttribute(void* value, ub4 attribute)
{
    const sword status = OCI_FN(OCIAttrGet)(stmthp_, OCI_HTYPE_STMT, value, nullptr, attribute, errhp2_);
    if (status != OCI_SUCCESS) {
        parsedText_.clear();
        raiseError(status, errhp2_);
    }
}

void TOracleQuery::setErrorPosition()
{
    ub2 offset = 0;
    if (!session_->OCI8Mode()) {
        offset = cda_.peo;
    } else {
        if (!stmthp_)
            return;
        OCI_FN(OCIAttrGet)(stmthp_, OCI_HTYPE_STMT, &offset, nullptr,
                           ClientLevel81 ? OCI_ATTR_PARSE_ERROR_OFFSET : OCI_ATTR_LTYPE, errhp2_);
    }
    // An offset beyond the text is cut to its end, so the position then points just after the last
    // character.
    const qsizetype limit = std::min<qsizetype>(offset, parsedText_.size());
    // The offset counts bytes of the text sent; lines and columns count
    // characters.
    const QString before = fromClient(parsedText_.left(limit));
    int line = 0, column = 0;
    for (QChar c : before) {
        if (c == QLatin1Char('\n')) {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    errorLine_ = line + 1;
    errorPosition_ = column + 1;
}

// Leaves a busy cursor that is already showing in place. endCursor may be called repeatedly, as
// the error paths do before BusyScope calls it once more.
void TOracleQuery::beginCursor()
{
    if (Cursor != plat::crDefault && !busy_)
        busy_ = std::make_unique<plat::BusyCursor>(Cursor);
}

void TOracleQuery::endCursor() { busy_.reset(); }

// ---- execution -------------------------------------------------------------------------------

void TOracleQuery::showDebug()
{
    QString text = sql_.Text();
    for (int i = 0; i < variables_.Count(); ++i) {
        const TVariableData* v = variables_.Items(i);
        text += QLatin1Char('\r') + v->Name + QStringLiteral(" = ") + v->DisplayText(this);
    }
    // The box belongs to the GUI thread, also for a query running elsewhere.
    const TQueryDebugDisplay display = queryDebugDisplay();
    // Without an installed display the text goes to standard error, and no switch to the GUI
    // thread is made.
    if (!display) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    plat::synchronize([&] { display(objectName(), text); });
}

void SetQueryDebugDisplay(TQueryDebugDisplay display) { queryDebugDisplay() = std::move(display); }

// The busy cursor of a query call, taken away again on every way out of it,
// whatever raised.
struct TOracleQuery::BusyScope {
    TOracleQuery* query;
    explicit BusyScope(TOracleQuery* q) : query(q) { query->beginCursor(); }
    ~BusyScope() { query->endCursor(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Runs the statement once: parse, bind, execute, then for function type 4 describe the select list
// if needed and fetch the first batch. Other types run over an array range. describeOnly stops
// before any row is fetched or any other statement is executed.
void TOracleQuery::execute(bool describeOnly, int iterations, int offset)
{
    requireSession();
    lastRowId_.clear();
    rowId7_ = {};
    if (!IsClientLoaded()) {
        BusyScope busy(this);
        session_->ChooseClientLibrary();
        InitOCI();
    }
    if (!session_->Connected())
        throw Exception(NotLoggedOnMessage);
    // Drops an error held back from the previous run, which Next would otherwise raise among the
    // rows of this one.
    fetchError_ = nullptr;
    if (Debug && !describeOnly && !cursorVariable_)
        showDebug();

    // Set before the parse, so a statement that fails there is left at its end with no rows.
    // Statements that return no rows keep eof_ true, which ExecuteArray relies on.
    eof_ = true;
    rowsProcessed_ = 0;
    truncated_ = false;
    BusyScope busy(this);
    parse();

    if (functionType_ == 4) {
        bind();
        bool fetched = false;
        // Execution is skipped for a cursor variable, whose rows are only fetched, and for a
        // describe whose select list is already known.
        if (session_->OCI8Mode() && !cursorVariable_ && !(described_ && describeOnly)) {
            ub4 iters = 0;
            // Once the columns are described, their buffers can be filled by the execute call
            // itself, which saves a round trip. On the first run there are no buffers yet, so
            // iters stays 0 and fetchBatch gets the rows after the describe.
            if (described_ && !describeOnly) {
                resetBuffers();
                iters = ub4(rowsPerFetch_);
            }
            ub4 mode = describeOnly ? OCI_DESCRIBE_ONLY : OCI_DEFAULT;
            if (Scrollable && ClientLevel90)
                mode |= OCI_STMT_SCROLLABLE_READONLY;
            const sword status = OCI_FN(OCIStmtExecute)(session_->ServiceContext(), stmthp_, errhp_, iters, 0,
                                                        nullptr, nullptr, mode);
            lastStatus_ = status;
            const int code = errorCodeOf(status);
            // 1403 only says that fewer rows came than were asked for, and 1406 is left to
            // checkTruncation. Any other error is held back if rows arrived before it.
            const bool held = iters > 0 && code != 0 && code != 1403 && code != 1406 && holdErrorAfterRows(0);
            if (held) {
                ++fetchCount_;
                fetched = true;
                setErrorPosition();
            } else if (code != 0 && code != 1403 && code != 1406) {
                setErrorPosition();
                parsedText_.clear();
                raiseError(status);
            }
            if (iters > 0 && !held) {
                ++fetchCount_;
                fetched = true;
                ub4 rows = 0;
                readStatementAttribute(&rows, OCI_ATTR_ROW_COUNT);
                rowsInBuffer_ = int(rows);
                rowsProcessed_ = int(rows);
                rowIndex_ = 0;
                eof_ = rows == 0;
                checkTruncation(status);
            }
        }
        if (!described_)
            describeSelectList();
        if (describeOnly) {
            endCursor();
            rowIndex_ = rowsInBuffer_ = 0;
            eof_ = true;
            return;
        }
        if (!fetched) {
            rowsProcessed_ = 0;
            fetchBatch(true);
        }
        pointLOBColumns();
        // The cursor is used up by this run; the next execute runs the statement itself again.
        cursorVariable_ = false;
    } else {
        bind();
        ub4 iters = 1, rowOffset = 0;
        // Without a range, all elements run. With 10 elements, ExecuteArray(3, 4) arrives as
        // offset 3 and iterations 7, so elements 3 to 6 are executed. A variable set of size 1
        // ignores the range.
        if (arraySize_ > 1) {
            if (iterations <= 0) {
                iters = ub4(arraySize_);
            } else {
                // The iteration count is the end of the range and the row
                // offset its start: the client executes iters - rowoff
                // elements, as the interface documents it.
                rowOffset = ub4(std::max(0, offset));
                iters = ub4(std::max(0, iterations));
            }
        }
        if (!describeOnly && iters > rowOffset && !session_->OCI8Mode()) {
            executeOther7(iters, rowOffset);
        } else if (!describeOnly && iters > rowOffset) {
            const sword status = OCI_FN(OCIStmtExecute)(session_->ServiceContext(), stmthp_, errhp_, iters,
                                                        rowOffset, nullptr, nullptr, OCI_DEFAULT);
            lastStatus_ = status;
            // The rows processed count even when the statement failed (an
            // array stops at its first bad row); the statement's own error
            // wins over a failed read of the count.
            ub4 rows = 0;
            const sword countStatus =
                OCI_FN(OCIAttrGet)(stmthp_, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, errhp2_);
            rowsProcessed_ = int(rows);
            const int code = errorCodeOf(status);
            if (code != 0) {
                setErrorPosition();
                parsedText_.clear();
                raiseError(status);
            }
            if (countStatus != OCI_SUCCESS) {
                parsedText_.clear();
                raiseError(countStatus, errhp2_);
            }
            ub2 fn = 0;
            readStatementAttribute(&fn, OCI_ATTR_SQLFNCODE);
            functionType_ = fn;
            // INSERT, UPDATE and DELETE report the row they touched last.
            if (fn == 3 || fn == 5 || fn == 9)
                lastRowId_ = readRowId();
        }
        // A PL/SQL block may change how many elements a table holds. The counts from the bind
        // records are copied back so that GetVariable returns just the elements now in use.
        for (auto& [name, record] : binds_)
            if (auto it = tableCounts_.find(name); it != tableCounts_.end())
                it->second = int(record.count);
        endCursor();
    }
    endCursor();
    // The results are taken before the close rule, because releaseHandles clears the bind records
    // that this step still updates.
    takeTimestampResults();
    applyCloseRule();
}

// LOB and timestamp variables take the null state the server returned. A
// timestamp variable without a timestamp of its own takes the returned value
// as its date-time; its internal timestamp goes.
void TOracleQuery::takeTimestampResults()
{
    for (int i = 0; i < variables_.Count(); ++i) {
        TVariableData* v = variables_.Items(i);
        if (v->Indicators.empty())
            continue;
        const bool returnedNull = v->Indicators[0] != 0;
        switch (v->DataType) {
        case SQLT_CLOB: case SQLT_BLOB: case SQLT_BFILE:
            if (v->Buffer) {
                auto* lob = static_cast<TLOBLocator*>(static_cast<QObject*>(v->Buffer));
                if (returnedNull && !lob->IsNull())
                    lob->Clear();
            }
            break;
        case SQLT_TIMESTAMP: case SQLT_TIMESTAMP_TZ: case SQLT_TIMESTAMP_LTZ:
            if (v->Buffer && !v->Timestamp) {
                auto* ts = static_cast<TOracleTimestamp*>(static_cast<QObject*>(v->Buffer));
                // Touches the caller's timestamp only when its null state differs from the
                // returned indicator.
                if (ts->IsNull() != returnedNull)
                    ts->SetNullState(returnedNull);
            }
            break;
        default: break;
        }
        if (!v->Timestamp)
            continue;
        if (v->Indicators[0] == 0) {
            TDateTime value = 0;
            if (OCIDateTimeToDateTime(session_, session_->AttributeErrorHandle(), v->Timestamp->Descriptor(), value)
                == OCI_SUCCESS)
                v->TimestampValue = value;
        }
        // The bind record refers to the descriptor of the internal timestamp freed just below, so
        // the reference is dropped first.
        if (auto it = binds_.find(v->Name); it != binds_.end())
            it->second.descriptor = nullptr;
        v->Timestamp.reset();
    }
}

// Raises ORA-01406 if the client reported a cut value or a column's return code shows one. It must
// run after rowsInBuffer_ is set, because only the return codes of rows in the current batch are
// looked at; entries past them may be left over from an earlier one.
void TOracleQuery::checkTruncation(sword status)
{
    bool cut = false;
    if (status == OCI_SUCCESS_WITH_INFO || errorCodeOf(status) == 1406) {
        sb4 code = 0;
        OraText text[8];
        OCI_FN(OCIErrorGet)(errhp_, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        cut = code == 1406 || code == 24345;
    }
    // The column return codes tell it too, also when the batch ended with
    // "no data".
    for (const auto& f : fields_)
        for (int row = 0; !cut && row < rowsInBuffer_ && row < int(f->ReturnCodes.size()); ++row)
            cut = f->ReturnCodes[size_t(row)] == 1406;
    if (!cut)
        return;
    // A value cut to its buffer must not pass for the whole value.
    truncated_ = true;
    endCursor();
    callAfterQueryIfPending();
    EOracleError error(session_, this, ErrorSourceOf(errhp_));
    error.ErrorCode = 1406;
    error.setMessage(QStringLiteral("ORA-01406: fetched column value was truncated"));
    throw error;
}

// Fetches the next batch into the column buffers under the session's call lock, which Leave gives
// back also when an error is raised. The final batch usually ends with 1403 and still delivers its
// rows.
void TOracleQuery::fetchBatch(bool first)
{
    if (!session_->OCI8Mode()) {
        fetchBatch7(first);
        return;
    }
    session_->EnterCall(true);
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(true); }
    } leave{session_};
    resetBuffers();
    const sword status =
        ClientLevel90
            ? OCI_FN(OCIStmtFetch2)(stmthp_, errhp_, ub4(rowsPerFetch_), OCI_FETCH_NEXT, 0, OCI_DEFAULT)
            : OCI_FN(OCIStmtFetch)(stmthp_, errhp_, ub4(rowsPerFetch_), OCI_FETCH_NEXT, OCI_DEFAULT);
    ++fetchCount_;
    lastStatus_ = status;
    const int code = errorCodeOf(status);
    if (code != 0 && code != 1403 && code != 1406) {
        setErrorPosition();
        if (holdErrorAfterRows(rowsProcessed_))
            return;
        raiseError(status);
    }
    ub4 rows = 0;
    readStatementAttribute(&rows, OCI_ATTR_ROW_COUNT);
    // The client counts rows since the execute, so the batch size is the difference: 100 before
    // and 130 now means 30 rows in the buffer. No difference means the end.
    rowsInBuffer_ = int(rows) - rowsProcessed_;
    rowsProcessed_ = int(rows);
    rowIndex_ = 0;
    eof_ = rowsInBuffer_ <= 0;
    checkTruncation(status);
}

// Releases the handles as soon as nothing more can come from them: after a statement without rows,
// or at the end of a query that is not scrollable. They are kept when a column holds a cursor, or
// when statements are to be reused here because the session's statement cache is not in use.
void TOracleQuery::applyCloseRule()
{
    bool cursorColumn = false;
    for (const auto& f : fields_)
        cursorColumn |= f->FetchType == SQLT_RSET;
    const bool keepable = session_ && session_->StatementCacheInUse() == false && Optimize();
    if (!keepable && (functionType_ != 4 || (eof_ && !Scrollable)) && !cursorColumn)
        releaseHandles();
}

// Runs the elements from index on, count of them, or all for -1, -1, and returns the total of rows
// processed. After a failed element the handler decides whether the rest is tried. BeforeQuery is
// called once for the whole run, not for each retry, and a count of 0 calls no event.
int TOracleQuery::ExecuteArray(int index, int count)
{
    if (count == 0)
        return 0;
    if (BeforeQuery)
        BeforeQuery(this);
    afterQueryPending_ = true;
    int start = 0, end = 0;
    if (!(index == -1 && count == -1)) {
        start = index;
        end = index + count;
    }
    int result = 0;
    for (;;) {
        try {
            execute(false, end, start);
            result += rowsProcessed_;
            break;
        } catch (const EOracleError& e) {
            // An end of 0 means "all" to execute, which would then ignore the offset and start
            // over, so a retry needs the real end. If inserting 10 rows fails at element 4, four
            // rows were processed: start becomes 5, the handler is told 4, and the retry runs
            // elements 5 to 9.
            if (end == 0)
                end = arraySize_;
            start += rowsProcessed_ + 1;
            result += rowsProcessed_;
            // Without a handler every failure is raised, also for a range:
            // a range that failed must not look like one that succeeded.
            if (!OnArrayError)
                throw;
            bool cont = true;
            OnArrayError(this, start - 1, e.ErrorCode, e.message(), cont);
            if (!cont || start >= end)
                break;
        }
    }
    // Statements without rows are finished here, as is a query that found none. For a query with
    // rows, AfterQuery waits until Next reaches the end or an error is raised.
    if (eof_ && afterQueryPending_)
        callAfterQueryIfPending();
    return result;
}

// In threaded mode the thread is created on the first call and only resumed on later ones, so it
// must be suspended again before the next Execute. The call returns without waiting for the
// result.
void TOracleQuery::Execute()
{
    if (Threaded) {
        if (!thread_)
            thread_ = std::make_unique<TQueryThread>(this);
        else if (!thread_->Suspended())
            throw Exception(QStringLiteral("Query thread is still in progress"));
        thread_->Resume();
        return;
    }
    ExecuteArray(-1, -1);
}

// Reads the select list without fetching. BeforeQuery and AfterQuery are not announced, and the
// query is left at its end with no current row.
void TOracleQuery::Describe()
{
    if (ThreadIsRunning())
        throw Exception(QStringLiteral("Query thread is still in progress"));
    execute(true, 0, 0);
}

bool TOracleQuery::ThreadIsRunning() const { return thread_ && !thread_->Suspended(); }

// Moves to the next buffered row and fetches another batch when the buffer is used up. At the end
// it calls the pending AfterQuery and lets the close rule release the handles; further calls then
// do nothing.
void TOracleQuery::Next()
{
    if (eof_)
        return;
    requireSession();
    if (!session_->Connected())
        throw Exception(NotLoggedOnMessage);
    ++rowIndex_;
    if (rowIndex_ >= rowsInBuffer_) {
        if (fetchError_) {
            // The rows before the failed one are through: now its error.
            --rowIndex_;
            endCursor();
            callAfterQueryIfPending();
            // The stored error is emptied as it is raised, so it is reported only once. The row
            // index was stepped back, which leaves the last good row current.
            std::rethrow_exception(std::exchange(fetchError_, nullptr));
        }
        // A batch smaller than requested was the last one, so the end is known without another
        // round trip.
        if (rowsInBuffer_ < rowsPerFetch_) {
            eof_ = true;
        } else {
            BusyScope busy(this);
            fetchBatch();
        }
    }
    if (!eof_)
        pointLOBColumns();
    if (eof_)
        callAfterQueryIfPending();
    applyCloseRule();
}

// Gives the number of the current row, counted from 1, and the total once the end is reached. Just
// after a second batch of 50 rows, 100 are processed and the index is 0: 100 + 0 - 50 + 1 = 51.
int TOracleQuery::RowCount() const
{
    if (eof_)
        return rowsProcessed_;
    return rowsProcessed_ + rowIndex_ - rowsInBuffer_ + 1;
}
