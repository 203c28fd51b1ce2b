// The data set's answers to a provider (ProviderSupport.h): statements with
// "?" parameters run on the work query, the key fields and unique indexes
// of the updating table, the default order of the statement, and the
// provider's parameters taken into and read from the main query.

#include "OracleData.h"

#include "OracleErrors.h"
#include "OracleLOB.h"
#include "OracleProviderText.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleTypes.h"

#include "FieldDefs.h"
#include "Fields.h"
#include "Params.h"

using namespace plat;

namespace {

// The Oracle type a provider parameter is declared with when the provider
// sets the data set's parameters; 0 for a type that is skipped.
int settingType(TFieldType type)
{
    // Integer kinds share one Oracle type and so do the float kinds, so the mapping is not
    // reversible: ftSmallint is declared as SQLT_INT, which variableFieldType turns back into
    // ftInteger.
    switch (type) {
    case ftString:
    case ftWideString:
        return SQLT_STR;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return SQLT_INT;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return SQLT_FLT;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return SQLT_DAT;
    case ftBlob:
        return SQLT_LBI;
    case ftMemo:
        return SQLT_LNG;
    case ftCursor:
        return SQLT_RSET;
    case ftOraBlob:
        return SQLT_BLOB;
    case ftOraClob:
        return SQLT_CLOB;
    default:
        return 0;
    }
}

// The Oracle type of a parameter of a statement the provider runs.
int statementType(TFieldType type)
{
    // Differs from settingType in that no parameter is skipped: a memo, a cursor and a type
    // without a mapping are all declared as strings, so the variables V0, V1 and so on run without
    // gaps.
    switch (type) {
    case ftMemo:
    case ftCursor:
        return SQLT_STR;
    default: {
        const int t = settingType(type);
        return t == 0 ? SQLT_STR : t;
    }
    }
}

// The field type a parameter read from a variable of that Oracle type gets.
TFieldType variableFieldType(int oracleType)
{
    switch (oracleType) {
    case SQLT_INT:
        return ftInteger;
    case SQLT_FLT:
        return ftFloat;
    case SQLT_STR:
        return ftString;
    case SQLT_LNG:
        return ftMemo;
    case SQLT_DAT:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        return ftDateTime;
    case SQLT_LBI:
        return ftBlob;
    case SQLT_CLOB:
        return ftOraClob;
    case SQLT_BLOB:
    case SQLT_BFILE:
        return ftOraBlob;
    case SQLT_RSET:
        return ftCursor;
    default:
        return ftUnknown;
    }
}

// Whether every name is a column of the select list.
bool allColumns(const TStringList& names, const QStringList& columns)
{
    // The comparison ignores case, and an empty name list passes.
    for (int i = 0; i < names.Count(); ++i)
        if (!columns.contains(names[i], Qt::CaseInsensitive))
            return false;
    return true;
}

QString joined(const TStringList& names)
{
    QStringList out;
    for (int i = 0; i < names.Count(); ++i)
        out << names[i];
    return out.join(QLatin1Char(';'));
}

// The updating table's constraints, each read from the dictionary; nullptr
// without a table.
const std::vector<std::unique_ptr<TOracleConstraintInfo>>* loadedConstraints(TOracleDataSet& dataSet)
{
    // The returned list belongs to the table info, so callers read it and must not free it.
    TOracleTableInfo* table = dataSet.GetTableInfo();
    if (!table)
        return nullptr;
    table->LoadConstraints(&dataSet);
    const auto* constraints = table->Constraints();
    if (constraints)
        for (const auto& c : *constraints)
            c->Load(&dataSet);
    return constraints;
}

} // namespace

// ---------------------------------------------------------------- statements

