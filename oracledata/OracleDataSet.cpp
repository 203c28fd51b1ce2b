// The Oracle data set as a component: its properties, owned queries, life
// cycle (creation, destruction, activation, session, detaching), bind
// variables, the work query, the wide-string conversion and the
// notifications it changes.

#include "OracleData.h"
#include "OracleDataSetInternal.h"

#include "OracleFilter.h"
#include "OracleLOB.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleTypes.h"

#include "Fields.h"

#include <cstring>

using namespace plat;
using oracledata::FlagScope;

// ---------------------------------------------------------------- creation and destruction

TOracleDataSet::TOracleDataSet(QObject* owner) : TDataSet(owner)
{
    // activeQuery_ only points at a query and never owns it; it rests on the main query until
    // PrepareActiveQuery chooses another source of rows.
    mainQuery_ = CreateMainQuery();
    mainQuery_->setObjectName(QStringLiteral("MainQuery"));
    activeQuery_ = mainQuery_.get();
    ownSource_.SetDataSet(this);
}

TOracleDataSet::~TOracleDataSet()
{
    Destroying();
    // Has to come before Close, whose check for pending updates may empty the change log that is
    // counted here.
    reportDroppedUpdates();
    try {
        Close();
    } catch (...) {
        // A data set that goes away cannot report a failing close.
    }
    // The session keeps a plain list of its data sets, so this one must leave it before it is
    // gone. The same holds for the master's list of details below.
    if (joinedSession_)
        joinedSession_->DataSets().Remove(this);
    if (master_)
        master_->details_.removeAll(this);
    // A detail without its master is closed, as when its Master is cleared;
    // one that refuses to close (pending cached updates) stays open, unlinked.
    for (qsizetype i = details_.size(); i-- > 0;) {
        // Counting down keeps the remaining indexes valid when a detail takes itself out of
        // details_ while its master is cleared.
        TOracleDataSet* detail = details_[i];
        try {
            detail->SetMaster(nullptr);
        } catch (...) {
            // SetMaster failed, so both links are cut by hand; otherwise the detail would keep
            // pointing at a destroyed master.
            detail->master_ = nullptr;
            detail->masterLink_.SetDataSource(nullptr);
        }
    }
    details_.clear();
    masterLink_.SetDataSource(nullptr);
}

std::unique_ptr<TOracleQuery> TOracleDataSet::CreateMainQuery() { return std::make_unique<TOracleQuery>(); }

// ---------------------------------------------------------------- properties of the main query

const TStringList& TOracleDataSet::SQL() const { return mainQuery_->SQL(); }

void TOracleDataSet::SetSQL(const TStringList& lines)
{
    // Refused before anything changes: the open data set keeps its text.
    if (Active())
        checkPendingUpdatesBeforeClose();
    mainQuery_->SetSQL(lines);
    // What was worked out from the old statement must be gone before the reopen below runs the new
    // one.
    invalidateSQLCaches();
    DataEvent(dePropertyChange);
    reopenIfActive();
}

void TOracleDataSet::SetSQLText(const QString& text)
{
    TStringList lines;
    lines.SetText(text);
    SetSQL(lines);
}

void TOracleDataSet::invalidateSQLCaches()
{
    cachedUpdatingTable_.clear();
    collectionInfoMade_ = false;
}

// Lets a changed property take hold on open data by running the query again; a closed data set
// stays closed.
void TOracleDataSet::reopenIfActive()
{
    if (!Active())
        return;
    Close();
    Open();
}

int32_t TOracleDataSet::ReadBuffer() const { return mainQuery_->ReadBuffer(); }
void TOracleDataSet::SetReadBuffer(int32_t rows) { mainQuery_->SetReadBuffer(rows); }
bool TOracleDataSet::Optimize() const { return mainQuery_->Optimize(); }
void TOracleDataSet::SetOptimize(bool value) { mainQuery_->SetOptimize(value); }
bool TOracleDataSet::Debug() const { return mainQuery_->Debug; }
void TOracleDataSet::SetDebug(bool value) { mainQuery_->Debug = value; }
TVariables* TOracleDataSet::Variables() const { return mainQuery_->Variables(); }
void TOracleDataSet::SetVariables(const TVariables& variables) { variables.AssignTo(*mainQuery_->Variables()); }
bool TOracleDataSet::StringFieldsOnly() const { return mainQuery_->StringFieldsOnly(); }

