// The dictionary model against the embedded database: name resolution
// through synonyms, and table and view definitions.

#include "EmbeddedDb.h"
#include "QBDictionary.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"
#include "QueryBuilderForm.h"

#include "OracleQuery.h"

namespace {

// Keeps the order of the columns, so comparisons with the result also check their sequence.
QStringList namesOf(const TQBColumns& columns)
{
    QStringList out;
    for (int i = 0; i < columns.Count(); ++i)
        out << columns[i]->Name;
    return out;
}

// Gives each test a database with two schemas, SCOTT and OTHER, and points the dictionary at a
// session of SCOTT. OTHER's objects have to exist before SCOTT can name them in synonyms and
// queries.
class QBDictionaryTest : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function. Without this
        // check the statements below would run with no database behind them.
        if (IsSkipped() || HasFatalFailure())
            return;
        addUser("OTHER", "other");
        {
            // This session is needed only to create OTHER's objects and is closed at the end of
            // the block.
            auto other = session(QStringLiteral("other"), QStringLiteral("other"));
            other->LogOn();
            // The primary key of t is left without a name on purpose for the tests, as the server
            // then makes one up and the key must be read as generated. The grants let SCOTT see t
            // and ov.
            run(*other, {"create table t (id number(5) primary key, txt varchar2(20))",
                         "create public synonym pt for other.t", "create view ov as select id from t",
                         "grant select on t to scott", "grant select on ov to scott"});
        }
        session_ = connected();
        // dept comes first because emp refers to it. The NOT NULL of empno has no name and that of
        // ename has one, which the constraint test tells apart.
        run(*session_,
            {"create table dept (deptno number(2) constraint dept_pk primary key, dname varchar2(14), loc varchar2(13))",
             "create table emp (empno number(4) not null constraint emp_pk primary key, "
             "ename varchar2(10) constraint emp_ename_nn not null, hiredate date, sal number(7,2) default 0, "
             "comm number, deptno number(2) constraint emp_dept_fk references dept (deptno))",
             "create index emp_ename_desc on emp (ename desc)", "create index emp_upper on emp (upper(ename))",
             "comment on table emp is 'Employees'", "comment on column emp.sal is 'Monthly salary'",
             "create view v_emp as select empno, ename from emp", "create synonym e for emp",
             "create synonym osyn for other.ov"});
        // The dictionary gets a plain pointer; session_ remains the owner.
        SetDictionarySession(session_.get());
    }

    void TearDown() override
    {
        // Taken away before the session is destroyed, so the dictionary never holds a pointer to a
        // freed session. The base TearDown comes last because the session depends on its database.
        SetDictionarySession(nullptr);
        session_.reset();
        EmbeddedDb::TearDown();
    }

    // Finds an object by name and reads its definition. The result is null if the name is unknown
    // or the object is not a TQBTable; views are read through this too. A failed Load is reported
    // as a test failure, but the object is still returned.
    std::unique_ptr<TQBTable> load(const char* name)
    {
        std::unique_ptr<TQBObject> object = FindDictionaryObject(QString::fromUtf8(name));
        auto* table = dynamic_cast<TQBTable*>(object.get());
        if (!table)
            return nullptr;
        // Ownership moves from the base pointer to the table pointer. Without the release both
        // would delete the same object.
        object.release();
        std::unique_ptr<TQBTable> t(table);
        EXPECT_TRUE(t->Load()) << name;
        return t;
    }

    std::unique_ptr<TOracleSession> session_;
};

} // namespace

