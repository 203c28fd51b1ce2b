// The link of a detail data set to its master: setting the master (never
// one whose own masters lead back to the detail), its field lists, the
// detail's variables taken from the master's current record, the requery
// of details when the master moves, the key values a new detail record
// inherits, the master's key fields locked while details hold records, and
// the configuration of the link from the dictionary's foreign keys or the
// master's nested collections.

#include "OracleData.h"

#include "OracleDataSetInternal.h"
#include "OracleMasterDetail.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"

#include "Fields.h"

#include <QMetaObject>
#include <QVarLengthArray>
#include <QScopeGuard>

#include <algorithm>

using namespace plat;

namespace {

// Picks the field types for which CheckMasterValues takes a value of blanks as missing; a number
// or date is judged by IsNull alone.
bool isTextType(TFieldType type) { return type == ftString || type == ftMemo || type == ftWideString; }

// Whether the component's owner is a remote data module (a middle tier's
// container, whose clients keep master keys writable): some class it
// derives from has a name holding REMOTEDATAMODULE.
bool ownedByRemoteDataModule(const QObject* component)
{
    // Just the direct parent is examined, not the parents above it; a component without a parent
    // counts as not remote.
    const QObject* owner = component->parent();
    if (!owner)
        return false;
    for (const QMetaObject* m = owner->metaObject(); m; m = m->superClass())
        if (QLatin1String(m->className()).contains(QLatin1String("REMOTEDATAMODULE"), Qt::CaseInsensitive))
            return true;
    return false;
}

// Runs lines on the query with string variables, one per name and value.
void runWithStrings(TOracleQuery& q, std::initializer_list<const char*> lines,
                    std::initializer_list<std::pair<const char*, QString>> variables)
{
    q.Clear();
    for (const char* line : lines)
        q.SQL().Add(QString::fromLatin1(line));
    for (const auto& [name, value] : variables) {
        // Names and values travel as bound variables rather than as part of the text, so a quote
        // inside an owner or table name cannot change the statement.
        q.DeclareVariable(QString::fromLatin1(name), SQLT_STR);
        q.SetVariable(QString::fromLatin1(name), value);
    }
    // The query is left executed and standing on its first row, or at Eof, so callers read columns
    // at once and call Next only for further rows.
    q.Execute();
}

// The type of a detail's variable compared with its master's key column:
// CHAR (97) for a CHAR column, so that the value compares blank-padded as
// the column does.
int masterKeyVariableType(TOracleQuery& q, int column)
{
    return q.FieldServerType(column) == SQLT_AFC ? SQLT_AVC : q.FieldType(column);
}

} // namespace

// ---------------------------------------------------------------- the link

void TOracleDataSet::SetMaster(TOracleDataSet* master)
{
    // Setting the same master again neither closes the data set nor configures the link anew.
    if (master == master_)
        return;
    // Climbs from the proposed master through its own masters. If B already has A as its master,
    // A.SetMaster(B) visits B, then A, and throws; a data set set as its own master is caught in
    // the first step. The check runs before anything changes, so a refusal leaves the old link
    // whole.
    for (TOracleDataSet* m = master; m; m = m->master_)
        if (m == this)
            throw Exception(QStringLiteral("Circular master/detail dependency not allowed"));
    Close();
    // Both ends of the link change together: the old master forgets this detail before the pointer
    // is replaced, or it would go on refreshing a data set that is no longer its own.
    if (master_)
        master_->RemoveDetail(this);
    master_ = master;
    if (master_)
        master_->AddDetail(this);
    masterLink_.SetDataSource(master_ ? &master_->ownSource_ : nullptr);
    // A designer that links the data sets gets the link configured from the
    // dictionary; at run time, and while a stored form loads, the field
    // lists are the program's.
    const TComponentState designing{csDesigning};
    // The state must equal csDesigning exactly; one further flag in the set, such as a loading
    // one, makes the comparison fail and leaves the field lists alone. With the master just
    // removed the call returns at once.
    if (ComponentState() == designing && (!master_ || master_->ComponentState() == designing))
        AutoMasterDetail();
}

// Keeps the text as given beside its split names. The names pair with the detail's names by
// position, so the order in the list matters. The data set is closed even when the value is the
// same as before.
void TOracleDataSet::SetMasterFields(const QString& value)
{
    Close();
    masterFields_ = value;
    masterFieldNames_ = SplitNameList(value);
}

