// A data set's life, opening and closing, its states and the editing driver, the events it
// sends its controls, and the platform's defaults of the provider operations. The fields and
// the ring of record buffers with navigation have files of their own (DataSetFields.cpp,
// DataSetRecords.cpp).
#include "DataSet.h"

#include "DataSource.h"
#include "Params.h"

#include <QtGlobal>


namespace plat {

namespace {

TDataSetExceptionHandler& exceptionHandler()
{
    // A function-local static is built on first use, so a handler can be installed even from
    // another file's static initialiser.
    static TDataSetExceptionHandler handler;
    return handler;
}

// Events that stand for a change the controls must show; the others
// (requests to the controls) are not held back while they are disabled.
bool isChangeEvent(TDataEvent event)
{
    // The three requests are simply dropped while controls are disabled: DataEvent does not mark
    // them as held, so EnableControls sends nothing in their place.
    return event != deUpdateRecord && event != deCheckBrowseMode && event != deFocusControl;
}

} // namespace

void SetDataSetExceptionHandler(TDataSetExceptionHandler handler) { exceptionHandler() = std::move(handler); }

// ---------------------------------------------------------------- life

TDataSet::TDataSet(QObject* owner) : QObject(owner), fields_(this), fieldDefs_(this) {}

TDataSet::~TDataSet()
{
    componentState_.include(csDestroying);
    if (state_ != dsInactive || !buffers_.empty())
        qWarning("data set %s destroyed while open: its derived class did not close it",
                 qPrintable(objectName()));
    // The loop runs over a copy because removeDataSource takes entries out of dataSources_ while
    // sources are being detached.
    const QList<TDataSource*> sources = dataSources_;
    for (TDataSource* s : sources)
        s->SetDataSet(nullptr);
}

void TDataSet::SetDesigning(bool designing)
{
    if (designing)
        componentState_.include(csDesigning);
    else
        componentState_.exclude(csDesigning);
}

void TDataSet::BeginLoading()
{
    componentState_.include(csLoading);
    componentState_.include(csReading);
}

void TDataSet::EndLoading()
{
    componentState_.exclude(csLoading);
    componentState_.exclude(csReading);
    // Both flags must be cleared first: with either one set, SetActive(true) inside Loaded would
    // just record the wish again and the data set would stay closed.
    Loaded();
}

void TDataSet::Destroying() { componentState_.include(csDestroying); }

void TDataSet::Loaded()
{
    if (!streamedActive_)
        return;
    // Cleared before the attempt, so a failed open is not repeated by a later EndLoading.
    streamedActive_ = false;
    try {
        SetActive(true);
    } catch (const std::exception& e) {
        if (!componentState_.contains(csDesigning))
            throw;
        InternalHandleException(e);
    }
}

void TDataSet::InternalHandleException(const std::exception& error)
{
    if (exceptionHandler())
        exceptionHandler()(this, error);
    else
        qWarning("%s: %s", qPrintable(objectName()), error.what());
}

// ---------------------------------------------------------------- open and close

void TDataSet::SetActive(bool value)
{
    // While loading, the last value wins: SetActive(true) followed by SetActive(false) leaves
    // nothing for Loaded to open.
    if (componentState_.contains(csReading) || componentState_.contains(csLoading)) {
        streamedActive_ = value;
        return;
    }
    if (Active() == value)
        return;
    const bool destroying = componentState_.contains(csDestroying);
    if (value) {
        // This runs outside the try block, so an exception from BeforeOpen stops the open before
        // there is any cursor to clean up.
        DoBeforeOpen();
        try {
            DoInternalOpen();
        } catch (...) {
            // Whatever InternalOpen or the first reads left behind goes; the
            // data set stays closed and the caller sees the first error.
            try {
                CloseCursor();
            } catch (...) {
                // The first error is the one to report.
            }
            throw;
        }
        // The state changes after the window has been filled, so links woken by deUpdateState
        // already find records to show.
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        if (!destroying)
            DoBeforeClose();
        // Links learn that the data set is inactive before CloseCursor frees the buffers they
        // would otherwise still read. An exception from BeforeClose comes earlier and leaves the
        // data set open.
        SetState(dsInactive);
        CloseCursor();
        if (!destroying)
            DoAfterClose();
    }
}

void TDataSet::DoInternalOpen()
{
    // Decided before InternalOpen, which may create fields itself. CloseCursor relies on the
    // answer to destroy default fields and keep those that existed before the open.
    defaultFields_ = fields_.Count() == 0;
    InternalOpen();
    // state_ is still dsInactive at this point, so this flag rather than Active() tells that the
    // cursor is open while the ring is being filled.
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
}

// Serves both a normal close and the clean-up after a failed open, so every step has to cope with
// work that was half done or never begun. The buffers go while the derived class still has its
// cursor, and default fields go last, after they are unbound.
void TDataSet::CloseCursor()
{
    blockReadSize_ = 0;
    internalOpenComplete_ = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    calcBuffer_ = nullptr;
    bufferCount_ = 0;
    InternalClose();
    BindFields(false);
    if (defaultFields_ && fields_.Count() > 0)
        DestroyFields();
}

void TDataSet::UpdateFieldDefs()
{
    InternalInitFieldDefs();
    // Set after the call, so definitions stay marked as out of date when InternalInitFieldDefs
    // raises.
    fieldDefs_.Updated = true;
}

// ---------------------------------------------------------------- states

void TDataSet::SetState(TDataSetState value)
{
    // Setting the current state again sends no event and leaves modified_ as it is.
    if (state_ == value)
        return;
    state_ = value;
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    const TDataSetState old = state_;
    state_ = value;
    // ControlsDisabled is true while this count is above 0, which is what keeps data events from
    // the controls. Each call needs its RestoreState, even after an exception, or the controls
    // stay silent.
    ++tempStates_;
    return old;
}

void TDataSet::RestoreState(TDataSetState value)
{
    state_ = value;
    if (tempStates_ > 0)
        --tempStates_;
}

void TDataSet::CheckActive() const
{
    if (state_ == dsInactive)
        DatabaseError(dbText(dbtext::DataSetClosed), this);
}

void TDataSet::CheckInactive() const
{
    if (state_ != dsInactive)
        DatabaseError(dbText(dbtext::DataSetOpen), this);
}

void TDataSet::CheckCanModify() const
{
    if (!GetCanModify())
        DatabaseError(dbText(dbtext::DataSetReadOnly), this);
}

void TDataSet::CheckBiDirectional() const
{
    if (IsUniDirectional)
        DatabaseError(dbText(dbtext::DataSetUnidirectional), this);
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent)
{
    for (;;) {
        try {
            // Positioning is inside the loop and the try block: each retry starts with the cursor
            // on the active record again, and a database error raised by positioning also goes to
            // the handler. The loop lasts as long as the handler answers daRetry.
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                throw EAbort();
            // daRetry: the handler put right what failed.
        }
    }
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (state_ == dsEdit || state_ == dsInsert) {
        // Controls must write their pending text before modified_ is tested. If a user has typed
        // into a control and nothing else has changed, modified_ is still false here; the write
        // sends deFieldChange, which sets it, and the record is posted instead of cancelled.
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    } else if (state_ == dsSetKey) {
        // The base Post goes no further than UpdateRecord in this state, so leaving dsSetKey is up
        // to an override of Post.
        Post();
    }
}

void TDataSet::UpdateRecord()
{
    if (!dsEditModes.contains(state_))
        DatabaseError(dbText(dbtext::NotEditing), this);
    DataEvent(deUpdateRecord);
}

void TDataSet::Edit()
{
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // A closed data set that takes this path still gets its error, from the CheckActive that
    // Insert reaches through CheckBrowseMode.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
}

void TDataSet::AbandonNewRecord() noexcept
{
    // Errors on the way back give way to the one that stopped the new record.
    try {
        // The flag and bookmark of the abandoned buffer still tell where the new record was to go,
        // so the cursor is placed by them before Resync rebuilds the window around it.
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
    } catch (...) {
        // The error that stopped the new record is the one to report.
    }
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        AbandonNewRecord();
        throw;
    }
    // OnNewRecord may have set default values, which marks the record as modified. Clearing the
    // flag makes a record with nothing but defaults count as untouched, so CheckBrowseMode cancels
    // it rather than posting it.
    modified_ = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // Taken before the buffers shift, because afterwards the active position holds the new record.
    const TBookmark oldCurrent = GetBookmark();
    // With room for 5 records, 3 loaded and position 1 active, buffer 3 moves to position 1, the
    // records at 1 and 2 become 2 and 3, and the count grows to 4. With all 5 loaded, the spare
    // buffer 5 is used instead, the last record slides into the spare place and the count stays 5.
    MoveBuffer(recordCount_, activeRecord_);
    // The window shifted under the cursor; the next positioning finds it
    // again by bookmark.
    CursorPosChanged();
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // SetBookmarkData gets a bare pointer and no length, so a bookmark shorter than BookmarkSize
    // must not reach it. The other branch needs no flag, as InitRecord has already set bfInserted.
    if (recordCount_ == 0 || oldCurrent.size() < BookmarkSize)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent.constData());
    if (recordCount_ < bufferCount_)
        ++recordCount_;
    try {
        InternalInsert();
    } catch (...) {
        AbandonNewRecord();
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    // The flag has to be set before GetPriorRecords, which positions the cursor by it: bfEOF sends
    // it after the last record. In a window of 5, up to 4 existing records are then read in above
    // the new one.
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    try {
        GetPriorRecords();
        InternalInsert();
    } catch (...) {
        AbandonNewRecord();
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Post()
{
    UpdateRecord();
    // UpdateRecord accepts more states than these two; in the others the controls have written
    // their values and there is no record to store.
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    // Fired after the controls have written their values, so a handler sees the final record. An
    // exception from it leaves the data set editing.
    DoBeforePost();
    CheckOperation([this] { InternalPost(); }, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
}

void TDataSet::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    // For a new record this puts the cursor on the record it was to precede, which Resync then
    // makes active again. Controls are not asked for pending values, since these are being
    // discarded.
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
}

void TDataSet::Delete()
{
    CheckActive();
    // A record being inserted is not stored yet, so dropping it is all there is to delete, and no
    // delete events fire.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError(dbText(dbtext::DataSetEmpty), this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeFieldBuffers();
    // Deleting is allowed in dsEdit: the pending changes go with the record and are not posted
    // first. In dsBrowse this call does nothing.
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    // Fires before CheckBrowseMode, so a handler runs while an edit is still pending and even when
    // the data set turns out to be closed.
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        try {
            Resync({});
        } catch (...) {
            // The refresh's error is the one to report.
        }
        throw;
    }
    Resync({});
    DoAfterRefresh();
}

void TDataSet::SetFields(const QList<Variant>& values)
{
    // Holding the events back lets the controls redraw once for the whole row instead of once per
    // field. The catch branch keeps the disable count balanced when a value is refused.
    DisableControls();
    try {
        // Values match fields by position: with 1, Unassigned and "x", fields 0 and 2 are set and
        // field 1 keeps its value.
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].isEmpty())
                fields_[i]->SetValue(values[i]);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TDataSet::InsertRecord(const QList<Variant>& values)
{
    Insert();
    // When a value is refused here or InternalPost fails, the data set stays in dsInsert, and the
    // caller decides whether to correct the record or cancel it.
    SetFields(values);
    Post();
}

void TDataSet::AppendRecord(const QList<Variant>& values)
{
    Append();
    SetFields(values);
    Post();
}

// ---------------------------------------------------------------- controls and events

void TDataSet::DisableControls()
{
    // Just the outermost call notes the state and resets the held event; nested calls must not
    // overwrite them.
    if (disableCount_ == 0) {
        disableState_ = state_;
        eventHeld_ = false;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    const bool held = eventHeld_;
    eventHeld_ = false;
    if (disableState_ != state_)
        DataEvent(deUpdateState);
    // If the data set was closed and reopened while disabled, the state is the same at both ends
    // and no deUpdateState goes out, but enableEvent_ has become deLayoutChange, so the controls
    // still rebuild. If either end is inactive, deUpdateState alone is enough.
    if (held && disableState_ != dsInactive && state_ != dsInactive)
        DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    switch (event) {
    case deFieldChange: {
        TField* field = reinterpret_cast<TField*>(info);
        // Calculated and lookup fields are not part of the stored record, so a change to one does
        // not call for a post.
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc))
            modified_ = true;
        // Recalculated before Change, so the field's OnChange handler reads up-to-date calculated
        // values. Both happen even while the controls are disabled.
        UpdateCalcFields();
        if (field)
            field->Change();
        break;
    }
    case dePropertyChange:
        fieldDefs_.Updated = false;
        break;
    default:
        break;
    }
    if (ControlsDisabled() || state_ == dsBlockRead) {
        // An event raised in a temporary state or during block reading is lost unless the controls
        // are disabled as well. Once enableEvent_ is deLayoutChange, later events do not turn it
        // back.
        if (disableCount_ > 0 && isChangeEvent(event)) {
            eventHeld_ = true;
            if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange ||
                event == deFieldListChange)
                enableEvent_ = deLayoutChange;
        }
        return;
    }
    // A receiver may detach or destroy a source during the loop. The copy keeps the iteration
    // valid, and the contains test skips sources that have gone since.
    const QList<TDataSource*> sources = dataSources_;
    for (TDataSource* s : sources)
        if (dataSources_.contains(s))
            s->DataEvent(event, info);
}

