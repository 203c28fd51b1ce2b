// The data set's replaceable texts and the steps that turn a database error
// into the message a user sees.
#include "OracleDataMessages.h"

#include "EmbeddedDb.h"

#include "Exception.h"

#include <gtest/gtest.h>

// The table points at the same variables the code reads by name, so an assignment to RecordChanged
// shows up in table[1] at once.
TEST(DataSetMessages, DefaultsCanBeReplacedAndRestored)
{
    const auto& table = DataSetMessageTable();
    EXPECT_EQ(OracleDataMessages::RecordLocked, QStringLiteral("Record is locked by another user"));
    EXPECT_EQ(OracleDataMessages::QBEDetached, QStringLiteral("QBE mode not allowed for a detached dataset"));
    EXPECT_EQ(OracleDataMessages::RefreshDetailUpdates,
              QStringLiteral("Refresh not allowed: detail records have cached updates.\r\nYou have to apply the "
                             "updates first"));
    // A text's number is its index plus one, so an entry put in the middle of the table means
    // renumbering all those after it.
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].Number, int(i) + 1);
        EXPECT_EQ(*table[i].Text, QString::fromUtf8(table[i].DefaultText)) << table[i].Name;
    }
    OracleDataMessages::RecordChanged = QStringLiteral("Datensatz wurde geändert");
    EXPECT_EQ(*table[1].Text, QStringLiteral("Datensatz wurde geändert"));
    // The texts are shared by the whole process; without this call the replaced one would still be
    // there for tests that run later.
    RestoreDataSetMessages();
    EXPECT_EQ(OracleDataMessages::RecordChanged, QStringLiteral("Record has been changed by another user"));
}

