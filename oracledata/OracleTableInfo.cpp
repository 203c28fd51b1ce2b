/*
 * Caches what the Oracle dictionary says about a table and puts it to two uses: filling default
 * values into a data set's fields, and testing the data set's current record against a constraint.
 * TableInfos gives the session's collection, and whoever adds an entry must fill its names before
 * anything is loaded. The loaders share the entry's own query one after another, while loading and
 * checking a constraint borrow the data set's work query. A constraint is completed in two stages:
 * LoadConstraints gives its name and columns, and its Load adds kind, condition and references at
 * the first check.
 */
#include "OracleTableInfo.h"

#include "OracleData.h"
#include "OracleQuery.h"
#include "OracleSelectText.h"
#include "OracleSession.h"

#include "Fields.h"

#include <QObject>

using namespace plat;

namespace {

// Tells whether a character next to a found name makes it part of a longer one. The dot, the at
// sign and the double quote count as well, so the ID in T.ID or ID@LINK is not taken for a bare
// column.
bool identifierChar(QChar c)
{
    const char16_t u = c.unicode();
    return c.isLetterOrNumber() || u == '_' || u == '$' || u == '#' || u == '.' || u == '@' || u == '"' ||
           (u >= 128 && u <= 255);
}

// The condition upper-cased with the inside of its single-quoted literals
// blanked out, position for position (a quote inside a double-quoted name
// opens no literal).
QString searchCopy(const QString& condition)
{
    QString copy = condition.toUpper();
    bool inLiteral = false;
    bool inName = false;
    for (QChar& c : copy) {
        // A doubled quote closes the literal and opens it again, so the whole of 'it''s' stays
        // blanked.
        if (c == QLatin1Char('\'') && !inName) {
            inLiteral = !inLiteral;
            continue;
        }
        if (c == QLatin1Char('"') && !inLiteral)
            inName = !inName;
        // Code 1 is no identifier character and no part of an ordinary column name, so text inside
        // a literal cannot match. The quotes themselves stay.
        if (inLiteral)
            c = QChar(1);
    }
    return copy;
}

// The dictionary queries pass owner, table and constraint names through here as bind values, so a
// quote or blank in a name cannot upset the statement text.
void declareString(TOracleQuery& query, const QString& name, const QString& value)
{
    query.DeclareVariable(name, SQLT_STR);
    query.SetVariable(name, value);
}

} // namespace

// ---------------------------------------------------------------- the condition rewrite

QString ConstraintBindName(const QString& column, int index)
{
    // A name that QuoteSQLName leaves unchanged serves as its own variable; a column at index 2
    // that needs quotes gets norq__c3. The text and the declaration of a variable must therefore
    // be made with the same index.
    return QuoteSQLName(column) == column ? column : QStringLiteral("norq__c%1").arg(index + 1);
}

