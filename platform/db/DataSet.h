#pragma once
// TDataSet: the data set of the data-access layer. It keeps the state, the
// fields and field definitions, the ring of record buffers that data-aware
// controls show, and the navigation and editing driver with its events. A
// derived class supplies the records through the record-buffer protocol.
//
// ======================================================================
// The contract a derived data set relies on
// ======================================================================
//
// RECORD BUFFERS. The base never looks inside a record buffer. Every buffer
// of its ring comes from AllocRecordBuffer and goes back through
// FreeRecordBuffer (when the ring shrinks or the data set closes). A new
// record is prepared by InitRecord: InternalInitRecord, ClearCalcFields,
// SetBookmarkFlag(bfInserted). Calculated and lookup fields have their
// slots in a calculated area of the derived class's layout, at
// field->Offset() (one null byte, then DataSize() bytes); the area needs
// CalcFieldsSize() bytes. GetRecordSize is what the derived class reports
// as its record size (the base does not use it).
//
// THE CURSOR. The derived class keeps one cursor: before the first record
// (InternalFirst), on a record, or after the last record (InternalLast).
// GetRecord(buffer, mode, doCheck) moves it and copies a record into the
// buffer:
//   gmCurrent  the record at the cursor: grOK, or grError when the cursor
//              is on no record (before the first, after the last, or on a
//              record that is gone);
//   gmNext     the record after the cursor: grOK, or grEOF when there is
//              none (the cursor is then after the last record);
//   gmPrior    the record before it: grOK, or grBOF (cursor before the
//              first).
// On grOK the buffer carries the record's bookmark data and the flag
// bfCurrent, and the derived class calls GetCalcFields(buffer) so that
// calculated and lookup fields are computed for it. doCheck is true when
// the caller wants an exception for a failure that is an error rather
// than the end of the data (Resync([rmExact]) raises "Record not found" on
// its own when the result is not grOK).
// InternalSetToRecord(buffer) puts the cursor on the record whose bookmark
// data the buffer holds; InternalGotoBookmark(bookmark) on a bookmark's.
// Whenever the base needs the cursor on the record of a buffer of its ring
// (UpdateCursorPos, before every Internal* operation of the editing driver
// and before reading beyond the window) it calls, by the buffer's flag:
// bfCurrent or bfInserted InternalSetToRecord, bfBOF InternalFirst, bfEOF
// InternalLast. A record being inserted carries the bookmark data of the
// record it is inserted before (bfInserted), bfBOF when the data set was
// empty, or bfEOF when it is appended: so the cursor stands where the new
// record goes when InternalPost or InternalAddRecord runs.
//
// BOOKMARKS are BookmarkSize bytes (InternalOpen sets BookmarkSize).
// GetBookmarkData/SetBookmarkData copy them out of and into a buffer;
// BookmarkValid and CompareBookmarks judge TBookmark values, an empty
// TBookmark meaning "none".
//
// THE RING. The window holds as many buffers as the largest BufferCount of
// the data links attached to the data set's data sources (at least 1), plus
// one spare that reads go into. Reading from the cursor happens only to
// fill the window: opening reads (gmNext) until the window is full or the
// data ends, Next past the window reads one record, and a data set that
// fetches rows on demand therefore fetches no more than its controls show
// (plus what navigation asks for). A link that changes its BufferCount
// resizes the ring at once (reading more records, or dropping records at
// the edge of the window away from the active record).
//
// OPEN (Active = true):
//   BeforeOpen; InternalOpen; the ring is sized and filled by GetRecord
//   (gmNext) from the cursor as InternalOpen left it; state dsBrowse
//   (deUpdateState: links become active); AfterOpen; AfterScroll when not
//   empty.
//   InternalOpen does, in this order: InternalInitFieldDefs (fill
//   FieldDefs); CreateFields() when DefaultFields() (the data set had no
//   fields when it opened); BindFields(true); set BookmarkSize; put the
//   cursor before the first record. When InternalOpen or the first reads
//   fail, the base calls InternalClose (which must cope with a half-opened
//   cursor), the data set stays inactive, the error propagates and
//   AfterOpen is not fired.
// CLOSE (Active = false): BeforeClose; state dsInactive (pending edits are
//   dropped without events); FreeFieldBuffers; the ring is freed;
//   InternalClose; then, when InternalClose did not, BindFields(false) and
//   DestroyFields() for default fields; AfterClose. While the data set is
//   being destroyed (Destroying()), Before/AfterClose are not fired.
// FIRST: CheckBrowseMode; BeforeScroll; window cleared; InternalFirst;
//   GetRecord(gmNext) to fill the window; Bof true; deDataSetChange;
//   AfterScroll.
// LAST: CheckBiDirectional; CheckBrowseMode; BeforeScroll; window
//   cleared; InternalLast; GetRecord(gmPrior) to fill the window from the
//   end; Eof true; deDataSetChange; AfterScroll.
// MOVEBY(n) (Next = MoveBy(1), Prior = MoveBy(-1)): CheckBrowseMode;
//   BeforeScroll; moves the active record inside the window, reading one
//   record (gmNext/gmPrior after putting the cursor on the window's last or
//   first buffer) each time it steps past it; Eof or Bof when a read finds
//   nothing; deDataSetScroll with the number of buffers the window moved
//   (deDataSetChange when the window gained records); AfterScroll. Nothing
//   (no events) when moving forward at Eof or back at Bof.
// GOTOBOOKMARK: CheckBrowseMode; BeforeScroll; InternalGotoBookmark;
//   Resync([rmExact, rmCenter]); AfterScroll.
// EDIT: on an empty data set Insert; otherwise CheckBrowseMode;
//   CheckCanModify; BeforeEdit; InternalEdit (under the OnEditError
//   handling); GetCalcFields(active buffer); state dsEdit; deRecordChange;
//   AfterEdit. Nothing when already editing or inserting.
// INSERT: CheckBrowseMode; CheckCanModify; BeforeInsert; a buffer is
//   taken for the active position and prepared by InitRecord, with the
//   bookmark data of the record that was active (bfBOF on an empty data
//   set); InternalInsert; state dsInsert; OnNewRecord (when it fails the
//   insert is undone: state dsBrowse, Resync, and the error propagates);
//   Modified false; deDataSetChange; AfterInsert.
// APPEND: as Insert, but the window is cleared and the new buffer flagged
//   bfEOF, and the window is refilled before it with GetRecord(gmPrior)
//   from after the last record (InternalLast).
// POST: UpdateRecord (deUpdateRecord: controls write their pending
//   values; raises "Dataset not in edit or insert mode" outside dsEdit and
//   dsInsert); deCheckBrowseMode; BeforePost; InternalPost under the
//   OnPostError handling (the base's InternalPost is CheckRequiredFields; a
//   derived InternalPost calls it first, then stores the record: in dsEdit
//   it updates the record at the cursor, in dsInsert it adds one where the
//   cursor stands, usually through InternalAddRecord(ActiveBuffer(),
//   append) with append = GetBookmarkFlag(ActiveBuffer()) == bfEOF, and
//   leaves the cursor on the new record); FreeFieldBuffers; state dsBrowse;
//   Resync([]); AfterPost.
// CANCEL (in dsEdit or dsInsert): deCheckBrowseMode; BeforeCancel;
//   UpdateCursorPos; InternalCancel (in both states); FreeFieldBuffers;
//   state dsBrowse; Resync([]); AfterCancel.
// DELETE: in dsInsert Cancel; on an empty data set "Cannot perform this
//   operation on an empty dataset"; otherwise CheckCanModify;
//   deCheckBrowseMode; BeforeDelete; BeforeScroll; InternalDelete under the
//   OnDeleteError handling (the cursor is left on the record that follows,
//   or after the last); FreeFieldBuffers; state dsBrowse; Resync([]);
//   AfterDelete; AfterScroll.
// REFRESH: BeforeRefresh; CheckBrowseMode; UpdateCursorPos; InternalRefresh;
//   Resync([]) (also when InternalRefresh failed, before its error
//   propagates); AfterRefresh (only after a refresh that worked).
// CHECKBROWSEMODE (before every navigation and before Edit/Insert):
//   CheckActive; deCheckBrowseMode; in dsEdit or dsInsert UpdateRecord, then
//   Post when Modified, else Cancel.
// RESYNC(mode): rebuilds the window around the cursor. The record at the
//   cursor (gmCurrent) becomes the active record at its old window position
//   (rmCenter: the middle); when there is none, the next record, else the
//   prior one; when none of them, the window is empty. rmExact asks for
//   exactly the cursor's record ("Record not found" otherwise). Ends with
//   deDataSetChange.
//
// ERROR ACTIONS. InternalPost, InternalDelete and InternalEdit run under
// CheckOperation: UpdateCursorPos, then the operation; when it raises an
// EDatabaseError and the matching handler (OnPostError, OnDeleteError,
// OnEditError) is assigned, the handler chooses: daFail (the default) lets
// the error propagate, daAbort raises EAbort (a silent exception) instead,
// daRetry runs the operation again. Any other exception propagates
// unchanged. After a failed post the data set stays in dsEdit or dsInsert
// with the values the user typed.
//
// STATES AND TEMPORARY STATES. SetState changes the state, clears
// Modified and sends deUpdateState. SetTempState(s) switches the state
// without events (returning the old one, for RestoreState) so that field
// reads and writes address another buffer (the derived class's
// GetFieldData decides by State(): dsCalcFields the CalcBuffer(), dsFilter
// a record being tested, dsOldValue/dsNewValue/dsCurValue the stored
// values ...); data events raised meanwhile are dropped (held back, when
// the controls are also disabled). Modified survives temporary states.
// GetStateFieldValue (OldValue, NewValue, CurValue) uses a temporary state.
//
// FIELD VALUES. TField::GetData/SetData call GetFieldData/SetFieldData with
// nativeFormat; the base's three-argument forms convert through
// DataConvert and call the derived class's two-argument forms, which work
// in the native form (Fields.h lists it). A derived class that overrides
// the two-argument forms writes "using TDataSet::GetFieldData;" and
// "using TDataSet::SetFieldData;" so that the others stay visible. A derived SetFieldData stores the
// value in the buffer of the current state, calls field->Validate(buffer)
// first when it wants OnValidate, and sends
// DataEvent(deFieldChange, FieldInfo(field)) when the write changes the
// record (not in dsCalcFields, dsFilter, dsNewValue): that sets Modified
// for data fields, recomputes calculated fields (AutoCalcFields) and fires
// the field's OnChange.
//
// DATA EVENTS reach every data source of the data set and through them
// their links, unless the controls are disabled (DisableControls; nested,
// EnableControls undoes one level). Events held back while disabled are
// replaced by one deDataSetChange (deLayoutChange when the layout or the
// active state changed) when the last level is undone, preceded by
// deUpdateState when the state differs from the state at DisableControls.
// DataEvent is virtual: a derived class that overrides it calls the base
// to have the event delivered.
//
// FILTERS. Filter, Filtered and FilterOptions are stored by the base
// (their setters are virtual); a derived class tests records itself:
// OnFilterRecord, with the data set switched to dsFilter by SetTempState
// and the record to test as the buffer its GetFieldData reads.
//
// DESTRUCTION. The base destructor cannot reach the derived class's
// operations: a derived class's destructor calls Destroying() and then
// Close() (the data set is then inactive when the base destructor runs).
//
// Threads: a data set is used from one thread.

