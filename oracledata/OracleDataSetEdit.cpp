// Editing, posting and deleting: the data set writes each posted or deleted
// record to its updating table itself, with statements it generates from the
// changed fields (or lets OnApplyRecord do it), protects them with a
// savepoint of its own, learns the rowid of a new row, and commits when
// CommitOnPost says so. The locks and checks around these are in
// OracleDataSetLock.cpp.

#include "OracleData.h"
#include "OracleUpdatingTable.h"

#include "OracleErrors.h"
#include "OracleLOB.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"

#include "Fields.h"

#include <atomic>

using namespace plat;

namespace {

// On a post, control runs from Post through InternalPost to ApplyRecord, which collects the
// changed columns into one update or insert; InternalDelete assembles its delete itself. Both
// identify the row through BuildKeyWhere, by rowid or by UniqueFields. The server step comes
// first, and the change log and the in-memory record list follow once it has succeeded, so a
// failed statement leaves both as they were. LOB contents may be written in a second step, through
// locators the statement returned, but before the commit. With CachedUpdates no statement is sent
// from here and the change goes straight on to the log and the list.
bool isTextType(TFieldType type) { return type == ftString || type == ftMemo || type == ftWideString; }

} // namespace

// ---------------------------------------------------------------- savepoint and transaction

QString TOracleDataSet::LockPointName()
{
    // Every data set has a savepoint of its own, so that one data set
    // setting its savepoint does not move another's, and rolling back to it
    // undoes only this data set's work.
    if (lockPoint_.isEmpty()) {
        // One counter serves all data sets of the process, and being atomic it gives distinct
        // numbers across threads too: the first to ask gets NORQ__LOCKPOINT1, the next
        // NORQ__LOCKPOINT2. The name is then kept, because the savepoint and the rollback must use
        // the same one.
        static std::atomic<int> next{0};
        lockPoint_ = QStringLiteral("NORQ__LOCKPOINT%1").arg(++next);
    }
    return lockPoint_;
}

// Setting a savepoint again under the same name moves it in Oracle, so a later rollback undoes
// just the work done since the latest call.
void TOracleDataSet::SetLockPoint()
{
    // ApplyRecord derives its lockPointSet flag from the same test. The two must agree, or it
    // would roll back to a savepoint that was not set.
    if (ChangesLogged())
        return;
    TOracleQuery& q = PrepareWorkQuery();
    q.Clear();
    q.SQL().Add(QStringLiteral("savepoint ") + LockPointName());
    q.Execute();
}

// Needs a savepoint set earlier in the same transaction: Oracle reports an error for a name it
// does not know, and a commit discards the name. Callers already handling an error therefore
// swallow what this throws.
void TOracleDataSet::RollbackToLockPoint()
{
    if (ChangesLogged())
        return;
    TOracleQuery& q = PrepareWorkQuery();
    q.Clear();
    q.SQL().Add(QStringLiteral("rollback to savepoint ") + LockPointName());
    q.Execute();
}

// A commit releases the row locks and discards the savepoint, so whatever still depends on either,
// such as writing LOB contents or undoing a failed statement, has to come before this call.
void TOracleDataSet::CommitAfterPost()
{
    if (ChangesLogged() || !CommitOnPost || !Session())
        return;
    Session()->Commit();
}

void TOracleDataSet::RollbackAfterCancel()
{
    // Only this data set's work since its savepoint goes: a rollback of the
    // whole transaction would take other work of the session with it.
    if (ChangesLogged() || !CommitOnPost || !Session())
        return;
    RollbackToLockPoint();
}

// The action opens the message, so callers pass a phrase such as "A delete". A rowid made of
// blanks counts as missing.
void TOracleDataSet::CheckRowId(const QString& rowId, const QString& action) const
{
    if (rowId.trimmed().isEmpty())
        throw Exception(action + QStringLiteral(" cannot be performed without a rowid.\r\n") +
                        QStringLiteral("Provide a rowid in the query or handle this action in the OnApplyRecord event"));
}

// TranslateMessage fills in the text to show, and DatabaseError throws it, so control does not
// return to the caller. An errorCode of 0 goes with conditions detected here, such as a row that
// has vanished, as opposed to errors Oracle reported.
void TOracleDataSet::raiseTranslated(QChar action, int errorCode, const QString& text)
{
    QString message;
    TranslateMessage(action, errorCode, text, message);
    DatabaseError(message);
}

// ---------------------------------------------------------------- statements

void TOracleDataSet::bindUpdatingTableVariables(TOracleQuery& q) { bindMainQueryVariables(q, GetUpdatingTable()); }

// The updating table may be an expression containing variables of the main query. Those found in
// the text are declared on q with the same type and value, so that the generated statement sees
// the same table as the query did.
void TOracleDataSet::bindMainQueryVariables(TOracleQuery& q, const QString& text)
{
    const std::unique_ptr<TStringList> names = FindVariables(text, false);
    for (int i = 0; i < names->Count(); ++i) {
        const int index = mainQuery_->VariableIndex(names->Strings(i));
        // A variable the main query does not have is passed over without an error and stays
        // undeclared on q.
        if (index < 0)
            continue;
        const QString name = mainQuery_->VariableName(index);
        q.DeclareVariable(name, mainQuery_->VariableType(index));
        q.SetVariable(name, mainQuery_->GetVariable(name));
    }
}