int TOracleDataSet::PSExecuteStatement(const QString& sql, TParams* params, std::unique_ptr<TDataSet>* resultSet)
{
    const int count = params ? params->Count() : 0;
    TOracleQuery& q = PrepareWorkQuery();
    q.Clear();
    const QString text = ReplaceParameterMarks(sql, count);
    // The limit is counted in characters but derived from bytes: 4000 bytes at 4 bytes per
    // character allow 1000 characters, while 2000 bytes outside OCI8 mode at 3 bytes allow 666.
    // The qMax keeps a reported size of zero from causing a division by zero.
    TOracleSession* session = Session();
    const int bytesPerChar = session ? qMax(1, int(session->GetBytesPerCharacter())) : 1;
    const int longestString = (session && !session->OCI8Mode() ? 2000 : 4000) / bytesPerChar;
    std::vector<ProviderLocator> locators;
    try {
        for (int i = 0; i < count; ++i) {
            const TParam* param = params->Items(i);
            const QString name = QStringLiteral("V") + QString::number(i);
            int type = statementType(param->DataType());
            // With a limit of 1000, a string of 1000 characters stays SQLT_STR and one of 1001 is
            // declared SQLT_LNG. A null has no length to test and keeps its type.
            if (type == SQLT_STR && !param->IsNull() && param->AsString().size() > longestString)
                type = SQLT_LNG;
            q.DeclareVariable(name, type);
            if (IsInternalLOBType(type)) {
                // The value goes into the locator once the statement has
                // given it a LOB to write to.
                auto locator = std::make_unique<TLOBLocator>(q.Session(), type);
                locator->setObjectName(name);
                q.SetComplexVariable(name, locator.get());
                // The query was given the raw pointer. Moving the unique_ptr into the vector
                // leaves the locator at the same address, so that pointer stays good. The index
                // leads back to the parameter holding the value.
                locators.push_back({std::move(locator), i});
            } else {
                q.SetVariable(name, param->IsNull() ? Variant::Null() : param->Value());
            }
        }
        int result = 0;
        if (resultSet) {
            // A caller that wants rows gets a data set of its own, run with the work query's
            // variables. The result is then its record count instead of the number of rows
            // processed.
            auto rows = std::make_unique<TOracleDataSet>();
            rows->SetSession(session);
            rows->SetSQLText(text);
            rows->SetVariables(*q.Variables());
            rows->Open();
            result = rows->RecordCount();
            *resultSet = std::move(rows);
        } else {
            q.SQL().SetText(text);
            q.Execute();
            result = q.RowsProcessed();
        }
        // Without a row the statement has given the locators no LOB to write to, so the values are
        // left out.
        if (result > 0)
            writeProviderLocators(locators, *params);
        freeProviderLocators(locators);
        ReleaseWorkQuery();
        return result;
    } catch (const EOracleError& e) {
        // This also covers a failure while the LOB values are being written, since that happens
        // inside the same try block.
        freeProviderLocators(locators);
        ReleaseWorkQuery();
        const QString trimmed = sql.trimmed();
        // The first letter of the statement tells TranslateMessage the kind of action: "  update
        // emp ..." gives U, and a blank statement gives a null character. The message starts as
        // Oracle's own text, which stands if no translation replaces it.
        const QChar action = trimmed.isEmpty() ? QChar() : trimmed.at(0).toUpper();
        QString message = e.Message;
        TranslateMessage(action, e.ErrorCode, e.Message, message);
        DatabaseError(message, this);
    } catch (...) {
        freeProviderLocators(locators);
        throw;
    }
}

void TOracleDataSet::writeProviderLocators(std::vector<ProviderLocator>& locators, const TParams& params)
{
    for (ProviderLocator& entry : locators) {
        // PSGetParams may delete entries from the kept parameter list, so an index recorded
        // earlier can lie past its end.
        if (entry.Index >= params.Count())
            continue;
        const TParam* param = params.Items(entry.Index);
        if (param->IsNull())
            continue;
        TLOBLocator& locator = *entry.Locator;
        if (locator.LOBType() == SQLT_CLOB) {
            // Emptiness is tested after the carriage returns are handled, so a text that has
            // nothing left is skipped as well.
            const QString text = RemoveCarriageReturnsW(param->AsString(), Session());
            if (text.isEmpty())
                continue;
            locator.Seek(0, 0);
            locator.SetAsWideString(text);
        } else {
            // An internal LOB that is not a CLOB takes the value as raw bytes, without any text
            // conversion.
            const QByteArray bytes = param->Value().toBytes();
            if (bytes.isEmpty())
                continue;
            locator.Seek(0, 0);
            locator.SetAsString(bytes);
        }
    }
}