#include "DBTypes.h"
#include "FieldDefs.h"
#include "Fields.h"
#include "ProviderSupport.h"
#include "Variant.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>


namespace plat {

class TDataSource;
class TDataSet;

using TRecordBuffer = uint8_t*;
// A bookmark's bytes; empty for "no bookmark".
using TBookmark = QByteArray;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

// What happens to an exception a data set hands to the application's
// handler (InternalHandleException): by default a warning on standard
// error; tests and programs may install their own.
using TDataSetExceptionHandler = std::function<void(TDataSet* dataSet, const std::exception& error)>;
void SetDataSetExceptionHandler(TDataSetExceptionHandler handler);

enum TComponentStateItem { csLoading, csReading, csDesigning, csDestroying };
using TComponentState = TSet<TComponentStateItem>;

class TDataSet : public QObject, public IProviderSupport {
public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The component name (objectName), used in error texts.
    QString Name() const { return objectName(); }

    // ---- component state
    TComponentState ComponentState() const { return componentState_; }
    // Design time does not exist on this platform; tests set it.
    void SetDesigning(bool designing);
    // Loading from a stored form: while loading, Active only records the
    // wish; EndLoading calls Loaded, which opens the data set then.
    void BeginLoading();
    void EndLoading();
    // Marks the data set as being destroyed (derived destructors).
    void Destroying();