// An empty list has a meaning of its own: SetDetailVariables then names the variables after the
// master's fields, while MatchesMaster and CopyMasterValues find no pairs and so compare and copy
// nothing.
void TOracleDataSet::SetDetailFields(const QString& value)
{
    Close();
    detailFields_ = value;
    detailFieldNames_ = SplitNameList(value);
}

// A detail is listed once however often it is added, so that one move of the master does not
// requery it twice. The list holds plain pointers and does not own the details.
void TOracleDataSet::AddDetail(TOracleDataSet* detail)
{
    if (detail && !details_.contains(detail))
        details_.append(detail);
}

void TOracleDataSet::RemoveDetail(TOracleDataSet* detail) { details_.removeAll(detail); }

// ---------------------------------------------------------------- detail variables

void TOracleDataSet::SetDetailVariables(uint8_t* masterBuffer)
{
    // Given a buffer, the values come from that record instead of the master's current one. The
    // master is put into dsFilter for the time of the reading, the state in which
    // ActiveRecordBuffer hands out fetchBuffer_, and the ordinary field reads then see the buffer.
    if (!master_ || !master_->Active())
        return;
    TOracleDataSet& m = *master_;
    uint8_t* previous = m.fetchBuffer_;
    TDataSetState old = dsInactive;
    if (masterBuffer) {
        m.fetchBuffer_ = masterBuffer;
        old = m.SetTempState(dsFilter);
    }
    // The guard restores the master's state and buffer on an exception too, for instance when
    // FieldByName meets a name the master does not have.
    const auto restore = qScopeGuard([&] {
        if (masterBuffer) {
            m.RestoreState(old);
            m.fetchBuffer_ = previous;
        }
    });
    QList<TField*> masterFields;
    for (const QString& name : masterFieldNames_)
        masterFields << m.FieldByName(name);
    const QStringList& detailNames = detailFieldNames_;
    // Without detail names each master field gives one variable under its own name. Otherwise the
    // shorter list decides: three master names with two detail names set two variables.
    const qsizetype pairs = detailNames.isEmpty() ? masterFields.size() : qMin(masterFields.size(), detailNames.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        TField* field = masterFields[i];
        const QString name = detailNames.isEmpty() ? field->FieldName() : detailNames[i];
        Variant value = field->Value();
        // A CHAR key is blank-padded to its column's size, so that it matches
        // a CHAR column of the detail; a variable declared as CHARZ (97)
        // compares with CHAR semantics itself.
        const int column = m.FieldColumnIndex(field);
        if (column >= 0 && m.activeQuery_ && m.activeQuery_->FieldServerType(column) == SQLT_AFC && !value.isClear()) {
            // A variable the main query does not declare has index -1 and gets the padded value as
            // well; only one declared as type 97 is left unpadded.
            const int index = mainQuery_->VariableIndex(name);
            // With a column size of 5, the key "AB" is sent as "AB" and three blanks. A value that
            // already fills the column is unchanged, and a null key was excluded above, so it does
            // not turn into blanks.
            if (index < 0 || mainQuery_->VariableType(index) != SQLT_AVC)
                value = Variant(field->AsString().leftJustified(m.activeQuery_->FieldSize(column), QLatin1Char(' ')));
        }
        mainQuery_->SetVariable(name, value);
    }
}

// Carries an edited master value into the open details' variables without running their queries;
// SetFieldData calls it after storing a field. While controls are disabled the variables keep
// their former values.
void TOracleDataSet::UpdateDetailVariables()
{
    if (ControlsDisabled())
        return;
    for (TOracleDataSet* detail : details_)
        if (detail->Active())
            detail->SetDetailVariables();
}

// ---------------------------------------------------------------- keeping details in step

void TOracleDataSet::RefreshDetails(bool invalidate)
{
    // With invalidate set, the details merely forget which master record they were queried for.
    // Without it, each open detail whose master record differs from the remembered one is
    // requeried. Disabled controls suppress both.
    if (ControlsDisabled())
        return;
    for (TOracleDataSet* detail : details_) {
        if (invalidate) {
            // The same value InternalOpen starts with; it keeps the next refresh from taking the
            // detail as already in step with the master's record.
            detail->lastMasterRecordId_ = -1;
            continue;
        }
        bool unchanged = false;
        bool refreshed = false;
        if (detail->Active() && !detail->qbeMode_) {
            // A detail without a master record never counts as unchanged, so it is refreshed and
            // does not go on showing rows of a record that is gone.
            unchanged = !detail->NoMasterRecord() && detail->MasterRecordId() == detail->lastMasterRecordId_;
            if (!unchanged) {
                detail->Refresh();
                refreshed = true;
                // A requery that found nothing fetched nothing that would
                // have released the master's keys.
                detail->UpdateMasterKeyLocks();
            }
        }
        // Reached for a detail that is closed or in QBE mode: nothing is requeried, and its query
        // is just marked as having no more rows.
        if (!unchanged && !refreshed && detail->activeQuery_)
            detail->activeQuery_->SetEof();
    }
}