void TOracleDataSet::freeProviderLocators(std::vector<ProviderLocator>& locators) noexcept
{
    for (ProviderLocator& entry : locators) {
        try {
            entry.Locator.reset();
        } catch (...) {
            // A locator that cannot be freed is forgotten.
        }
    }
    // The vector is left empty and reusable, so freeing it again does nothing. PSSetParams relies
    // on this, as it calls here before every refill.
    locators.clear();
}

void TOracleDataSet::PSSetCommandText(const QString& commandText)
{
    // The new text is not run here; the data set stays closed until it is opened or PSExecute is
    // called.
    mainQuery_->SQL().SetText(commandText);
    invalidateSQLCaches();
    Close();
}

void TOracleDataSet::PSExecute()
{
    // Closing first makes Open run the statement again with the current variables. The LOB values
    // can follow only after that, when the locators have something to write to.
    Close();
    Open();
    // The locators stay while the main query's variables name them (until
    // the provider sets other parameters), so a second run binds no freed
    // locator.
    if (providerParams_)
        writeProviderLocators(providerLocators_, *providerParams_);
}

// ---------------------------------------------------------------- transactions

void TOracleDataSet::PSStartTransaction()
{
    // The log opened here is settled by PSEndTransaction, through CommitUpdates or CancelUpdates.
    // Posts in between must not commit by themselves, or a later rollback could not undo them.
    StartTransactionLog();
    CommitOnPost = false;
}

void TOracleDataSet::PSEndTransaction(bool commit)
{
    // With this option neither the session nor the log is touched, so ending the transaction is
    // left to the caller.
    if (ProviderOptions.contains(opNoCommit))
        return;
    // A failed commit or rollback leaves the log as it was. (There is no
    // transaction server here whose transaction would end it instead.)
    TOracleSession* session = Session();
    if (commit) {
        if (session)
            session->Commit();
        CommitUpdates();
    } else {
        if (session)
            session->Rollback();
        CancelUpdates();
    }
}

// ---------------------------------------------------------------- keys and order

QString TOracleDataSet::PSGetKeyFields()
{
    if (ProviderOptions.contains(opNoKeyFields))
        return {};
    // The sources are tried in order: the inherited answer, UniqueFields, the first primary key,
    // then the first unique key.
    QString keys = TDataSet::PSGetKeyFields();
    if (!keys.isEmpty())
        return keys;
    if (UniqueFields.trimmed().isEmpty() && updatingTable_.trimmed().isEmpty() && IsCursorDataSet())
        return {};
    // While the data set is opening no key is reported, not even UniqueFields, which is tested
    // only below.
    if (opening_)
        return {};
    // The setting is returned as written, without a check against the select list.
    if (!UniqueFields.trimmed().isEmpty())
        return UniqueFields.trimmed();
    const QStringList columns = activeColumnNames();
    const auto* constraints = loadedConstraints(*this);
    if (!constraints)
        return {};
    const TOracleConstraintInfo* key = nullptr;
    for (const auto& c : *constraints)
        if (c->Kind == TOracleConstraintInfo::kPrimaryKey) {
            key = c.get();
            break;
        }
    if (!key)
        for (const auto& c : *constraints)
            if (c->Kind == TOracleConstraintInfo::kUniqueKey) {
                key = c.get();
                break;
            }
    // Only the chosen key is tried. With a primary key of ID and LINE and a select list of ID and
    // NAME the answer is empty, even if a unique key would fit; with both columns selected it is
    // "ID;LINE".
    if (!key || !allColumns(key->Columns, columns))
        return {};
    return joined(key->Columns);
}