    // ---- state
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive; }
    virtual void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Modified() const { return modified_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return activeRecord_ >= recordCount_; }
    bool CanModify() const { return GetCanModify(); }
    bool AutoCalcFields = true;

    // ---- fields
    TFields& Fields() { return fields_; }
    const TFields& Fields() const { return fields_; }
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    int FieldCount() const { return fields_.Count(); }
    TField* FindField(const QString& name) const { return fields_.FindField(name); }
    // Raises "Field 'X' not found".
    TField* FieldByName(const QString& name) const;
    TField* FieldByNumber(int32_t fieldNo) const { return fields_.FieldByNumber(fieldNo); }
    // The fields named in a ";"-separated list, in order; raises for an
    // unknown name.
    QList<TField*> GetFieldList(const QString& fieldNames) const;
    QStringList GetFieldNames() const { return fields_.FieldNames(); }
    // One value for one name, a variant array for several.
    Variant FieldValues(const QString& fieldNames) const;
    void SetFieldValues(const QString& fieldNames, const Variant& values);
    bool DefaultFields() const { return defaultFields_; }
    // Fills the field definitions (InternalInitFieldDefs) when they are not
    // up to date; FieldDefs().Update() calls it.
    void UpdateFieldDefs();
    int CalcFieldsSize() const { return calcFieldsSize_; }
    int BlobFieldCount() const { return blobFieldCount_; }

