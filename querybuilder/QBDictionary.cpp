#include "QBDictionary.h"

#include "OracleErrors.h"
#include "OracleQuery.h"
#include "OracleSession.h"

#include <QRegularExpression>

namespace {


// Names are resolved by the server's own rules in one block. Identifiers
// of current servers reach 128 characters, so the block's variables take
// that much.
const char* const kResolveSymbolQuery = "declare\n"
                                        "  t_owner varchar2(128);\n"
                                        "  t_name  varchar2(128);\n"
                                        "begin\n"
                                        "  :sub_object := :part2;\n"
                                        "  if (:part2 is null) or (:part1 != user) then\n"
                                        "    begin\n"
                                        "      select object_type, user, :part1\n"
                                        "      into :object_type, :object_owner, :object_name\n"
                                        "      from sys.all_objects\n"
                                        "      where owner = user\n"
                                        "      and object_name = :part1\n"
                                        "      and object_type in ('TABLE', 'VIEW', 'SYNONYM')\n"
                                        "      and rownum = 1;\n"
                                        "      if :object_type = 'SYNONYM' then\n"
                                        "        select s.table_owner, s.table_name\n"
                                        "          into t_owner, t_name\n"
                                        "          from sys.all_synonyms s\n"
                                        "         where s.synonym_name = :part1\n"
                                        "           and s.owner = user\n"
                                        "           and rownum = 1;\n"
                                        "        select o.object_type, o.owner, o.object_name\n"
                                        "          into :object_type, :object_owner, :object_name\n"
                                        "          from sys.all_objects o \n"
                                        "         where o.owner = t_owner\n"
                                        "           and o.object_name = t_name\n"
                                        "           and object_type in ('TABLE', 'VIEW')\n"
                                        "           and rownum = 1;\n"
                                        "      end if;\n"
                                        "      :sub_object := :part2;\n"
                                        "      if :part3 is not null then\n"
                                        "        :sub_object := :sub_object || '.' || :part3;\n"
                                        "      end if;\n"
                                        "      return;\n"
                                        "    exception\n"
                                        "      when no_data_found then null;\n"
                                        "    end;\n"
                                        "  end if;\n"
                                        "  begin\n"
                                        "    select s.table_owner, s.table_name\n"
                                        "      into t_owner, t_name\n"
                                        "      from sys.all_synonyms s\n"
                                        "     where s.synonym_name = :part1\n"
                                        "       and s.owner = 'PUBLIC'\n"
                                        "       and rownum = 1;\n"
                                        "    select o.object_type, o.owner, o.object_name\n"
                                        "      into :object_type, :object_owner, :object_name\n"
                                        "      from sys.all_objects o \n"
                                        "     where o.owner = t_owner\n"
                                        "       and o.object_name = t_name\n"
                                        "       and object_type in ('TABLE', 'VIEW')\n"
                                        "       and rownum = 1;\n"
                                        "    return;\n"
                                        "  exception\n"
                                        "    when no_data_found then null;\n"
                                        "  end;\n"
                                        "  :sub_object := :part3;\n"
                                        "  begin\n"
                                        "    select o.object_type, o.owner, o.object_name\n"
                                        "      into :object_type, :object_owner, :object_name\n"
                                        "      from sys.all_objects o\n"
                                        "     where o.owner = :part1\n"
                                        "       and o.object_name = :part2\n"
                                        "       and object_type in ('TABLE', 'VIEW')\n"
                                        "       and rownum = 1;\n"
                                        "    return;\n"
                                        "  exception\n"
                                        "    when no_data_found then null;\n"
                                        "  end;\n"
                                        "  :object_owner := null;\n"
                                        "  :object_type := null;\n"
                                        "  :object_name := null;\n"
                                        "  :sub_object := null;\n"
                                        "end;";

const char* const kTableQuery = "select tablespace_name, to_char(pct_free) pct_free, to_char(pct_used) pct_used,\n"
                                "       to_char(ini_trans) ini_trans, to_char(max_trans) max_trans,\n"
                                "       to_char(initial_extent) initial_extent, to_char(next_extent) next_extent,\n"
                                "       to_char(pct_increase) pct_increase,\n"
                                "       to_char(min_extents) min_extents, to_char(max_extents) max_extents,\n"
                                "       cluster_name\n"
                                "from sys.all_tables\n"
                                "where owner = :object_owner\n"
                                "and table_name = :object_name";

constexpr int kOraTableOrViewDoesNotExist = 942;

void declare(TOracleQuery& q, const QString& name, const QString& value)
{
    q.DeclareVariable(name, SQLT_STR);
    q.SetVariable(name, Variant(value));
}

// Sets a new statement with its binds; only the variables the text names
// are declared, since a bind the statement does not have is an error.
void prepare(TOracleQuery& q, const QString& sql, const TDictionaryBinds& binds)
{
    q.Clear();
    q.SetWideSQL(sql);
    const QString lower = sql.toLower();
    for (const auto& [name, value] : binds) {
        static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_$#]"));
        const QString needle = u':' + name.toLower();
        int i = 0;
        bool used = false;
        while ((i = int(lower.indexOf(needle, i))) >= 0) {
            const int after = i + int(needle.size());
            if (after >= lower.size() || !word.match(lower.mid(after, 1)).hasMatch()) {
                used = true;
                break;
            }
            i = after;
        }
        if (used)
            declare(q, name, value);
    }
}

QString fieldText(const TOracleQuery& q, const char* field)
{
    const int i = q.FieldIndex(QString::fromLatin1(field));
    return i < 0 || q.FieldIsNull(i) ? QString() : q.FieldAsWideString(i);
}

int number(const TOracleQuery& q, const char* field)
{
    const int i = q.FieldIndex(QString::fromLatin1(field));
    return i < 0 || q.FieldIsNull(i) ? 0 : q.Field(i).toInt();
}

bool has(const TOracleQuery& q, const char* field)
{
    return q.FieldIndex(QString::fromLatin1(field)) >= 0;
}

bool isColumnName(const TQBTable& table, const QString& name)
{
    return table.FindColumn(name) != nullptr;
}

// A new item of the list with the name given.
template <class List> auto addNamed(List& list, const QString& name)
{
    auto* item = list.Add();
    item->Name = name;
    return item;
}

TQBColumn* findIn(const TQBColumns& columns, const QString& name)
{
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return columns[i];
    return nullptr;
}

QString sessionUser()
{
    TOracleSession* s = QBDM().Session;
    return s ? s->LogonUsername() : QString();
}

} // namespace