// BuildKeyWhere and FindRowId both take their bind types from here, so a key compares the same way
// in the statement and in the rowid lookup.
int TOracleDataSet::KeyVariableType(TField* field) const
{
    // A text bind compares with a CHAR column without blank-padding, so the
    // trimmed value of a CHAR key would match no row: bound as CHAR, it
    // compares as the column does.
    const int column = FieldColumnIndex(field);
    if (column >= 0 && activeQuery_ && activeQuery_->FieldType(column) == SQLT_STR
        && activeQuery_->FieldServerType(column) == SQLT_AFC)
        return SQLT_AVC;
    return FieldOracleType(field);
}

// Appends the where clause for one record, so the text before it must already be in q. Updates and
// deletes ask for old values, because the stored row still has the key it was read with even if
// the user has just changed it.
void TOracleDataSet::BuildKeyWhere(TOracleQuery& q, bool useOldValues)
{
    // Without UniqueFields the rowid identifies the row. An empty rowid is not rejected here;
    // InternalDelete calls CheckRowId for that beforehand.
    if (UniqueFields.trimmed().isEmpty()) {
        q.SQL().Add(QStringLiteral("where rowid = :norq__rowid"));
        q.DeclareVariable(QStringLiteral("norq__rowid"), SQLT_STR);
        q.SetVariable(QStringLiteral("norq__rowid"), Variant(RowId()));
        return;
    }
    const QList<TField*> fields = GetFieldList(UniqueFields);
    if (fields.isEmpty())
        DatabaseError(QStringLiteral("No UniqueFields are present in dataset"), this);
    QString clause = QStringLiteral("where ");
    int number = 0;
    for (TField* field : fields) {
        if (number > 0)
            clause += QStringLiteral("\r\nand ");
        // The number advances for null keys as well, so bind names follow field positions. With
        // keys A, B and C where B is null, the conditions are A = :norq__key1, B is null and C =
        // :norq__key3.
        ++number;
        const Variant value = useOldValues ? field->OldValue() : field->Value();
        const QString column = QuoteSQLName(field->FieldName());
        // Oracle treats an empty string as null, and a comparison with null is never true, so both
        // cases need "is null" to find the row.
        if (value.isClear() || ((field->DataType() == ftString || field->DataType() == ftWideString) &&
                                value.toString().isEmpty())) {
            clause += column + QStringLiteral(" is null");
            continue;
        }
        const QString bind = QStringLiteral("norq__key%1").arg(number);
        clause += column + QStringLiteral(" = :") + bind;
        q.DeclareVariable(bind, KeyVariableType(field));
        q.SetVariable(bind, value);
    }
    q.SQL().Add(clause);
}

// The column (or column.attribute) an entry writes, as SQL text.
static QString columnPath(const TOracleFieldInfo* info, const QString& prefix)
{
    if (info->Kind == TOracleFieldInfo::kAttribute)
        return prefix + QuoteSQLName(info->ColumnName) + QLatin1Char('.') + QuoteSQLName(info->AttributeName);
    return prefix + QuoteSQLName(info->ColumnName);
}

// Adds one column to the statement under construction. For an insert, Names and Values must stay
// in step, since they become the column list and the values list; for an update, Values holds
// complete assignments and Names stays empty.
void TOracleDataSet::buildColumnSQL(TOracleQuery& q, TOracleFieldInfo* info, bool inserting, ColumnSQL& out)
{
    // Attributes of object columns are addressed through the table alias t,
    // which every column then takes.
    const QString prefix = HasObjectColumns() ? QStringLiteral("t.") : QString();
    const QString path = columnPath(info, prefix);
    if (inserting)
        out.Names << path;
    const QString value = columnValueSQL(q, info, inserting, prefix, out);
    // An empty value means that columnValueSQL has already added the assignments for an object's
    // changed attributes itself.
    if (!value.isEmpty())
        out.Values << (inserting ? value : path + QStringLiteral(" = ") + value);
}