    // ---- navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    // Record number from 1; -1 when the data set cannot tell. The base's
    // SetRecNo does nothing.
    int RecNo() { return GetRecNo(); }
    virtual void SetRecNo(int) {}
    // -1 when the data set cannot tell.
    int RecordCount() { return GetRecordCount(); }
    int RecordSize() { return GetRecordSize(); }

    // ---- bookmarks
    bool BookmarkAvailable() const;
    // The active record's bookmark; empty when there is none.
    TBookmark GetBookmark() const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    // Nothing for an empty bookmark.
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // -1, 0 or 1; the default compares the bytes, and a missing (empty)
    // bookmark sorts after any other.
    virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

    // ---- editing
    virtual void Edit();
    virtual void Insert();
    virtual void Append();
    virtual void Post();
    virtual void Cancel();
    virtual void Delete();
    virtual void Refresh();
    // Insert (Append) with the values for the first fields, then Post.
    void InsertRecord(const QList<Variant>& values);
    void AppendRecord(const QList<Variant>& values);
    // Assigns values to the first fields (Unassigned leaves a field as it is).
    void SetFields(const QList<Variant>& values);
    void UpdateRecord();
    void CheckBrowseMode();
    void Resync(TResyncMode mode);
    virtual TUpdateStatus UpdateStatus() { return usUnmodified; }

    // ---- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0 || tempStates_ > 0; }

    // ---- search (the defaults find nothing)
    virtual bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields);

    // ---- filter properties (tested by the derived class)
    QString Filter() const { return filterText_; }
    void SetFilter(const QString& text) { SetFilterText(text); }
    bool Filtered() const { return filtered_; }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFiltered(bool value);
    virtual void SetFilterOptions(TFilterOptions value);
    virtual void SetFilterText(const QString& value);

    // ---- BLOB values. The caller owns the stream; nullptr when the data
    // set holds no BLOB values.
    virtual std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // ---- data sources
    // The data source this data set takes its master values from (a
    // detail's master); nullptr by default.
    TDataSource* DataSource() const { return GetDataSource(); }
    // True when the data source belongs to this data set or, through its
    // data set's own data source, leads back to it.
    bool IsLinkedTo(const TDataSource* dataSource) const;
    // Data sets whose data links (TDetailDataLink) hang on a data source of
    // this data set.
    QList<TDataSet*> GetDetailDataSets() const;
    const QList<TDataSource*>& DataSources() const { return dataSources_; }

    // Above 0 the data set reads records in blocks: state dsBlockRead, and
    // no data events reach the controls until it is set back to 0.
    int BlockReadSize() const { return blockReadSize_; }
    virtual void SetBlockReadSize(int value);

    // ---- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;
    TFilterRecordEvent OnFilterRecord;

    // ---- provider support: the platform's defaults (ProviderSupport.h)
    int PSExecuteStatement(const QString& sql, TParams* params, std::unique_ptr<TDataSet>* resultSet) override;
    QString PSGetKeyFields() override;
    QString PSGetQuoteChar() override { return QStringLiteral("\""); }
    QString PSGetTableName() override { return {}; }
    void PSSetCommandText(const QString& commandText) override;
    void PSEndTransaction(bool) override {}
    void PSExecute() override;
    std::unique_ptr<TIndexDef> PSGetDefaultOrder() override { return nullptr; }
    TParams* PSGetParams() override { return nullptr; }
    TIndexDefs* PSGetIndexDefs(TIndexOptions) override { return nullptr; }
    bool PSInTransaction() override { return false; }
    bool PSIsSQLBased() override { return false; }
    bool PSIsSQLSupported() override { return false; }
    void PSReset() override {}
    void PSSetParams(TParams* params) override;
    void PSStartTransaction() override {}

    // ---- field access for fields and links (the three-argument forms
    // convert and call the derived class's native forms)
    virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
    virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
    virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
    virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
    // Converts between the native form and the platform form of a field's
    // buffer (toNative: platform to native); see Fields.h.
    virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);
    // Sends a data event (see above); the argument of field events.
    virtual void DataEvent(TDataEvent event, intptr_t info = 0);
    static intptr_t FieldInfo(TField* field) { return reinterpret_cast<intptr_t>(field); }

    // The data set's ring as its links see it.
    int BufferCount() const { return bufferCount_; }
    int ActiveRecordIndex() const { return activeRecord_; }
    // Makes another buffer of the window the active one (links that draw
    // several records, such as grids, set it around their reads).
    void SetActiveRecordIndex(int index);
    int BufferRecordCount() const { return recordCount_; }
    void UpdateBufferCount();

    // Hands an exception to the application's handler.
    virtual void InternalHandleException(const std::exception& error);

