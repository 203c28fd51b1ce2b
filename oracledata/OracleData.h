#pragma once
// The Oracle data set: the rows of one SQL statement of a TOracleQuery (a
// SELECT, or a PL/SQL block that opens a cursor into a bind variable)
// presented as a data set of the data-access layer (platform/db), so that
// data-aware controls can browse them, and the small routines its statement
// builders, value comparisons and field tests share.
//
// The data set reads rows only as far as its user moves (or all of them at
// open, with QueryAllRecords), keeps each fetched row in a fixed-size record
// buffer (OracleRecordList.h), and its LONG, LOB and long-string values in
// BLOB lists (OracleBlob.h), compressed on the way to the database when
// CompressBLOBs asks for it. What it knows of each column is its field
// information (OracleFieldInfo.h); the dictionary's defaults and constraints
// come through OracleTableInfo.h.
//
// The library shows no message box: failures are exceptions, and the few
// failures it goes on after reach the data set message hook
// (SetDataSetMessageHook, OracleDataSetSupport.h).
//
// Threads: a data set is used from one thread; joining and leaving its
// session's list of attached data sets goes through that list's lock.

#include "OracleBlob.h"
#include "OracleChangeLog.h"
#include "OracleDataMessages.h"
#include "OracleDictionary.h"
#include "OracleFieldInfo.h"
#include "OracleQBEDefinition.h"
#include "OracleRecordList.h"
#include "OracleSelectText.h"
#include "OracleTableInfo.h"

#include "DataAwareControl.h"
#include "DataSet.h"
#include "DataSource.h"
#include "OracleDataSetSupport.h"
#include "Params.h"
#include "Screen.h"
#include "StringList.h"

#include <QBuffer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TOracleQuery;
class TOracleSession;
class TVariables;
class TLOBLocator;
class TExpression;
class TParameterList;

// ---- helper routines --------------------------------------------------------------------------

// Appends text to a comma-separated list: nothing for an empty text, the
// text alone for an empty list, else list + ", " + text (with blank) or
// list + "," + text.
void AddToCommaList(const QString& text, QString& list, bool blank);
// The text up to its first tab, line feed, carriage return or blank; the
// whole text when it has none.
QString FirstWord(const QString& text);
// Whether a field holds nothing: its value is null, or it is a string,
// memo or wide string field holding the empty text.
bool FieldIsEmpty(const plat::TField& field);
// Whether two doubles are equal to within a relative 1e-10 (absolute when a
// is 0).
bool SameFloatValue(double a, double b);
// The 1-based position of word as a whole word in text, ignoring case, 0
// when absent. Identifier characters are letters, digits, "_", "$", "#",
// ".", "@", the double quote and every character from 128 up; anything else
// separates words.
int WordPosition(const QString& word, const QString& text);

// The field type (and size) the data set defines for a column or attribute
// of that description under the session preferences (nullptr: defaults).
class TSessionPreferences;
plat::TFieldType OracleFieldType(const TOracleFieldInfo& info, const TSessionPreferences* preferences, int32_t& size);
// The display format of a NUMBER(precision, scale) field with the
// dictionary's DisplayFormats ("##,##0.00" for 7, 2), and its edit format.
QString DisplayFormatOf(int precision, int scale, QString* editFormat);

// The signature in front of a compressed BLOB value.
inline constexpr char CompressedBlobSignature[8] = {char(0x91), char(0x00), char(0xA6), char(0x38),
                                                    char(0x88), char(0xB7), char(0xCC), char(0x1B)};

// ---- the data set ----------------------------------------------------------------------------------

class TOracleDataSet;

enum TLockingModeOptions { lmLockImmediate, lmCheckImmediate, lmLockDelayed, lmNone };
enum TRefreshOption { roBeforeEdit, roAfterInsert, roAfterUpdate, roAllFields };
using TRefreshOptions = plat::TSet<TRefreshOption>;
enum TOracleProviderOption { opNoKeyFields, opNoIndexDefs, opNoDefaultOrder, opNoCommit };
using TOracleProviderOptions = plat::TSet<TOracleProviderOption>;
enum TAfterFetchRecordAction { afContinue, afPause, afStop, afCancel };
// The options of TOracleDataSet::SearchRecord, a set of these bits. Start
// after the current record is the default when neither srFromBeginning nor
// srFromEnd is given; srFromEnd fetches every row and searches backward.
enum TSearchRecordOption {
    srForward = 1,
    srBackward = 2,
    srFromCurrent = 4,
    srFromBeginning = 8,
    srFromEnd = 16,
    srIgnoreCase = 32,
    srDateOnly = 64,       // date-time keys compare whole days
    srWildcards = 128,     // every key is text and a pattern of "*" and "?"
    srPartialKey = 256,    // every key is text; the field's text is cut to the key's length
    srDontMove = 512,
};