// Posts from the top down: a detail's own record goes first, then the records of its details, so
// that a new parent row is posted before the rows that refer to it. Details that are closed or not
// editing are still descended into. The recursion ends because SetMaster refuses circles.
void TOracleDataSet::PostDetails()
{
    for (TOracleDataSet* detail : details_) {
        if (detail->Active() && (detail->State() == dsEdit || detail->State() == dsInsert) && !detail->qbeMode_)
            detail->Post();
        detail->PostDetails();
    }
}

// Looks at direct details alone, and counts a change log only where the detail caches updates and
// is an unlinked detail.
bool TOracleDataSet::DetailsHavePendingUpdates() const
{
    for (const TOracleDataSet* detail : details_)
        if (detail->CachedUpdates && detail->IsUnlinkedDetail() && !detail->changeLog_.empty())
            return true;
    return false;
}

bool TOracleDataSet::MatchesMaster(uint8_t* buffer)
{
    // Without an open master there is nothing to disagree with, so the record counts as matching.
    if (!master_ || !master_->Active())
        return true;
    uint8_t* previous = fetchBuffer_;
    // The buffer becomes this data set's own record for the comparison, by the same dsFilter
    // switch that SetDetailVariables applies to the master; the master's side is read from its
    // current record.
    fetchBuffer_ = buffer;
    const TDataSetState old = SetTempState(dsFilter);
    const auto restore = qScopeGuard([&] {
        RestoreState(old);
        fetchBuffer_ = previous;
    });
    const QStringList& masterNames = masterFieldNames_;
    const QStringList& detailNames = detailFieldNames_;
    const qsizetype pairs = qMin(masterNames.size(), detailNames.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        const Variant mine = FieldByName(detailNames[i])->Value();
        const Variant theirs = master_->FieldByName(masterNames[i])->Value();
        // Two nulls match, and a null never matches a value. Testing for null first keeps the
        // comparison of values to the case where both sides have one.
        if (mine.isClear() != theirs.isClear() || (!mine.isClear() && mine != theirs))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- new detail records

void TOracleDataSet::CheckMasterValues()
{
    // Raises an error for the first master key without a value, since a detail record made from it
    // would have an incomplete key.
    if (!master_ || !master_->Active())
        return;
    for (const QString& name : masterFieldNames_) {
        TField* field = master_->FieldByName(name);
        // A text key of three blanks is refused just like a null one, while a number zero passes.
        if (field->IsNull() || (isTextType(field->DataType()) && field->AsString().trimmed().isEmpty())) {
            // The focus moves before the error is raised, because DatabaseError does not return.
            field->FocusControl();
            DatabaseError(dbText(dbtext::FieldRequired, field->DisplayName()));
        }
    }
}

// Fills the detail's key fields from the master's current record, pair by pair. Extra names in the
// longer list are ignored, and a null master value is copied as it is; CheckMasterValues is the
// method that refuses nulls.
void TOracleDataSet::CopyMasterValues()
{
    if (!master_ || !master_->Active())
        return;
    const QStringList& masterNames = masterFieldNames_;
    const QStringList& detailNames = detailFieldNames_;
    const qsizetype pairs = qMin(masterNames.size(), detailNames.size());
    for (qsizetype i = 0; i < pairs; ++i)
        FieldByName(detailNames[i])->SetValue(master_->FieldByName(masterNames[i])->Value());
}

// ---------------------------------------------------------------- key locks

void TOracleDataSet::LockMasterKeyFields(bool releaseOnly)
{
    // In these cases the fields' ReadOnly is not touched at all, neither set nor released.
    if (qbeMode_ || details_.isEmpty() || ComponentState().contains(csDesigning) || providerDriven_ ||
        ownedByRemoteDataModule(this))
        return;
    oracledata::FlagScope suppress(detailEventsSuppressed_);
    // Each key field named by a detail is set once: read-only while some detail holds a record
    // (or inserts one), writable otherwise. A field read-only by its column (judged before any
    // is set) stays so.
    struct Key {
        TField* field;
        bool readOnly;
    };
    QVarLengthArray<Key, 8> keys;
    for (const TOracleDataSet* detail : details_) {
        // A detail holds the keys when it is open with records, or while its first record is still
        // being inserted. With releaseOnly no detail counts as holding, so the loop at the end
        // makes the collected fields writable.
        const bool holds = !releaseOnly && detail->Active() && (!detail->IsEmpty() || detail->State() == dsInsert);
        for (const QString& name : detail->masterFieldNames_) {
            TField* field = FindField(name);
            // A name the master has no field for is passed over here, where the methods that read
            // values use FieldByName.
            if (!field)
                continue;
            auto known = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.field == field; });
            // One holding detail is enough. If an empty detail and one with rows both name DEPTNO,
            // the results false and true combine to true, whichever comes first in the list.
            if (known != keys.end())
                known->readOnly = known->readOnly || holds;
            else if (!FieldIsReadOnly(field))
                keys.append(Key{field, holds});
        }
    }
    // Writing happens after the whole list is judged, so FieldIsReadOnly above does not see a lock
    // that this pass has just set. False is written too, and that is what releases an earlier
    // lock.
    for (const Key& key : keys)
        key.field->ReadOnly = key.readOnly;
}

