// The builder window's New, Load, Save and Parse commands: query files
// through the file-dialog runner, Parse against the embedded database.

#include "EmbeddedDb.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"
#include "QueryBuilderForm.h"

#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"

#include <QApplication>
#include <QFileInfo>
#include <QTabWidget>

namespace {

using qbtest::fieldTexts;

// Answers every file dialog with the name given (empty: Cancel) and keeps
// the folders they started in.
class FileAnswers {
public:
    // Used up from the front, one name for each dialog; once the list is empty, further dialogs
    // are cancelled.
    QStringList names;
    QStringList startedIn;
    FileAnswers()
        : runner_([this](TFileDialog& dialog) {
              startedIn << dialog.InitialDir;
              const QString name = names.isEmpty() ? QString() : names.takeFirst();
              // Returning false is the cancel, and the dialog's file names are left untouched.
              if (name.isEmpty())
                  return false;
              dialog.FileName = name;
              // The name goes into both FileName and Files, so a command may read either.
              dialog.Files = QStringList{name};
              return true;
          })
    {
        SetDialogMode(TDialogMode::Normal);
    }

private:
    // Declared after the lists its callback uses, so it is removed before they are destroyed. The
    // callback holds this object's address, so the object has to stay where it is.
    qzdlg::ScopedFileDialogRunner runner_;
};

// These tests call the form's command handlers directly, without showing the window or opening a
// database session. The member order matters: saving changes DefaultPath in the preferences, which
// the guard puts back last, and the form holds a pointer to the builder, so the builder is made
// before it and outlives it.
class QBWindowFilesTest : public ::testing::Test {
protected:
    qbtest::PreferencesGuard prefs_;
    qztest::TempDir dir_;
    TQueryBuilder builder_;
    TQueryBuilderForm form_{&builder_};
};

} // namespace

TEST_F(QBWindowFilesTest, SaveAddsTheExtensionOnlyToANameWithout)
{
    // Any extension that was typed is kept, so other.sql does not become other.sql.q; only the
    // bare name gains .q.
    struct Case {
        const char* typed;
        const char* written;
    } cases[] = {{"plain", "plain.q"}, {"other.sql", "other.sql"}, {"ready.q", "ready.q"}};
    builder_.SetSQL(QStringLiteral("select ename from emp"));
    for (const Case& c : cases) {
        FileAnswers answers;
        answers.names << dir_.file(QString::fromUtf8(c.typed));
        form_.SaveBtnClick();
        EXPECT_TRUE(QFileInfo::exists(dir_.file(QString::fromUtf8(c.written)))) << c.typed;
        // The folder is remembered with a trailing slash.
        EXPECT_EQ(QBPreferences().DefaultPath, dir_.path() + u'/');
    }
}

TEST_F(QBWindowFilesTest, LoadReplacesTheQueryAndStartsInTheLastFolder)
{
    builder_.SetSQL(QStringLiteral("select d.dname from dept d order by d.dname"));
    {
        // The inner scope removes this runner before the one for the load is installed.
        FileAnswers answers;
        answers.names << dir_.file(QStringLiteral("dept"));
        form_.SaveBtnClick();
    }
    // A different query, so that a load which did nothing would be noticed.
    builder_.SetSQL(QStringLiteral("select ename from emp"));
    FileAnswers answers;
    // The save wrote dept.q, yet the load is given the bare name again and has to find the file
    // all the same.
    answers.names << dir_.file(QStringLiteral("dept"));
    qbtest::MessageRecorder messages(plat::mrYes);
    form_.LoadBtnClick();
    EXPECT_TRUE(messages.requests.empty()) << "nothing unsaved";
    EXPECT_EQ(answers.startedIn, QStringList{dir_.path() + u'/'});
    EXPECT_EQ(fieldTexts(builder_.Parts), QStringList{"d.dname"});
    EXPECT_EQ(builder_.TableCount(), 1);
    EXPECT_TRUE(form_.SQLEdit->text().contains(QStringLiteral("order by")));
}

TEST_F(QBWindowFilesTest, LoadWithUnsavedChangesAsksOnceAndACancelledDialogKeepsTheQuery)
{
    builder_.SetSQL(QStringLiteral("select ename from emp"));
    // Set by hand in place of a real edit; this flag is what makes the commands ask.
    builder_.Parts.Modified = true;
    {
        FileAnswers answers; // the dialog is cancelled
        qbtest::MessageRecorder messages(plat::mrYes);
        form_.LoadBtnClick();
        EXPECT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(answers.startedIn.size(), 1);
    }
    EXPECT_EQ(fieldTexts(builder_.Parts), QStringList{"ename"});
    {
        FileAnswers answers;
        // The cancelled dialog must have left the Modified flag set. Had it been cleared, no
        // question would come and the file dialog would open.
        qbtest::MessageRecorder messages(plat::mrNo);
        form_.LoadBtnClick();
        EXPECT_TRUE(answers.startedIn.isEmpty()) << "No keeps the changes: no dialog";
    }
    EXPECT_EQ(fieldTexts(builder_.Parts), QStringList{"ename"});
}