// Keeps two strings in step: copy is searched, result is returned, and each edit that moves text
// is made in both, so that one position serves both. With the column ID, the condition ID > 0 and
// NAME <> 'ID' becomes :ID > 0 and NAME <> 'ID'.
QString ConditionWithBindVariables(const QString& condition, const TStringList& columns)
{
    QString result = condition;
    for (int i = 0; i < columns.Count(); ++i) {
        const QString name = columns[i].toUpper();
        if (name.isEmpty())
            continue;
        // A name that cannot be a bind variable is replaced as a whole.
        const QString bind = ConstraintBindName(columns[i], i);
        const bool own = bind == columns[i];
        // Made anew for each column, so that it takes in the variables put in for the earlier
        // ones.
        QString copy = searchCopy(result);
        // Puts blanks of the same length into copy, so the variable's own name is not matched
        // again for this column, and returns the position behind it.
        const auto replace = [&](qsizetype at, qsizetype length) {
            const QString text = QLatin1Char(':') + bind;
            result.replace(at, length, text);
            copy.replace(at, length, QString(text.size(), QLatin1Char(' ')));
            return at + text.size();
        };
        qsizetype from = 0;
        for (qsizetype p; (p = copy.indexOf(name, from)) >= 0;) {
            copy[p] = QLatin1Char(' ');
            const qsizetype end = p + name.size();
            const bool before = p == 0 || !identifierChar(copy.at(p - 1));
            const bool after = end >= copy.size() || !identifierChar(copy.at(end));
            // The double quote counts as an identifier character, so a quoted name fails the
            // before and after tests and needs this test of its own.
            const bool quoted
                = p > 0 && copy.at(p - 1) == QLatin1Char('"') && end < copy.size() && copy.at(end) == QLatin1Char('"');
            if (before && after && own) {
                result.insert(p, QLatin1Char(':'));
                copy.insert(p, QLatin1Char(':'));
                // The inserted colon moved the name one place to the right, so it now ends at end
                // + 1.
                from = end + 1;
            } else if (before && after) {
                from = replace(p, name.size());
            } else if (quoted && own) {
                // The opening quote turns into the colon and the closing one goes, so "ID" > 0
                // becomes :ID > 0. With the closing quote gone, end is already the position behind
                // the name.
                result.remove(end, 1);
                copy.remove(end, 1);
                result[p - 1] = QLatin1Char(':');
                copy[p - 1] = QLatin1Char(':');
                from = end;
            } else if (quoted) {
                // Starts one character earlier and takes two more, so both quotes go with the
                // name: "Order Id" > 0 becomes :norq__c1 > 0 for the first column.
                from = replace(p - 1, name.size() + 2);
            } else {
                from = p + 1;
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------- TOracleTableInfo

TOracleTableInfo::TOracleTableInfo(TOracleSession* session) : query_(std::make_unique<TOracleQuery>())
{
    query_->setObjectName(QStringLiteral("TableInfoQuery"));
    query_->SetSession(session);
}

// Defined here because deleting the query needs the complete TOracleQuery type, which the header
// just declares.
TOracleTableInfo::~TOracleTableInfo() = default;

void TOracleTableInfo::LoadConstraints(TOracleDataSet*)
{
    if (constraints_)
        return;
    // The list exists from here on, even if the query fails, and its presence is what makes later
    // calls return at once.
    constraints_ = std::make_unique<std::vector<std::unique_ptr<TOracleConstraintInfo>>>();
    TOracleQuery& q = *query_;
    try {
        q.Debug = false;
        q.Clear();
        q.SQL().Add(QStringLiteral("select constraint_name, column_name from sys.all_cons_columns"));
        q.SQL().Add(QStringLiteral("where owner = :owner and table_name = :table_name"));
        // Oracle gives constraints without a name of their own one that starts with SYS_C; these
        // are left out except on an ODBC connection.
        if (!(q.Session() && q.Session()->IsODBCConnection()))
            q.SQL().Add(QStringLiteral("and constraint_name not like 'SYS_C%'"));
        // The grouping below needs the rows of one constraint next to each other, and Check pairs
        // the columns with the referenced ones by position.
        q.SQL().Add(QStringLiteral("order by constraint_name, position"));
        declareString(q, QStringLiteral("owner"), Owner);
        declareString(q, QStringLiteral("table_name"), TableName);
        q.Execute();
        while (!q.Eof()) {
            const QString name = q.FieldAsString(0);
            // A new name starts a new entry: the rows (PK_A, ID), (PK_A, LINE), (UK_B, CODE) give
            // two constraints, the first with two columns.
            if (constraints_->empty() || constraints_->back()->ConstraintName != name) {
                constraints_->push_back(std::make_unique<TOracleConstraintInfo>(this));
                constraints_->back()->ConstraintName = name;
            }
            constraints_->back()->Columns.Add(q.FieldAsString(1));
            q.Next();
        }
    } catch (...) {
        constraints_->clear();
        throw;
    }
}

// Takes the columns from the description of a select rather than from the dictionary, which gives
// the type codes that DeclareVariable is later called with. Name goes into the text as it stands,
// so it must be valid SQL; Owner and TableName play no part.
void TOracleTableInfo::LoadColumns()
{
    if (columns_)
        return;
    columns_ = std::make_unique<std::vector<std::unique_ptr<TOracleColumnInfo>>>();
    TOracleQuery& q = *query_;
    try {
        q.Debug = false;
        q.Clear();
        q.SQL().Add(QStringLiteral("select * from ") + Name);
        q.Describe();
        for (int i = 0; i < q.FieldCount(); ++i) {
            auto column = std::make_unique<TOracleColumnInfo>();
            column->ColumnName = q.FieldName(i);
            column->DataType = q.FieldType(i);
            column->Precision = q.FieldPrecision(i);
            column->Scale = q.FieldScale(i);
            columns_->push_back(std::move(column));
        }
    } catch (const std::exception& e) {
        // The data set goes on without column information.
        columns_->clear();
        DataSetMessage(QString::fromUtf8(e.what()));
    }
}

// The column stays owned by columns_, which the code here fills just once, so callers must not
// delete it.
TOracleColumnInfo* TOracleTableInfo::ColumnByName(const QString& name)
{
    LoadColumns();
    for (const auto& c : *columns_)
        if (c->ColumnName == name)
            return c.get();
    return nullptr;
}

void TOracleTableInfo::LoadDefaults()
{
    if (defaultsLoaded_)
        return;
    // Set before the work, so a query that fails is not tried again.
    defaultsLoaded_ = true;
    // Must come before the query is built: LoadColumns uses the same query_, and if ColumnByName
    // had to load the columns inside the fetch loop, it would clear the statement being read.
    LoadColumns();
    TOracleQuery& q = *query_;
    q.Debug = false;
    q.Clear();
    q.SQL().Add(QStringLiteral("select column_name, data_default from sys.all_tab_columns"));
    q.SQL().Add(QStringLiteral("where owner = :owner and table_name = :table_name"));
    q.SQL().Add(QStringLiteral("and data_default is not null"));
    declareString(q, QStringLiteral("owner"), Owner);
    declareString(q, QStringLiteral("table_name"), TableName);
    // Holds until a row arrives. Because it is set before Execute, a failing query also makes
    // later ApplyDefaults calls return early.
    noDefaults_ = true;
    q.Execute();
    while (!q.Eof()) {
        if (TOracleColumnInfo* column = ColumnByName(q.FieldAsString(0)))
            column->DefaultText = q.FieldAsString(1);
        noDefaults_ = false;
        q.Next();
    }
}

namespace {

// A LOB column's default (empty_clob(), empty_blob()) is a locator that no
// client variable holds: the server fills the column when the row is
// inserted without it.
bool lobColumn(const TOracleColumnInfo& c)
{
    return c.DataType == SQLT_CLOB || c.DataType == SQLT_BLOB || c.DataType == SQLT_BFILEE;
}

} // namespace

// For CITY with the default 'Rome' and CREATED with sysdate, the block is begin :CITY := 'Rome';
// :CREATED := sysdate; end; and the server does the evaluation.
void TOracleTableInfo::evaluateDefaults(const std::vector<TOracleColumnInfo*>& columns, bool debug)
{
    TOracleQuery& q = *query_;
    q.Debug = debug;
    q.Clear();
    q.SQL().Add(QStringLiteral("begin"));
    for (TOracleColumnInfo* c : columns) {
        // The index is the column's place in the whole table, not in the list passed, so a column
        // has the same variable whether it is evaluated with others or alone.
        const QString bind = ConstraintBindName(c->ColumnName, columnIndex(c));
        // The dictionary keeps the expression as it was typed, so blanks and line breaks around it
        // are cut off.
        q.SQL().Add(QStringLiteral("  :") + bind + QStringLiteral(" := ") + c->DefaultText.trimmed() +
                    QStringLiteral(";"));
        q.DeclareVariable(bind, c->DataType);
    }
    q.SQL().Add(QStringLiteral("end;"));
    q.Execute();
    // Reached after a successful run; when Execute throws, the DefaultValue of each column keeps
    // what it had.
    for (TOracleColumnInfo* c : columns)
        c->DefaultValue = q.GetVariable(ConstraintBindName(c->ColumnName, columnIndex(c)));
}

// Compares addresses, not names, so the column must be one of this table's own objects; for
// another the result is -1.
int TOracleTableInfo::columnIndex(const TOracleColumnInfo* column) const
{
    for (size_t i = 0; i < columns_->size(); ++i)
        if ((*columns_)[i].get() == column)
            return int(i);
    return -1;
}

// Loads the default texts, has the server turn them into values, then copies the values into the
// fields. The values are kept in the shared table information, so another data set on the same
// table can use them without a new evaluation.
void TOracleTableInfo::ApplyDefaults(TOracleDataSet* dataSet)
{
    LoadDefaults();
    if (noDefaults_)
        return;
    std::vector<TOracleColumnInfo*> evaluated;
    for (const auto& c : *columns_)
        if (!c->DefaultText.isEmpty() && !lobColumn(*c))
            evaluated.push_back(c.get());
    // Without DynamicDefaults the first evaluation serves later records too, so a sysdate default
    // keeps the time of that first call.
    if (!evaluated.empty() && (dataSet->OracleDictionary().DynamicDefaults || !defaultsEvaluated_)) {
        // Set before the attempt, so that without DynamicDefaults a failure is not repeated for
        // each new record.
        defaultsEvaluated_ = true;
        try {
            evaluateDefaults(evaluated, dataSet->Debug());
        } catch (const std::exception&) {
            // One default the server cannot evaluate fails the whole block:
            // each column on its own keeps the defaults of the others, and
            // the failing one stays without a value.
            for (TOracleColumnInfo* c : evaluated) {
                try {
                    evaluateDefaults({c}, dataSet->Debug());
                } catch (const std::exception&) {
                    // With DynamicDefaults a value from an earlier call may still be there and
                    // would otherwise be used again.
                    c->DefaultValue = Variant::Null();
                }
            }
        }
    }
    // Evaluated columns without a value are written as well, which sets their fields to null;
    // columns the data set has no field for are passed over.
    for (TOracleColumnInfo* c : evaluated)
        if (TField* field = dataSet->FindField(c->ColumnName))
            field->SetValue(c->DefaultValue);
}

// ---------------------------------------------------------------- TOracleConstraintInfo

void TOracleConstraintInfo::Load(TOracleDataSet* dataSet)
{
    if (Loaded)
        return;
    // Set before the query, so there is one attempt. If it finds no row or throws, Enabled stays
    // false and Check returns without testing.
    Loaded = true;
    TOracleQuery& q = dataSet->PrepareWorkQuery(true);
    const bool odbc = q.Session() && q.Session()->IsODBCConnection();
    q.Clear();
    q.SQL().Add(QStringLiteral("select constraint_type, r_constraint_name, r_owner, search_condition"));
    q.SQL().Add(QStringLiteral("  from sys.all_constraints"));
    q.SQL().Add(QStringLiteral(" where constraint_name = :constraint_name and owner = :owner"));
    // Disabled constraints yield no row here. Over ODBC the status is not asked, and check
    // constraints are left out instead.
    q.SQL().Add(odbc ? QStringLiteral("   and constraint_type != 'C'") : QStringLiteral("   and status = 'ENABLED'"));
    declareString(q, QStringLiteral("constraint_name"), ConstraintName);
    declareString(q, QStringLiteral("owner"), table_->Owner);
    q.Execute();
    if (!q.Eof()) {
        Enabled = true;
        const QString type = q.FieldAsString(0);
        Kind = type == QLatin1String("P")   ? kPrimaryKey
               : type == QLatin1String("U") ? kUniqueKey
               : type == QLatin1String("R") ? kForeignKey
               : type == QLatin1String("C") ? kCheck
                                            : kUnknown;
        // The variables are numbered by the column's place in Columns, and Check declares them by
        // the same numbering.
        if (Kind == kCheck)
            Condition = ConditionWithBindVariables(q.FieldAsString(3), Columns);
        if (Kind == kForeignKey) {
            ReferencedOwner = q.FieldAsString(2);
            // Both values are taken out before Clear, since the same query is used for the second
            // statement and its row is then gone.
            const QString referenced = q.FieldAsString(1);
            q.Clear();
            q.SQL().Add(QStringLiteral("select table_name, column_name from sys.all_cons_columns"));
            q.SQL().Add(QStringLiteral(" where owner = :owner and constraint_name = :constraint_name"));
            // Puts the referenced columns in the order of the constraint's own, so that equal
            // indexes belong together.
            q.SQL().Add(QStringLiteral(" order by position"));
            declareString(q, QStringLiteral("owner"), ReferencedOwner);
            declareString(q, QStringLiteral("constraint_name"), referenced);
            q.Execute();
            while (!q.Eof()) {
                ReferencedTable = q.FieldAsString(0);
                ReferencedColumns.Add(q.FieldAsString(1));
                q.Next();
            }
        }
    }
    dataSet->ReleaseWorkQuery();
}

// Read-only, non-data and absent fields do not count: with ORDER_ID read-only and LINE_NO editable
// the result is LINE_NO, with both editable it is the asterisk.
QString TOracleConstraintInfo::EditableColumn(TOracleDataSet* dataSet) const
{
    QString result;
    for (int i = 0; i < Columns.Count(); ++i) {
        const TField* field = dataSet->FindField(Columns[i]);
        if (!field || field->FieldKind() != fkData || field->ReadOnly)
            continue;
        if (!result.isEmpty())
            return QStringLiteral("*");
        result = Columns[i];
    }
    return result;
}

// Builds one statement for the constraint's kind, runs it and turns the outcome into an Oracle
// error number: 1 for a duplicate key, 2291 for a missing parent, 2290 for a failed check
// condition. A column without a field is read from the stored row by its rowid; a new record has
// no such row, so its check is then skipped.
void TOracleConstraintInfo::Check(TOracleDataSet* dataSet)
{
    // Has to finish before the work query is prepared below, because Load uses and releases that
    // query too.
    Load(dataSet);
    if (!Enabled)
        return;
    const bool isNew = dataSet->State() == dsInsert || dataSet->UpdateStatus() == usInserted;
    const QString table = dataSet->GetUpdatingTable();
    // The last parenthesis closes the subselect that keyConditions opens.
    const QString rowIdCondition = QStringLiteral(" where rowid = :norq__rowid)");
    int error = 0;
    TOracleQuery& q = dataSet->PrepareWorkQuery();
    q.Clear();
    // The key and foreign-key statements: one condition per column, on the
    // referenced column for a foreign key.
    const auto keyConditions = [&](const TStringList& left, const QString& firstPrefix, bool& needRowId) {
        // Turns true at the first field with a value. A statement made up of null tests and
        // subselects alone is not run.
        bool bound = false;
        for (int i = 0; i < left.Count() && i < Columns.Count(); ++i) {
            const QString prefix = i == 0 ? firstPrefix : QStringLiteral("and ");
            const QString column = Columns[i];
            const QString compared = QuoteSQLName(left[i]);
            TField* field = dataSet->FindField(column);
            // In SQL nothing equals null, so an empty field needs a null test. For a unique key
            // over two columns, (5, null) then finds another row with (5, null), which Oracle
            // counts as a duplicate as well.
            if (field && FieldIsEmpty(*field)) {
                q.SQL().Add(prefix + compared + QStringLiteral(" is null"));
            } else if (field) {
                // The variable is named after the constraint's own column, while the comparison is
                // made with the one from left, which for a foreign key is the parent's column.
                const QString bind = ConstraintBindName(column, i);
                q.DeclareVariable(bind, dataSet->KeyVariableType(field));
                q.SetVariable(bind, field->Value());
                q.SQL().Add(prefix + compared + QStringLiteral(" = :") + bind);
                bound = true;
            } else {
                if (isNew)
                    return false;
                q.SQL().Add(prefix + compared + QStringLiteral(" = (select ") + QuoteSQLName(column)
                    + QStringLiteral(" from ") + table + rowIdCondition);
                needRowId = true;
            }
        }
        return bound;
    };
    bool run = false;
    bool needRowId = false;
    if (Kind == kPrimaryKey || Kind == kUniqueKey) {
        q.SQL().Add(QStringLiteral("select 'x' from ") + table);
        // A stored record would find itself as a duplicate, so its own row is excluded by rowid.
        // For the key CODE the statement is select 'x' from the table where rowid <> :norq__rowid
        // and CODE = :CODE.
        needRowId = !isNew;
        run = keyConditions(Columns,
                            isNew ? QStringLiteral("where ") : QStringLiteral("where rowid <> :norq__rowid\r\nand "),
                            needRowId);
    } else if (Kind == kForeignKey) {
        q.SQL().Add(QStringLiteral("select 'x' from ") + QuoteSQLName(ReferencedOwner) + QLatin1Char('.')
            + QuoteSQLName(ReferencedTable));
        run = keyConditions(ReferencedColumns, QStringLiteral("where "), needRowId);
    } else if (Kind == kCheck) {
        q.SQL().Add(QStringLiteral("begin"));
        QString selectList, intoList;
        run = true;
        for (int i = 0; i < Columns.Count() && run; ++i) {
            const QString column = Columns[i];
            const QString bind = ConstraintBindName(column, i);
            if (TField* field = dataSet->FindField(column)) {
                q.DeclareVariable(bind, dataSet->FieldOracleType(field));
                q.SetVariable(bind, field->Value());
                continue;
            }
            // May describe the table at this point; that runs on the table's own query, so the
            // half-built block in q is not disturbed.
            TOracleColumnInfo* info = isNew ? nullptr : table_->ColumnByName(column);
            if (!info) {
                run = false;
                break;
            }
            // Declared without a value: the select into at the head of the block fills it.
            q.DeclareVariable(bind, info->DataType);
            AddToCommaList(QuoteSQLName(column), selectList, true);
            AddToCommaList(QLatin1Char(':') + bind, intoList, true);
        }
        if (run) {
            if (!selectList.isEmpty()) {
                q.SQL().Add(QStringLiteral("  select ") + selectList + QStringLiteral(" into ") + intoList +
                            QStringLiteral(" from ") + table + QStringLiteral(" where rowid = :norq__rowid;"));
                needRowId = true;
            }
            // A condition that comes out as null makes the negation null too, so the else branch
            // reports no violation, just as Oracle lets a check constraint pass when its condition
            // is unknown.
            q.SQL().Add(QStringLiteral("  if not (") + Condition + QStringLiteral(") then"));
            q.SQL().Add(QStringLiteral("    :error := 2290;"));
            q.SQL().Add(QStringLiteral("  else"));
            q.SQL().Add(QStringLiteral("    :error := 0;"));
            q.SQL().Add(QStringLiteral("  end if;"));
            // With a select in the block, a failure such as a stored row that is gone counts as no
            // violation. Without one there is no handler, and an error leaves Execute.
            if (!selectList.isEmpty()) {
                q.SQL().Add(QStringLiteral("exception"));
                q.SQL().Add(QStringLiteral("  when others then :error := 0;"));
            }
            q.SQL().Add(QStringLiteral("end;"));
            q.DeclareVariable(QStringLiteral("error"), SQLT_INT);
        }
    }
    if (run) {
        // Declared once at the end, since the exclusion of the own row and several subselects may
        // share the variable.
        if (needRowId)
            declareString(q, QStringLiteral("norq__rowid"), dataSet->RowId());
        q.Execute();
        if (Kind == kCheck) {
            const Variant v = q.GetVariable(QStringLiteral("error"));
            error = v.isClear() ? 0 : v.toInt();
        } else if (Kind == kForeignKey) {
            // The two lookups read opposite ways: for a foreign key no row means the parent is
            // missing, for a key a row means a duplicate.
            error = q.Eof() ? 2291 : 0;
        } else {
            error = q.Eof() ? 0 : 1;
        }
    }
    // Released before the error is raised below, because the raise leaves the method.
    dataSet->ReleaseWorkQuery();
    if (error <= 0)
        return;
    TOracleSession* session = dataSet->Session();
    QString message;
    if (session && session->IsODBCConnection()) {
        // Load leaves check constraints out over ODBC, so an error other than 1 here is a missing
        // parent.
        message = session->ErrorMessageText(30021) +
                  (error == 1 ? QStringLiteral("[POL-3220] duplicate keys in unique/primary index")
                              : QStringLiteral("[POL-5143] integrity constraint violation"));
        error = 30021;
    } else {
        // Without a session the text is just the number padded to five digits: 1 gives ORA-00001,
        // 2291 gives ORA-02291.
        message = session ? session->ErrorMessageText(error) : QStringLiteral("ORA-%1").arg(error, 5, 10, QLatin1Char('0'));
        const qsizetype open = message.indexOf(QLatin1Char('('));
        const qsizetype close = open >= 0 ? message.indexOf(QLatin1Char(')'), open) : -1;
        // Whatever stands in the first pair of parentheses gives way to the full name: unique
        // constraint () violated becomes unique constraint (SHOP.UK_CODE) violated. A text without
        // parentheses stays as it is.
        if (close > open)
            message.replace(open + 1, close - open - 1, table_->Owner + QLatin1Char('.') + ConstraintName);
    }
    QString translated;
    dataSet->TranslateMessage(isNew ? QLatin1Char('I') : QLatin1Char('U'), error, message, translated);
    DatabaseError(translated);
}

// ---------------------------------------------------------------- the session's collection

TOracleTableInfo* TOracleTableInfos::Find(const QString& name) const
{
    // Compares the names as they were given, so EMP and SHOP.EMP are two entries even if they mean
    // the same table.
    for (const auto& t : items_)
        if (t->Name.compare(name, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

// Does not look for an existing entry and leaves the names empty, so the caller should try Find
// first and then fill them. The pointer stays valid when the list grows, as the vector moves the
// owning pointers and not the objects.
TOracleTableInfo* TOracleTableInfos::Add(TOracleSession* session)
{
    items_.push_back(std::make_unique<TOracleTableInfo>(session));
    return items_.back().get();
}

namespace {

// Holds a session's collection as a child object, so that it goes with the
// session.
class TableInfoHolder : public QObject {
public:
    explicit TableInfoHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("TableInfoHolder")); }
    TOracleTableInfos Infos;
};

} // namespace

// The session must not be null, as its children are searched at once.
TOracleTableInfos& TableInfos(TOracleSession* session)
{
    // The object name identifies the holder, so it must match the one set in the constructor.
    auto* holder = session->findChild<TableInfoHolder*>(QStringLiteral("TableInfoHolder"), Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new TableInfoHolder(session); // owned by the session
    return holder->Infos;
}