void TOracleDataSet::SetStringFieldsOnly(bool value)
{
    mainQuery_->SetStringFieldsOnly(value);
    DataEvent(dePropertyChange);
    reopenIfActive();
}

TCursor TOracleDataSet::Cursor() const { return mainQuery_->Cursor; }
void TOracleDataSet::SetCursor(TCursor cursor) { mainQuery_->Cursor = cursor; }
TOracleSession* TOracleDataSet::Session() const { return mainQuery_->Session(); }

void TOracleDataSet::SetReadOnly(bool value)
{
    // Setting the same value again sends no event, so linked controls are not updated for nothing.
    if (readOnly_ == value)
        return;
    readOnly_ = value;
    DataEvent(deDataSetChange);
}

void TOracleDataSet::SetUnidirectional(bool value)
{
    // Raises on an open data set, so the flag cannot change while rows are loaded.
    CheckInactive();
    unidirectional_ = value;
}

void TOracleDataSet::SetUpdatingTable(const QString& value)
{
    cachedUpdatingTable_.clear();
    updatingTable_ = value;
}

// Only remembers the query; PrepareActiveQuery uses it at the next activation and marks it as not
// owned, so the caller must keep it alive.
void TOracleDataSet::SetExternalCursor(TOracleQuery* query) { externalCursor_ = query; }

// Open without a connected session; having no session at all counts too.
bool TOracleDataSet::Detached() const { return Active() && !(Session() && Session()->Connected()); }

// ---------------------------------------------------------------- session and activation

void TOracleDataSet::SetSession(TOracleSession* session)
{
    if (session != mainQuery_->Session()) {
        // Taking the session away from a Detachable data set is the one change that keeps its rows
        // open; any other change closes it first.
        if (!(session == nullptr && Detachable))
            Close();
        if (joinedSession_)
            joinedSession_->DataSets().Remove(this);
        joinedSession_ = nullptr;
        mainQuery_->SetSession(session);
        if (session) {
            session->DataSets().Add(this);
            joinedSession_ = session;
        }
        // Reached with open rows after the session was taken away. The event tells controls to ask
        // again, since GetCanModify now answers false.
        if (Detached())
            DataEvent(deDataSetChange);
    }
    // Stands outside the comparison, so assigning the same session again also retries an opening
    // that had to wait.
    if (activationPending_)
        SetActive(true);
}

void TOracleDataSet::SetActive(bool value)
{
    const TComponentState state = ComponentState();
    const bool designing = state.contains(csDesigning);
    // With DesignActivation, a running application ignores the stored Active value altogether; it
    // is not even remembered for Loaded.
    if (DesignActivation && !designing && state.contains(csReading))
        return;
    if (state.contains(csReading) || state.contains(csLoading) || (!Session() && designing)) {
        // A close asked for meanwhile (setting the session closes) leaves
        // the wish to open in place.
        if (value)
            activationPending_ = true;
        return;
    }
    const bool pending = activationPending_;
    // Cleared before anything below can raise, so a failed opening is not tried again by the next
    // SetSession.
    activationPending_ = false;
    if (value == Active())
        return;
    // Gives a log-on that was put off its chance before Connected is tested below.
    if (TOracleSession* session = Session())
        session->PerformPendingLogOn();
    // An opening that was put off is dropped quietly at run time when the session is still not
    // connected. A direct request goes on and meets the error, if there is one.
    if (pending && Session() && !Session()->Connected() && !designing)
        return;
    {
        FlagScope inside(insideActivation_);
        TDataSet::SetActive(value);
    }
    // The mode outlives a close, so a data set opened with it set goes straight back into QBE.
    if (value && qbeMode_ && Active())
        EnterQBE(true);
}

void TOracleDataSet::Loaded()
{
    if (!activationPending_)
        return;
    try {
        SetActive(true);
    } catch (const std::exception& e) {
        // At design time the error is only reported, so that the form can still be loaded; at run
        // time it goes on to the caller.
        if (!ComponentState().contains(csDesigning))
            throw;
        InternalHandleException(e);
    }
}

void TOracleDataSet::CloseForReactivation()
{
    Close();
    // Closes the statement's cursor explicitly as well, so the next opening does not build on the
    // one used before.
    mainQuery_->CloseCursor();
    DataEvent(dePropertyChange);
}

// ---------------------------------------------------------------- bind variables