// The master's keys are brought up to date first, so whatever the inherited step runs finds them
// already locked or released.
void TOracleDataSet::DoAfterOpen()
{
    UpdateMasterKeyLocks();
    TDataSet::DoAfterOpen();
}

// Called on the detail, but the master judges its details together: closing one detail must not
// release a key that another still holds.
void TOracleDataSet::UpdateMasterKeyLocks()
{
    if (master_ && master_->Active())
        master_->LockMasterKeyFields(false);
}

// ---------------------------------------------------------------- configuration from the dictionary

namespace {

const char* const SessionMessage =
    "Automatic Master/Detail configuration is only\r\npossible if the Session is connected.";
const char* const MasterSQLMessage =
    "Automatic Master/Detail configuration is only\r\npossible if the Master SQL text is set correctly.";
const char* const DetailSQLMessage =
    "Automatic Master/Detail configuraion is only\r\npossible if the Detail SQL text is set correctly,\r\nor if the "
    "Master dataset contains one or more collection fields.";
const char* const NoForeignKeyMessage = "Automatic Master/Detail configuration is only\r\npossible if a foreign key "
                                        "constraint exists\r\nbetween the Master and Detail table.";
const char* const ManyForeignKeysMessage =
    "Automatic Master/Detail configuration is only\r\npossible if just one foreign key constraint\r\nexists between "
    "the Master and Detail table.";
const char* const ModifyQuestion =
    "Modify query to add variables to WHERE clause?\r\nNOTE: This will remove any existing WHERE clause and variables!";
const char* const CompoundMessage = "The query was not modified: a query with UNION, INTERSECT or MINUS\r\nhas no "
                                    "single WHERE clause to take the variables.";

// A data set without a session counts as not connected.
bool connected(const TOracleDataSet* dataSet) { return dataSet->Session() && dataSet->Session()->Connected(); }

} // namespace