TEST_F(QBWindowFilesTest, NewAsksBeforeThrowingChangesAway)
{
    for (plat::ModalResult answer : {plat::mrNo, plat::mrYes}) {
        // Set up anew for each answer, because Yes empties the query.
        builder_.SetSQL(QStringLiteral("select ename from emp"));
        builder_.Parts.Modified = true;
        qbtest::MessageRecorder messages(answer);
        form_.ClearQueryItemClick();
        EXPECT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(fieldTexts(builder_.Parts).isEmpty(), answer == plat::mrYes);
    }
}

// ---- parse

namespace {

class QBParseTest : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that call, so it has to be
        // checked here before a session is opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = connected();
        run(*session_, {"create table emp (empno number(4) primary key, ename varchar2(10), sal number(7,2))"});
        // Set before the form is created, so the form has a dictionary session from the start.
        SetDictionarySession(session_.get());
        form_ = std::make_unique<TQueryBuilderForm>(&builder_);
        form_->show();
    }

    void TearDown() override
    {
        // Taken down in reverse: the form first, then the shared pointer to the session, and only
        // then the session itself. GoogleTest also calls this after SetUp has stopped early, when
        // both pointers are still null, and reset accepts that.
        form_.reset();
        SetDictionarySession(nullptr);
        session_.reset();
        EmbeddedDb::TearDown();
    }

    qbtest::PreferencesGuard prefs_;
    std::unique_ptr<TOracleSession> session_;
    TQueryBuilder builder_;
    std::unique_ptr<TQueryBuilderForm> form_;
};

} // namespace

TEST_F(QBParseTest, AStatementWithIntoTargetsParsesWithoutThem)
{
    // The table has no rows, which does not matter: the test expects only that the statement is
    // free of errors.
    builder_.SetSQL(QStringLiteral("select ename, sal into :name, :pay from emp where empno = 7839"));
    qbtest::MessageRecorder messages;
    form_->ParseBtnClick();
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, QStringLiteral("No errors detected"));
    EXPECT_TRUE(form_->SQLEdit->text().contains(QStringLiteral(":name"))) << "the page keeps the INTO clause";
}

TEST_F(QBParseTest, AnErrorPutsTheCaretWhereTheServerFoundIt)
{
    builder_.SetSQL(QStringLiteral("select ename from emp where nosuchcol = 1"));
    qbtest::MessageRecorder messages;
    form_->ParseBtnClick();
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(QStringLiteral("ORA-00904"))) << messages.requests[0].text.toStdString();
    // An error also brings the page with the SQL text to the front.
    EXPECT_EQ(form_->PageControl->currentWidget(), form_->SQLSheet);
    const QString text = form_->SQLEdit->text();
    const int at = int(text.indexOf(QStringLiteral("nosuchcol")));
    ASSERT_GE(at, 0);
    const int line = int(text.left(at).count(u'\n'));
    const int column = at - int(text.lastIndexOf(u'\n', at - 1)) - 1;
    // Makes sure that the position had to be carried across line breaks; on the first line, offset
    // and column would be the same.
    ASSERT_GE(line, 2) << "the error is not on the first line: " << text.toStdString();
    // Starting at -1 makes the checks fail if the position is never filled in.
    int caretLine = -1, caretIndex = -1;
    form_->SQLEdit->getCursorPosition(&caretLine, &caretIndex);
    EXPECT_EQ(caretLine, line);
    EXPECT_EQ(caretIndex, column);
}

TEST_F(QBParseTest, WithoutASessionParseSaysSo)
{
    // SetUp installed a session and created the table, so the missing session is the only thing
    // that can go wrong here.
    SetDictionarySession(nullptr);
    builder_.SetSQL(QStringLiteral("select ename from emp"));
    qbtest::MessageRecorder messages;
    form_->ParseBtnClick();
    ASSERT_EQ(messages.requests.size(), 1u);
    // The wording is left open; the box just must not report success.
    EXPECT_NE(messages.requests[0].text, QStringLiteral("No errors detected"));
}