void TOracleDataSet::DeclareVariable(const QString& name, int oracleType)
{
    mainQuery_->DeclareVariable(name, oracleType);
    // Dropped whenever the set of variables changes. SetVariable changes only a value and so
    // leaves it alone.
    providerParams_.reset();
}

void TOracleDataSet::DeleteVariables()
{
    mainQuery_->DeleteVariables();
    providerParams_.reset();
}

void TOracleDataSet::SetVariable(const QString& name, const Variant& value) { mainQuery_->SetVariable(name, value); }
Variant TOracleDataSet::GetVariable(const QString& name) { return mainQuery_->GetVariable(name); }
void TOracleDataSet::SetComplexVariable(const QString& name, QObject* object) { mainQuery_->SetComplexVariable(name, object); }
int TOracleDataSet::VariableCount() const { return mainQuery_->VariableCount(); }
QString TOracleDataSet::VariableName(int index) const { return mainQuery_->VariableName(index); }
int TOracleDataSet::VariableType(int index) const { return mainQuery_->VariableType(index); }
int TOracleDataSet::VariableIndex(const QString& name) const { return mainQuery_->VariableIndex(name); }

// ---------------------------------------------------------------- the work and active queries

TOracleQuery& TOracleDataSet::PrepareWorkQuery(bool noDebug)
{
    // Made once and used again for later statements; as a child of the data set it is freed with
    // it.
    if (!workQuery_) {
        workQuery_ = new TOracleQuery(this); // a child of the data set
        workQuery_->setObjectName(QStringLiteral("DMLQuery"));
    }
    // Copied at every call, because the main query may have got another session or other settings
    // since the last use.
    workQuery_->Debug = noDebug ? false : Debug();
    workQuery_->SetOptimize(Optimize());
    workQuery_->SetSession(mainQuery_->Session());
    workQuery_->Cursor = mainQuery_->Cursor;
    workQuery_->SetReadBuffer(2);
    // Always off here, even when the data set itself shows its columns as strings.
    workQuery_->SetStringFieldsOnly(false);
    return *workQuery_;
}

void TOracleDataSet::ReleaseWorkQuery()
{
    if (!workQuery_)
        return;
    TOracleSession* session = workQuery_->Session();
    // The cursor stays open for reuse only with Optimize on, a session present and its statement
    // cache not in use; in every other case it is closed.
    if (!(Optimize() && session && !session->StatementCacheInUse()))
        workQuery_->CloseCursor();
}

// Chooses where the rows come from: an external cursor first, then the first cursor variable of
// the main query, else the main query itself. The two resets undo the choice of the previous
// activation.
void TOracleDataSet::PrepareActiveQuery()
{
    activeQuery_ = mainQuery_.get();
    rowsFromCursor_ = false;
    if (externalCursor_) {
        cursorQuery_ = externalCursor_;
        ownsCursorQuery_ = false;
        activeQuery_ = cursorQuery_;
        rowsFromCursor_ = true;
        return;
    }
    int cursorVariable = -1;
    // The loop stops at the first cursor variable; further ones are not bound here.
    for (int i = 0; i < mainQuery_->VariableCount() && cursorVariable < 0; ++i)
        if (mainQuery_->VariableType(i) == SQLT_RSET)
            cursorVariable = i;
    if (cursorVariable < 0)
        return;
    if (!ownedCursor_) {
        ownedCursor_ = std::make_unique<TOracleQuery>();
        ownedCursor_->setObjectName(QStringLiteral("CursorQuery"));
    }
    cursorQuery_ = ownedCursor_.get();
    ownsCursorQuery_ = true;
    cursorQuery_->SetReadBuffer(mainQuery_->ReadBuffer());
    cursorQuery_->SetSession(mainQuery_->Session());
    cursorQuery_->SetOptimize(mainQuery_->Optimize());
    cursorQuery_->Cursor = mainQuery_->Cursor;
    cursorQuery_->SetStringFieldsOnly(mainQuery_->StringFieldsOnly());
    // The cursor query must be bound before Execute, because running the main block is what opens
    // the cursor in it.
    mainQuery_->SetComplexVariable(mainQuery_->VariableName(cursorVariable), cursorQuery_);
    activeQuery_ = cursorQuery_;
    mainQuery_->Execute();
    // Set only after Execute has returned, so a block that failed does not count as run.
    mainBlockRun_ = true;
    rowsFromCursor_ = true;
}