// Tries the master's nested collections first, then a single foreign key between the two updating
// tables. The field lists are set from the constraint's columns, and the query is rewritten only
// if the user agrees. Every obstacle ends the method with a message.
void TOracleDataSet::AutoMasterDetail()
{
    if (!master_)
        return;
    const TMasterDetailPrompts prompts = MasterDetailPrompts();
    // The dictionary is read through whichever of the two is connected, the detail being
    // preferred.
    TOracleDataSet* resolver = connected(this) ? this : connected(master_) ? master_ : nullptr;
    if (!resolver) {
        prompts.ShowMessage(QString::fromLatin1(SessionMessage));
        return;
    }
    TOracleQuery& q = resolver->PrepareWorkQuery(true);
    // The old link is given up here, and the detail is closed by it; a return further down leaves
    // the master fields empty.
    SetMasterFields(QString());
    QString masterOwner, masterTable;
    resolver->ResolveTableName(master_->GetUpdatingTable(), masterOwner, masterTable);
    if (masterTable.isEmpty()) {
        prompts.ShowMessage(QString::fromLatin1(MasterSQLMessage));
        return;
    }
    // True also covers a user who was offered collections and chose none; the search for foreign
    // keys is then skipped.
    if (ConfigureCollectionDetail(q, masterOwner, masterTable))
        return;

    SetDetailFields(QString());
    QString detailOwner, detailTable;
    resolver->ResolveTableName(GetUpdatingTable(), detailOwner, detailTable);
    if (detailTable.isEmpty()) {
        prompts.ShowMessage(QString::fromLatin1(DetailSQLMessage));
        return;
    }
    q.Clear();
    q.SetReadBuffer(5);
    // Joins each referential constraint of the detail table to the constraint it refers to, and
    // keeps those whose target lies on the master table. Foreign keys to other tables drop out.
    runWithStrings(q,
                   {"select fk.constraint_name fkname, pk.constraint_name pkname",
                    "  from sys.all_constraints fk, sys.all_constraints pk", " where fk.constraint_type = 'R'",
                    "   and fk.owner = :fk_owner and fk.table_name = :fk_table_name",
                    "   and pk.constraint_name = fk.r_constraint_name",
                    "   and pk.owner = :pk_owner and pk.table_name = :pk_table_name"},
                   {{"fk_owner", detailOwner},
                    {"fk_table_name", detailTable},
                    {"pk_owner", masterOwner},
                    {"pk_table_name", masterTable}});
    if (q.Eof()) {
        prompts.ShowMessage(QString::fromLatin1(NoForeignKeyMessage));
        return;
    }
    // Both names are read before Next, which moves on merely to learn whether a second constraint
    // exists. Two or more would make the choice of columns ambiguous.
    const QString fkName = q.FieldAsString(0);
    const QString pkName = q.FieldAsString(1);
    q.Next();
    if (!q.Eof()) {
        prompts.ShowMessage(QString::fromLatin1(ManyForeignKeysMessage));
        return;
    }
    const bool rewrite = prompts.Confirm(QString::fromLatin1(ModifyQuestion));

    // Ordering by position lets the two lists be paired: the second column of the foreign key
    // refers to the second column of the primary key, whatever the columns are called.
    const auto constraintColumns = [&](const QString& owner, const QString& constraint) {
        runWithStrings(q,
                       {"select column_name from sys.all_cons_columns",
                        " where owner = :owner and constraint_name = :constraint_name", " order by position"},
                       {{"owner", owner}, {"constraint_name", constraint}});
        QStringList columns;
        for (; !q.Eof(); q.Next())
            columns << q.FieldAsString(0);
        return columns;
    };
    const QStringList detailColumns = constraintColumns(detailOwner, fkName);
    const QStringList masterColumns = constraintColumns(masterOwner, pkName);
    SetDetailFields(detailColumns.join(QLatin1Char(';')));
    SetMasterFields(masterColumns.join(QLatin1Char(';')));
    // A refusal still keeps the field lists set above; just the SQL text and the variables stay as
    // they were.
    if (!rewrite) {
        resolver->ReleaseWorkQuery();
        return;
    }

    // Selecting the key columns alone and describing the statement gives their types without
    // fetching rows.
    q.Clear();
    q.SQL().Add(QStringLiteral("select ") + detailColumns.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                GetUpdatingTable());
    q.Describe();
    QString sql = SQL().Text();
    // Only the top-level condition gives way to the link: GROUP BY, HAVING,
    // CONNECT BY and ORDER BY stay, and so do the variables a compound
    // statement keeps when it cannot take the link.
    QStringList terms;
    // The variables bear the detail's column names, as SetDetailVariables expects when detail
    // fields are set. Columns DEPTNO and LOC give "where deptno = :deptno and loc = :loc".
    for (int i = 0; i < q.FieldCount(); ++i) {
        const QString name = q.FieldName(i).toLower();
        terms << name + QStringLiteral(" = :") + name;
    }
    const QString condition = QStringLiteral("where ") + terms.join(QStringLiteral(" and ")) + QStringLiteral("\r\n");
    // Works on a copy of the text, so a refusal leaves the data set's query and its variables
    // untouched.
    if (!ReplaceTopLevelCondition(sql, condition)) {
        resolver->ReleaseWorkQuery();
        prompts.ShowMessage(QString::fromLatin1(CompoundMessage));
        return;
    }
    // Declaring reads the column types from the work query, which is therefore released after this
    // loop and not before.
    DeleteVariables();
    for (int i = 0; i < q.FieldCount(); ++i)
        DeclareVariable(q.FieldName(i).toLower(), masterKeyVariableType(q, i));
    resolver->ReleaseWorkQuery();
    SetSQLText(sql);
}

