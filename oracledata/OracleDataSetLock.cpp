// Locking, refreshing and checking one record: a statement built around the
// record's rowid locks the row (nowait), reads it again to refresh the
// record, or compares it with the values fetched earlier to find out that
// somebody else changed or deleted it.

#include "OracleData.h"
#include "OracleUpdatingTable.h"
#include "OracleValueCompare.h"

#include "OracleErrors.h"
#include "OracleQuery.h"

#include "Fields.h"

using namespace plat;

// Restores the data set's state however the block is left.
class TOracleDataSet::TempState {
public:
    // SetTempState hands back the state it replaced, and old_ keeps it for the destructor, so
    // these scopes can be nested.
    TempState(TOracleDataSet& dataSet, TDataSetState state) : dataSet_(dataSet), old_(dataSet.SetTempState(state)) {}
    ~TempState() { dataSet_.RestoreState(old_); }
    TempState(const TempState&) = delete;
    TempState& operator=(const TempState&) = delete;

private:
    TOracleDataSet& dataSet_;
    TDataSetState old_;
};

// Pairs each data field's origin with its column name, or with the field name when there is no
// field info, and lets LockColumnName choose by the table's columns.
QString TOracleDataSet::lockColumn()
{
    // "for update of" needs a column of the updating table: a select-list
    // alias is none.
    std::vector<TLockFieldColumn> fields;
    for (int f = 0; f < FieldCount(); ++f) {
        TField* field = Fields()[f];
        if (field->FieldKind() != fkData)
            continue;
        const TOracleFieldInfo* info = FieldInfoOfField(fieldInfo_, field);
        fields.push_back({field->Origin, info ? info->ColumnName : field->FieldName()});
    }
    if (fields.empty())
        DatabaseError(Name() + QStringLiteral(": No data fields"));
    QStringList columns;
    try {
        TOracleTableInfo* table = GetTableInfo();
        if (!table->Columns())
            table->LoadColumns();
        if (table->Columns())
            for (const auto& column : *table->Columns())
                columns << column->ColumnName;
    } catch (const Exception&) {
        // Without the table's columns the lock takes the whole row.
    }
    return LockColumnName(fields, columns);
}