using TOracleDataSetEvent = std::function<void(TOracleDataSet* sender)>;
using TCancelQBEEvent = std::function<void(TOracleDataSet* sender, bool& requery)>;
using TApplyRecordEvent =
    std::function<void(TOracleDataSet* sender, QChar action, bool& applied, QString& newRowId)>;
using TAfterFetchRecordEvent =
    std::function<void(TOracleDataSet* sender, bool filterAccept, TAfterFetchRecordAction& action)>;
using TTranslateMessageEvent = std::function<void(TOracleDataSet* sender, int errorCode,
                                                  const QString& constraintName, QChar action, QString& message)>;
using TCompressionEvent =
    std::function<void(TOracleDataSet* sender, plat::TBlobField* field, QBuffer& inStream, QBuffer& outStream)>;

class TOracleDataSet : public plat::TDataSet, public TOracleDataSetLink, public TRecordListOwner {
public:
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;

    explicit TOracleDataSet(QObject* owner = nullptr);
    ~TOracleDataSet() override;

    // ---- properties of the main query
    const TStringList& SQL() const;
    // Closes an open data set and opens it again with the new text.
    void SetSQL(const TStringList& lines);
    void SetSQLText(const QString& text);
    int32_t ReadBuffer() const;
    void SetReadBuffer(int32_t rows);
    bool Optimize() const;
    void SetOptimize(bool value);
    bool Debug() const;
    void SetDebug(bool value);
    TVariables* Variables() const;
    // Copies the variables (declarations, values) from another query's.
    void SetVariables(const TVariables& variables);
    bool StringFieldsOnly() const;
    // Reopens an open data set.
    void SetStringFieldsOnly(bool value);
    plat::TCursor Cursor() const;
    void SetCursor(plat::TCursor cursor);
    TOracleSession* Session() const;
    virtual void SetSession(TOracleSession* session);

    // ---- owned objects
    TSequenceField& SequenceField() { return sequenceField_; }
    void SetSequenceField(const TSequenceField& value) { sequenceField_.Assign(value); }
    TOracleDictionary& OracleDictionary() { return dictionary_; }
    const TOracleDictionary& OracleDictionary() const { return dictionary_; }
    void SetOracleDictionary(const TOracleDictionary& value) { dictionary_.Assign(value); }
    TQBEDefinition& QBEDefinition() { return qbeDefinition_; }
    void SetQBEDefinition(const TQBEDefinition& value) { qbeDefinition_.Assign(value); }
    TOracleFieldInfoList& FieldInfoList() { return fieldInfo_; }
    const TOracleFieldInfoList& FieldInfoList() const { return fieldInfo_; }
    TOracleQuery& MainQuery() const { return *mainQuery_; }
    // The query rows are read from: the main query, or the cursor query of a
    // cursor data set.
    TOracleQuery* ActiveQuery() const { return activeQuery_; }
    // The work query ("DMLQuery") once made; nullptr before first use.
    TOracleQuery* WorkQuery() const { return workQuery_; }
    // The cursor query ("CursorQuery") of a cursor data set, or nullptr.
    TOracleQuery* CursorQuery() const { return cursorQuery_; }
    // A query whose cursor the application opened elsewhere: the data set
    // reads its rows from it (it is not owned, only forgotten at close).
    void SetExternalCursor(TOracleQuery* query);
    TRecordDataList* RecordList() const { return records_.get(); }
    std::vector<std::unique_ptr<TChangeLogItem>>& ChangeLog() { return changeLog_; }
    // A new entry at the end of the change log.
    TChangeLogItem* AddChangeLogItem();

    // ---- published properties of the data set
    QString UniqueFields;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TLockingModeOptions LockingMode = lmCheckImmediate;
    bool QueryAllRecords = true;
    bool Unidirectional() const { return unidirectional_; }
    // Only while closed.
    void SetUnidirectional(bool value);
    bool CountAllRecords = false;
    TRefreshOptions RefreshOptions;
    QString UpdatingTable() const { return updatingTable_; }
    void SetUpdatingTable(const QString& value);
    bool CommitOnPost = true;
    bool CachedUpdates = false;
    bool QBEMode() const { return qbeMode_; }
    bool DesignActivation = false;
    bool Detachable = false;
    // Active, and without a session or with one that is not connected.
    bool Detached() const;
    bool CompressBLOBs = false;
    TOracleProviderOptions ProviderOptions;
    TOracleDataSet* Master() const { return master_; }
    QString MasterFields() const { return masterFields_; }
    QString DetailFields() const { return detailFields_; }