const char* const QBColumnQuery = "select col.*, com.Comments\n"
                                "from sys.all_tab_columns col,\n"
                                "     sys.all_col_comments com\n"
                                "where col.owner = :owner\n"
                                "and col.table_name = :table_name\n"
                                "and com.Owner (+) = :Owner\n"
                                "and com.Table_Name (+) = :table_name\n"
                                "and com.Column_Name (+) = col.Column_Name\n"
                                "order by col.column_id";

// The object browser's statements: the objects of a type, and the keys,
// indexes and references of a table with their columns.
const char* const QBIndexColumnsQuery = "select ic.column_name, tc.data_type\n"
                                        "from sys.all_ind_columns ic,\n"
                                        "     sys.all_tab_columns tc\n"
                                        "where ic.table_owner = :table_owner\n"
                                        "and ic.table_name = :table_name\n"
                                        "and ic.index_owner = :index_owner\n"
                                        "and ic.index_name = :index_name\n"
                                        "and tc.table_name = ic.table_name\n"
                                        "and tc.owner = ic.table_owner\n"
                                        "and tc.column_name = ic.column_name\n"
                                        "order by column_position";

const char* const QBConstraintColumnsQuery = "select cc.column_name, tc.data_type\n"
                                             "from sys.all_cons_columns cc,\n"
                                             "     sys.all_tab_columns tc\n"
                                             "where cc.owner = :owner\n"
                                             "and cc.table_name = :table_name\n"
                                             "and cc.constraint_name = :constraint_name\n"
                                             "and tc.table_name = cc.table_name\n"
                                             "and tc.owner = cc.owner\n"
                                             "and tc.column_name = cc.column_name\n"
                                             "order by position";

