// A detail data set following its master: its variables from the master's
// record (CHAR keys padded), the requery when the master moves, the values
// a new detail record inherits and the master's key fields locked while
// details hold records; and the link configured from the dictionary.

#include "DataSetTestDb.h"

#include "OracleDataSetWidgets.h"
#include "OracleMasterDetail.h"
#include "OracleSelForm.h"

#include "Fields.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

namespace {

using qztest::raised;

// Links two data sets: ds_ reads dept as the master, and detail_ reads emp through the variable
// :code. Both are left closed, so that a test can still change the link before it opens them.
class DataSetDetail : public datasettest::DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        // In order of code, AB has two employees, CD has one and EF has none, so stepping through
        // the master shows several details, a single one and an empty set. The char(5) keys are
        // stored padded with blanks.
        run({"create table dept (code char(5) constraint dept_pk primary key, dname varchar2(20))",
             "create table emp (empno number(9) constraint emp_pk primary key, code char(5) constraint emp_dept "
             "references dept, ename varchar2(20))",
             "insert into dept values ('AB', 'Sales')", "insert into dept values ('CD', 'Research')",
             "insert into dept values ('EF', 'Empty')", "insert into emp values (1, 'AB', 'Adams')",
             "insert into emp values (2, 'AB', 'Baker')", "insert into emp values (3, 'CD', 'Clark')"});
        ds_->SetSQLText(QStringLiteral("select d.code, d.dname, d.rowid from dept d order by d.code"));
        detail_ = std::make_unique<TOracleDataSet>();
        detail_->setObjectName(QStringLiteral("Detail"));
        detail_->SetSession(session_.get());
        detail_->SetSQLText(
            QStringLiteral("select e.empno, e.code, e.ename, e.rowid from emp e where e.code = :code order by empno"));
        // Declared with type 5, a string, which the server compares without padding. The value
        // therefore has to be padded to the width of the key before it is bound.
        detail_->DeclareVariable(QStringLiteral("code"), 5);
        // Neither data set is in design mode here, so setting the master starts no automatic
        // configuration and the field names below stay as given.
        detail_->SetMaster(ds_.get());
        detail_->SetMasterFields(QStringLiteral("CODE"));
        detail_->SetDetailFields(QStringLiteral("CODE"));
        // Counts the executed queries, which lets a test tell a detail that was read again from
        // one that merely shows the same rows.
        detail_->AfterQuery = [this](TOracleDataSet*) { ++queries_; };
    }

    void TearDown() override
    {
        // Goes first, while the master and the session it points to still exist.
        detail_.reset();
        DataSetDb::TearDown();
    }

    // Collects the detail's rows by walking through all of them, so it leaves the data set at its
    // end. A test that edits afterwards has to position it again.
    QStringList names()
    {
        QStringList out;
        for (detail_->First(); !detail_->Eof(); detail_->Next())
            out << detail_->FieldByName(QStringLiteral("ENAME"))->AsString();
        return out;
    }

    std::unique_ptr<TOracleDataSet> detail_;
    int queries_ = 0;
};

TEST_F(DataSetDetail, RequeriesWhenTheMasterMovesWithItsCharKeyPadded)
{
    // The master is opened first, so that it has a current record from which the detail can take
    // its variable.
    ds_->Open();
    detail_->Open();
    // Two letters and three blanks, the width of the key column. A bare AB would not match the
    // stored key when compared as a string.
    EXPECT_EQ(detail_->GetVariable(QStringLiteral("code")).toString(), QStringLiteral("AB   "));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Adams"), QStringLiteral("Baker")}));

    ds_->Next();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Clark")});
    ds_->Next();
    // The third department, EF, has no employees.
    EXPECT_TRUE(detail_->IsEmpty());

    // A change that leaves the master on its record runs nothing.
    const int before = queries_;
    // Tells the listeners that the data set has changed while its current record is the same; the
    // detail must see that its variable has kept its value.
    ds_->DataEvent(plat::deDataSetChange);
    EXPECT_EQ(queries_, before);

    // Held back while the master's controls are disabled, caught up after.
    ds_->DisableControls();
    ds_->First();
    // The master already stands on AB, but the detail still shows the empty set of EF until the
    // controls are enabled again.
    EXPECT_EQ(queries_, before);
    EXPECT_TRUE(detail_->IsEmpty());
    ds_->EnableControls();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Adams"), QStringLiteral("Baker")}));
}