// Each hook tests its event first because calling an empty std::function throws.
void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }

// ---------------------------------------------------------------- search, filters, blobs

bool TDataSet::Locate(const QString&, const Variant&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(const QString&, const Variant&, const QString&) { return Variant::Null(); }

void TDataSet::SetFiltered(bool value)
{
    // A pending record is posted or cancelled before the filter changes; if that fails, the old
    // setting stays.
    if (Active() && value != filtered_)
        CheckBrowseMode();
    filtered_ = value;
}

void TDataSet::SetFilterOptions(TFilterOptions value)
{
    // Without an active filter the options affect no record shown, so a pending edit may go on.
    if (Active() && filtered_ && !(value == filterOptions_))
        CheckBrowseMode();
    filterOptions_ = value;
}

void TDataSet::SetFilterText(const QString& value)
{
    if (Active() && filtered_ && value != filterText_)
        CheckBrowseMode();
    filterText_ = value;
}

void TDataSet::SetBlockReadSize(int value)
{
    if (value > 0) {
        CheckActive();
        if (state_ == dsEdit || state_ == dsInsert)
            CheckBrowseMode();
        blockReadSize_ = value;
        // state_ has already changed when SetState sends its event, so DataEvent stops even this
        // one and the controls are not told.
        SetState(dsBlockRead);
        return;
    }
    blockReadSize_ = value;
    if (state_ == dsBlockRead) {
        SetState(dsBrowse);
        // Controls saw none of the moves made during block reading, so they are told to show the
        // records afresh.
        DataEvent(deDataSetChange);
    }
}

std::unique_ptr<QIODevice> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

// ---------------------------------------------------------------- data sources

void TDataSet::addDataSource(TDataSource* source)
{
    // A source listed twice would receive every event twice.
    if (!dataSources_.contains(source))
        dataSources_.append(source);
    UpdateBufferCount();
}

void TDataSet::removeDataSource(TDataSource* source)
{
    dataSources_.removeAll(source);
    UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* dataSource) const
{
    // Limits the walk when data sets are linked in a circle that does not include this one, such
    // as A to B and back to A, which would otherwise never end.
    int guard = 0;
    for (const TDataSource* s = dataSource; s && guard < 1000; ++guard) {
        const TDataSet* d = s->DataSet();
        if (!d)
            return false;
        if (d == this)
            return true;
        s = d->DataSource();
    }
    return false;
}

QList<TDataSet*> TDataSet::GetDetailDataSets() const
{
    QList<TDataSet*> out;
    for (const TDataSource* s : dataSources_)
        for (TDataLink* l : s->links_)
            if (auto* d = dynamic_cast<TDetailDataLink*>(l))
                if (TDataSet* detail = d->DetailDataSet(); detail && !out.contains(detail))
                    out.append(detail);
    return out;
}

// ---------------------------------------------------------------- provider support

int TDataSet::PSExecuteStatement(const QString&, TParams*, std::unique_ptr<TDataSet>*)
{
    // DatabaseError throws, so no result is returned.
    DatabaseError(dbText(dbtext::ProviderSQLNotSupported), this);
}

QString TDataSet::PSGetKeyFields()
{
    // Key fields are joined in field order: ID and LineNo give "ID;LineNo", and no key fields give
    // an empty string.
    QStringList keys;
    for (int i = 0; i < fields_.Count(); ++i)
        if (fields_[i]->ProviderFlags.contains(pfInKey))
            keys.append(fields_[i]->FieldName());
    return keys.join(QLatin1Char(';'));
}

void TDataSet::PSSetCommandText(const QString& commandText)
{
    // An empty text asks for nothing and is accepted, so a caller may clear the command on any
    // data set. PSSetParams treats a null or empty list the same way.
    if (!commandText.isEmpty())
        DatabaseError(dbText(dbtext::ProviderSQLNotSupported), this);
}

void TDataSet::PSExecute() { DatabaseError(dbText(dbtext::ProviderExecuteNotSupported), this); }

void TDataSet::PSSetParams(TParams* params)
{
    if (params && params->Count() > 0)
        DatabaseError(dbText(dbtext::ProviderParamsNotSupported), this);
}

} // namespace plat