    // ---- events
    TTranslateMessageEvent OnTranslateMessage;
    TOracleDataSetEvent BeforeQuery, AfterQuery;
    TOracleDataSetEvent BeforeQBE, AfterQBE;
    TCancelQBEEvent OnCancelQBE;
    TApplyRecordEvent OnApplyRecord;
    TAfterFetchRecordEvent AfterFetchRecord;
    TOracleDataSetEvent AfterRefreshRecord;
    TCompressionEvent OnCompressBLOB, OnDecompressBLOB;

    // ---- activation
    void SetActive(bool value) override;
    bool ActivationPending() const { return activationPending_; }

    // ---- bind variables of the main query
    void DeclareVariable(const QString& name, int oracleType);
    void DeleteVariables();
    void SetVariable(const QString& name, const Variant& value);
    Variant GetVariable(const QString& name);
    void SetComplexVariable(const QString& name, QObject* object);
    int VariableCount() const;
    QString VariableName(int index) const;
    int VariableType(int index) const;
    int VariableIndex(const QString& name) const;

    // ---- queries and fetching
    // Runs (or runs again) the query; fetches every row when asked.
    void ExecuteQuery();
    // Fetches the next record into the record list; true when one that
    // passes the filter was added.
    bool FetchRecord();
    // The rows the query would return, counted on the server with
    // "select count(*) from (...)".
    int CountQueryHits();
    // The position of a record id among the visible records, -1.
    int IndexOfRecordId(int32_t id) const;
    void SetRecNo(int value) override;

    // ---- work query
    // Makes the work query on first use and gives it the data set's
    // options; callers fill its SQL and variables.
    TOracleQuery& PrepareWorkQuery(bool noDebug = false);
    void ReleaseWorkQuery();
    // Chooses the query rows are read from (see ActiveQuery), running the
    // main block of a cursor data set.
    void PrepareActiveQuery();

    // ---- tests of the data set
    bool IsCursorDataSet() const;
    bool HasDefaultExpressions() const;
    bool HasBlobFields() const override;
    bool HasObjectColumns() const;
    QString TrimStringValue(const QString& value) const;
    Variant TrimStringValue(const Variant& value) const;
    // The rowid of the current record (read from the stored record unless
    // the controls are disabled); empty without one.
    QString RowId();
    bool FieldModified(plat::TField* field);
    bool FieldIsReadOnly(plat::TField* field) const;
    int FieldColumnIndex(plat::TField* field) const;
    int32_t FieldOffset(plat::TField* field) const;
    int FieldOracleType(plat::TField* field) const;
    bool UseTemporaryLOBs() const;

    // ---- record buffers
    // The buffer field reads and writes address in the current state; false
    // when there is none.
    bool ActiveRecordBuffer(uint8_t*& buffer);
    void SetRecordRowId(uint8_t* buffer, const QString& rowId);
    QString GetRecordRowId(const uint8_t* buffer) const;
    void ClearRecordRowId(uint8_t* buffer) override;
    // A BLOB list with one empty item per BLOB field.
    std::unique_ptr<TBlobList> NewBlobList() const;
    TBlobList* EditBlobList() const { return editBlobs_.get(); }
    // A record buffer of the data set's size that is no buffer of the ring
    // (change-log copies); freed with FreeRecordCopy.
    uint8_t* AllocRecordCopy() const;
    void FreeRecordCopy(uint8_t* buffer) const;
    int RecordBufferSize() const override { return recordBufferSize_; }
    int DataAreaSize() const { return dataAreaSize_; }
    // Copies a buffer over the stored record at a visible index; the stored
    // record takes the edit buffer's bytes of modified BLOB fields.
    void StoreRecordInList(uint8_t* buffer, int index);

    // ---- BLOB compression
    // May replace data by a compressed copy (true) when CompressBLOBs is on.
    bool CompressBlob(plat::TField* field, QByteArray& data);
    // Expands a value that carries the signature (whatever CompressBLOBs
    // says), or one the OnDecompressBLOB handler takes; true when data was
    // replaced. A damaged compressed value keeps its bytes and is reported
    // through the data set message hook.
    bool DecompressBlob(plat::TField* field, QByteArray& data);
    // Bytes before and after compression since the data set opened.
    double BytesBeforeCompression() const { return bytesBefore_; }
    double BytesAfterCompression() const { return bytesAfter_; }

    // ---- dictionary
    // The table information of the updating table, made in the session's
    // collection on first need. "Session undefined" without a session.
    TOracleTableInfo* GetTableInfo();
    virtual QString GetUpdatingTable();
    virtual QString GetTableAlias();
    // Owner and table of a name: split at a ".", else looked up in the
    // dictionary (tables, views, synonyms, public synonyms).
    void ResolveTableName(const QString& name, QString& owner, QString& table);