TEST(DataSetMessages, ErrorTextSteps)
{
    // The second line is the call stack Oracle adds to an error raised in PL/SQL, which the cut
    // removes together with the line break before it, be it LF or CR LF.
    const QString raised = QStringLiteral("ORA-20001: Salary too high\nORA-06512: at \"SCOTT.CHECK_SAL\", line 4");
    EXPECT_EQ(CutApplicationErrorText(20001, raised), QStringLiteral("ORA-20001: Salary too high"));
    EXPECT_EQ(CutApplicationErrorText(20999, QStringLiteral("ORA-20999: x\r\nORA-06512: at line 1")),
              QStringLiteral("ORA-20999: x"));
    EXPECT_EQ(CutApplicationErrorText(1, raised), raised); // not an application error
    // A text that begins with the stack line comes back whole, since cutting there would leave the
    // user an empty message.
    EXPECT_EQ(CutApplicationErrorText(20001, QStringLiteral("ORA-06512: at line 1")),
              QStringLiteral("ORA-06512: at line 1"));
    EXPECT_EQ(CutApplicationErrorText(20001, QStringLiteral("ORA-20001: plain")), QStringLiteral("ORA-20001: plain"));

    // The name is what follows the first dot inside the parentheses, so (A.B.C) gives "B.C" and
    // the earlier "(x)" is passed over. Without a dot or a closing parenthesis the result is
    // empty. Error 1400 also gives an empty name, as its parentheses hold a column.
    const struct {
        int code;
        const char* text;
        const char* name;
    } rows[] = {
        {1, "ORA-00001: unique constraint (SCOTT.PK_EMP) violated", "PK_EMP"},
        {2290, "ORA-02290: check constraint (SCOTT.CK_SAL) violated", "CK_SAL"},
        {2291, "ORA-02291: integrity constraint (SCOTT.FK_DEPT) violated - parent key not found", "FK_DEPT"},
        {2292, "ORA-02292: integrity (x) constraint (A.B.C) violated", "B.C"},
        {2290, "ORA-02290: check constraint (CK_SAL) violated", ""},
        {2290, "ORA-02290: check constraint (SCOTT.CK_SAL violated", ""},
        {1400, "ORA-01400: cannot insert NULL into (\"SCOTT\".\"EMP\".\"ENAME\")", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ConstraintNameFromError(r.code, QString::fromUtf8(r.text)), QString::fromUtf8(r.name)) << r.text;
    // 2291 means a child row without its parent and gives "C", 2292 a parent that still has
    // children and gives "P". Other codes give "*".
    EXPECT_EQ(ParentChildMark(2291), QStringLiteral("C"));
    EXPECT_EQ(ParentChildMark(2292), QStringLiteral("P"));
    EXPECT_EQ(ParentChildMark(1), QStringLiteral("*"));
}

// A row fits when its actions contain the letter or are "*", and its parent/child mark equals the
// error's or is "*". Letter case does not matter, so "iu" fits 'I'. A row naming the action beats
// a "*" row wherever it stands in the list; with no fitting row the text is empty.
TEST(DataSetMessages, TheRowForTheActionWinsInAnyOrder)
{
    const TMessageTableRow all{QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("any action")};
    const TMessageTableRow insert{QStringLiteral("iu"), QStringLiteral("*"), QStringLiteral("on insert")};
    const TMessageTableRow parent{QStringLiteral("D"), QStringLiteral("p"), QStringLiteral("has children")};
    EXPECT_EQ(ChooseMessageTableText({all, insert}, QLatin1Char('I'), QStringLiteral("*")), QStringLiteral("on insert"));
    EXPECT_EQ(ChooseMessageTableText({insert, all}, QLatin1Char('I'), QStringLiteral("*")), QStringLiteral("on insert"));
    EXPECT_EQ(ChooseMessageTableText({insert, all}, QLatin1Char('D'), QStringLiteral("*")), QStringLiteral("any action"));
    // The "*" is a wildcard only in the table row. An error marked "*" does not fit a row that
    // demands "p".
    EXPECT_EQ(ChooseMessageTableText({parent}, QLatin1Char('D'), QStringLiteral("*")), QString());
    EXPECT_EQ(ChooseMessageTableText({parent}, QLatin1Char('D'), QStringLiteral("P")), QStringLiteral("has children"));
    EXPECT_EQ(ChooseMessageTableText({}, QLatin1Char('D'), QStringLiteral("P")), QString());
}

namespace {

// Serves rows from memory and notes which constraints were looked up, so the translation can be
// tested without a database.
class FakeReader : public IMessageTableReader {
public:
    std::vector<TMessageTableRow> Rows(const QString& constraintName) override
    {
        // Noted before the possible throw, so a failing lookup is recorded too.
        asked << constraintName;
        if (fail)
            throw Exception(QStringLiteral("ORA-00942: table or view does not exist"));
        return rows;
    }
    std::vector<TMessageTableRow> rows;
    QStringList asked;
    bool fail = false;
};

} // namespace

TEST(DataSetMessages, TranslationAsksTheTableOnlyForAConstraint)
{
    FakeReader reader;
    reader.rows = {{QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("Employee number in use")}};
    const QString unique = QStringLiteral("ORA-00001: unique constraint (SCOTT.PK_EMP) violated");
    TErrorTranslation t = TranslateErrorText(QLatin1Char('I'), 1, unique, &reader);
    EXPECT_EQ(t.Message, QStringLiteral("Employee number in use"));
    EXPECT_EQ(t.ConstraintName, QStringLiteral("PK_EMP"));
    // The lookup uses the name without its owner, and happens once per translation.
    EXPECT_EQ(reader.asked, QStringList{"PK_EMP"});

    // Without a reader the server's text stays, yet the constraint name is still filled in from
    // it.
    t = TranslateErrorText(QLatin1Char('I'), 1, unique, nullptr);
    EXPECT_EQ(t.Message, unique);
    EXPECT_EQ(t.ConstraintName, QStringLiteral("PK_EMP"));

    // The first translation left PK_EMP in the list, which would make the isEmpty check below
    // fail.
    reader.asked.clear();
    t = TranslateErrorText(QLatin1Char('L'), 54, QStringLiteral("ORA-00054: resource busy"), &reader);
    EXPECT_EQ(t.Message, QStringLiteral("ORA-00054: resource busy"));
    EXPECT_TRUE(reader.asked.isEmpty());

    // An exception from the reader must not hide the database error: the original text stays in
    // front and the reader's message follows in parentheses.
    reader.fail = true;
    t = TranslateErrorText(QLatin1Char('I'), 1, unique, &reader);
    EXPECT_EQ(t.Message, unique + QStringLiteral("(ORA-00942: table or view does not exist)"));
}

class MessageTableDb : public qztest::EmbeddedDb {};

TEST_F(MessageTableDb, RowsComeFromTheSessionsTable)
{
    auto s = connected();
    ASSERT_TRUE(s);
    s->ExecSQL(QStringLiteral("create table msgs (constraint_name varchar2(30), actions varchar2(10), "
                              "parent_child varchar2(1), error_message varchar2(200))"),
               false);
    s->ExecSQL(QStringLiteral("insert into msgs values ('FK_DEPT', 'I', '*', 'No such department')"), false);
    s->ExecSQL(QStringLiteral("insert into msgs values ('FK_DEPT', '*', 'P', 'The department has employees')"), false);
    // This row would fit any action and mark, so only the constraint name keeps it out of the
    // results.
    s->ExecSQL(QStringLiteral("insert into msgs values ('OTHER', '*', '*', 'not this one')"), false);
    s->Commit();

    TSessionMessageTableReader reader(*s, QStringLiteral("msgs"));
    // Action D with mark P: the first FK_DEPT row fails on its action I, the second fits through
    // "*" and P.
    EXPECT_EQ(TranslateErrorText(QLatin1Char('D'), 2292,
                                 QStringLiteral("ORA-02292: integrity constraint (SCOTT.FK_DEPT) violated - child "
                                                "record found"),
                                 &reader)
                  .Message,
              QStringLiteral("The department has employees"));
    EXPECT_EQ(TranslateErrorText(QLatin1Char('I'), 2291,
                                 QStringLiteral("ORA-02291: integrity constraint (SCOTT.FK_DEPT) violated - parent key "
                                                "not found"),
                                 &reader)
                  .Message,
              QStringLiteral("No such department"));
    // A missing table shows the error with the reason the lookup failed.
    TSessionMessageTableReader missing(*s, QStringLiteral("no_such_table"));
    // The text still has a complete (S.X), so a name is found and the lookup is really tried. Only
    // the beginning is compared, which leaves the wording after the error code open.
    const QString t = TranslateErrorText(QLatin1Char('I'), 1, QStringLiteral("ORA-00001: unique constraint (S.X)"),
                                         &missing)
                          .Message;
    EXPECT_TRUE(t.startsWith(QStringLiteral("ORA-00001: unique constraint (S.X)(ORA-00942"))) << t.toStdString();
}