// Returns the SQL expression for a value and declares and sets the binds it uses on q. It calls
// itself for the attributes of an object, and what must outlive the call, such as locators and
// returning columns, is gathered in out.
QString TOracleDataSet::columnValueSQL(
    TOracleQuery& q, TOracleFieldInfo* info, bool inserting, const QString& prefix, ColumnSQL& out)
{
    if (info->OracleType == SQLT_NTY) {
        if (info->IsCollection || info->ValueIsEmpty())
            return info->ValueExpression(inserting);
        // A row whose object exists keeps it: only the changed attributes
        // are assigned. Otherwise the constructor makes the whole object.
        const bool whole = inserting || info->OldValueIsEmpty();
        QStringList values;
        for (TOracleFieldInfo* attribute : info->Children) {
            // For a new or formerly null object the attributes are listed in order as constructor
            // arguments, unchanged ones included, because the constructor needs them all. For an
            // existing object, a change to CITY in ADDR with index 5 adds the assignment
            // t.ADDR.CITY = :v5 (quoting aside), and an empty string is returned.
            if (whole) {
                values << columnValueSQL(q, attribute, inserting, prefix, out);
            } else if (attribute->IsModified()) {
                const QString value = columnValueSQL(q, attribute, inserting, prefix, out);
                if (!value.isEmpty())
                    out.Values << columnPath(attribute, prefix) + QStringLiteral(" = ") + value;
            }
        }
        return whole ? info->TypeName + QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')')
                     : QString();
    }
    if (info->ValueIsEmpty())
        return info->ValueExpression(inserting);
    TField* field = info->Field;
    // The bind is named after the entry's index, which keeps names distinct within a statement:
    // the entry with index 7 binds as :v7.
    const QString bind = QStringLiteral("v%1").arg(info->Index());
    const int type = info->OracleType;
    QString value = QLatin1Char(':') + bind;
    // A temporary LOB is filled before the statement runs and bound as an ordinary value. Without
    // one, the statement stores an empty LOB and returns its locator, through which ApplyRecord
    // writes the contents afterwards. XML always takes the first way, because createxml needs the
    // complete text while the statement executes.
    const bool temporary = info->IsXMLType || UseTemporaryLOBs();
    if (info->IsXMLType)
        value = QStringLiteral("sys.xmltype.createxml(:") + bind + QLatin1Char(')');
    else if (type == SQLT_CLOB && !temporary)
        value = QStringLiteral("empty_clob()");
    else if (IsBinaryLOBType(type) && !temporary)
        value = QStringLiteral("empty_blob()");
    q.DeclareVariable(bind, type);
    // The character set is set on the bind before the value, and just for text held as UTF-16 or
    // UTF-8.
    if ((type == SQLT_STR || type == SQLT_LNG) && (info->IsUTF16 || info->IsUTF8))
        q.SetVariableCharset(bind, info->CharsetForm, info->CharsetId);
    TOracleBlob* blob = editBlobs_ && field ? editBlobs_->BlobByField(field) : nullptr;
    if (type == SQLT_LNG && blob) {
        // The edit buffer holds bytes. For a wide column two bytes make one UTF-16 unit, so 10
        // bytes become a string of length 5; otherwise the bytes are bound as ANSI text.
        const QByteArray bytes = blob->Value;
        q.SetVariable(bind, info->Wide ? Variant(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                                                      bytes.size() / 2))
                                       : Variant::fromAnsi(bytes));
    } else if (type == SQLT_LBI && blob) {
        // PrepareStore puts the form to be written into Stored. It is dropped again once the
        // variable has been set, so that the record does not hold on to a second copy.
        blob->PrepareStore();
        q.SetVariable(bind, Variant::fromBytes(blob->Stored));
        blob->ClearStored();
    } else if (IsLOBType(type)) {
        std::unique_ptr<TLOBLocator> locator;
        // National character data needs an NCLOB locator; the column's own type says just CLOB, so
        // the charset form decides.
        const int lobType = type == SQLT_CLOB && info->CharsetForm == SQLCS_NCHAR ? QZ_TYPE_NCLOB : type;
        if (temporary) {
            locator = TLOBLocator::CreateTemporary(Session(), lobType,
                                                   Session()->Preferences().TemporaryLOB() == tlCache);
            if (type == SQLT_CLOB && (info->IsUTF16 || info->IsUTF8)) {
                locator->SetCharSetForm(uint8_t(info->CharsetForm));
                locator->SetCharSetId(1000);
            }
            if (blob)
                WriteBlobToLocator(*locator, *blob, *info);
        } else {
            locator = std::make_unique<TLOBLocator>(Session(), lobType);
            // Returning and Binds grow together, since the n-th returned column goes into the n-th
            // bind.
            out.Returning << columnPath(info, prefix);
            out.Binds << QLatin1Char(':') + bind;
        }
        q.SetComplexVariable(bind, locator.get());
        // The query is given a bare pointer, while ownership moves to out. The locator therefore
        // survives this call and must stay alive until the statement has executed and, if it is
        // not temporary, until its contents have been written.
        out.Locators.push_back({std::move(locator), info});
    } else {
        Variant v = field->Value();
        if (isTextType(field->DataType()) || field->DataType() == ftOraClob)
            v = TrimStringValue(v);
        q.SetVariable(bind, v);
    }
    return value;
}

// The entries an update or insert visits: columns with a data field, and
// object columns (their attributes' fields hold the values).
static bool writtenColumn(const TOracleFieldInfo* info)
{
    // Attribute entries match neither case. They are reached through the Children of their object
    // column, and visiting them here as well would write them twice.
    if (info->Kind == TOracleFieldInfo::kColumn)
        return info->Field && info->Field->FieldKind() == fkData && info->OracleType != SQLT_NTY;
    return info->Kind == TOracleFieldInfo::kColumnWithoutField && info->OracleType == SQLT_NTY && !info->IsCollection;
}

// Builds the update from modified columns alone. Returns false when none of them can be written,
// and q then holds no statement to execute.
bool TOracleDataSet::buildUpdateSQL(TOracleQuery& q, ColumnSQL& out)
{
    // Clearing has to come first, because buildColumnSQL declares variables on q before any text
    // is added.
    q.Clear();
    for (int i = 1; i < fieldInfo_.Count(); ++i) {
        TOracleFieldInfo* info = fieldInfo_.Items(i);
        if (writtenColumn(info) && info->IsModified())
            buildColumnSQL(q, info, false, out);
    }
    if (out.Values.isEmpty())
        return false;
    q.SQL().Add(
        QStringLiteral("update ") + GetUpdatingTable() + (HasObjectColumns() ? QStringLiteral(" t") : QString()));
    q.SQL().Add(QStringLiteral("set ") + out.Values.join(QStringLiteral(", ")));
    bindUpdatingTableVariables(q);
    // The where clause must precede the returning clause in the text. It also declares
    // :norq__rowid when the rowid is the key, which addRowIdReturning takes into account.
    BuildKeyWhere(q, true);
    addRowIdReturning(q, out);
    return true;
}