    // ---- client-side constraint checks
    // With the dictionary's EnforceConstraints: the constraints whose one
    // editable column is the field, or (field nullptr) those of the whole
    // record that a change touches; a violation raises its translated error.
    void EnforceConstraints(plat::TField* field);
    // The field is filled by the data set itself (a detail link or the
    // sequence field).
    bool IsLinkOrSequenceField(const QString& name) const;

    // ---- messages
    void TranslateMessage(QChar action, int errorCode, const QString& errorText, QString& message);

    // ---- master/detail
    int32_t MasterRecordId() const override;
    bool NoMasterRecord() const;
    bool IsUnlinkedDetail() const;
    const QList<TOracleDataSet*>& Details() const { return details_; }

    // ---- change log (cached updates, and the changes of a provider
    // transaction; OracleDataSetCache.cpp)
    // CachedUpdates, or a transaction log opened by StartTransactionLog.
    bool ChangesLogged() const;
    // CachedUpdates with something in the log.
    bool UpdatesPending() const;
    // Empties the log and logs every change from now on (the changes still
    // go to the database) until CommitUpdates or CancelUpdates.
    void StartTransactionLog();
    bool TransactionLogOpen() const { return transactionLog_; }
    // Undoes every logged change in the record list (an edit or insert in
    // progress is cancelled first; its failure stops everything), empties
    // the log and closes the transaction log. The database is not touched.
    void CancelUpdates();
    // Forgets the log, keeping the changes in the record list, and closes
    // the transaction log.
    void CommitUpdates();
    // Records an accepted change: "U" with the stored record as old and the
    // edit buffer as new, "I" with the new record, its record id and its
    // position, "D" with the stored record as old. The position is a
    // visible index. A change to a record already in the log merges into
    // its entry. Nothing while changes are not logged.
    void LogChange(uint8_t* oldRecord, uint8_t* newRecord, int position, int32_t recordId, QChar action);
    // The newest entries of the current master record with that record id,
    // with that rowid in the old copy, and the newest insert at that
    // record-list position.
    TChangeLogItem* FindLogEntryById(int32_t recordId) const;
    TChangeLogItem* FindLogEntryByRowId(const QString& rowId) const;
    TChangeLogItem* FindLoggedInsertAt(int position) const;
    // Inserts minus deletes the log holds for the current master record
    // that are not in the database (entries of a transaction log are, and
    // are counted as changes since the count).
    int LoggedCountDelta() const;
    plat::TUpdateStatus UpdateStatus() override;
    // Called when the data set is about to close with pending cached
    // updates. Without a handler, or when it neither empties the log nor
    // sets discard, the close is refused with an error and nothing is lost.
    std::function<void(TOracleDataSet* sender, bool& discard)> OnClosePendingUpdates;
    bool MatchesMaster(uint8_t* buffer);

    // ---- filtering (OracleFilterDataSet.cpp)
    bool FilteredViewActive() const override { return Filtered() && !filterSuspended_; }
    void SuspendFilteredView(bool suspend) { filterSuspended_ = suspend; }
    // The parsed Filter text's verdict on the record under test; true
    // without a filter.
    virtual bool FilterAccept();
    // Whether a record passes OnFilterRecord, then the filter.
    bool RecordAccepted(uint8_t* buffer);
    // The filter language's node for a name of the Filter text.
    std::unique_ptr<TExpression> CreateColumnExpression(const QString& name, std::unique_ptr<TParameterList> arguments);
    // With Filtered, tests every record held again; then goes to the first.
    void RebuildFilteredView();
    // Parses Filter again (on an open data set), then rebuilds the view.
    void ReparseFilter();
    void SetFiltered(bool value) override;
    void SetFilterText(const QString& value) override;
    void SetFilterOptions(plat::TFilterOptions value) override;