protected:
    // ---- the record-buffer protocol (see above)
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InitRecord(TRecordBuffer buffer);
    virtual int GetRecordSize() { return 0; }
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalPost() { CheckRequiredFields(); }
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    virtual void InternalInsert() {}
    virtual void InternalRefresh() {}
    virtual bool GetFieldData(TField* field, void* buffer);
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    virtual void ClearCalcFields(TRecordBuffer) {}
    // Computes the calculated and lookup fields of a buffer with the data
    // set in dsCalcFields; GetCalcFields does nothing when there are none.
    virtual void GetCalcFields(TRecordBuffer buffer);
    // ClearCalcFields, the lookup fields, OnCalcFields.
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual bool GetCanModify() const { return true; }
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void CloseBlob(TField*) {}
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // End of loading: opens the data set when Active was asked for while
    // loading; a failure at design time goes to InternalHandleException.
    virtual void Loaded();

    // ---- event hooks (each fires its event)
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();
    virtual void DoOnCalcFields();
    virtual void DoOnNewRecord();

    // ---- helpers for derived classes
    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    TRecordBuffer Buffers(int index) const;
    // The window position the cursor is known to stand on, -1 when unknown.
    int CurrentRecord() const { return currentRecord_; }
    void SetState(TDataSetState value);
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetModified(bool value) { modified_ = value; }
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify() const;
    void CheckBiDirectional() const;
    void CheckRequiredFields();
    void CreateFields();
    void DestroyFields();
    void BindFields(bool binding);
    void FreeFieldBuffers();
    void ClearBuffers();
    void ActivateBuffers();
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void SetBufferCount(int value);
    void SetCurrentRecord(int index);
    void MoveBuffer(int curIndex, int newIndex);
    void UpdateCursorPos();
    void CursorPosChanged() { currentRecord_ = -1; }
    // Runs an operation with the error-action handling described above.
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
    // Unidirectional data sets refuse Last and Prior.
    bool IsUniDirectional = false;
    int BookmarkSize = 0;

private:
    friend class TDataSource;
    friend class TDataLink;
    friend class TBlobField;

    void DoInternalOpen();
    void CloseCursor();
    void SetBufListSize(int value);
    void BeginInsertAppend();
    void EndInsertAppend();
    void AbandonNewRecord() noexcept;
    void UpdateCalcFields();
    void addDataSource(TDataSource* source);
    void removeDataSource(TDataSource* source);

    TDataSetState state_ = dsInactive;
    TFields fields_;
    TFieldDefs fieldDefs_;
    TComponentState componentState_;
    bool streamedActive_ = false;
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool defaultFields_ = false;
    bool internalOpenComplete_ = false;
    int calcFieldsSize_ = 0;
    int blobFieldCount_ = 0;
    bool hasCalcFields_ = false;

    // The ring: bufferCount_ + 1 buffers while open.
    std::vector<TRecordBuffer> buffers_;
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    TRecordBuffer calcBuffer_ = nullptr;

    int disableCount_ = 0;
    int tempStates_ = 0;
    TDataSetState disableState_ = dsInactive;
    bool eventHeld_ = false;
    TDataEvent enableEvent_ = deDataSetChange;

    QString filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_;
    int blockReadSize_ = 0;

    QList<TDataSource*> dataSources_;
};

} // namespace plat