// Covers unquoted names in either case, private and public synonyms, owner prefixes, and a column
// after its table, where emp.ename gives the table. "Emp" in quotes is taken exactly as written
// and so does not match EMP.
TEST_F(QBDictionaryTest, NamesResolveThroughSynonymsAndSchemas)
{
    qbtest::MessageRecorder messages;
    struct Case {
        const char* name;
        const char* type;
        const char* owner;
        const char* object;
    } cases[] = {
        {"emp", "TABLE", "SCOTT", "EMP"},    {"E", "TABLE", "SCOTT", "EMP"},
        {"pt", "TABLE", "OTHER", "T"},       {"other.t", "TABLE", "OTHER", "T"},
        {"scott.emp", "TABLE", "SCOTT", "EMP"}, {"emp.ename", "TABLE", "SCOTT", "EMP"},
        {"v_emp", "VIEW", "SCOTT", "V_EMP"}, {"osyn", "VIEW", "OTHER", "OV"},
        {"\"Emp\"", "", "", ""},             {"nothing", "", "", ""},
    };
    for (const Case& c : cases) {
        const TResolvedSymbol r = ResolveSymbol(QString::fromUtf8(c.name));
        EXPECT_EQ(r.Type, QString::fromUtf8(c.type)) << c.name;
        EXPECT_EQ(r.Owner, QString::fromUtf8(c.owner)) << c.name;
        EXPECT_EQ(r.Name, QString::fromUtf8(c.object)) << c.name;
    }
    // Unknown names give empty results, not an error box.
    EXPECT_TRUE(messages.requests.empty());
    // A name of 128 characters fits the block.
    EXPECT_TRUE(ResolveSymbol(QString(128, u'X')).Owner.isEmpty());
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(FindDictionaryObject(QStringLiteral("nothing")), nullptr);
}