const char* const QBConstraintQuery = "select constraint_name, status\n"
                                      "from sys.all_constraints\n"
                                      "where table_name = :table_name\n"
                                      "and owner = :owner\n"
                                      "and constraint_type = :constraint_type\n"
                                      "order by constraint_name";

const char* const QBForeignKeyQuery = "select c2.table_name r_table_name, c1.constraint_name, c1.status\n"
                                      "from sys.all_constraints c1, \n"
                                      "     sys.all_constraints c2\n"
                                      "where c1.table_name = :table_name\n"
                                      "and c1.owner = :owner\n"
                                      "and c1.constraint_type = :constraint_type\n"
                                      "and c2.owner = c1.r_owner\n"
                                      "and c2.constraint_name = c1.r_constraint_name\n"
                                      "and c2.constraint_type in ('P', 'U')\n"
                                      "order by c2.table_name, c1.constraint_name";

const char* const QBIndexQuery = "select owner, index_name\n"
                                 "from sys.all_indexes\n"
                                 "where table_name = :table_name\n"
                                 "and table_owner = :table_owner\n"
                                 "order by index_name";

const char* const QBReferenceQuery = "select table_name, constraint_name, status\n"
                                     "from sys.all_constraints\n"
                                     "where r_owner = :r_owner\n"
                                     "and constraint_type = 'R'\n"
                                     "and r_constraint_name in\n"
                                     " (\n"
                                     "   select constraint_name from all_constraints\n"
                                     "   where constraint_type in ('P', 'U')\n"
                                     "   and table_name = :r_table_name\n"
                                     "   and owner = :r_owner\n"
                                     " )\n"
                                     "order by table_name, constraint_name";

QString QBObjectQueryText(const QString& whereClause, const QString& orderByClause)
{
    QStringList lines{
        QStringLiteral("select /*+RULE*/ object_name, owner object_owner, status, object_type, created, last_ddl_time"),
        QStringLiteral("from sys.all_objects o1"),
        QStringLiteral("where object_type = :object_type"),
        QStringLiteral("and (object_type != 'SYNONYM' or"),
        QStringLiteral("    ("),
        QStringLiteral("     (owner = user or owner = 'PUBLIC') and"),
        QStringLiteral("     exists (select * from sys.all_objects o2,"),
        QStringLiteral("                           sys.all_synonyms s2"),
        QStringLiteral("             where s2.owner = o1.owner"),
        QStringLiteral("               and s2.synonym_name = o1.object_name"),
        QStringLiteral("               and o2.owner = s2.table_owner"),
        QStringLiteral("               and o2.object_name = s2.table_name"),
        QStringLiteral("               and o2.object_type in ('TABLE', 'VIEW')))"),
        QStringLiteral("    )"),
    };
    const QString where = whereClause.trimmed();
    const QString orderBy = orderByClause.trimmed();
    if (!where.isEmpty())
        lines << QStringLiteral("and (") + where + u')';
    if (!orderBy.isEmpty())
        lines << QStringLiteral("order by ") + orderBy;
    return lines.join(u'\n');
}

// ---- running dictionary statements

TDictionaryError runDictionaryQuery(TOracleQuery& q, const QString& sql, const TDictionaryBinds& binds,
                                    const TDictionaryRowFn& eachRow)
{
    try {
        if (sql.isEmpty()) {
            for (const auto& [name, value] : binds)
                q.SetVariable(name, Variant(value));
        } else {
            prepare(q, sql, binds);
        }
        q.Execute();
        if (eachRow)
            for (; !q.Eof(); q.Next())
                eachRow(q);
    } catch (const EOracleError& e) {
        return {e.Message, e.ErrorCode};
    } catch (const Exception& e) {
        return {e.Message, 0};
    }
    return {};
}

// ---- TQBDM

TQBDM::TQBDM()
    : DynamicQuery(std::make_unique<TOracleQuery>()), ColumnQuery(std::make_unique<TOracleQuery>()),
      ResolveSymbolQuery(std::make_unique<TOracleQuery>())
{
    DynamicQuery->Cursor = plat::crHourGlass;
    ColumnQuery->SetWideSQL(QString::fromLatin1(QBColumnQuery));
    ResolveSymbolQuery->SetWideSQL(QString::fromLatin1(kResolveSymbolQuery));
    for (const char* name : {"PART1", "OBJECT_TYPE", "OBJECT_OWNER", "OBJECT_NAME", "PART2", "SUB_OBJECT", "PART3"})
        ResolveSymbolQuery->DeclareVariable(QString::fromLatin1(name), SQLT_STR);
    ColumnQuery->DeclareVariable(QStringLiteral("OWNER"), SQLT_STR);
    ColumnQuery->DeclareVariable(QStringLiteral("TABLE_NAME"), SQLT_STR);
}