TEST_F(DataSetDetail, VariablesOfTypeCharzAndUnlinkedDetails)
{
    // A CHARZ variable compares with CHAR semantics itself: no padding.
    detail_->DeleteVariables();
    // Declared anew under the same name, which is why the old variable had to be deleted first.
    // Type 97 is CHARZ, and the value is bound below without its blanks.
    detail_->DeclareVariable(QStringLiteral("code"), 97);
    ds_->Open();
    detail_->Open();
    EXPECT_EQ(detail_->GetVariable(QStringLiteral("code")).toString(), QStringLiteral("AB"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Adams"), QStringLiteral("Baker")}));

    // Without detail fields the variables are named like the master's fields,
    // and new records inherit nothing.
    detail_->SetDetailFields(QString());
    detail_->Open();
    // The master field CODE finds the variable :code by name, regardless of case.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Adams"), QStringLiteral("Baker")}));
    detail_->Insert();
    // Without detail fields nothing says which column corresponds to the master's key, so the new
    // record's CODE stays empty.
    EXPECT_TRUE(detail_->FieldByName(QStringLiteral("CODE"))->IsNull());
    detail_->Cancel();

    // An unknown master field is the data layer's error when it is used.
    detail_->SetMasterFields(QStringLiteral("NOPE"));
    EXPECT_EQ(raised([&] { detail_->Open(); }), QStringLiteral("DS: Field 'NOPE' not found"));
}

TEST_F(DataSetDetail, NewDetailRecordsInheritTheKeyAndLockItInTheMaster)
{
    ds_->Open();
    detail_->Open();
    // Kept for the whole test, so the master must stay open throughout; reopening it could replace
    // the field.
    plat::TField* key = ds_->FieldByName(QStringLiteral("CODE"));
    // The detail holds records: the master's key is not to be changed.
    EXPECT_TRUE(key->ReadOnly);
    // EF has no employees, so the requery leaves the detail empty and the key is released.
    ds_->Last();
    EXPECT_FALSE(key->ReadOnly);

    detail_->Insert();
    // Copied from the master's current record when the insert begins; the test never sets CODE
    // itself.
    EXPECT_EQ(detail_->FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("EF"));
    // The record is not posted yet, but it already carries the key, and that is enough to lock it.
    EXPECT_TRUE(key->ReadOnly);
    detail_->FieldByName(QStringLiteral("EMPNO"))->SetValue(Variant(4));
    detail_->FieldByName(QStringLiteral("ENAME"))->SetValue(Variant(QStringLiteral("Doyle")));
    // Moving the master posts the detail's pending record first.
    ds_->First();
    // Coming back to EF runs the detail's query again, so Doyle is read from the table and not
    // from a record left in memory.
    ds_->Last();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Doyle")});

    // A new master record frees its key again.
    EXPECT_TRUE(key->ReadOnly);
    ds_->Insert();
    EXPECT_FALSE(key->ReadOnly);
    // ... and, being new, is no master record for the detail.
    EXPECT_TRUE(detail_->NoMasterRecord());
    ds_->Cancel();

    // A second detail on the same key that holds nothing leaves it locked for the first, in
    // whichever order the two requery; with neither holding records the key is free.
    TOracleDataSet none;
    none.SetSession(session_.get());
    // Every employee has a name, so this second detail is empty for whichever department the
    // master shows.
    none.SetSQLText(QStringLiteral("select e.empno from emp e where e.code = :code and e.ename is null"));
    none.DeclareVariable(QStringLiteral("code"), 5);
    none.SetMaster(ds_.get());
    none.SetMasterFields(QStringLiteral("CODE"));
    none.Open();
    ds_->First();
    // AB gives detail_ two rows and the other detail none. The empty one must not release a key
    // that is held by its neighbour.
    EXPECT_TRUE(key->ReadOnly);
    ds_->Next();
    EXPECT_TRUE(key->ReadOnly);
    // With this one closed, only the empty detail is left and nothing holds the key any longer.
    detail_->Close();
    EXPECT_FALSE(key->ReadOnly);
}

TEST_F(DataSetDetail, AMasterKeyWithoutValueRefusesNewDetailRecords)
{
    // Selects a blank literal under the name CODE, so that each master record has a key that
    // counts as having no value.
    ds_->SetSQLText(QStringLiteral("select ' ' code, d.dname, d.rowid from dept d"));
    ds_->Open();
    detail_->Open();
    EXPECT_EQ(raised([&] { detail_->Insert(); }), QStringLiteral("Field 'CODE' must have a value"));
    // The insert is refused before the detail changes state, so nothing has to be cancelled.
    EXPECT_EQ(detail_->State(), plat::dsBrowse);
}

// ---------------------------------------------------------------- configuration from the dictionary

struct Prompts {
    // Stands in for the dialogs of the configuration: texts are recorded and questions answered
    // from the fields below, so no window opens. A test can change answer, choice and readOnly up
    // to the moment it sets the master.
    QStringList messages;
    QStringList questions;
    bool answer = true;
    QStringList offered;
    // The index of the column to pick. A negative number acts as a cancelled dialog, because the
    // callback then returns false.
    int choice = 0;
    bool readOnly = false;

    // The callbacks capture this object and stay installed for as long as it lives, so it has to
    // stay where it was created, as a local of the test.
    explicit Prompts()
    {
        TMasterDetailPrompts p;
        p.ShowMessage = [this](const QString& text) { messages << text; };
        p.Confirm = [this](const QString& text) {
            questions << text;
            return answer;
        };
        p.SelectCollectionColumn = [this](const QStringList& names, int& index, bool& ro) {
            offered = names;
            index = choice;
            ro = readOnly;
            return choice >= 0;
        };
        SetMasterDetailPrompts(p);
    }
    // Puts empty prompts in place, so that no callback is left referring to a destroyed object.
    ~Prompts() { SetMasterDetailPrompts({}); }
};

class DataSetAutoDetail : public DataSetDetail {
protected:
    void SetUp() override
    {
        DataSetDetail::SetUp();
        // The master is taken away before design mode is switched on. Each test can then set it
        // again, and that call is what starts the configuration.
        detail_->SetMaster(nullptr);
        ds_->SetDesigning(true);
        detail_->SetDesigning(true);
    }
};

TEST_F(DataSetAutoDetail, ForeignKeyGivesTheFieldsAndReplacesOnlyTheTopLevelCondition)
{
    Prompts prompts;
    // Contains three uses of the word where that must be passed over: in the comment, in the
    // string literal and in the subquery. Only the one that opens the third line is the
    // statement's own condition.
    const QString grouped = QStringLiteral(
        "select code, count(*) n -- where not here\r\n"
        "  from emp\r\n"
        " where ename <> 'where' and empno in (select empno from emp where empno > 0)\r\n"
        " group by code having count(*) > 0\r\n"
        " order by code");
    detail_->SetSQLText(grouped);
    // A variable that the new condition does not use. The question warns that existing variables
    // are removed, and the count below shows that this one is.
    detail_->DeclareVariable(QStringLiteral("old"), 3);
    // The whole configuration runs within this call: find the foreign key, ask, rewrite the query
    // and declare its variables.
    detail_->SetMaster(ds_.get());

    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompts.questions,
              QStringList{QStringLiteral("Modify query to add variables to WHERE clause?\r\nNOTE: This will remove "
                                         "any existing WHERE clause and variables!")});
    // Found through the constraint emp_dept, by which emp.code refers to the primary key of dept.
    EXPECT_EQ(detail_->MasterFields(), QStringLiteral("CODE"));
    EXPECT_EQ(detail_->DetailFields(), QStringLiteral("CODE"));
    // The old condition is replaced up to the group by, subquery included, while the comment and
    // the clauses after it survive. The text is trimmed because the list of lines adds a line
    // break at its end.
    EXPECT_EQ(detail_->SQL().Text().trimmed(), QStringLiteral("select code, count(*) n -- where not here\r\n"
                                                              "  from emp\r\n"
                                                              " where code = :code\r\n"
                                                              "group by code having count(*) > 0\r\n"
                                                              " order by code"));
    // The old variables are gone; the CHAR key is bound as CHARZ.
    ASSERT_EQ(detail_->VariableCount(), 1);
    EXPECT_EQ(detail_->VariableName(0).toLower(), QStringLiteral(":code"));
    EXPECT_EQ(detail_->VariableType(0), 97);

    // At run time the configured pair works.
    ds_->SetDesigning(false);
    detail_->SetDesigning(false);
    ds_->Open();
    detail_->Open();
    // The master stands on AB, and the grouped query counts its two employees.
    EXPECT_EQ(detail_->FieldByName(QStringLiteral("N"))->AsInteger(), 2);
}

TEST_F(DataSetAutoDetail, AnsweringNoKeepsTheQueryAndAnOrderByGetsTheConditionBeforeIt)
{
    Prompts prompts;
    prompts.answer = false;
    const QString sql = QStringLiteral("select empno, code from emp order by empno");
    detail_->SetSQLText(sql);
    detail_->SetMaster(ds_.get());
    EXPECT_EQ(detail_->SQL().Text().trimmed(), sql);
    // The answer concerns only the query text. Both field names are set all the same, so the link
    // can be completed by hand.
    EXPECT_EQ(detail_->MasterFields(), QStringLiteral("CODE"));
    EXPECT_EQ(detail_->DetailFields(), QStringLiteral("CODE"));

    prompts.answer = true;
    // Setting the master once more has to be a change to start the configuration again, so it is
    // removed first.
    detail_->SetMaster(nullptr);
    detail_->SetMaster(ds_.get());
    // There was no condition to replace, so the new one goes in before the order by. The blank
    // that stood after emp stays at the end of its line.
    EXPECT_EQ(detail_->SQL().Text().trimmed(),
              QStringLiteral("select empno, code from emp \r\nwhere code = :code\r\norder by empno"));
}

TEST_F(DataSetAutoDetail, WhatStopsTheConfigurationIsSaid)
{
    Prompts prompts;
    // Two foreign keys between the tables.
    run({"create table emp2 (empno number(9), code char(5) constraint emp2_a references dept, "
         "code2 char(5) constraint emp2_b references dept)"});
    detail_->SetSQLText(QStringLiteral("select * from emp2"));
    detail_->SetMaster(ds_.get());
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("Automatic Master/Detail configuration is only\r\npossible "
                                                           "if just one foreign key constraint\r\nexists between the "
                                                           "Master and Detail table.")});
    // With two candidate keys neither is chosen, so both lists stay empty.
    EXPECT_TRUE(detail_->MasterFields().isEmpty());
    EXPECT_TRUE(detail_->DetailFields().isEmpty());

    // None at all.
    prompts.messages.clear();
    detail_->SetMaster(nullptr);
    // Master and detail are now the same table, which has no foreign key to itself.
    detail_->SetSQLText(QStringLiteral("select * from dept"));
    detail_->SetMaster(ds_.get());
    // Leaves out the first line, so only the part in which this message differs from the one above
    // is compared. value(0) gives an empty string if no message came, and the test then fails
    // without reading past the list.
    EXPECT_EQ(prompts.messages.value(0).section(QLatin1Char('\n'), 1),
              QStringLiteral("possible if a foreign key constraint exists\r\nbetween the Master and Detail table."));

    // A compound statement keeps its query (and its branches' conditions).
    prompts.messages.clear();
    detail_->SetMaster(nullptr);
    // A single where clause cannot serve both branches of the union. The query is left alone and a
    // message is given, but the foreign key still supplies the field names.
    const QString compound = QStringLiteral("select empno, code from emp where empno = 1\r\nunion\r\n"
                                            "select empno, code from emp where empno = 2");
    detail_->SetSQLText(compound);
    detail_->SetMaster(ds_.get());
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(detail_->SQL().Text().trimmed(), compound);
    EXPECT_EQ(detail_->DetailFields(), QStringLiteral("CODE"));

    // No session connected on either side.
    prompts.messages.clear();
    detail_->SetMaster(nullptr);
    session_->LogOff();
    detail_->SetMaster(ds_.get());
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("Automatic Master/Detail configuration is only\r\npossible "
                                                           "if the Session is connected.")});
}