// Reads emp once and compares every part of its definition with the fixture's CREATE and COMMENT
// statements.
TEST_F(QBDictionaryTest, TableDefinitionWithColumnsConstraintsAndIndexes)
{
    qbtest::MessageRecorder messages;
    const auto emp = load("emp");
    ASSERT_NE(emp, nullptr);
    EXPECT_EQ(emp->Comments, QStringLiteral("Employees"));
    EXPECT_EQ(namesOf(emp->Columns), QStringList({"EMPNO", "ENAME", "HIREDATE", "SAL", "COMM", "DEPTNO"}));
    // The type text carries the sizes as declared: NUMBER(7,2) with a scale, NUMBER(4) without
    // one, and plain NUMBER for comm, which was declared without precision.
    struct Column {
        const char* type;
        bool nullable;
        const char* def;
        const char* comments;
    } columns[] = {
        {"NUMBER(4)", false, "", ""}, {"VARCHAR2(10)", false, "", ""},        {"DATE", true, "", ""},
        {"NUMBER(7,2)", true, "0", "Monthly salary"}, {"NUMBER", true, "", ""}, {"NUMBER(2)", true, "", ""},
    };
    for (int i = 0; i < 6; ++i) {
        const TQBColumn* c = emp->Columns[i];
        // Number counts from 1 as in the database, while the list is indexed from 0.
        EXPECT_EQ(c->Number, i + 1);
        EXPECT_EQ(c->DataType, QString::fromUtf8(columns[i].type)) << c->Name.toStdString();
        EXPECT_EQ(c->Nullable, columns[i].nullable) << c->Name.toStdString();
        EXPECT_EQ(c->Default, QString::fromUtf8(columns[i].def)) << c->Name.toStdString();
        EXPECT_EQ(c->Comments, QString::fromUtf8(columns[i].comments)) << c->Name.toStdString();
    }

    // The system-named NOT NULL of EMPNO is no check; the named one stays.
    QStringList constraints;
    for (int i = 0; i < emp->Constraints.Count(); ++i) {
        const TQBConstraint* c = emp->Constraints[i];
        // Writes type, name, columns, referenced table and referenced columns with single spaces
        // between them. A constraint that refers to nothing leaves its last two parts empty, hence
        // the two trailing spaces in "P EMP_PK EMPNO  ".
        constraints << c->ConstraintType + u' ' + c->Name + u' ' + namesOf(c->Columns).join(u',') + u' ' + c->RTableName +
                           u' ' + namesOf(c->RColumns).join(u',');
        EXPECT_TRUE(c->Enabled) << c->Name.toStdString();
        EXPECT_TRUE(c->Validated) << c->Name.toStdString();
        // All three constraints were named in the fixture, so none may count as generated.
        EXPECT_FALSE(c->Generated) << c->Name.toStdString();
        EXPECT_FALSE(c->Bad) << c->Name.toStdString();
    }
    EXPECT_EQ(constraints, QStringList({"P EMP_PK EMPNO  ", "R EMP_DEPT_FK DEPTNO DEPT DEPTNO", "C EMP_ENAME_NN ENAME  "}));

    QStringList indexes;
    for (int i = 0; i < emp->Indexes.Count(); ++i) {
        const TQBIndex* x = emp->Indexes[i];
        // An index on an expression shows the expression and not the hidden column behind it.
        // Oracle keeps a descending column as an expression too, so EMP_ENAME_DESC counts as
        // function based.
        indexes << x->Name + u' ' + namesOf(x->Columns).join(u',') + (x->Unique ? " unique" : "") +
                       (x->FunctionBased ? " function" : "");
    }
    EXPECT_EQ(indexes, QStringList({"EMP_ENAME_DESC ENAME DESC function", "EMP_PK EMPNO unique",
                                    "EMP_UPPER UPPER(ENAME) function"}));
    EXPECT_TRUE(emp->ClusterColumns.Count() == 0);
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(QBDictionaryTest, ViewsSynonymsAndOtherSchemas)
{
    const auto view = load("v_emp");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ObjectType, QStringLiteral("VIEW"));
    EXPECT_EQ(namesOf(view->Columns), QStringList({"EMPNO", "ENAME"}));
    EXPECT_EQ(view->Constraints.Count(), 0);

    const auto t = load("pt");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Owner, QStringLiteral("OTHER"));
    EXPECT_EQ(namesOf(t->Columns), QStringList({"ID", "TXT"}));
    ASSERT_EQ(t->Constraints.Count(), 1);
    EXPECT_EQ(t->Constraints[0]->ConstraintType, QStringLiteral("P"));
    // The key of t was created without a name, so this is the opposite of emp's constraints.
    EXPECT_TRUE(t->Constraints[0]->Generated);
    // The session belongs to SCOTT, so only a foreign owner needs a prefix, and the dot is part of
    // it.
    EXPECT_EQ(DictOwnerPrefix(QStringLiteral("OTHER")), QStringLiteral("OTHER."));
    EXPECT_EQ(DictOwnerPrefix(QStringLiteral("SCOTT")), QString());

    // Only type, owner and name are filled in. The Target functions have to look up what the
    // synonym stands for; for a table, as below, the target is the object itself.
    TBrowserObject synonym;
    synonym.ObjectType = QStringLiteral("SYNONYM");
    synonym.Owner = QStringLiteral("PUBLIC");
    synonym.Name = QStringLiteral("PT");
    EXPECT_EQ(synonym.TargetType(), QStringLiteral("TABLE"));
    EXPECT_EQ(synonym.TargetOwner(), QStringLiteral("OTHER"));
    EXPECT_EQ(synonym.TargetName(), QStringLiteral("T"));
    TBrowserObject table;
    table.ObjectType = QStringLiteral("TABLE");
    table.Owner = QStringLiteral("SCOTT");
    table.Name = QStringLiteral("DEPT");
    EXPECT_EQ(table.TargetName(), QStringLiteral("DEPT"));
}