TQBDM::~TQBDM() = default;

TQBDM& QBDM()
{
    static TQBDM dm;
    return dm;
}

void SetDictionarySession(TOracleSession* session)
{
    TQBDM& dm = QBDM();
    dm.Session = session;
    dm.DynamicQuery->SetSession(session);
    dm.ColumnQuery->SetSession(session);
    dm.ResolveSymbolQuery->SetSession(session);
}

// ---- resolution

namespace {

// The parts of a dotted name as the dictionary keeps them: an unquoted part upper-cased, a
// quoted one as written inside its quotes ("" standing for one quote), dots inside quotes
// belonging to the part.
QStringList storedNameParts(const QString& name)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (quoted) {
            if (c != u'"')
                part += c;
            else if (i + 1 < name.size() && name[i + 1] == u'"')
                part += name[++i];
            else
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'.') {
            parts << part;
            part.clear();
        } else if (!c.isSpace()) {
            part += c.toUpper();
        }
    }
    parts << part;
    return parts;
}

} // namespace

TResolvedSymbol ResolveSymbol(const QString& name)
{
    const QStringList parts = storedNameParts(name);
    QString part1 = parts.value(0);
    QString part2 = parts.value(1);
    QString part3 = parts.size() > 2 ? parts.mid(2).join(u'.') : QString();
    TOracleQuery& q = *QBDM().ResolveSymbolQuery;
    TResolvedSymbol r;
    if (const TDictionaryError error = runDictionaryQuery(
            q, QString(), {{QStringLiteral("PART1"), part1}, {QStringLiteral("PART2"), part2}, {QStringLiteral("PART3"), part3}})) {
        r.Error = error.Text;
        return r;
    }
    r.Owner = q.GetVariable(QStringLiteral("OBJECT_OWNER")).toString();
    r.Type = q.GetVariable(QStringLiteral("OBJECT_TYPE")).toString();
    r.Name = q.GetVariable(QStringLiteral("OBJECT_NAME")).toString();
    return r;
}

std::unique_ptr<TQBObject> CreateDictionaryObject(const QString& type, const QString& owner, const QString& name)
{
    const QString upper = type.toUpper();
    std::unique_ptr<TQBObject> object;
    if (upper == QLatin1String("TABLE") || upper == QLatin1String("VIEW"))
        object = std::make_unique<TQBTable>();
    else
        object = std::make_unique<TQBObject>();
    object->ObjectType = upper;
    object->Owner = owner;
    object->Name = name;
    return object;
}

std::unique_ptr<TQBObject> FindDictionaryObject(const QString& name, QString* error)
{
    const TResolvedSymbol r = ResolveSymbol(name);
    if (error)
        *error = r.Error;
    if (r.Owner.isEmpty())
        return nullptr;
    return CreateDictionaryObject(r.Type, r.Owner, r.Name);
}

QString DictOwnerPrefix(const QString& owner)
{
    if (owner.isEmpty() || owner.compare(sessionUser(), Qt::CaseInsensitive) == 0)
        return QString();
    return owner + u'.';
}