TEST_F(DataSetAutoDetail, ANestedTableOfTheMasterIsPickedInTheDialog)
{
    run({"create type t_items as table of varchar2(20)",
         "create table orders (id number(9) constraint orders_pk primary key, items t_items) "
         "nested table items store as orders_items",
         "create table coded (id char(5) constraint coded_pk primary key, items t_items) "
         "nested table items store as coded_items"});
    // The detail starts with an ordinary query, which the choice in the dialog replaces
    // completely.
    detail_->SetSQLText(QStringLiteral("select * from emp"));
    // Installs the real dialog in place of the recording prompts that the other tests use.
    UseDataSetWidgets();
    // Undoes the installation however the test ends, including the early return of a failed
    // assertion, so that later tests do not meet a real dialog.
    const auto restore = qScopeGuard([] {
        SetMasterDetailPrompts({});
        SetApplicationComponentSource({});
    });
    // The master's key is compared with its column: a CHAR key is bound as
    // CHAR, so that it compares blank-padded as the column does.
    const struct {
        // A numeric and a character key. The generated query has the same shape for both, and only
        // the type of the bound variable differs.
        const char* table;
        int keyType;
    } cases[] = {{"orders", SQLT_INT}, {"coded", SQLT_AVC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        detail_->SetMaster(nullptr);
        ds_->SetSQLText(QStringLiteral("select * from ") + QString::fromLatin1(c.table));
        QStringList offered;
        // Arranged before the master is set, because SetMaster does not return until the modal
        // dialog has been closed by the click in here.
        qztest::whenModalShows([&](QWidget* w) {
            auto* form = dynamic_cast<TOracleSelectForm*>(w);
            ASSERT_NE(form, nullptr);
            for (int i = 0; i < form->CollListBox->count(); ++i)
                offered << form->CollListBox->item(i)->text();
            // The statement expected below selects the rowid, as a detail that is not read only
            // needs it.
            form->CollReadOnlyCheck->setChecked(false);
            form->OKBtn->click();
        });
        detail_->SetMaster(ds_.get());
        EXPECT_EQ(offered, QStringList{QStringLiteral("ITEMS (SCOTT.T_ITEMS)")});
        EXPECT_EQ(detail_->SQL().Text(), QStringLiteral("select t.*, rowid\r\n"
                                                        "from table(select m.items\r\n"
                                                        "           from   %1 m\r\n"
                                                        "           where  m.id = :id) t\r\n")
                                             .arg(QString::fromLatin1(c.table)));
        EXPECT_EQ(detail_->MasterFields(), QStringLiteral("id"));
        // The elements of a collection have no column that repeats the master's key. The link
        // exists only inside the subquery, so there is nothing for a new record to inherit.
        EXPECT_TRUE(detail_->DetailFields().isEmpty());
        ASSERT_EQ(detail_->VariableCount(), 1);
        EXPECT_EQ(detail_->VariableName(0).toLower(), QStringLiteral(":id"));
        EXPECT_EQ(detail_->VariableType(0), c.keyType);
    }
}

// The detail the dialog makes runs: it reads the master row's collection, and a new, a changed
// and a deleted record change that collection, the locks taken on the master row.
TEST_F(DataSetDetail, ADetailOverANestedTableWritesTheMastersCollection)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create type t_items as table of varchar2(20)",
         "create table orders (id number(9) constraint orders_pk primary key, items t_items) "
         "nested table items store as orders_items",
         "insert into orders values (1, t_items('pen', 'ink'))", "insert into orders values (2, t_items())"});
    TOracleDataSet master;
    master.SetSession(session_.get());
    master.SetSQLText(QStringLiteral("select id, rowid from orders order by id"));
    TOracleDataSet items;
    items.SetSession(session_.get());
    // The same text as the dialog generates, written out here so that running it does not depend
    // on the dialog.
    items.SetSQLText(QStringLiteral("select t.*, rowid\r\nfrom table(select m.items\r\n           from   orders m\r\n"
                                    "           where  m.id = :id) t\r\n"));
    items.DeclareVariable(QStringLiteral("id"), 3);
    items.SetMaster(&master);
    items.SetMasterFields(QStringLiteral("id"));
    master.Open();
    items.Open();
    // Reads the elements from first to last and leaves the detail at its end, hence the First that
    // comes before the edit.
    const auto values = [&] {
        QStringList out;
        for (items.First(); !items.Eof(); items.Next())
            out << items.FieldByName(QStringLiteral("COLUMN_VALUE"))->AsString();
        return out;
    };
    EXPECT_EQ(values(), (QStringList{QStringLiteral("pen"), QStringLiteral("ink")}));

    items.First();
    items.Edit();
    items.FieldByName(QStringLiteral("COLUMN_VALUE"))->SetAsString(QStringLiteral("PEN"));
    items.Post();
    items.Append();
    items.FieldByName(QStringLiteral("COLUMN_VALUE"))->SetAsString(QStringLiteral("cap"));
    items.Post();
    EXPECT_FALSE(items.RowId().isEmpty()) << "the new element's rowid comes back from the insert";
    items.First();
    // Moves to the second element, ink. Deleting it should leave the changed PEN and the appended
    // cap.
    items.Next();
    items.Delete();
    session_->Commit();

    // Reads the collection with a plain query, past both data sets, so the result is what the
    // database holds and not what the detail remembers.
    TOracleQuery q;
    q.SetSession(session_.get());
    q.SQL().Add(QStringLiteral("select column_value from table(select items from orders where id = 1)"));
    q.Execute();
    QStringList stored;
    for (; !q.Eof(); q.Next())
        stored << q.FieldAsString(0);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("PEN"), QStringLiteral("cap")}));

    // the detail follows its master to an empty collection
    master.Next();
    EXPECT_TRUE(items.Eof());
    // Ends the link while both data sets still exist.
    items.SetMaster(nullptr);
}