TEST_F(QBDictionaryTest, TheObjectTableAndClusterStatementsRunAsWritten)
{
    // These run only for object tables and clustered tables, which the
    // fixture has none of: each must still be a statement the server takes.
    const char* statements[] = {
        "select tablespace_name, to_char(pct_free) pct_free, to_char(pct_used) pct_used,\n"
        "       to_char(ini_trans) ini_trans, to_char(max_trans) max_trans,\n"
        "       to_char(initial_extent) initial_extent, to_char(next_extent) next_extent,\n"
        "       to_char(pct_increase) pct_increase,\n"
        "       to_char(min_extents) min_extents, to_char(max_extents) max_extents,\n"
        "       cluster_name\n"
        " ,table_type, table_type_owner from sys.all_object_tables\n"
        "where owner = :object_owner\n"
        "and table_name = :object_name",
        "select tab_column_name\nfrom sys.dba_clu_columns\nwhere owner = :object_owner\n"
        "and cluster_name = :cluster_name\nand table_name = :object_name",
    };
    // Each statement is sent to the server with binds, so a misspelt column or view shows up as an
    // exception from Execute.
    for (const char* sql : statements) {
        TOracleQuery q;
        q.SetSession(session_.get());
        q.SetWideSQL(QString::fromUtf8(sql));
        for (const char* name : {"object_owner", "object_name", "cluster_name"})
            if (QString::fromUtf8(sql).contains(u':' + QString::fromLatin1(name))) {
                q.DeclareVariable(QString::fromLatin1(name), SQLT_STR);
                // The same value serves all binds. Nothing in the fixture is called SCOTT, so each
                // query runs and finds no rows, as checked with Eof below.
                q.SetVariable(QString::fromLatin1(name), Variant(QStringLiteral("SCOTT")));
            }
        EXPECT_NO_THROW(q.Execute()) << sql;
        EXPECT_TRUE(q.Eof()) << sql;
    }
}