QString ColumnTypeText(const QString& dataType, int dataLength, int precision, int scale, const QString& typeOwner,
                       const QString& typeMod, const QString& user)
{
    static const QStringList unsized = {QStringLiteral("DATE"),     QStringLiteral("MLSLABEL"),
                                        QStringLiteral("LONG"),     QStringLiteral("LONG RAW"),
                                        QStringLiteral("CLOB"),     QStringLiteral("BLOB"),
                                        QStringLiteral("BFILE"),    QStringLiteral("CFILE"),
                                        QStringLiteral("FLOAT"),    QStringLiteral("ROWID")};
    QString t = dataType;
    if (dataType == QLatin1String("NUMBER")) {
        // A NUMBER without precision is plain NUMBER; a scale of 0 is left out.
        if (precision != 0)
            t += scale != 0 ? QStringLiteral("(%1,%2)").arg(precision).arg(scale) : QStringLiteral("(%1)").arg(precision);
    } else if (dataLength > 0 && typeOwner.isEmpty() && !unsized.contains(dataType) &&
               !dataType.startsWith(QLatin1String("TIMESTAMP")) && !dataType.startsWith(QLatin1String("INTERVAL"))) {
        t += QStringLiteral("(%1)").arg(dataLength);
    }
    if (!typeOwner.isEmpty() && typeOwner.compare(user, Qt::CaseInsensitive) != 0)
        t = typeOwner + u'.' + t;
    if (!typeMod.isEmpty())
        t = typeMod + u' ' + t;
    return t;
}

// ---- TQBTable

TQBColumn* TQBConstraint::AddColumn(const QString& name)
{
    return addNamed(Columns, name);
}

TQBColumn* TQBIndex::AddColumn(const QString& name)
{
    return addNamed(Columns, name);
}

TQBColumn* TQBTable::FindColumn(const QString& name) const
{
    return findIn(Columns, name);
}

TQBColumn* TQBTable::AddColumn(const QString& name)
{
    return addNamed(Columns, name);
}

TQBConstraint* TQBTable::AddConstraint(const QString& name)
{
    TQBConstraint* c = addNamed(Constraints, name);
    c->Table = this;
    return c;
}

TQBIndex* TQBTable::AddIndex(const QString& name)
{
    TQBIndex* i = addNamed(Indexes, name);
    i->Table = this;
    return i;
}

TQBColumn* TQBTable::AddClusterColumn(const QString& name)
{
    return addNamed(ClusterColumns, name);
}

bool TQBTable::Load()
{
    Errors.clear();
    Columns.Clear();
    Constraints.Clear();
    Indexes.Clear();
    ClusterColumns.Clear();
    if (Name.isEmpty())
        return false;
    TOracleQuery& q = *QBDM().DynamicQuery;
    struct CursorBack {
        TOracleQuery& q;
        ~CursorBack() { q.Cursor = plat::crHourGlass; }
    } back{q};
    q.Cursor = plat::crDefault;
    const TDictionaryBinds binds = {{QStringLiteral("object_owner"), Owner}, {QStringLiteral("object_name"), Name}};
    // The parts' errors are kept for the caller to show; each leaves its part
    // empty and the others are read all the same.
    auto keep = [this](const QString& error) {
        if (!error.isEmpty())
            Errors << error;
    };
    auto loadComments = [&] {
        prepare(q,
                QStringLiteral("select comments from sys.all_tab_comments\nwhere owner = :object_owner\n"
                               "and table_name = :object_name"),
                binds);
        q.Execute();
        Comments = q.Eof() ? QString() : fieldText(q, "comments");
    };
    if (ObjectType == QLatin1String("TABLE")) {
        prepare(q, QString::fromLatin1(kTableQuery), binds);
        q.Execute();
        bool found = !q.Eof();
        if (!found) {
            QString objectTables = QString::fromLatin1(kTableQuery);
            objectTables.replace(QStringLiteral("from sys.all_tables"),
                                 QStringLiteral(" ,table_type, table_type_owner from sys.all_object_tables"));
            try {
                prepare(q, objectTables, binds);
                q.Execute();
                found = !q.Eof();
                ObjectTable = found;
            } catch (const Exception&) {
                found = false;
            }
        }
        if (!found) {
            Comments.clear();
            return false;
        }
        ClusterName = fieldText(q, "cluster_name");
        if (ObjectTable) {
            TypeOwner = fieldText(q, "table_type_owner");
            TypeName = fieldText(q, "table_type");
        }
        loadComments();
        keep(LoadColumns());
        keep(LoadConstraints());
        keep(LoadIndexes());
        keep(LoadClusterColumns());
        return true;
    }
    if (ObjectType == QLatin1String("VIEW")) {
        prepare(q, QStringLiteral("select null from sys.all_views\nwhere owner = :object_owner\nand view_name = :object_name"),
                binds);
        q.Execute();
        if (q.Eof())
            return false;
        keep(LoadColumns());
        loadComments();
        return true;
    }
    return false;
}