TIndexDefs* TOracleDataSet::PSGetIndexDefs(TIndexOptions indexTypes)
{
    // The data set owns the list and replaces it on each call, so a pointer from an earlier call
    // is no longer valid. When there is nothing to report the list is empty, not null.
    providerIndexDefs_ = std::make_unique<TIndexDefs>();
    if (ProviderOptions.contains(opNoIndexDefs) || (updatingTable_.trimmed().isEmpty() && IsCursorDataSet()))
        return providerIndexDefs_.get();
    const QStringList columns = activeColumnNames();
    const auto* constraints = loadedConstraints(*this);
    if (!constraints)
        return providerIndexDefs_.get();
    for (const auto& c : *constraints) {
        const bool primary = c->Kind == TOracleConstraintInfo::kPrimaryKey;
        if (!primary && c->Kind != TOracleConstraintInfo::kUniqueKey)
            continue;
        // A primary key is also unique, so asking for ixUnique yields both kinds, asking for
        // ixPrimary alone yields just the primary key, and asking for neither yields nothing.
        if (!(indexTypes.contains(ixUnique) || (indexTypes.contains(ixPrimary) && primary)))
            continue;
        // An index with a column outside the select list is passed over, and the remaining
        // constraints are still considered.
        if (!allColumns(c->Columns, columns))
            continue;
        providerIndexDefs_->Add(c->ConstraintName, joined(c->Columns),
                                primary ? TIndexOptions{ixUnique, ixPrimary} : TIndexOptions{ixUnique});
    }
    return providerIndexDefs_.get();
}

std::unique_ptr<TIndexDef> TOracleDataSet::PSGetDefaultOrder()
{
    // The caller owns the returned definition and must expect null, which this option gives.
    if (ProviderOptions.contains(opNoDefaultOrder))
        return nullptr;
    return ParseDefaultOrder(mainQuery_->SQL().Text(), activeColumnNames());
}

// ---------------------------------------------------------------- parameters

void TOracleDataSet::PSSetParams(TParams* params)
{
    providerDriven_ = true;
    const int count = params ? params->Count() : 0;
    // The variables go first because they hold raw pointers to the locators freed next.
    DeleteVariables();
    freeProviderLocators(providerLocators_);
    for (int i = 0; i < count; ++i) {
        const TParam* param = params->Items(i);
        const int type = settingType(param->DataType());
        if (type == 0)
            continue;
        mainQuery_->DeclareVariable(param->Name, type);
        if (IsInternalLOBType(type)) {
            auto locator = std::make_unique<TLOBLocator>(Session(), type);
            locator->setObjectName(param->Name);
            mainQuery_->SetComplexVariable(param->Name, locator.get());
            // The index counts skipped parameters too, so it matches the full copy made below: if
            // the first of two is skipped, the second is stored with index 1.
            providerLocators_.push_back({std::move(locator), i});
        } else if (type != SQLT_RSET) {
            // A cursor variable is only declared, as it takes no value from the provider.
            mainQuery_->SetVariable(param->Name, param->IsNull() ? Variant::Null() : param->Value());
        }
    }
    // The copy is complete before the old list is released, because the caller may pass the very
    // list that PSGetParams returned.
    auto copy = std::make_unique<TParams>();
    if (params)
        copy->Assign(*params);
    providerParams_ = std::move(copy);
}

TParams* TOracleDataSet::PSGetParams()
{
    // The list stays owned by the data set, and the next PSSetParams replaces it.
    if (!providerParams_)
        providerParams_ = std::make_unique<TParams>();
    TParams& list = *providerParams_;
    QStringList names;
    // The first character of the variable name is dropped and at most 30 are kept, so ":DEPTNO"
    // gives "DEPTNO". Entry i of names belongs to variable i, which the second loop relies on.
    for (int i = 0; i < mainQuery_->VariableCount(); ++i)
        names << mainQuery_->VariableName(i).mid(1).left(30);
    // Going backwards keeps the positions still to be visited unchanged when an entry is deleted.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (!names.contains(list[i]->Name, Qt::CaseInsensitive))
            list.Delete(i);
    for (int i = 0; i < mainQuery_->VariableCount(); ++i) {
        const int oracleType = mainQuery_->VariableType(i);
        const TFieldType type = variableFieldType(oracleType);
        TParam* param = list.FindParam(names[i]);
        // A parameter of another type is replaced, not converted. One set as ftSmallint comes back
        // as a new ftInteger input parameter, because its variable is SQLT_INT.
        if (param && param->DataType() != type) {
            list.Delete(list.IndexOf(param));
            param = nullptr;
        }
        if (!param)
            param = list.CreateParam(type, names[i], ptInput);
        // LOB and cursor parameters are listed without a value being read. The others are read by
        // the full variable name, not the shortened one.
        if (!IsInternalLOBType(oracleType) && oracleType != SQLT_RSET)
            param->SetValue(mainQuery_->GetVariable(mainQuery_->VariableName(i)));
    }
    return &list;
}