    // ---- search (OracleDataSetSearch.cpp)
    // Finds a record by the values of fields (";" list, or the word ROWID),
    // a Variant array of values for several; options are TSearchRecordOption
    // bits. Moves to the record found unless srDontMove.
    bool SearchRecord(const QString& keyFields, const Variant& keyValues, int options);
    bool Locate(const QString& keyFields, const Variant& keyValues, plat::TLocateOptions options) override;
    Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields) override;
    // Whether one of the named fields is a calculated or lookup field.
    bool HasCalculatedFields(const QString& fieldNames) const;

    // ---- applying records
    virtual bool FireApplyRecord(QChar action, QString& newRowId);
    // Writes the active record to the updating table (or lets OnApplyRecord
    // do it); true when something was applied.
    bool ApplyRecord();
    // "where rowid = :norq__rowid", or the UniqueFields' values as
    // norq__key<n> variables (names that need it quoted).
    void BuildKeyWhere(TOracleQuery& query, bool useOldValues);
    // The type a key value is bound with where it is compared with its
    // column: the field's Oracle type, CHAR (97) for a CHAR column.
    int KeyVariableType(plat::TField* field) const;
    // A detail whose updating table is TABLE(...) or THE(...) of its
    // master's nested collection.
    bool IsCollectionSource();
    // Reads the types on the collection's path (once; dictionary errors
    // leave the lists as far as they were filled).
    void PrepareCollectionInfo();
    // Gives the master row empty objects and an empty collection where they
    // are null, so that a row can be inserted into the collection.
    void InitCollectionColumns();
    // The current record's rowid found through its key fields.
    void FindRowId(bool useOldValues, QString& rowId);
    // The columns of the table's primary key, else of a unique key, through
    // the dictionary; nullptr when there is none, on any error, or (with
    // checkFields) when a column has no field in the data set.
    std::unique_ptr<TStringList> KeyColumns(
        TOracleQuery& query, const QString& owner, const QString& table, bool checkFields);
    // Fills the list with the names of the fields that identify a record
    // (UniqueFields, else the updating table's key); with the rowid selected
    // only. "Primary or Unique key columns must be included" without any.
    void LoadKeyFields(TStringList& list);
    void WriteBlobToLocator(TLOBLocator& locator, TOracleBlob& blob, const TOracleFieldInfo& info);
    // "<action> cannot be performed without a rowid. ..." for a blank rowid.
    void CheckRowId(const QString& rowId, const QString& action) const;
    // The data set's own savepoint.
    QString LockPointName();
    void SetLockPoint();
    void RollbackToLockPoint();
    void CommitAfterPost();
    // Under CommitOnPost, undoes this data set's work since its savepoint
    // (and with it the lock an edit took).
    void RollbackAfterCancel();
    // Locks (nowait), re-reads and/or checks a record (the current one when
    // record is nullptr) through its rowid; true when refreshing changed a
    // value. Failures are database errors with translated texts.
    bool LockRefreshCheck(bool lock, bool check, uint8_t* record, bool ownSQL, bool refresh);
    // The main query's statement without the condition ApplyQBE added (the
    // one RestoreQBESQL would put back), leaving the main query as it is.
    QString SQLTextBeforeQBE() const;
    void LockOrCheckRecord(bool checkOnly);
    bool RefreshRecordFromQuery(TOracleQuery& query);
    bool RecordChangedOnServer(TOracleQuery& query);
    bool FieldValueEquals(plat::TField* field, const Variant& value, bool compareWithOld);
    void Post() override;

    // ---- the record list's owner
    QString RecordListOwnerName() const override { return Name(); }
    int RecordListReadBuffer() const override { return ReadBuffer(); }
    int RecordListMinimumWindow() const override { return BufferCount() + 1; }

    // ---- the session's link (TOracleDataSetLink)
    QString DataSetName() const override { return Name(); }
    bool DataSetActive() const override { return Active(); }
    bool DataSetDetached() const override { return Detached(); }
    bool DataSetDetachable() const override { return Detachable; }
    void CloseForReactivation() override;
    void OpenDataSet() override { Open(); }
    void CloseDataSet() override { Close(); }
    void DataSetChanged() override { DataEvent(plat::deDataSetChange); }

    // ---- base-class operations
    bool BookmarkValid(const plat::TBookmark& bookmark) override;
    int CompareBookmarks(const plat::TBookmark& bookmark1, const plat::TBookmark& bookmark2) override;
    std::unique_ptr<QIODevice> CreateBlobStream(plat::TField* field, plat::TBlobStreamMode mode) override;
    void SetBlockReadSize(int value) override;
    void DataConvert(plat::TField* field, const void* source, void* dest, bool toNative) override;
    void DataEvent(plat::TDataEvent event, intptr_t info = 0) override;

    // Creates the main query; a descendant may make another query class.
    virtual std::unique_ptr<TOracleQuery> CreateMainQuery();

    // ---- query by example applied to the statement, the provider's answers
    // (ProviderSupport.h) and the master link (OracleDataSetQBE.cpp,
    // OracleDataSetProvider.cpp, OracleDataSetMaster.cpp)
    // Adds the condition of the fields' criteria to the main query's SQL
    // (the text before is kept); nothing when no criterion gives one.
    void ApplyQBE();
    // Drops the criteria's variables and puts back the SQL ApplyQBE kept.
    void RestoreQBESQL();
    bool ModifiedForQBE() const { return qbeRewritten_; }
    // Query-by-example mode: one empty record into which criteria are typed
    // through the fields and their controls (OracleDataSetQBE.cpp). On a
    // closed data set the mode is only stored and entered when it opens.
    void SetQBEMode(bool value);
    bool CanEnterQBE(bool raiseError);
    void EnterQBE(bool insert);
    void LeaveQBE(bool cancel);
    void CheckNotQBE() const;
    // The criteria kept in QBEDefinition between uses.
    void StoreQBEValues();
    void RestoreQBEValues();
    void ClearQBEValues();
    // Colours and length limits of the data-aware controls of the data set
    // among the application's components (ApplicationComponent).
    void UpdateQBEControls();
    int PSExecuteStatement(const QString& sql, plat::TParams* params,
                           std::unique_ptr<plat::TDataSet>* resultSet = nullptr) override;
    QString PSGetKeyFields() override;
    QString PSGetQuoteChar() override { return QStringLiteral("\""); }
    QString PSGetTableName() override { return GetUpdatingTable(); }
    void PSSetCommandText(const QString& commandText) override;
    void PSExecute() override;
    std::unique_ptr<plat::TIndexDef> PSGetDefaultOrder() override;
    plat::TParams* PSGetParams() override;
    plat::TIndexDefs* PSGetIndexDefs(plat::TIndexOptions indexTypes) override;
    bool PSIsSQLBased() override { return true; }
    bool PSIsSQLSupported() override { return true; }
    void PSReset() override { Close(); }
    void PSSetParams(plat::TParams* params) override;
    // The provider's transaction: changes are applied at once, logged, and
    // committed or undone with the log at its end (unless opNoCommit).
    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    bool PSInTransaction() override { return TransactionLogOpen(); }
    // The master this data set is the detail of (OracleDataSetMaster.cpp).
    // Closes the data set; a master whose chain leads back here is refused.
    void SetMaster(TOracleDataSet* master);
    void SetMasterFields(const QString& value);
    void SetDetailFields(const QString& value);
    void AddDetail(TOracleDataSet* detail);
    void RemoveDetail(TOracleDataSet* detail);
    // Refills the variables of every active detail from the current record
    // (nothing while the controls are disabled).
    void UpdateDetailVariables();
    // Configures the link from the dictionary (OracleMasterDetail.h has the
    // prompts): a detail over a nested collection of the master's table, or
    // the field lists of the one foreign key between the two tables, with
    // the detail's top-level condition rewritten when the user agrees.
    void AutoMasterDetail();
    // The collection branch of AutoMasterDetail; true when the master's
    // table has a collection column, whether or not one was chosen.
    bool ConfigureCollectionDetail(TOracleQuery& workQuery, const QString& masterOwner, const QString& masterTable);