TEST_F(QBDictionaryTest, TheBrowsersListingsAreTheModelsStatements)
{
    // The object browser lists through these: each runs with the binds it
    // names and reads the fixture's keys, indexes and references.
    struct Case {
        QString sql;
        TDictionaryBinds binds;
        QStringList rows; // the row's fields joined by " "
    };
    const QString scott = QStringLiteral("SCOTT");
    // The last entry lists SCOTT's own objects sorted by name. Its object_type bind leaves out the
    // fixture's views and synonyms, so only DEPT and EMP remain.
    const Case cases[] = {
        {QString::fromLatin1(QBIndexColumnsQuery),
         {{QStringLiteral("table_owner"), scott}, {QStringLiteral("table_name"), QStringLiteral("EMP")},
          {QStringLiteral("index_owner"), scott}, {QStringLiteral("index_name"), QStringLiteral("EMP_PK")}},
         {QStringLiteral("EMPNO NUMBER")}},
        {QString::fromLatin1(QBConstraintColumnsQuery),
         {{QStringLiteral("owner"), scott}, {QStringLiteral("table_name"), QStringLiteral("EMP")},
          {QStringLiteral("constraint_name"), QStringLiteral("EMP_DEPT_FK")}},
         {QStringLiteral("DEPTNO NUMBER")}},
        {QString::fromLatin1(QBConstraintQuery),
         {{QStringLiteral("table_name"), QStringLiteral("EMP")}, {QStringLiteral("owner"), scott},
          {QStringLiteral("constraint_type"), QStringLiteral("P")}},
         {QStringLiteral("EMP_PK ENABLED")}},
        {QString::fromLatin1(QBForeignKeyQuery),
         {{QStringLiteral("table_name"), QStringLiteral("EMP")}, {QStringLiteral("owner"), scott},
          {QStringLiteral("constraint_type"), QStringLiteral("R")}},
         {QStringLiteral("DEPT EMP_DEPT_FK ENABLED")}},
        {QString::fromLatin1(QBIndexQuery),
         {{QStringLiteral("table_name"), QStringLiteral("EMP")}, {QStringLiteral("table_owner"), scott}},
         {QStringLiteral("SCOTT EMP_ENAME_DESC"), QStringLiteral("SCOTT EMP_PK"), QStringLiteral("SCOTT EMP_UPPER")}},
        {QString::fromLatin1(QBReferenceQuery),
         {{QStringLiteral("r_table_name"), QStringLiteral("DEPT")}, {QStringLiteral("r_owner"), scott}},
         {QStringLiteral("EMP EMP_DEPT_FK ENABLED")}},
        {QBObjectQueryText(QStringLiteral("owner = user"), QStringLiteral("object_name")),
         {{QStringLiteral("object_type"), QStringLiteral("TABLE")}},
         {QStringLiteral("DEPT SCOTT VALID TABLE"), QStringLiteral("EMP SCOTT VALID TABLE")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        TOracleQuery q;
        q.SetSession(session_.get());
        QStringList rows;
        // The callback runs once for each row and collects its text; errors come back as a value
        // and are checked after the call.
        const TDictionaryError error = runDictionaryQuery(q, c.sql, c.binds, [&](const TOracleQuery& row) {
            QStringList fields;
            // The object listing's dates are left out: they are the run's.
            for (int i = 0; i < std::min(row.FieldCount(), 4); ++i)
                fields << row.FieldAsWideString(i);
            rows << fields.join(u' ');
        });
        EXPECT_FALSE(error) << error.Text.toStdString();
        EXPECT_EQ(rows, c.rows);
    }
}

// ORA-00942, table or view does not exist, is how the server answers when the DBA view is not
// visible to the user; it counts as no cluster columns. Any privilege error such as ORA-01031 is
// returned to the caller.
TEST_F(QBDictionaryTest, ClusterColumnsWithoutThePrivilegeAreSilentlyNone)
{
    struct Case {
        const char* fault;
        const char* error; // the start of the error the reader returns
    } cases[] = {{"ORA=942,CALL=OCIStmtExecute,NTH=1", ""}, {"ORA=1031,CALL=OCIStmtExecute,NTH=1", "ORA-01031"}};
    for (const Case& c : cases) {
        qbtest::MessageRecorder messages;
        TQBTable t;
        t.ObjectType = QStringLiteral("TABLE");
        t.Owner = QStringLiteral("SCOTT");
        t.Name = QStringLiteral("EMP");
        // emp is not clustered, so the cluster name is set by hand to have something to look up.
        t.ClusterName = QStringLiteral("EMP_CLUSTER");
        // A column left from an earlier read: the list has to be emptied in both cases, also when
        // the query fails.
        t.AddClusterColumn(QStringLiteral("STALE"));
        QString error;
        {
            // The fault is set for this block only and hits the first statement executed, which is
            // the cluster column query.
            qztest::ScopedEnv fault("QZDB_FAULT", c.fault);
            error = t.LoadClusterColumns();
        }
        EXPECT_EQ(t.ClusterColumns.Count(), 0) << c.fault;
        // "ORA-01031" is 9 characters long; the message text after it is not compared. For the
        // first case the whole error must be empty.
        EXPECT_EQ(error.left(9), QString::fromLatin1(c.error)) << error.toStdString();
        EXPECT_TRUE(messages.requests.empty()) << "the dictionary shows no box";
    }
}

// Follows one query from the text to the boxes, relations and ticks, and ends with giving the
// session back.
TEST_F(QBDictionaryTest, TableBoxesTakeTheirRowsFromTheDictionary)
{
    TQueryBuilder b;
    // Counts 7 pixels for each character, so the builder can measure text without a font or a
    // window.
    b.Metrics.TextWidth = [](const QString& s) { return int(s.size()) * 7; };
    b.SetSession(session_.get());
    b.SetSQL(QStringLiteral("select e.ename, d.dname from emp e, dept d, nothing n where e.deptno = d.deptno"));
    b.SyncTables(0, 0);
    ASSERT_EQ(b.TableCount(), 3);
    QStringList rows;
    for (const auto& f : b.GetTable(0)->Fields)
        rows << f->Name;
    EXPECT_EQ(rows, QStringList({"EMPNO", "ENAME", "HIREDATE", "SAL", "COMM", "DEPTNO", "-", "*", "rowid"}));
    // A FROM item the dictionary does not know still gets a box.
    EXPECT_EQ(b.GetTable(2)->FieldCount(), 2);
    EXPECT_EQ(b.GetTable(2)->Definition, nullptr);

    // Comes after SyncTables because a relation points to fields of the boxes. The join reads
    // e.deptno = d.deptno, so its left side becomes FromField.
    b.BuildRelations();
    ASSERT_EQ(b.RelationCount(), 1);
    EXPECT_EQ(b.GetRelation(0)->FromField->Name, QStringLiteral("DEPTNO"));
    EXPECT_EQ(b.GetRelation(0)->FromField->Table, b.GetTable(0));
    EXPECT_EQ(b.GetRelation(0)->ToField->Table, b.GetTable(1));
    // Ticks the fields that are in the select list: ename is there and sal is not. FindField is
    // given lower case and finds the upper-case column.
    b.FillFieldGrid();
    EXPECT_TRUE(b.FindField(b.GetTable(0), QStringLiteral("ename"))->Checked);
    EXPECT_FALSE(b.FindField(b.GetTable(0), QStringLiteral("sal"))->Checked);

    // QBDM() is shared and outlives the builder. Both the session and the query's reference to it
    // have to be cleared, since TearDown destroys the session.
    b.ReleaseSession();
    EXPECT_EQ(QBDM().Session, nullptr);
    EXPECT_EQ(QBDM().DynamicQuery->Session(), nullptr);
}

TEST_F(QBDictionaryTest, ABoxWhoseColumnsCannotBeReadIsEmptyAndTheWindowSaysWhy)
{
    qbtest::MessageRecorder messages;
    TQueryBuilder b;
    b.SetSession(session_.get());
    // The window is attached before the tables are read, so it is there to show the error when the
    // read fails.
    TQueryBuilderForm form(&b);
    b.SetSQL(QStringLiteral("select ename from emp"));
    {
        // The name's resolution, the table, its comment, then its columns.
        qztest::ScopedEnv fault("QZDB_FAULT", "ORA=1031,CALL=OCIStmtExecute,NTH=4");
        b.SyncTables(0, 0);
    }
    ASSERT_EQ(b.TableCount(), 1);
    QStringList rows;
    for (const auto& f : b.GetTable(0)->Fields)
        rows << f->Name;
    // The box looks like that of an unknown table, which is why the message is needed to tell the
    // two apart.
    EXPECT_EQ(rows, QStringList({"*", "rowid"}));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(QStringLiteral("ORA-01031"))) << messages.requests[0].text.toStdString();
    EXPECT_EQ(messages.requests[0].kind, plat::MessageKind::Information) << "the plain box of the dictionary";
}

// A table whose name needs quotes: its box asks the dictionary by the name as stored (a quoted
// part keeps its case and loses its quotes, an unquoted one is upper-cased), so the box shows
// the table's columns.
TEST_F(QBDictionaryTest, ATableWhoseNameNeedsQuotesShowsItsColumns)
{
    qbtest::MessageRecorder messages;
    // "Region" is created in quotes and keeps its case, while amount is stored as AMOUNT; the rows
    // of the box below show both.
    run(*session_, {"create table \"Sales Data\" (\"Region\" varchar2(10), amount number)"});
    // The quotes may be on either part or on both. The last case has the right letters in the
    // wrong case and finds nothing, because a quoted name is not upper-cased.
    const struct {
        const char* name;
        const char* owner;
        const char* object;
    } cases[] = {
        {"\"Sales Data\"", "SCOTT", "Sales Data"},
        {"scott.\"Sales Data\"", "SCOTT", "Sales Data"},
        {"\"SCOTT\".\"Sales Data\"", "SCOTT", "Sales Data"},
        {"\"sales data\"", "", ""},
    };
    for (const auto& c : cases) {
        const TResolvedSymbol r = ResolveSymbol(QString::fromUtf8(c.name));
        EXPECT_EQ(r.Owner, QString::fromUtf8(c.owner)) << c.name;
        EXPECT_EQ(r.Name, QString::fromUtf8(c.object)) << c.name;
    }
    TQueryBuilder b;
    b.SetSession(session_.get());
    b.SetSQL(QStringLiteral("select s.\"Region\", s.amount from \"Sales Data\" s"));
    b.SyncTables(0, 0);
    // Tables[0] is read next, so the test stops if the quoted name, with its space, was not taken
    // as one table.
    ASSERT_EQ(b.Tables.size(), 1u);
    QStringList fields;
    for (const auto& f : b.Tables[0]->Fields)
        fields << f->Name;
    EXPECT_EQ(fields, QStringList({"Region", "AMOUNT", "-", "*", "rowid"}));
    EXPECT_TRUE(messages.requests.empty());
}