QString TQBTable::LoadColumns()
{
    int32_t position = 0;
    const TDictionaryError error = runDictionaryQuery(
        *QBDM().ColumnQuery, QString(), {{QStringLiteral("TABLE_NAME"), Name}, {QStringLiteral("OWNER"), Owner}},
        [&](const TOracleQuery& q) {
            TQBColumn* c = AddColumn(fieldText(q, "column_name"));
            c->Number = ++position;
            c->DataType = ColumnTypeText(fieldText(q, "data_type"), number(q, "data_length"), number(q, "data_precision"),
                                         number(q, "data_scale"), fieldText(q, "data_type_owner"),
                                         fieldText(q, "data_type_mod"), sessionUser());
            c->Nullable = fieldText(q, "nullable") == QLatin1String("Y");
            c->Default = fieldText(q, "data_default").trimmed();
            if (c->Default.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                c->Default.clear();
            c->Comments = fieldText(q, "comments");
        });
    if (error)
        Columns.Clear();
    return error.Text;
}

QString TQBTable::LoadConstraints()
{
    TOracleQuery& q = *QBDM().DynamicQuery;
    auto fail = [this](const TDictionaryError& error) {
        Constraints.Clear();
        return error.Text;
    };
    const TDictionaryError listed = runDictionaryQuery(
        q,
        QStringLiteral("select * from sys.all_constraints\nwhere table_name = :object_name\n"
                       "and owner = :object_owner\nand constraint_type in ('P', 'U', 'R', 'C')\n"
                       "order by decode(constraint_type, 'P', 0, 'U', 1, 'R', 2, 3), constraint_name"),
        {{QStringLiteral("object_owner"), Owner}, {QStringLiteral("object_name"), Name}}, [&](const TOracleQuery& q) {
            TQBConstraint* c = AddConstraint(fieldText(q, "constraint_name"));
            c->ConstraintType = fieldText(q, "constraint_type");
            c->SearchCondition = fieldText(q, "search_condition");
            c->ROwner = fieldText(q, "r_owner");
            c->RConstraintName = fieldText(q, "r_constraint_name");
            if (has(q, "delete_rule"))
                c->Cascade = fieldText(q, "delete_rule") == QLatin1String("CASCADE");
            if (has(q, "status"))
                c->Enabled = fieldText(q, "status") == QLatin1String("ENABLED");
            if (has(q, "deferrable"))
                c->Deferrable = fieldText(q, "deferrable") == QLatin1String("DEFERRABLE");
            if (has(q, "deferred"))
                c->Deferred = fieldText(q, "deferred") == QLatin1String("DEFERRED");
            // The dictionary's own values: VALIDATED / NOT VALIDATED,
            // GENERATED NAME / USER NAME, BAD / null.
            if (has(q, "validated"))
                c->Validated = fieldText(q, "validated") == QLatin1String("VALIDATED");
            if (has(q, "generated"))
                c->Generated = fieldText(q, "generated") == QLatin1String("GENERATED NAME");
            if (has(q, "bad"))
                c->Bad = fieldText(q, "bad") == QLatin1String("BAD");
            if (const int i = q.FieldIndex(QStringLiteral("last_change")); i >= 0 && !q.FieldIsNull(i))
                c->LastChange = q.Field(i).toDateTime();
        });
    if (listed)
        return fail(listed);
    // System-named NOT NULL checks are the columns' nullability, not checks.
    for (int i = Constraints.Count() - 1; i >= 0; --i) {
        const TQBConstraint* c = Constraints[i];
        const QString condition = c->SearchCondition.toUpper();
        if (c->Name.left(5).toUpper() == QLatin1String("SYS_C") && c->ConstraintType == QLatin1String("C") &&
            condition.size() > 10 && condition.endsWith(QLatin1String("IS NOT NULL"))) {
            QString column = c->SearchCondition.left(c->SearchCondition.size() - 11).trimmed();
            if (column.startsWith(u'"'))
                column.remove(0, 1);
            if (column.endsWith(u'"'))
                column.chop(1);
            if (FindColumn(column))
                Constraints.Delete(i);
        }
    }
    for (int i = 0; i < Constraints.Count(); ++i) {
        TQBConstraint* c = Constraints[i];
        if (c->ConstraintType != QLatin1String("R"))
            continue;
        bool first = true;
        const TDictionaryError error = runDictionaryQuery(
            q,
            QStringLiteral("select table_name from sys.all_constraints\n"
                           "where constraint_name = :r_constraint_name\nand owner = :r_owner\n"
                           "and constraint_type in ('P', 'U')"),
            {{QStringLiteral("r_constraint_name"), c->RConstraintName}, {QStringLiteral("r_owner"), c->ROwner}},
            [&](const TOracleQuery& q) {
                if (std::exchange(first, false))
                    c->RTableName = fieldText(q, "table_name");
            });
        if (error)
            return fail(error);
    }
    const QString columnsSql = QStringLiteral("select column_name from sys.all_cons_columns\nwhere owner = :owner\n"
                                              "and table_name = :table_name\nand constraint_name = :constraint_name\n"
                                              "order by position");
    for (int i = Constraints.Count() - 1; i >= 0; --i) {
        TQBConstraint* c = Constraints[i];
        TDictionaryError error = runDictionaryQuery(q, columnsSql,
                                                    {{QStringLiteral("owner"), Owner},
                                                     {QStringLiteral("table_name"), Name},
                                                     {QStringLiteral("constraint_name"), c->Name}},
                                                    [&](const TOracleQuery& q) {
                                                        const QString column = fieldText(q, "column_name");
                                                        c->AddColumn(column);
                                                        if (!FindColumn(column))
                                                            c->Invalid = true;
                                                    });
        if (!error && c->ConstraintType == QLatin1String("R"))
            error = runDictionaryQuery(q, columnsSql,
                                       {{QStringLiteral("owner"), c->ROwner},
                                        {QStringLiteral("table_name"), c->RTableName},
                                        {QStringLiteral("constraint_name"), c->RConstraintName}},
                                       [&](const TOracleQuery& q) { c->RColumns.Add()->Name = fieldText(q, "column_name"); });
        if (error)
            return fail(error);
        if (c->Invalid)
            Constraints.Delete(i);
    }
    return QString();
}

QString TQBTable::LoadIndexes()
{
    TOracleQuery& q = *QBDM().DynamicQuery;
    auto fail = [this](const TDictionaryError& error) {
        Indexes.Clear();
        return error.Text;
    };
    const TDictionaryError listed = runDictionaryQuery(
        q,
        QStringLiteral("select * from sys.all_indexes\nwhere table_name = :object_name\n"
                       "and table_owner = :object_owner\norder by index_name"),
        {{QStringLiteral("object_owner"), Owner}, {QStringLiteral("object_name"), Name}}, [&](const TOracleQuery& q) {
            QString type = has(q, "index_type") ? fieldText(q, "index_type") : QStringLiteral("NORMAL");
            bool functionBased = false;
            if (type.startsWith(QLatin1String("FUNCTION-BASED"))) {
                type = type.mid(14).trimmed();
                functionBased = true;
            }
            if (type != QLatin1String("NORMAL") && type != QLatin1String("BITMAP") && type != QLatin1String("UNIQUE") &&
                type != QLatin1String("IOT - TOP"))
                return;
            TQBIndex* index = AddIndex(fieldText(q, "index_name"));
            index->Owner = fieldText(q, "owner");
            index->Bitmap = type == QLatin1String("BITMAP");
            index->Unique = fieldText(q, "uniqueness") == QLatin1String("UNIQUE");
            index->FunctionBased = functionBased;
        });
    if (listed)
        return fail(listed);
    for (int i = Indexes.Count() - 1; i >= 0; --i) {
        TQBIndex* index = Indexes[i];
        const TDictionaryBinds binds = {{QStringLiteral("index_owner"), index->Owner},
                                        {QStringLiteral("index_name"), index->Name}};
        const TDictionaryError error = runDictionaryQuery(
            q,
            QStringLiteral("select * from sys.all_ind_columns\nwhere index_owner = :index_owner\n"
                           "and index_name = :index_name\norder by column_position"),
            binds, [&](const TOracleQuery& q) {
                TQBColumn* c = index->AddColumn(fieldText(q, "column_name"));
                if (has(q, "descend"))
                    c->Descending = fieldText(q, "descend").trimmed() == QLatin1String("DESC");
                if (!index->FunctionBased && !FindColumn(c->Name))
                    index->Invalid = true;
            });
        if (error)
            return fail(error);
        // An index's expressions are a detail: when they cannot be read the
        // index keeps the column names the dictionary gave.
        if (index->FunctionBased)
            runDictionaryQuery(q,
                               QStringLiteral("select column_expression, column_position from sys.all_ind_expressions\n"
                                              "where index_owner = :index_owner\nand index_name = :index_name"),
                               binds, [&](const TOracleQuery& q) {
                                   const int position = number(q, "column_position");
                                   if (position < 1 || position > index->Columns.Count())
                                       return;
                                   TQBColumn* c = index->Columns[position - 1];
                                   QString expression = fieldText(q, "column_expression").trimmed();
                                   for (int k = 0; k < Columns.Count(); ++k)
                                       expression.replace(u'"' + Columns[k]->Name + u'"', Columns[k]->Name);
                                   if (isColumnName(*this, expression) || c->Descending)
                                       expression += QStringLiteral(" DESC");
                                   c->Name = expression;
                                   c->IsExpression = true;
                               });
        if (index->Invalid)
            Indexes.Delete(i);
    }
    return QString();
}

QString TQBTable::LoadClusterColumns()
{
    if (ClusterName.trimmed().isEmpty())
        return QString();
    const TDictionaryError error = runDictionaryQuery(
        *QBDM().DynamicQuery,
        QStringLiteral("select tab_column_name\nfrom sys.dba_clu_columns\nwhere owner = :object_owner\n"
                       "and cluster_name = :cluster_name\nand table_name = :object_name"),
        {{QStringLiteral("object_owner"), Owner},
         {QStringLiteral("cluster_name"), ClusterName},
         {QStringLiteral("object_name"), Name}},
        [&](const TOracleQuery& q) { AddClusterColumn(fieldText(q, "tab_column_name")); });
    if (!error)
        return QString();
    ClusterColumns.Clear();
    // Reading the cluster view needs a privilege most users lack; without
    // it the table simply shows no cluster columns.
    return error.Code == kOraTableOrViewDoesNotExist ? QString() : error.Text;
}

// ---- TBrowserObject

const char* TBrowserObject::SynonymQuerySQL =
    "select s.table_owner target_owner, s.table_name target_name, r.object_type target_type\n"
    "from sys.all_objects r, sys.all_synonyms s\n"
    "where s.owner = :object_owner\n"
    "and s.synonym_name = :object_name\n"
    "and r.owner = s.table_owner\n"
    "and r.object_name = s.table_name\n"
    "and r.object_type in ('TABLE','VIEW')";

void TBrowserObject::resolve()
{
    if (resolved_)
        return;
    if (ObjectType != QLatin1String("SYNONYM")) {
        targetType_ = ObjectType;
        targetOwner_ = Owner;
        targetName_ = Name;
        resolved_ = true;
        return;
    }
    TOracleQuery q;
    q.SetSession(QBDM().Session);
    const TDictionaryError error = runDictionaryQuery(
        q, QString::fromLatin1(SynonymQuerySQL),
        {{QStringLiteral("object_owner"), Owner}, {QStringLiteral("object_name"), Name}}, [&](const TOracleQuery& q) {
            if (resolved_)
                return;
            targetType_ = fieldText(q, "target_type");
            targetOwner_ = fieldText(q, "target_owner");
            targetName_ = fieldText(q, "target_name");
            resolved_ = true;
        });
    // A failed read is tried again at the next question.
    if (error)
        errors_ << error.Text;
}

QStringList TBrowserObject::TakeErrors() { return std::exchange(errors_, {}); }

QString TBrowserObject::TargetType()
{
    resolve();
    return targetType_;
}

QString TBrowserObject::TargetOwner()
{
    resolve();
    return targetOwner_;
}

QString TBrowserObject::TargetName()
{
    resolve();
    return targetName_;
}