TEST(MasterDetailText, OnlyTheTopLevelConditionIsReplaced)
{
    // Ends with a line break, so that whatever clause follows the new condition starts on a line
    // of its own.
    const QString where = QStringLiteral("where k = :k\r\n");
    // A condition is replaced up to the next clause of the same level; where there is none, the
    // new one goes in front of that clause or at the end. Words inside a string, a comment or
    // parentheses do not count: 'x group by y' does not end the condition, and a union is refused
    // at the top level but accepted within a subquery.
    struct Case {
        const char* sql;
        const char* expected; // nullptr: refused, unchanged
    } cases[] = {
        {"select * from t where a = 1", "select * from t where k = :k\r\n"},
        {"select * from t", "select * from t\r\nwhere k = :k\r\n"},
        {"select * from t where a = 1 order by a", "select * from t where k = :k\r\norder by a"},
        {"select * from t where a = 1 for update", "select * from t where k = :k\r\nfor update"},
        {"select * from t where a = 'x group by y' start with a = 1 connect by prior a = b",
         "select * from t where k = :k\r\nstart with a = 1 connect by prior a = b"},
        {"select a from t connect by prior a = b", "select a from t \r\nwhere k = :k\r\nconnect by prior a = b"},
        {"select (select max(b) from u where u.c = t.c) m from t /* where */ group by a",
         "select (select max(b) from u where u.c = t.c) m from t /* where */ \r\nwhere k = :k\r\ngroup by a"},
        {"select a from t where a = 1 union select a from u", nullptr},
        {"select a from t where x in (select a from u union select a from v)",
         "select a from t where k = :k\r\n"},
    };
    for (const Case& c : cases) {
        QString sql = QString::fromLatin1(c.sql);
        // Changes the text in place and returns whether it did. For a refused statement the text
        // must come back exactly as it was, which the second check verifies.
        const bool replaced = ReplaceTopLevelCondition(sql, where);
        EXPECT_EQ(replaced, c.expected != nullptr) << c.sql;
        EXPECT_EQ(sql, QString::fromLatin1(c.expected ? c.expected : c.sql)) << c.sql;
    }
}

} // namespace