// ---------------------------------------------------------------- tests of the data set

bool TOracleDataSet::IsCursorDataSet() const
{
    // Looks at declared variables only; an external cursor does not make this true.
    for (int i = 0; i < mainQuery_->VariableCount(); ++i)
        if (mainQuery_->VariableType(i) == SQLT_RSET)
            return true;
    return false;
}

bool TOracleDataSet::HasDefaultExpressions() const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (!Fields()[i]->DefaultExpression.trimmed().isEmpty())
            return true;
    return false;
}

bool TOracleDataSet::HasBlobFields() const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields()[i]->IsBlob())
            return true;
    return false;
}

bool TOracleDataSet::HasObjectColumns() const
{
    // Goes through the column information rather than the fields, so an object column without a
    // field of its own is found too.
    for (int i = 0; i < fieldInfo_.Count(); ++i)
        if (fieldInfo_.Items(i)->OracleType == SQLT_NTY)
            return true;
    return false;
}

QString TOracleDataSet::TrimStringValue(const QString& value) const
{
    TOracleSession* session = Session();
    if (!session || !session->Preferences().TrimStringFields())
        return value;
    qsizetype n = value.size();
    // Only blanks at the end go: " AB  " becomes " AB", and a text of blanks alone becomes empty.
    while (n > 0 && value.at(n - 1) == QLatin1Char(' '))
        --n;
    return value.left(n);
}

Variant TOracleDataSet::TrimStringValue(const Variant& value) const
{
    if (!value.isText())
        return value;
    // Both text kinds are UTF-16 here; the variant keeps its type code.
    const QString trimmed = TrimStringValue(value.toString());
    // Each branch rebuilds the variant in the kind it came in, so trimming never changes its type.
    if (value.type() == varString)
        return Variant::fromAnsi(trimmed.toUtf8());
    return value.type() == varUString ? Variant::fromUString(trimmed) : Variant(trimmed);
}

QString TOracleDataSet::RowId()
{
    uint8_t* buffer = nullptr;
    if (ControlsDisabled())
        return ActiveRecordBuffer(buffer) ? GetRecordRowId(buffer) : QString();
    // The old state must come back on both the normal and the failing way out, or the data set
    // would stay in dsOldValue. Without an active record the result is empty.
    const TDataSetState old = SetTempState(dsOldValue);
    QString rowId;
    try {
        if (ActiveRecordBuffer(buffer))
            rowId = GetRecordRowId(buffer);
    } catch (...) {
        RestoreState(old);
        throw;
    }
    RestoreState(old);
    return rowId;
}

bool TOracleDataSet::FieldModified(TField* field)
{
    // A BLOB field answers from its own flag, without comparing contents.
    if (auto* blob = dynamic_cast<TBlobField*>(field))
        return blob->Modified();
    // Null and empty text count as the same, as Oracle stores an empty string as null. With
    // trimming on, a text of blanks counts as empty too.
    const auto emptyOrNull = [&](const Variant& v) {
        if (v.isClear())
            return true;
        const TFieldType t = field->DataType();
        return (t == ftString || t == ftMemo || t == ftWideString) && TrimStringValue(v.toString()).isEmpty();
    };
    const Variant oldValue = field->OldValue();
    const Variant newValue = field->Value();
    const bool oldEmpty = emptyOrNull(oldValue);
    const bool newEmpty = emptyOrNull(newValue);
    if (oldEmpty != newEmpty)
        return true;
    if (oldEmpty)
        return false;
    const TFieldType t = field->DataType();
    // With trimming on, a change from "AB " to "AB" is no modification; with it off, it is.
    if (t == ftString || t == ftMemo || t == ftWideString)
        return TrimStringValue(oldValue.toString()) != TrimStringValue(newValue.toString());
    return oldValue != newValue;
}

bool TOracleDataSet::FieldIsReadOnly(TField* field) const
{
    // A field without a column in the query has no column information, so its own property
    // decides.
    if (field->FieldNo() <= 0)
        return field->ReadOnly;
    const TOracleFieldInfo* info = FieldInfoOfField(fieldInfo_, field);
    return info ? info->ReadOnly : field->ReadOnly;
}

int TOracleDataSet::FieldColumnIndex(TField* field) const
{
    if (field->FieldNo() <= 0)
        return -1;
    const TOracleFieldInfo* info = FieldInfoOfField(fieldInfo_, field);
    return info ? info->ColumnIndex : -1;
}