// Builds the insert from columns that have a value or a default expression of their own. Returns
// false when there are none, in which case nothing should be executed.
bool TOracleDataSet::buildInsertSQL(TOracleQuery& q, ColumnSQL& out)
{
    q.Clear();
    for (int i = 1; i < fieldInfo_.Count(); ++i) {
        TOracleFieldInfo* info = fieldInfo_.Items(i);
        // A column whose expression would be plain null is left out instead of being inserted as
        // null, because Oracle applies a column's default just when the column is not named.
        if (writtenColumn(info) && (!info->ValueIsEmpty() || info->ValueExpression(true) != QLatin1String("null")))
            buildColumnSQL(q, info, true, out);
    }
    if (out.Values.isEmpty())
        return false;
    q.SQL().Add(
        QStringLiteral("insert into ") + GetUpdatingTable() + (HasObjectColumns() ? QStringLiteral(" t") : QString()));
    bindUpdatingTableVariables(q);
    q.SQL().Add(QStringLiteral("  (") + out.Names.join(QStringLiteral(", ")) + QLatin1Char(')'));
    q.SQL().Add(QStringLiteral("values"));
    q.SQL().Add(QStringLiteral("  (") + out.Values.join(QStringLiteral(", ")) + QLatin1Char(')'));
    addRowIdReturning(q, out);
    return true;
}

// Completes the statement with what it has to hand back. With one LOB column DOC at index 4 and no
// UniqueFields, the text reads: returning DOC, rowid into :v4, :norq__rowid.
void TOracleDataSet::addRowIdReturning(TOracleQuery& q, ColumnSQL& out)
{
    // A release 7 client has no returning clause; it reports a new row's
    // rowid itself.
    if (UniqueFields.trimmed().isEmpty() && Session() && Session()->OCI8Mode()) {
        out.Returning << QStringLiteral("rowid");
        out.Binds << QStringLiteral(":norq__rowid");
        // In an update the where clause has already declared this variable and given it the
        // current rowid. The same bind then carries the old rowid in and the resulting one out, so
        // it must not be declared anew.
        if (q.VariableIndex(QStringLiteral("norq__rowid")) < 0)
            q.DeclareVariable(QStringLiteral("norq__rowid"), SQLT_STR);
    }
    if (!out.Returning.isEmpty())
        q.SQL().Add(QStringLiteral("returning ") + out.Returning.join(QStringLiteral(", ")) + QStringLiteral(" into ") +
                    out.Binds.join(QStringLiteral(", ")));
}

// Serves both kinds of locator: temporary ones before the statement runs, returned ones after it.
// The conversions match those for LONG columns: stored form for binary data, UTF-16 for wide text,
// plain bytes for the rest.
void TOracleDataSet::WriteBlobToLocator(TLOBLocator& locator, TOracleBlob& blob, const TOracleFieldInfo& info)
{
    // Nothing needs writing for an empty value, as the LOB was created empty.
    if (blob.Value.isEmpty())
        return;
    if (IsBinaryLOBType(locator.LOBType())) {
        blob.PrepareStore();
        locator.SetAsString(blob.Stored);
        blob.ClearStored();
    } else if (info.Wide) {
        locator.SetAsWideString(
            QString::fromUtf16(reinterpret_cast<const char16_t*>(blob.Value.constData()), blob.Value.size() / 2));
    } else {
        locator.SetAsString(blob.Value);
    }
}

// ---------------------------------------------------------------- applying a record