bool TOracleDataSet::ConfigureCollectionDetail(TOracleQuery& q, const QString& masterOwner,
                                               const QString& masterTable)
{
    // Without a key list a master row cannot be addressed in the subquery, so the caller goes on
    // to the foreign keys.
    const std::unique_ptr<TStringList> keyList = master_->KeyColumns(q, masterOwner, masterTable, false);
    if (!keyList)
        return false;
    QStringList keys;
    for (int i = 0; i < keyList->Count(); ++i)
        keys << keyList->Strings(i);
    QStringList columns, descriptions;
    try {
        // A column with a type owner has a user-defined type; the condition on data_type_mod
        // leaves out REF columns.
        runWithStrings(q,
                       {"select c.data_type_owner, c.data_type, c.column_name, t.typecode", "from sys.all_tab_columns c,",
                        "     sys.all_types t", "where c.owner = :owner", "and c.table_name = :table_name",
                        "and c.data_type is not null", "and c.data_type_owner is not null",
                        "and c.data_type_mod is null", "and t.owner = c.data_type_owner",
                        "and t.type_name = c.data_type", "and t.typecode in ('COLLECTION', 'OBJECT')",
                        "order by c.column_id"},
                       {{"owner", masterOwner}, {"table_name", masterTable}});
        for (; !q.Eof(); q.Next()) {
            const QString typeName = q.FieldAsString(0) + QLatin1Char('.') + q.FieldAsString(1);
            const QString column = q.FieldAsString(2);
            if (q.FieldAsString(3) == QLatin1String("COLLECTION")) {
                // The two lists grow in step, because the index chosen from the descriptions is
                // used on the columns.
                columns << column;
                descriptions << column + QStringLiteral(" (") + typeName + QLatin1Char(')');
                continue;
            }
            try {
                // An object column is opened one level deep: its direct collection attributes are
                // offered as column.attribute, but not those of objects nested inside it.
                TOracleObject object(q.Session(), typeName);
                for (int a = 0; a < object.AttrCount(); ++a) {
                    const TObjectAttribute* attribute = object.GetAttr(a);
                    if (!attribute->IsCollection)
                        continue;
                    columns << column + QLatin1Char('.') + attribute->Name;
                    descriptions << column + QLatin1Char('.') + attribute->Name + QStringLiteral(" (") +
                                        attribute->TypeName + QLatin1Char(')');
                }
            } catch (const std::exception&) {
                // A type that cannot be inspected offers none of its attributes.
            }
        }
    } catch (const std::exception&) {
        // What the dictionary gave before the failure is offered.
    }
    if (columns.isEmpty())
        return false;

    int index = -1;
    bool readOnly = false;
    // Choosing nothing counts as handled, so the caller does not go on to a foreign key; the query
    // and variables have not been touched yet.
    if (!MasterDetailPrompts().SelectCollectionColumn(descriptions, index, readOnly) || index < 0 ||
        index >= columns.size())
        return true;
    const QString table = master_->GetUpdatingTable().toLower();
    TStringList sql;
    DeleteVariables();
    SetMasterFields(QString());
    SetDetailFields(QString());
    // An editable detail selects the rowid as well, which InternalInitFieldDefs looks for to set
    // hasRowId_.
    sql.Add(readOnly ? QStringLiteral("select t.*") : QStringLiteral("select t.*, rowid"));
    // For a column ITEMS of table orders with key ID the text becomes "select t.*, rowid from
    // table(select m.items from orders m where m.id = :id) t", spread over lines.
    sql.Add(QStringLiteral("from table(select m.") + columns[index].toLower());
    sql.Add(QStringLiteral("           from   ") + table + QStringLiteral(" m"));
    q.Clear();
    q.SQL().Add(QStringLiteral("select ") + keys.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                master_->GetUpdatingTable());
    q.Describe();
    QStringList names;
    for (int i = 0; i < q.FieldCount(); ++i) {
        const QString name = q.FieldName(i).toLower();
        DeclareVariable(name, masterKeyVariableType(q, i));
        names << name;
        // The first key opens the condition and the last one closes the subquery. Keys ID and NO
        // give a line with "where m.id = :id" and one with "and m.no = :no) t"; a single key does
        // both on one line.
        sql.Add((i == 0 ? QStringLiteral("           where  ") : QStringLiteral("           and    ")) +
                QStringLiteral("m.") + name + QStringLiteral(" = :") + name +
                (i == q.FieldCount() - 1 ? QStringLiteral(") t") : QString()));
    }
    SetSQL(sql);
    // The detail fields stay empty, so the variables are filled under the master's field names,
    // which are the names just declared.
    SetMasterFields(names.join(QLatin1Char(';')));
    return true;
}