int32_t TOracleDataSet::FieldOffset(TField* field) const
{
    // Such fields lie behind the column data: with a data area of 200 bytes, a field at offset 8
    // starts at 208.
    if (field->FieldNo() <= 0)
        return dataAreaSize_ + field->Offset();
    const TOracleFieldInfo* info = FieldInfoOfField(fieldInfo_, field);
    return info ? info->DataOffset : 0;
}

int TOracleDataSet::FieldOracleType(TField* field) const
{
    const int column = FieldColumnIndex(field);
    // 0 stands for no type: the field has no column, or there is no active query.
    return column >= 0 && activeQuery_ ? activeQuery_->FieldType(column) : 0;
}

bool TOracleDataSet::UseTemporaryLOBs() const
{
    TOracleSession* session = Session();
    return session && ClientLevel81 && session->Preferences().TemporaryLOB() != tlNone;
}

bool TOracleDataSet::GetCanModify() const
{
    if (qbeMode_)
        return true;
    // Changes need a way to reach the row: a row id for the data set's own statements, or an
    // OnApplyRecord handler that does the work.
    if (!Active() || Detached() || !(hasRowId_ || OnApplyRecord) || readOnly_)
        return false;
    if (master_)
        return master_->Active() && master_->records_ && !master_->IsEmpty() && !master_->qbeMode_;
    return true;
}

// ---------------------------------------------------------------- BLOB streams

std::unique_ptr<QIODevice> TOracleDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (!blob)
        DatabaseError(dbText(dbtext::NotBlobField, field->DisplayName()), this);
    return std::make_unique<TOracleBlobStream>(blob, mode);
}

void TOracleDataSet::CloseBlob(TField* field)
{
    if (!editBlobs_)
        return;
    if (TOracleBlob* blob = editBlobs_->BlobByField(field))
        blob->Clear();
}

// ---------------------------------------------------------------- the wide-string conversion

void TOracleDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative)
{
    const TOracleFieldInfo* info = nullptr;
    if (field->DataType() == ftWideString && field->FieldNo() > 0)
        info = FieldInfoOfField(fieldInfo_, field);
    // The base class handles everything that is UTF-16 already, and fields without column
    // information.
    if (!info || info->IsUTF16) {
        TDataSet::DataConvert(field, source, dest, toNative);
        return;
    }
    // The slot holds the text as UTF-8 in Size bytes and a terminator; the
    // platform's form is UTF-16 with a zero character.
    const int32_t size = field->Size();
    if (toNative) {
        const auto* s = static_cast<const char16_t*>(source);
        qsizetype n = 0;
        // Stops at the zero character or after Size units, so a source without a terminator is not
        // read past that.
        while (n < size && s[n] != 0)
            ++n;
        QString text(reinterpret_cast<const QChar*>(s), n);
        QByteArray bytes = text.toUtf8();
        // Cut whole characters until the text fits: never half a pair.
        while (bytes.size() > size && !text.isEmpty()) {
            // With Size 4, "aéé" takes 5 bytes; one character is cut and "aé" fits in 3. A
            // surrogate pair goes as two units at once.
            text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() &&
                              text.at(text.size() - 2).isHighSurrogate()
                          ? 2
                          : 1);
            bytes = text.toUtf8();
        }
        // At most Size bytes are left here, so with the terminator the slot needs Size + 1.
        std::memcpy(dest, bytes.constData(), size_t(bytes.size()));
        static_cast<char*>(dest)[bytes.size()] = 0;
    } else {
        const auto* s = static_cast<const char*>(source);
        // The length is bounded, so a slot without a terminator cannot lead the read beyond Size +
        // 1 bytes.
        const QString text = QString::fromUtf8(s, qsizetype(strnlen(s, size_t(size) + 1)));
        std::memcpy(dest, text.utf16(), size_t(text.size()) * 2);
        static_cast<char16_t*>(dest)[text.size()] = 0;
    }
}

// ---------------------------------------------------------------- notifications

void TOracleDataSet::DoOnNewRecord()
{
    // QBE works with a single record; a second one is refused, and the first gets neither defaults
    // nor the event.
    if (qbeMode_ && records_ && records_->Count() > 0)
        throw Exception(OracleDataMessages::QBENotAllowed);
    if (qbeMode_)
        return;
    CheckMasterValues();
    {
        FlagScope inside(insideNewRecord_);
        // The order decides who wins: master values first, then the sequence, then the dictionary
        // defaults, and last the application's event, which can still change them all.
        CopyMasterValues();
        if (sequenceField_.ApplyMoment == amOnNewRecord)
            sequenceField_.Apply();
        if (dictionary_.DefaultValues)
            GetTableInfo()->ApplyDefaults(this);
    }
    TDataSet::DoOnNewRecord();
}