bool TOracleDataSet::ApplyRecord()
{
    uint8_t* buffer = nullptr;
    if (!ActiveRecordBuffer(buffer))
        return false;
    const bool updating = State() == dsEdit;
    const QChar action = updating ? QLatin1Char('U') : QLatin1Char('I');
    bool something = false;
    for (int f = 0; f < FieldCount(); ++f) {
        TField* field = Fields()[f];
        if (field->FieldKind() != fkData)
            continue;
        // One changed data field is enough for an update. An insert needs a field with content,
        // and a blob field without bytes does not count as one.
        if (updating ? FieldModified(field) : !FieldIsEmpty(*field) && !(field->IsBlob() && field->AsBytes().isEmpty())) {
            something = true;
            break;
        }
    }
    if (CachedUpdates || !something) {
        // With nothing to write, the row locked when editing began would stay locked. The commit
        // ends that, provided CommitOnPost is set.
        if (LockingMode == lmLockImmediate && !CachedUpdates)
            CommitAfterPost();
        return false;
    }
    // Stays false until the savepoint step is over, so an error in that step does not cause a
    // rollback to a savepoint that may not exist.
    bool lockPointSet = false;
    ColumnSQL columns;
    try {
        if (updating && (LockingMode == lmCheckImmediate || LockingMode == lmLockDelayed)) {
            LockOrCheckRecord(false);
        } else {
            SetLockPoint();
        }
        lockPointSet = !ChangesLogged();
        QString newRowId;
        // A handler that returns true has replaced the generated statement. For an insert it
        // supplies the rowid, which is stored in the record so that later edits can find the row.
        if (FireApplyRecord(action, newRowId)) {
            if (!updating)
                SetRecordRowId(buffer, newRowId);
        } else {
            if (!updating)
                InitCollectionColumns();
            TOracleQuery& q = PrepareWorkQuery();
            if (updating ? buildUpdateSQL(q, columns) : buildInsertSQL(q, columns)) {
                q.Execute();
                // An update that matches no row means the record is gone from the table, which
                // would otherwise pass for success.
                if (updating && q.RowsProcessed() == 0)
                    raiseTranslated(action, 0, OracleDataMessages::RecordDeleted);
                // A key that is not unique after all must not change several
                // rows at once.
                if (q.RowsProcessed() > 1)
                    DatabaseError(QStringLiteral("%1 rows would change: the record's key is not unique")
                                      .arg(q.RowsProcessed()));
                // With UniqueFields no rowid is returned by the statement, so a new row is looked
                // up by its key. The new values are used, as an inserted record has no old ones.
                if (!UniqueFields.trimmed().isEmpty()) {
                    if (!updating) {
                        QString rowId;
                        FindRowId(false, rowId);
                        SetRecordRowId(buffer, rowId);
                    }
                } else if (Session()->OCI8Mode()) {
                    // Updates take the returned rowid as well, since Oracle can move a row to
                    // another partition when its key changes, and the rowid then changes with it.
                    SetRecordRowId(buffer, q.GetVariable(QStringLiteral("norq__rowid")).toString());
                } else if (!updating) {
                    SetRecordRowId(buffer, q.LastRowId());
                }
                // Returned locators point at the LOBs just stored in the row. Oracle allows
                // writing through them while the row is locked by this transaction, hence before
                // CommitAfterPost; temporary ones were filled earlier.
                for (auto& [locator, info] : columns.Locators) {
                    if (locator->IsTemporary())
                        continue;
                    if (TOracleBlob* blob = editBlobs_->BlobByField(info->Field))
                        WriteBlobToLocator(*locator, *blob, *info);
                }
            }
            ReleaseWorkQuery();
        }
        columns.Locators.clear();
        CommitAfterPost();
    } catch (const std::exception& e) {
        // Undoes the statement and any partial LOB writes, but leaves earlier work in the
        // transaction alone. Errors raised above after a statement had already changed rows depend
        // on this.
        if (lockPointSet) {
            try {
                RollbackToLockPoint();
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
        columns.Locators.clear();
        if (const auto* oracle = dynamic_cast<const EOracleError*>(&e))
            raiseTranslated(action, oracle->ErrorCode, oracle->Message);
        throw;
    }
    return true;
}

bool TOracleDataSet::IsCollectionSource() { return master_ && IsCollectionSourceText(GetUpdatingTable()); }

// Works out, once per data set, which object and collection types lie along the paths to the
// nested table, and keeps a constructor text for each.
void TOracleDataSet::PrepareCollectionInfo()
{
    if (collectionInfoMade_ || !IsCollectionSource())
        return;
    // Set before the work starts, so an invalid source or a failed describe is not tried again for
    // each insert.
    collectionInfoMade_ = true;
    collectionPaths_.clear();
    collectionConstructors_.clear();
    const TCollectionSource source = ParseCollectionSource(GetUpdatingTable());
    if (!source.Valid)
        return;
    collectionPaths_ = source.Paths;
    collectionMasterTable_ = source.MasterTable;
    collectionCondition_ = source.Condition;
    try {
        TOracleQuery& q = PrepareWorkQuery(true);
        q.Clear();
        q.SQL().Add(CollectionDescribeSQL(source));
        q.Describe();
        for (int i = 0; i < q.FieldCount(); ++i) {
            const QString type = q.FieldTypeName(i);
            // Stopping at the first column without a named type keeps the constructors aligned
            // with the paths: entry n always belongs to path n.
            if (q.FieldType(i) != SQLT_NTY || type.isEmpty())
                break;
            // The last column is the collection itself and those before it are the objects that
            // contain it. With three columns, 0 and 1 get object constructors sized by their
            // attribute count, and 2 gets a collection constructor.
            if (i + 1 < q.FieldCount()) {
                TOracleObject object(Session(), type);
                collectionConstructors_ << ObjectConstructorText(type, object.AttrCount());
            } else {
                collectionConstructors_ << CollectionConstructorText(type);
            }
        }
    } catch (const std::exception&) {
        // The block initialises as many paths as have their types.
    }
    ReleaseWorkQuery();
}

// Runs a block on the server that initialises the collection's path in the master row. Does
// nothing for an ordinary table or when no constructor could be determined.
void TOracleDataSet::InitCollectionColumns()
{
    if (!IsCollectionSource())
        return;
    PrepareCollectionInfo();
    if (collectionConstructors_.isEmpty())
        return;
    TCollectionSource source;
    source.Paths = collectionPaths_;
    source.MasterTable = collectionMasterTable_;
    source.Condition = collectionCondition_;
    TOracleQuery& q = PrepareWorkQuery();
    q.Clear();
    for (const QString& line : CollectionInitBlock(source, collectionConstructors_))
        q.SQL().Add(line);
    // The block may mention main query variables, so they are searched for in its finished text;
    // binding has to wait until the last line has been added.
    bindMainQueryVariables(q, q.SQLText());
    q.Execute();
    ReleaseWorkQuery();
}

// Finds a key constraint first and then its columns. Returns null if there is no constraint, if
// the lookup fails or, with checkFields, if a key column has no field in the data set, since part
// of a key does not identify a row.
std::unique_ptr<TStringList> TOracleDataSet::KeyColumns(
    TOracleQuery& q, const QString& owner, const QString& table, bool checkFields)
{
    try {
        q.Clear();
        for (const QString& line : KeyConstraintSQL())
            q.SQL().Add(line);
        q.DeclareVariable(QStringLiteral("owner"), SQLT_STR);
        q.SetVariable(QStringLiteral("owner"), Variant(owner));
        q.DeclareVariable(QStringLiteral("table_name"), SQLT_STR);
        q.SetVariable(QStringLiteral("table_name"), Variant(table));
        q.Execute();
        if (q.Eof())
            return nullptr;
        const QString constraint = q.FieldAsString(0);
        q.SQL().Clear();
        for (const QString& line : KeyColumnsSQL())
            q.SQL().Add(line);
        q.DeclareVariable(QStringLiteral("constraint_name"), SQLT_STR);
        q.SetVariable(QStringLiteral("constraint_name"), Variant(constraint));
        q.Execute();
        auto columns = std::make_unique<TStringList>();
        for (; !q.Eof(); q.Next()) {
            const QString column = q.FieldAsString(0);
            if (checkFields && !FindField(column))
                return nullptr;
            columns->Add(column);
        }
        return columns->Count() > 0 ? std::move(columns) : nullptr;
    } catch (const std::exception&) {
        // Without the dictionary's answer there is no key to go by.
        return nullptr;
    }
}

// Explicit UniqueFields take precedence over the dictionary. An empty result is an error, but
// without a rowid in the query the list is left untouched.
void TOracleDataSet::LoadKeyFields(TStringList& list)
{
    if (!hasRowId_)
        return;
    list.Clear();
    if (!UniqueFields.trimmed().isEmpty()) {
        for (const TField* field : GetFieldList(UniqueFields))
            list.Add(field->FieldName());
    } else {
        QString owner, table;
        ResolveTableName(GetUpdatingTable(), owner, table);
        if (!table.isEmpty()) {
            std::unique_ptr<TStringList> columns = KeyColumns(PrepareWorkQuery(true), owner, table, true);
            ReleaseWorkQuery();
            if (columns)
                list.Assign(*columns);
        }
    }
    if (list.Count() == 0)
        DatabaseError(QStringLiteral("Primary or Unique key columns must be included"), this);
}

// Looks the rowid up by the key columns and insists on exactly one row. With no key names, or with
// a key column that has no field, rowId comes back empty and no error is raised.
void TOracleDataSet::FindRowId(bool useOldValues, QString& rowId)
{
    rowId.clear();
    if (keyNames_.Count() == 0)
        return;
    std::vector<TRowIdKey> keys;
    QList<TField*> fields;
    for (int i = 0; i < keyNames_.Count(); ++i) {
        TField* field = FindField(keyNames_.Strings(i));
        if (!field)
            return;
        const Variant value = useOldValues ? field->OldValue() : field->Value();
        // A null key is flagged so that the lookup can test for null. Its variable name then comes
        // back empty and the loop below binds nothing for it; keys, fields and Variables share the
        // same positions.
        keys.push_back({keyNames_.Strings(i), value.isClear() || (isTextType(field->DataType()) && value.toString().isEmpty())});
        fields << field;
    }
    const TRowIdLookup lookup = RowIdLookupSQL(GetUpdatingTable(), keys);
    TOracleQuery& q = PrepareWorkQuery(true);
    q.Clear();
    for (const QString& line : lookup.Lines)
        q.SQL().Add(line);
    for (int i = 0; i < fields.size(); ++i) {
        const QString& name = lookup.Variables.at(i);
        if (name.isEmpty())
            continue;
        q.DeclareVariable(name, KeyVariableType(fields[i]));
        q.SetVariable(name, useOldValues ? fields[i]->OldValue() : fields[i]->Value());
    }
    q.Execute();
    if (q.Eof())
        throw Exception(QStringLiteral("Error determining ROWID: no record found"));
    rowId = q.FieldAsString(0);
    // A second fetch shows whether the key is ambiguous, in which case the rowid just read might
    // belong to another record.
    q.Next();
    if (!q.Eof())
        throw Exception(QStringLiteral("Error determining ROWID: more than one record found"));
    ReleaseWorkQuery();
}

// ---------------------------------------------------------------- client-side constraint checks

bool TOracleDataSet::IsLinkOrSequenceField(const QString& name) const
{
    if (master_)
        for (const QString& detail : detailFields_.split(QLatin1Char(';')))
            if (detail.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return sequenceField_.IsSequenceField(name);
}

// Has two uses. With a field it checks constraints that depend on that one column; with null it
// checks the remaining ones for the whole record, which InternalPost requests for cached updates
// because no statement is sent then that would let the server check them.
void TOracleDataSet::EnforceConstraints(TField* field)
{
    if (!dictionary_.EnforceConstraints || !hasRowId_)
        return;
    if (field && (field->FieldKind() != fkData || IsLinkOrSequenceField(field->FieldName()) || FieldIsEmpty(*field)))
        return;
    TOracleTableInfo* table = GetTableInfo();
    table->LoadConstraints(this);
    if (!table->Constraints())
        return;
    const bool inserting = State() == dsInsert;
    for (const auto& constraint : *table->Constraints()) {
        constraint->Load(this);
        if (dictionary_.DisabledConstraints().IndexOf(constraint->ConstraintName) >= 0)
            continue;
        const QString editable = constraint->EditableColumn(this);
        // EditableColumn can also give an empty name or "*"; neither names a single column, so
        // those constraints wait for the record check.
        const bool single = !editable.isEmpty() && editable != QLatin1String("*");
        if (field) {
            if (single && editable.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                constraint->Check(this);
            continue;
        }
        // A constraint of one editable column was checked as it was typed.
        if (single)
            continue;
        bool excluded = false;
        TField* firstChanged = nullptr;
        for (int i = 0; i < constraint->Columns.Count() && !excluded; ++i) {
            TField* column = FindField(constraint->Columns.Strings(i));
            if (!column)
                continue;
            const bool empty = FieldIsEmpty(*column);
            // Some constraints cannot be judged here: a column may not be a data field, or its
            // value may still have to come from a server-side sequence. A foreign key with a null
            // column is satisfied in Oracle, so one on DEPT and LOC is skipped while LOC is empty.
            excluded = column->FieldKind() != fkData ||
                       (sequenceField_.ApplyMoment == amOnServer && sequenceField_.IsSequenceField(column->FieldName()) &&
                        empty) ||
                       (constraint->Kind == TOracleConstraintInfo::kForeignKey && empty);
            // Remembers the first column the user filled in or changed. If there is none, the
            // constraint is skipped; if the check fails, the focus goes to this field.
            if (!firstChanged && !IsLinkOrSequenceField(column->FieldName()) &&
                (inserting ? !empty : FieldModified(column)))
                firstChanged = column;
        }
        if (excluded || !firstChanged)
            continue;
        try {
            constraint->Check(this);
        } catch (...) {
            firstChanged->FocusControl();
            throw;
        }
    }
}

// ---------------------------------------------------------------- post, add, delete, edit, cancel

void TOracleDataSet::Post()
{
    // While a master is posting its own new record, a Post of the detail is ignored. The detail
    // row would refer to a master row that may not be on the server yet.
    if (master_ && master_->posting_ && master_->State() == dsInsert)
        return;
    if (qbeMode_)
        throw Exception(OracleDataMessages::QBENotAllowed);
    // Details read this flag on their master, so it has to be reset on failure too; left set, it
    // would make them ignore later posts.
    posting_ = true;
    try {
        TDataSet::Post();
    } catch (...) {
        posting_ = false;
        throw;
    }
    posting_ = false;
}

void TOracleDataSet::InternalPost()
{
    TDataSet::InternalPost();
    if (qbeMode_)
        throw Exception(OracleDataMessages::QBENotAllowed);
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsEdit) {
        if (CachedUpdates)
            EnforceConstraints(nullptr);
        const bool applied = ApplyRecord();
        const int index = currentIndex_ < 0 ? 0 : currentIndex_;
        // The log needs the record as it was, so the call must come before StoreRecordInList
        // overwrites it with the edited buffer.
        LogChange(records_->VisibleRecord(index), buffer, index, -1, QLatin1Char('U'));
        StoreRecordInList(buffer, index);
        if (applied && RefreshOptions.contains(roAfterUpdate))
            refreshStoredRecord();
        return;
    }
    // Applied before the constraint checks and the insert, so that both see the sequence value.
    if (sequenceField_.ApplyMoment == amOnPost)
        sequenceField_.Apply();
    if (CachedUpdates)
        EnforceConstraints(nullptr);
    InternalAddRecord(buffer, GetBookmarkFlag(buffer) == bfEOF);
    // Detail records entered with the new record belong to it: the details
    // are not queried again for it.
    for (TOracleDataSet* detail : details_)
        detail->lastMasterRecordId_ = recbuf::RecordId(buffer);
}

// Sends the record first and adds it to the list afterwards, so a rejected insert leaves no row
// behind. It accepts just the active buffer, because ApplyRecord reads that one.
void TOracleDataSet::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    if (buffer != ActiveBuffer())
        throw Exception(QStringLiteral("InternalAddRecord: b <> buffer"));
    if (append)
        InternalLast();
    const bool applied = ApplyRecord();
    const bool view = FilteredViewActive();
    int index = currentIndex_;
    if (index < 0 || index > records_->VisibleCount())
        index = records_->VisibleCount();
    uint8_t* record = records_->NewRecord(index, view);
    recbuf::SetBlobList(record, nullptr);
    recbuf::ForgetRowId(record);
    // The new id is put in the buffer before StoreRecordInList and LogChange, so the stored record
    // and its log entry carry the same one.
    recbuf::SetRecordId(buffer, ++lastRecordId_);
    recbuf::SetBookmarkFlag(buffer, uint8_t(bfCurrent));
    // With a filtered view the position counts visible records; without one it is taken from where
    // the list actually placed the record.
    currentIndex_ = view ? index : records_->IndexOf(record);
    StoreRecordInList(buffer, currentIndex_);
    LogChange(nullptr, buffer, currentIndex_, recbuf::RecordId(buffer), QLatin1Char('I'));
    if (!CachedUpdates)
        ++changedSinceCount_;
    // Defaults and server-side sequences produce values the client has not seen, so the row is
    // read back even if roAfterInsert is not set.
    if (applied && (HasDefaultExpressions() || sequenceField_.ApplyMoment == amOnServer ||
                    RefreshOptions.contains(roAfterInsert)))
        refreshStoredRecord();
}

void TOracleDataSet::refreshStoredRecord()
{
    const int index = currentIndex_ < 0 ? 0 : currentIndex_;
    if (!records_ || index >= records_->VisibleCount())
        return;
    LockRefreshCheck(false, false, records_->VisibleRecord(index), RefreshOptions.contains(roAllFields), true);
}

// Deletes on the server unless updates are cached, and then removes the record from the list. An
// exception leaves before the list is touched, so the record stays visible.
void TOracleDataSet::InternalDelete()
{
    if (qbeMode_)
        throw Exception(OracleDataMessages::QBENotAllowed);
    uint8_t* buffer = nullptr;
    if (!ActiveRecordBuffer(buffer))
        return;
    bool locked = false;
    try {
        if (!CachedUpdates) {
            if (LockingMode != lmNone) {
                LockOrCheckRecord(false);
                locked = true;
            }
            QString rowId;
            if (!FireApplyRecord(QLatin1Char('D'), rowId)) {
                TOracleQuery& q = PrepareWorkQuery();
                q.Clear();
                // Comparing with an empty rowid would match no row and be reported as a record
                // already deleted, so the missing rowid is named as the cause first.
                if (UniqueFields.trimmed().isEmpty())
                    CheckRowId(RowId(), QStringLiteral("A delete"));
                q.SQL().Add(QStringLiteral("delete from ") + GetUpdatingTable());
                bindUpdatingTableVariables(q);
                BuildKeyWhere(q, true);
                q.Execute();
                if (q.RowsProcessed() == 0)
                    raiseTranslated(QLatin1Char('D'), 0, OracleDataMessages::RecordDeleted);
                if (q.RowsProcessed() > 1)
                    DatabaseError(QStringLiteral("%1 rows would be deleted: the record's key is not unique")
                                      .arg(q.RowsProcessed()));
                ReleaseWorkQuery();
            }
            CommitAfterPost();
        } else if ((LockingMode == lmLockImmediate || LockingMode == lmCheckImmediate) &&
                   !FindLogEntryById(recbuf::RecordId(buffer))) {
            LockOrCheckRecord(LockingMode == lmCheckImmediate);
        }
    } catch (const std::exception& e) {
        if (locked) {
            try {
                RollbackToLockPoint();
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
        if (const auto* oracle = dynamic_cast<const EOracleError*>(&e))
            raiseTranslated(QLatin1Char('D'), oracle->ErrorCode, oracle->Message);
        throw;
    }
    // Logging precedes the removal, because it takes the stored record and its index from the
    // list.
    LogChange(records_->VisibleRecord(currentIndex_), nullptr, currentIndex_, -1, QLatin1Char('D'));
    records_->DeleteRecord(currentIndex_, true);
    UpdateMasterKeyLocks();
    if (!CachedUpdates)
        --changedSinceCount_;
}

// Locks, checks or rereads the row as LockingMode and RefreshOptions ask. With lmLockDelayed or
// lmNone and no roBeforeEdit, nothing happens until the post.
void TOracleDataSet::InternalEdit()
{
    uint8_t* buffer = nullptr;
    if (!ActiveRecordBuffer(buffer))
        return;
    const bool refresh = RefreshOptions.contains(roBeforeEdit);
    if ((LockingMode == lmLockDelayed || LockingMode == lmNone) && !refresh)
        return;
    // The record already has pending changes; rereading it would replace them with the server's
    // values.
    if (FindLogEntryById(recbuf::RecordId(buffer)))
        return;
    if (!refresh) {
        LockOrCheckRecord(LockingMode == lmCheckImmediate);
        return;
    }
    const int index = currentIndex_ < 0 ? 0 : currentIndex_;
    uint8_t* stored = records_->VisibleRecord(index);
    // A false result ends the method before the copy, so the edit buffer keeps the values it had.
    if (!LockRefreshCheck(LockingMode == lmLockImmediate, false, stored, RefreshOptions.contains(roAllFields), true))
        return;
    // The edit starts from the values just read.
    for (int f = 0; f < FieldCount(); ++f) {
        TField* field = Fields()[f];
        if (field->IsBlob() || field->FieldNo() <= 0)
            continue;
        const int at = layoutIndex(field);
        if (at < 0)
            continue;
        // One byte beyond the field's width is copied with the value. Source and target share the
        // same record layout, so a single offset serves both.
        const size_t width = size_t(widthOf_[size_t(at)]) + 1;
        const size_t offset = size_t(recbuf::HeaderSize + offsetOf_[size_t(at)]);
        std::memcpy(buffer + offset, stored + offset, width);
    }
}

void TOracleDataSet::InternalCancel()
{
    // Of the locking modes, lmLockImmediate is the one that locks the row when editing starts. An
    // insert has no row to lock, so cancelling it needs no rollback.
    if (LockingMode != lmLockImmediate || CachedUpdates || State() == dsInsert)
        return;
    try {
        RollbackAfterCancel();
    } catch (const Exception& e) {
        DatabaseError(e.Message);
    }
}