// A null record means the current one. The result is true only when a refresh changed some field;
// a deleted, locked or changed record is reported by an error. FireApplyRecord is asked first, and
// each task it takes over is dropped from the work done here.
bool TOracleDataSet::LockRefreshCheck(bool lock, bool check, uint8_t* record, bool ownSQL, bool refresh)
{
    const QString rowId = record ? GetRecordRowId(record) : RowId();
    bool lockPointSet = false;
    bool result = false;
    try {
        if (lock) {
            SetLockPoint();
            // With logged changes the mark stays false, so an error further down does not roll
            // back to the lock point.
            lockPointSet = !ChangesLogged();
        }
        QString unused;
        if (refresh) {
            TempState scope(*this, dsNewValue);
            if (FireApplyRecord(QLatin1Char('R'), unused))
                refresh = false;
        }
        if (lock || check) {
            // A handler that takes the lock takes the check with it. If it declines, the separate
            // question below can still remove the check and leave the lock to be done here.
            if (FireApplyRecord(QLatin1Char('L'), unused)) {
                lock = false;
                check = false;
            }
        }
        if (check && FireApplyRecord(QLatin1Char('C'), unused))
            check = false;
        if (!(lock || check || refresh))
            return false;
        CheckRowId(rowId, QStringLiteral("A lock, refresh or check"));
        TOracleQuery& q = PrepareWorkQuery();
        q.SetStringFieldsOnly(StringFieldsOnly());
        q.Clear();
        q.DeclareVariable(QStringLiteral("norq__rowid"), SQLT_STR);
        q.SetVariable(QStringLiteral("norq__rowid"), Variant(rowId));
        if (ownSQL) {
            const QString alias = GetTableAlias();
            const QString sql = SQLTextBeforeQBE();
            // The lock column is worked out only when locking, since finding it may load the
            // table's columns.
            for (const QString& line : RecordStatementFromSQL(sql, alias, lock ? lockColumn() : QString(), lock))
                q.SQL().Add(line);
            bindMainQueryVariables(q, q.SQLText());
        } else {
            for (const QString& line : RecordStatementFromTable(GetUpdatingTable(), lock))
                q.SQL().Add(line);
            bindUpdatingTableVariables(q);
        }
        q.Execute();
        // No row for this rowid means that the record is gone. For a plain refresh that is no
        // error: the result simply stays false.
        if ((lock || check) && q.Eof())
            raiseTranslated(QLatin1Char('L'), 0, OracleDataMessages::RecordDeleted);
        if (refresh && !q.Eof()) {
            uint8_t* active = nullptr;
            if (record || ActiveRecordBuffer(active))
                result = RefreshRecordFromQuery(q);
        }
        if (check && RecordChangedOnServer(q)) {
            if (lock)
                RollbackToLockPoint();
            // Cleared before the error is raised, because the catch block below receives that
            // error too and would otherwise roll back a second time.
            lockPointSet = false;
            raiseTranslated(QLatin1Char('L'), 0, OracleDataMessages::RecordChanged);
        }
        ReleaseWorkQuery();
    } catch (const std::exception& e) {
        if (lockPointSet) {
            try {
                RollbackToLockPoint();
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
        // Oracle error 54 is the answer to nowait when another session holds the row, so it gets
        // the message for a locked record. Other Oracle errors keep their own text, and other
        // exceptions pass on unchanged.
        if (const auto* oracle = dynamic_cast<const EOracleError*>(&e))
            raiseTranslated(QLatin1Char('L'), oracle->ErrorCode,
                            oracle->ErrorCode == 54 ? OracleDataMessages::RecordLocked : oracle->Message);
        throw;
    }
    return result;
}

QString TOracleDataSet::SQLTextBeforeQBE() const
{
    // The criteria of query by example chose which rows were fetched; a
    // record already fetched is read again whatever they say.
    return qbeRewritten_ ? savedQBESQL_.Text() : mainQuery_->SQLText();
}

// Works on the current record through a statement on the updating table. The check is requested
// either way; checkOnly just leaves out the lock.
void TOracleDataSet::LockOrCheckRecord(bool checkOnly) { LockRefreshCheck(!checkOnly, true, nullptr, false, false); }

bool TOracleDataSet::RefreshRecordFromQuery(TOracleQuery& q)
{
    if (q.Eof())
        return false;
    bool changed = false;
    {
        TempState scope(*this, dsNewValue);
        for (int i = 1; i < fieldInfo_.Count(); ++i) {
            TOracleFieldInfo* info = fieldInfo_.Items(i);
            TField* field = info->Field;
            // The statement may return fewer columns than the data set has. Fields without a
            // column in it keep their values.
            if (!field || (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) ||
                info->FindColumnIndex(q) < 0)
                continue;
            const Variant value = info->ReadValue(q);
            // Equal values are not written, so the result tells whether the row really differed
            // from the record.
            if (FieldValueEquals(field, value, false))
                continue;
            // Oracle does not distinguish an empty string from null, so empty text clears the
            // field.
            if (value.isClear() || (value.isText() && value.toString().isEmpty()))
                field->Clear();
            else if (field->DataType() == ftString || field->DataType() == ftWideString)
                field->SetValue(TrimStringValue(value));
            else if (field->IsBlob())
                field->SetAsBytes(value.toBytes());
            else
                field->SetValue(value);
            changed = true;
        }
    }
    // Fires after the temporary state has been left, and also when no field changed.
    if (AfterRefreshRecord)
        AfterRefreshRecord(this);
    return changed;
}

// Compares the server's row with the old values, so the user's own unsaved edits do not count as a
// change. The first difference decides. Internally calculated fields are left out, although a
// refresh does write them.
bool TOracleDataSet::RecordChangedOnServer(TOracleQuery& q)
{
    for (int i = 1; i < fieldInfo_.Count(); ++i) {
        const TOracleFieldInfo* info = fieldInfo_.Items(i);
        TField* field = info->Field;
        if (!field || field->FieldKind() != fkData || info->FindColumnIndex(q) < 0)
            continue;
        if (!FieldValueEquals(field, info->ReadValue(q), true))
            return true;
    }
    return false;
}

bool TOracleDataSet::FieldValueEquals(TField* field, const Variant& value, bool compareWithOld)
{
    const TOracleFieldInfo* info = FieldInfoOfField(fieldInfo_, field);
    TValueComparison comparison;
    comparison.FieldType = field->DataType();
    comparison.OracleType = FieldOracleType(field);
    comparison.DataSize = field->DataSize();
    comparison.Utf8Column = info && info->IsUTF8;
    comparison.CompareWithOld = compareWithOld;
    comparison.ExpandBlob = [this, field](QByteArray& bytes) { DecompressBlob(field, bytes); };
    Variant own;
    if (!field->IsBlob())
        own = compareWithOld ? field->OldValue() : field->Value();
    else if (!compareWithOld)
        own = Variant::fromBytes(field->AsBytes());
    else {
        // A CLOB's old value is its text, which compares as text; binary
        // values compare as bytes.
        own = field->OldValue();
        if (!own.isText() && !own.isClear())
            own = Variant::fromBytes(own.toBytes());
    }
    // The leading colons select the free function; without them the name would mean this member.
    return ::FieldValueEquals(comparison, own, value);
}