void TOracleDataSet::DoBeforeInsert()
{
    if (qbeMode_)
        return;
    TDataSet::DoBeforeInsert();
    // Comes after the base class, so a handler that refuses the insert by raising leaves the key
    // fields unlocked.
    LockMasterKeyFields(true);
}

void TOracleDataSet::DoAfterInsert()
{
    if (qbeMode_)
        return;
    TDataSet::DoAfterInsert();
    if (master_)
        master_->LockMasterKeyFields(false);
}

void TOracleDataSet::DoBeforeCancel()
{
    // In QBE the record holds search values, so the application's cancel events stay silent.
    if (!qbeMode_)
        TDataSet::DoBeforeCancel();
}

void TOracleDataSet::DoAfterCancel()
{
    if (!qbeMode_)
        TDataSet::DoAfterCancel();
}

void TOracleDataSet::DoBeforeScroll()
{
    // Detail edits are posted while their master record is still the current one; after the scroll
    // they would meet another master.
    PostDetails();
    TDataSet::DoBeforeScroll();
}

void TOracleDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    const TComponentState state = ComponentState();
    if (event == deFieldListChange && state.contains(csDesigning) && !state.contains(csLoading) &&
        !state.contains(csReading) && !state.contains(csDestroying) && Active())
        applyDictionaryOptions();
    // Leaves before the base class too, so linked controls do not hear of the event either.
    if (detailEventsSuppressed_)
        return;
    if (!details_.isEmpty()) {
        if (event == deUpdateState && detailsNeedRefresh_) {
            // The details are brought up to date before the event is passed on, so listeners
            // already find matching rows. This branch leaves the flag set; a data set change or
            // scroll clears it.
            RefreshDetails(false);
        } else if (event == deDataSetChange || event == deDataSetScroll) {
            RefreshDetails(false);
            detailsNeedRefresh_ = false;
        }
    }
    TDataSet::DataEvent(event, info);
}

// ---------------------------------------------------------------- applying records

bool TOracleDataSet::FireApplyRecord(QChar action, QString& newRowId)
{
    // Stays false without a handler, and when the handler does not set it, which tells the caller
    // that the record was not applied.
    bool applied = false;
    if (OnApplyRecord)
        OnApplyRecord(this, action, applied, newRowId);
    return applied;
}

void TOracleDataSet::TranslateMessage(QChar action, int errorCode, const QString& errorText, QString& message)
{
    std::unique_ptr<TSessionMessageTableReader> reader;
    TOracleSession* session = Session();
    // The table is asked only when the option is on and the session names one; otherwise the null
    // reader leaves the database's own text.
    if (dictionary_.UseMessageTable && session && !session->MessageTable.isEmpty())
        reader = std::make_unique<TSessionMessageTableReader>(*session, session->MessageTable);
    const TErrorTranslation translation = TranslateErrorText(action, errorCode, errorText, reader.get());
    message = translation.Message;
    // The handler comes last and gets the message by reference, so it has the final word over the
    // message table.
    if (OnTranslateMessage)
        OnTranslateMessage(this, errorCode, translation.ConstraintName, action, message);
}

// ---------------------------------------------------------------- master/detail

int32_t TOracleDataSet::MasterRecordId() const
{
    if (!master_)
        return -1;
    uint8_t* buffer = nullptr;
    // -1 covers both no master and a master without an active record.
    return master_->ActiveRecordBuffer(buffer) ? recbuf::RecordId(buffer) : -1;
}

bool TOracleDataSet::NoMasterRecord() const
{
    if (!master_)
        return false;
    // Unlike GetCanModify, this also counts a master being inserted as missing, since its record
    // has not been posted yet.
    return !(master_->Active() && master_->records_ && !master_->IsEmpty() && master_->State() != dsInsert &&
             !master_->qbeMode_);
}

// Has a master but names no detail fields; blanks alone count as none.
bool TOracleDataSet::IsUnlinkedDetail() const { return master_ && detailFields_.trimmed().isEmpty(); }