protected:
    plat::TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(plat::TRecordBuffer& buffer) override;
    void InternalInitRecord(plat::TRecordBuffer buffer) override;
    int GetRecordSize() override { return dataAreaSize_; }
    plat::TGetResult GetRecord(plat::TRecordBuffer buffer, plat::TGetMode mode, bool doCheck) override;
    void GetBookmarkData(plat::TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(plat::TRecordBuffer buffer, const void* data) override;
    plat::TBookmarkFlag GetBookmarkFlag(plat::TRecordBuffer buffer) override;
    void SetBookmarkFlag(plat::TRecordBuffer buffer, plat::TBookmarkFlag flag) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalSetToRecord(plat::TRecordBuffer buffer) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return records_ != nullptr; }
    void InternalInitFieldDefs() override;
    void InternalAddRecord(plat::TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalRefresh() override;
    bool GetFieldData(plat::TField* field, void* buffer) override;
    void SetFieldData(plat::TField* field, const void* buffer) override;
    void ClearCalcFields(plat::TRecordBuffer buffer) override;
    bool GetCanModify() const override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void CloseBlob(plat::TField* field) override;
    void Loaded() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforeCancel() override;
    void DoAfterCancel() override;
    void DoBeforeScroll() override;
    void DoOnNewRecord() override;
    void DoBeforeClose() override;
    // Calculated fields are not computed for a record under filter test.
    void GetCalcFields(plat::TRecordBuffer buffer) override;
    // A detail that opens with records locks its master's keys.
    void DoAfterOpen() override;

private:
    friend class TOracleBlobStream;
    friend class TChangeLogItem;

    // Opening (OracleDataSetOpen.cpp)
    void addFieldInfo(TOracleQuery& query, int column);
    void expandObjectColumn(TOracleFieldInfo* object);
    static void setCharset(TOracleFieldInfo* info, int charsetId, int charsetForm);
    void applyTypeRules(TOracleFieldInfo* info) const;
    void setWideRule(TOracleFieldInfo* info) const;
    void addFieldDef(const TOracleFieldInfo* info);
    void linkObjectAttributes();
    void bindFieldInfo();
    void applyDictionaryOptions();
    void computeLayout();
    uint8_t* slot(plat::TField* field, uint8_t* buffer) const;
    int32_t valueWidth(plat::TField* field) const;
    // Fetching (OracleDataSetFetch.cpp)
    // A field the fetch fills, with what its slot needs.
    struct FetchColumn {
        plat::TField* Field;
        TOracleFieldInfo* Info;
        int32_t Offset; // of the slot in the data area
        int32_t Width;  // of the value area
        plat::TFieldType Type;
        bool Blob;
    };
    void readRow(uint8_t* buffer);
    void readField(const FetchColumn& column, uint8_t* buffer);
    void storeText(const FetchColumn& column, uint8_t* buffer, const QString& text);
    void storeUTF8(const FetchColumn& column, uint8_t* buffer, const char* data, qsizetype length);
    void storeBlob(const FetchColumn& column, uint8_t* buffer, QByteArray bytes);
    // The field's position in the layout, -1 for a field the data set does
    // not know.
    int layoutIndex(const plat::TField* field) const;
    // A logged insert put back into the list: 1 when one was, 0 when none
    // fits yet, -1 when none is left at the end of the query.
    int offerLoggedInsert(bool atEnd, bool& accepted);
    void finishFetchedRecord(uint8_t* record, bool& accepted);
    void runAfterFetchRecord(uint8_t* record, bool& accepted, bool& stop);
    void fetchAll();
    void copyToBuffer(uint8_t* record, uint8_t* buffer);
    // Editing and locking (OracleDataSetEdit.cpp, OracleDataSetLock.cpp)
    class TempState;
    // The parts of a generated statement, and the LOB locators bound to it.
    struct ColumnSQL {
        QStringList Names, Values, Returning, Binds;
        std::vector<std::pair<std::unique_ptr<TLOBLocator>, TOracleFieldInfo*>> Locators;
    };
    void buildColumnSQL(TOracleQuery& query, TOracleFieldInfo* info, bool inserting, ColumnSQL& out);
    // The SQL of an entry's new value (binding what it needs); empty for an
    // object whose changed attributes went to out.Values as assignments.
    QString columnValueSQL(
        TOracleQuery& query, TOracleFieldInfo* info, bool inserting, const QString& prefix, ColumnSQL& out);
    bool buildUpdateSQL(TOracleQuery& query, ColumnSQL& out);
    bool buildInsertSQL(TOracleQuery& query, ColumnSQL& out);
    void addRowIdReturning(TOracleQuery& query, ColumnSQL& out);
    void bindUpdatingTableVariables(TOracleQuery& query);
    // Declares on the query every variable of the main query that the text
    // names, with its type and value.
    void bindMainQueryVariables(TOracleQuery& query, const QString& text);
    [[noreturn]] void raiseTranslated(QChar action, int errorCode, const QString& text);
    void refreshStoredRecord();
    QString lockColumn();
    // Component (OracleDataSet.cpp)
    void invalidateSQLCaches();
    void reopenIfActive();
    bool isPlatformBuffer(const uint8_t* buffer) const;
    // Master/detail links (OracleDataSetMaster.cpp).
    void SetDetailVariables(uint8_t* masterBuffer = nullptr);
    void RefreshDetails(bool invalidate);
    void UpdateMasterKeyLocks();
    void LockMasterKeyFields(bool releaseOnly);
    void PostDetails();
    void CheckMasterValues();
    void CopyMasterValues();
    bool DetailsHavePendingUpdates() const;
    // Filter and search (OracleFilterDataSet.cpp, OracleDataSetSearch.cpp)
    class FilterScope; // OracleFilterColumn.h
    void parseFilter();
    // The record SearchRecord finds (nullptr when none), without moving.
    uint8_t* findRecord(const QString& keyFields, const Variant& keyValues, int options);
    // Change log (OracleDataSetCache.cpp)
    int loggedDelta(bool transactionEntries, bool shownOnly) const;
    void shiftLoggedInserts(int position, int by);
    // Where an undone delete goes back: its place in fetch order among the
    // records that are not logged inserts.
    int undeletePosition(int32_t recordId, const std::unordered_set<int32_t>& insertIds) const;
    // A data set that goes away cannot refuse to close: its pending cached
    // updates are reported through the data set message hook instead.
    void reportDroppedUpdates();
    // Asks OnClosePendingUpdates about pending cached updates, and refuses
    // with an error unless they are dealt with or dropped.
    void checkPendingUpdatesBeforeClose();

    std::unique_ptr<TOracleQuery> mainQuery_;
    TOracleQuery* workQuery_ = nullptr; // a child of the data set
    TOracleQuery* externalCursor_ = nullptr;
    TOracleQuery* cursorQuery_ = nullptr;    // the owned one or the external one
    std::unique_ptr<TOracleQuery> ownedCursor_;
    TOracleQuery* activeQuery_ = nullptr;
    bool rowsFromCursor_ = false;
    bool ownsCursorQuery_ = false;
    bool mainBlockRun_ = false;
    // The session this data set joined (guarded: the session may go first).
    QPointer<TOracleSession> joinedSession_;

    TSequenceField sequenceField_{this};
    TOracleDictionary dictionary_{this};
    TQBEDefinition qbeDefinition_{this};
    TOracleFieldInfoList fieldInfo_{this};

    // Master/detail
    TOracleDataSet* master_ = nullptr;
    QString masterFields_;
    QString detailFields_;
    // The two texts split into names once, when they are set: every master scroll reads them.
    QStringList masterFieldNames_;
    QStringList detailFieldNames_;
    QList<TOracleDataSet*> details_;
    bool detailsNeedRefresh_ = false;
    bool detailEventsSuppressed_ = false;
    int32_t lastMasterRecordId_ = -1;
    plat::TDataSource ownSource_;
    plat::TMasterDataLink masterLink_{this};

    QString lockPoint_;
    bool posting_ = false;
    bool activationPending_ = false;
    bool insideActivation_ = false;
    bool insideNewRecord_ = false;
    bool qbeMode_ = false;
    bool readOnly_ = false;
    bool unidirectional_ = false;
    QString updatingTable_;
    QString cachedUpdatingTable_;
    bool providerDriven_ = false;
    std::unique_ptr<plat::TParams> providerParams_;
    TStringList keyNames_;
    // The paths of a collection detail's source and their constructors,
    // made on first need (collectionPaths_ empty until then).
    QStringList collectionPaths_, collectionConstructors_;
    QString collectionMasterTable_, collectionCondition_;
    bool collectionInfoMade_ = false;

    // Record cache
    std::unique_ptr<TRecordDataList> records_;
    std::unique_ptr<TBlobList> editBlobs_;
    std::vector<std::unique_ptr<TChangeLogItem>> changeLog_;
    bool transactionLog_ = false;
    std::unordered_map<const uint8_t*, char*> platformBuffers_; // ring buffers and the rowid text each owns
    int recordBufferSize_ = recbuf::HeaderSize;
    int dataAreaSize_ = 0;
    int rowIdColumn_ = -1;
    bool hasRowId_ = false;
    int currentIndex_ = -1;
    int32_t lastRecordId_ = 0;
    uint8_t* fetchBuffer_ = nullptr;
    bool opening_ = false;
    bool freshRow_ = false;
    double bytesBefore_ = 0;
    double bytesAfter_ = 0;
    int queryHits_ = 0;
    bool queryHitsValid_ = false;
    int changedSinceCount_ = 0;
    bool filterSuspended_ = false;
    std::unique_ptr<TExpression> parsedFilter_;
    // Per field (by index): its field information and slot width, made with
    // the layout so that reads and fetches need no lookups.
    std::vector<TOracleFieldInfo*> fieldInfoOf_;
    std::vector<int32_t> widthOf_;
    std::vector<int32_t> offsetOf_;
    std::unordered_map<const plat::TField*, int> fieldIndex_;
    std::vector<FetchColumn> fetchColumns_;

    // Query by example and the provider (OracleDataSetQBE.cpp,
    // OracleDataSetProvider.cpp)
    // The main query's columns by name, described when it has none yet.
    QStringList activeColumnNames();
    TStringList savedQBESQL_;
    bool qbeRewritten_ = false;
    // Controls query-by-example mode changed, with a guard for each.
    struct QBEControl {
        QPointer<QObject> Object;
        plat::IDataAwareControl* Control = nullptr;
        int MaxLength = 0;
    };
    std::vector<QBEControl> qbeFontControls_, qbeColorControls_, qbeLengthControls_;
    std::unique_ptr<plat::TIndexDefs> providerIndexDefs_;
    // The locators of the provider's CLOB and BLOB parameters, each with the
    // parameter's index; written after the statement ran.
    struct ProviderLocator {
        std::unique_ptr<TLOBLocator> Locator;
        int Index;
    };
    std::vector<ProviderLocator> providerLocators_;
    void writeProviderLocators(std::vector<ProviderLocator>& locators, const plat::TParams& params);
    void freeProviderLocators(std::vector<ProviderLocator>& locators) noexcept;
};
