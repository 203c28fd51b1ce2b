// The logon dialog against the embedded client: attempts and retries, the
// automatic first attempt, the connect history (its limit, its store, its
// menu), the password change, and the scrambler stored passwords go through.
// The dialog is answered through the message-box presenter, which hands the
// form to the test instead of showing it.
#include "OracleLogon.h"
#include "OracleVisual.h"

#include "MessageBoxPresenter.h"
#include "EmbeddedDb.h"
#include "Registry.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// ---- scrambler ------------------------------------------------------------------

TEST(PasswordScrambler, FormAndRoundTrip)
{
    // The length counts UTF-8 bytes, not characters: "Grüße €" has 7 characters but 11 bytes and
    // so gives 4 * 12 = 48 digits.
    const QString texts[] = {QStringLiteral("tiger"), QStringLiteral("a"), QStringLiteral("scott/tiger@db as SYSDBA"),
                             QStringLiteral("Grüße €"), QString(2000, QLatin1Char('x'))};
    for (const QString& text : texts) {
        const QString scrambled = ScramblePassword(text);
        const qsizetype bytes = text.toUtf8().size();
        // Four digits stand for each byte, and one more group of four is added: "tiger" gives 4 *
        // (5 + 1) = 24.
        EXPECT_EQ(scrambled.size(), 4 * (bytes + 1)) << text.left(30).toStdString();
        bool digits = true;
        for (QChar c : scrambled)
            digits = digits && c.isDigit();
        EXPECT_TRUE(digits);
        EXPECT_EQ(UnscramblePassword(scrambled), text);
    }
    EXPECT_EQ(ScramblePassword(QStringLiteral("tiger")).size(), 24);
    // A key drawn at random: the same text rarely scrambles alike twice.
    int same = 0;
    for (int i = 0; i < 5; ++i)
        same += ScramblePassword(QStringLiteral("tiger")) == ScramblePassword(QStringLiteral("tiger"));
    // Fails only if all five pairs match, so two equal keys drawn by chance do not break the test.
    EXPECT_LT(same, 5);
}

TEST(PasswordScrambler, BadInputEndsTheDecoding)
{
    const QString good = ScramblePassword(QStringLiteral("tiger"));
    // Decoding goes by groups of four digits, the first of which holds no text. The first 12
    // digits therefore give "ti", and the letters in the third text group end the decoding
    // although the groups after it are intact. Of 22 digits, 20 give "tige" and the last two, an
    // incomplete group, are dropped.
    struct Case {
        QString input;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("not digits"), QString()},
        {QStringLiteral("12"), QString()},
        {good.left(12) + QStringLiteral("ab") + good.mid(14), QStringLiteral("ti")},
        {good.left(22), QStringLiteral("tige")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnscramblePassword(c.input), c.expected) << c.input.toStdString();
}

TEST(ConfirmBoxTest, ButtonsFromLetters)
{
    QList<plat::ModalResult> offered;
    // The presenter answers in place of a box on the screen and keeps the buttons it was offered.
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        offered = r.buttons;
        return plat::mrYes;
    });
    EXPECT_EQ(ConfirmBox(QStringLiteral("Sure?"), QStringLiteral("unused"), QStringLiteral("YN")), plat::mrYes);
    EXPECT_EQ(offered, (QList<plat::ModalResult>{plat::mrYes, plat::mrNo}));
    ConfirmBox(QStringLiteral("Sure?"), QString(), QStringLiteral("ACIONY"));
    // The order of the letters does not matter: "ACIONY" gives the same fixed order of buttons,
    // from Yes to All.
    EXPECT_EQ(offered, (QList<plat::ModalResult>{plat::mrYes, plat::mrNo, plat::mrOk, plat::mrCancel, plat::mrIgnore,
                                                 plat::mrAll}));
}

TEST(LibraryException, ShowsTheExceptionBeingHandled)
{
    QStringList shown;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        shown.append(r.text);
        return plat::mrOk;
    });
    // No exception is being handled here, so no box appears; the list at the end holds only the
    // text from the handler below.
    ShowLibraryException(nullptr);
    try {
        throw Exception(QStringLiteral("Field X does not exist"));
    } catch (...) {
        // The exception is not passed in but taken from the running handler, so the call works
        // only inside a catch block.
        ShowLibraryException(nullptr);
    }
    EXPECT_EQ(shown, QStringList{"Field X does not exist"});
}

// ---- history --------------------------------------------------------------------

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The history is one object for the whole program, so limit and password setting are fixed
        // anew for each test. Six entries are few enough to see the oldest drop out.
        history_.HistorySize = 6;
        history_.WithPassword = false;
        history_.Clear();
    }
    void TearDown() override { history_.Clear(); }

    // Gives the entries as the user sees them, in list order, with the top entry first.
    QStringList display() const
    {
        QStringList out;
        for (const THistoryItem& item : history_.List())
            out.append(item.DisplayText());
        return out;
    }

    // A reference to the shared list, not a copy: the logon forms made by these tests work on the
    // same entries.
    THistoryItems& history_ = LogonHistory();
};

TEST_F(History, LimitMoveToTopAndReplace)
{
    for (int i = 1; i <= 6; ++i)
        history_.Add(QStringLiteral("u%1").arg(i), QStringLiteral("pw"), QString(), QStringLiteral("db"), true);
    // With true as the last argument, Add puts the entry at the top, so the six come back in
    // reverse order.
    EXPECT_EQ(display(), (QStringList{"u6@db", "u5@db", "u4@db", "u3@db", "u2@db", "u1@db"}));
    history_.Add(QStringLiteral("new"), QString(), QStringLiteral("SYSDBA"), QString(), true);
    // The seventh entry exceeds the limit of 6, and u1, the oldest, drops off the end.
    EXPECT_EQ(display(), (QStringList{"new as SYSDBA", "u6@db", "u5@db", "u4@db", "u3@db", "u2@db"}));
    // The same user and database in another case moves up instead of doubling.
    history_.Add(QStringLiteral("U4"), QString(), QString(), QStringLiteral("DB"), true);
    // The entry takes the new spelling, and as it replaces u4 instead of joining it, u2 keeps its
    // place at the end.
    EXPECT_EQ(display(), (QStringList{"U4@DB", "new as SYSDBA", "u6@db", "u5@db", "u3@db", "u2@db"}));
    // Without passwords kept, none is held.
    for (const THistoryItem& item : history_.List())
        EXPECT_TRUE(item.Password.isEmpty());
    history_.Add(QString(), QStringLiteral("pw"), QString(), QStringLiteral("db"), true);
    EXPECT_EQ(history_.Count(), 6);
}

TEST_F(History, StoresKeepOrderAndOnlyWantedPasswords)
{
    qztest::TempDir dir;
    // The file starts with a foreign section, which must survive the save, and with a junk entry
    // that the save has to replace.
    const QString ini = dir.write(QStringLiteral("logon.ini"), "[Other]\r\nkeep=1\r\n[Logon]\r\n0=junk\r\n");
    const QString key = QStringLiteral("\\Software\\QzTest\\History");
    for (bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword);
        history_.Clear();
        history_.WithPassword = withPassword;
        history_.Add(QStringLiteral("scott"), QStringLiteral("tiger"), QString(), QStringLiteral("prod"), true);
        history_.Add(QStringLiteral("sys"), QStringLiteral("secret"), QStringLiteral("SYSDBA"), QString(), true);
        history_.SaveToRegistry(key);
        history_.SaveToIniFile(ini);

        // Reads the value without the history's own loading code. The registry class is given the
        // path without its leading backslash, hence mid(1). Entries are numbered from 0 at the
        // top, so Logon1 is scott, who was added before sys.
        const std::optional<QString> stored =
            plat::Registry::readString(plat::RegRoot::CurrentUser, key.mid(1), QStringLiteral("Logon1"));
        ASSERT_TRUE(stored.has_value());
        // An entry without a password keeps its slash, so the stored text has the same form in
        // both rounds.
        EXPECT_EQ(UnscramblePassword(*stored),
                  withPassword ? QStringLiteral("scott/tiger@prod") : QStringLiteral("scott/@prod"));
        // In the second round the password is in the file too, but only in scrambled form.
        EXPECT_FALSE(dir.read(QStringLiteral("logon.ini")).contains("tiger"));
        EXPECT_TRUE(dir.read(QStringLiteral("logon.ini")).contains("keep=1"));

        for (int store = 0; store < 2; ++store) {
            // The extra entry shows that loading replaces the list: were the stored entries
            // appended, "stray" would still be displayed.
            history_.Add(QStringLiteral("stray"), QString(), QString(), QString(), true);
            if (store == 0)
                history_.LoadFromRegistry(key);
            else
                history_.LoadFromIniFile(ini);
            EXPECT_EQ(display(), (QStringList{"sys as SYSDBA", "scott@prod"})) << store;
            EXPECT_EQ(history_.Items(1).Password, withPassword ? QStringLiteral("tiger") : QString());
        }
    }
    // A limit below the stored count loads the first entries; a negative one
    // loads none; a missing key gives an empty history.
    history_.HistorySize = 1;
    history_.LoadFromRegistry(key);
    EXPECT_EQ(display(), QStringList{"sys as SYSDBA"});
    history_.HistorySize = -1;
    history_.LoadFromIniFile(ini);
    EXPECT_EQ(history_.Count(), 0);
    // The limit is raised again first, so that the empty list below comes from the missing key and
    // not from the limit of -1.
    history_.HistorySize = 6;
    history_.LoadFromRegistry(QStringLiteral("Software\\QzTest\\Missing"));
    EXPECT_EQ(history_.Count(), 0);
}

TEST_F(History, TheHistoryFileIsReadableByItsOwnerOnly)
{
    // Under the usual umask a new file would be readable by everyone; an
    // old file keeps no group or world access once the history is saved.
    const mode_t savedMask = ::umask(022);
    qztest::TempDir dir;
    const QString fresh = dir.file(QStringLiteral("fresh.ini"));
    const QString old = dir.write(QStringLiteral("old.ini"), "[Other]\r\nkeep=1\r\n");
    ::chmod(QFile::encodeName(old).constData(), 0644);
    history_.WithPassword = true;
    history_.Add(QStringLiteral("scott"), QStringLiteral("tiger"), QString(), QStringLiteral("prod"), true);
    history_.SaveToIniFile(fresh);
    history_.SaveToIniFile(old);
    ::umask(savedMask);
    for (const QString& file : {fresh, old}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Only the permission bits are compared, as st_mode also carries the file type.
        EXPECT_EQ(st.st_mode & 0777, mode_t(0600)) << qPrintable(file);
        // The list is emptied so that the password found next can only come from the file.
        history_.Clear();
        history_.LoadFromIniFile(file);
        EXPECT_EQ(history_.Items(0).Password, QStringLiteral("tiger"));
    }
    EXPECT_TRUE(dir.read(old).contains("keep=1"));
}

TEST_F(History, MenuWithSubmenusAndChoosing)
{
    // A size of 0 sets no limit, so all seven entries below are kept.
    history_.HistorySize = 0;
    history_.WithPassword = true;
    // The names shape the menu: ">Production" opens a submenu, a bare ">" closes it and "-" is a
    // separator. With false as the last argument, Add appends, so the entries keep this order.
    for (const char* user : {"top", ">Production", "p1", "p2", ">", "-", "after"})
        history_.Add(QString::fromLatin1(user), user == QLatin1String("p2") ? QStringLiteral("pw") : QString(),
                     QString(), QString(), false);
    TLogOnForm form;
    form.BuildHistoryMenu();
    const QList<QAction*> top = form.HistoryPopup->actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0]->text(), QStringLiteral("top"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Production"));
    ASSERT_NE(top[1]->menu(), nullptr);
    const QList<QAction*> sub = top[1]->menu()->actions();
    ASSERT_EQ(sub.size(), 2);
    EXPECT_EQ(sub[0]->text(), QStringLiteral("p1"));
    // The action carries the index in the history, not its place in the menu. The entries run top
    // 0, >Production 1, p1 2, p2 3, so the second line of the submenu holds 3.
    EXPECT_EQ(sub[1]->data().toInt(), 3);
    EXPECT_TRUE(top[2]->isSeparator());
    EXPECT_EQ(top[3]->text(), QStringLiteral("after"));
    {
        // A separator before any item is left out.
        THistoryItems saved = history_;
        history_.Clear();
        history_.Add(QStringLiteral("-"), QString(), QString(), QString(), false);
        history_.Add(QStringLiteral("x"), QString(), QString(), QString(), false);
        TLogOnForm other;
        other.BuildHistoryMenu();
        ASSERT_EQ(other.HistoryPopup->actions().size(), 1);
        EXPECT_EQ(other.HistoryPopup->actions()[0]->text(), QStringLiteral("x"));
        // The first form finds its entries by index in the shared list, so the seven must be back
        // before an entry is chosen below.
        history_ = saved;
    }

    // An entry without password fills the boxes and leaves the dialog open;
    // one with a password closes it with OK, unless Ctrl is held.
    form.setResult(0);
    // The typed text must vanish when an entry without a password is chosen, or it would be used
    // with another user's name.
    form.PasswordEdit->setText(QStringLiteral("typed"));
    top[0]->trigger();
    EXPECT_EQ(form.UsernameEdit->text(), QStringLiteral("top"));
    EXPECT_TRUE(form.PasswordEdit->text().isEmpty());
    EXPECT_EQ(form.result(), 0);
    // The second argument says whether Ctrl is held. Entry 3 has a password, yet with Ctrl it only
    // fills the boxes, so the user can still change them.
    form.ChooseHistoryItem(3, true);
    EXPECT_EQ(form.PasswordEdit->text(), QStringLiteral("pw"));
    EXPECT_EQ(form.result(), 0);
    form.ChooseHistoryItem(3, false);
    EXPECT_EQ(form.result(), plat::mrOk);
}

// ---- the dialog against a database ---------------------------------------------------

using qztest::EmbeddedDb;

// Answers the logon form with a function of the test and records every
// other box.
class LogonDialog : public EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        // A skip in the base class does not end this method, so it has to be asked for before the
        // rest is set up.
        if (IsSkipped())
            return;
        SetClientParams({});
        LogonHistory().Clear();
        // Takes the place of every box. A logon form is counted, its title kept, and it is handed
        // to answer_, or cancelled when none is set. For other boxes the text and kind are
        // recorded and confirm_ is returned.
        presenter_ = std::make_unique<plat::ScopedMessageBoxPresenter>([this](const plat::MessageBoxRequest& r) {
            // The cast gives null both for a box without a dialog and for a dialog of another
            // class, so both go down the plain path.
            if (auto* form = qobject_cast<TLogOnForm*>(r.dialog)) {
                ++dialogs_;
                titles_.append(form->windowTitle());
                // The password never shows in a plain box.
                EXPECT_EQ(form->UsernameEdit->text().contains(QLatin1Char('/')), false);
                return answer_ ? answer_(*form) : plat::mrCancel;
            }
            messages_.append(r.text);
            kinds_.append(r.kind);
            return confirm_;
        });
    }
    void TearDown() override
    {
        // The presenter's function holds a pointer to this fixture, so it must go before the
        // fixture does.
        presenter_.reset();
        ResetClientParams();
        LogonHistory().Clear();
    }

    // Fills the boxes and presses OK.
    std::function<plat::ModalResult(TLogOnForm&)> typing(const QString& user, const QString& password)
    {
        // User and password are copied into the function, as it runs later, when the dialog opens,
        // and may run several times.
        return [=, this](TLogOnForm& form) {
            form.UsernameEdit->setText(user);
            form.PasswordEdit->setText(password);
            form.SetDatabaseText(path_);
            return plat::mrOk;
        };
    }

    std::unique_ptr<plat::ScopedMessageBoxPresenter> presenter_;
    std::function<plat::ModalResult(TLogOnForm&)> answer_;
    plat::ModalResult confirm_ = plat::mrNo;
    int dialogs_ = 0;
    QStringList titles_, messages_;
    QList<plat::MessageKind> kinds_;
};

TEST_F(LogonDialog, WrongPasswordIsAskedRetriesPlusOneTimes)
{
    auto s = session(QString(), QString());
    TOracleLogon logon;
    logon.SetSession(s.get());
    // Without ldAuto no attempt is made before the first dialog, so each dialog stands for exactly
    // one attempt.
    logon.Options = ldDatabase;
    answer_ = typing(QStringLiteral("scott"), QStringLiteral("wrong"));
    // True means that the dialog was not cancelled, not that the logon worked. Callers have to ask
    // the session whether it is connected.
    EXPECT_TRUE(logon.Execute());
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(dialogs_, 3);
    EXPECT_EQ(messages_.size(), 3);
    EXPECT_TRUE(messages_.value(0).contains(QLatin1String("ORA-01017")));

    dialogs_ = 0;
    answer_ = nullptr; // cancelled
    // Cancelling ends the run at once: one dialog, no retries.
    EXPECT_FALSE(logon.Execute());
    EXPECT_EQ(dialogs_, 1);
}

// A failed logon is shown as an error; an alias of a network address, which
// the embedded client cannot reach, says that it needs an Oracle client.
TEST_F(LogonDialog, FailedLogonsAreErrorsAndANetworkAliasNeedsAnOracleClient)
{
    qztest::TempDir admin;
    admin.write(QStringLiteral("tnsnames.ora"),
                "REMOTE = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db.example.org)(PORT = 1521))"
                "(CONNECT_DATA = (SERVICE_NAME = ORCL)))\n");
    // The client finds tnsnames.ora through TNS_ADMIN, so the variable must be set before a
    // session tries the alias.
    qztest::ScopedEnv tns("TNS_ADMIN", admin.path().toUtf8());
    const struct {
        const char* password;
        const char* database; // nullptr: the test's own database
        const char* says;
    } cases[] = {
        {"tiger", "REMOTE", "REMOTE names a network address: reaching it needs an Oracle client"},
        {"wrong", nullptr, "ORA-01017"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        messages_.clear();
        kinds_.clear();
        auto s = session(QString(), QString());
        TOracleLogon logon;
        logon.SetSession(s.get());
        logon.Options = ldDatabase;
        // No retries means one dialog and one message per case, which the checks on the first
        // message rely on.
        logon.Retries = 0;
        answer_ = [&](TLogOnForm& form) {
            form.UsernameEdit->setText(QStringLiteral("scott"));
            form.PasswordEdit->setText(QString::fromUtf8(c.password));
            form.SetDatabaseText(c.database ? QString::fromUtf8(c.database) : path_);
            return plat::mrOk;
        };
        logon.Execute();
        EXPECT_FALSE(s->Connected());
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].contains(QString::fromUtf8(c.says))) << messages_[0].toStdString();
        EXPECT_EQ(kinds_[0], plat::MessageKind::Error);
    }
}

TEST_F(LogonDialog, AutomaticFirstAttempt)
{
    {
        auto s = session();
        TOracleLogon logon;
        logon.SetSession(s.get());
        // Options keeps its default, which includes the automatic attempt; as the session has
        // valid logon data, no dialog is needed.
        EXPECT_TRUE(logon.Execute());
        EXPECT_TRUE(s->Connected());
        EXPECT_EQ(dialogs_, 0);
        // The attempt uses up its flag, so a second Execute on the same object would start with
        // the dialog.
        EXPECT_FALSE(logon.Options & ldAuto);
    }
    {
        auto s = session(QStringLiteral("scott"), QStringLiteral("wrong"));
        TOracleLogon logon;
        logon.SetSession(s.get());
        // The automatic attempt fails on the wrong password, and the single dialog then supplies
        // the right one.
        answer_ = typing(QStringLiteral("scott"), QStringLiteral("tiger"));
        EXPECT_TRUE(logon.Execute());
        EXPECT_TRUE(s->Connected());
        EXPECT_EQ(dialogs_, 1);
    }
    {
        // The UserId parameter logs on at once; its password stays out of
        // the boxes.
        auto s = session(QString(), QString());
        SetClientParams({QStringLiteral("userid=scott/tiger@") + path_});
        TOracleLogon logon;
        logon.SetSession(s.get());
        // The block before left the count at 1.
        dialogs_ = 0;
        EXPECT_TRUE(logon.Execute());
        EXPECT_TRUE(s->Connected());
        EXPECT_EQ(dialogs_, 0);
        EXPECT_EQ(s->LogonUsername(), QStringLiteral("scott"));
    }
}

TEST_F(LogonDialog, HistoryTakesTheLogonUnlessCtrlIsHeld)
{
    qztest::TempDir dir;
    const QString ini = dir.file(QStringLiteral("history.ini"));
    // The round with Ctrl comes first, while the history is still empty; the other order would
    // leave an entry and spoil the count of 0.
    for (bool ctrl : {true, false}) {
        auto s = session(QString(), QString());
        TOracleLogon logon;
        logon.SetSession(s.get());
        logon.Options = ldDatabase | ldLogonHistory | ldConnectAs;
        logon.HistoryIniFile = ini;
        answer_ = [&, ctrl](TLogOnForm& form) {
            // The form is not on the screen, so isVisible would be false for every widget.
            // isHidden tells whether the row itself was switched off.
            EXPECT_FALSE(form.HistoryBtn->isHidden());
            EXPECT_FALSE(form.CAPanel->isHidden());
            typing(QStringLiteral("scott"), QStringLiteral("tiger"))(form);
            if (!ctrl)
                return plat::mrOk;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
            // Ctrl+Return is sent to the form as a real key press. The form closes itself, and its
            // result is handed on as the answer of the dialog.
            QCoreApplication::sendEvent(form.PasswordEdit, &enter);
            return plat::ModalResult(form.result());
        };
        EXPECT_TRUE(logon.Execute());
        EXPECT_TRUE(s->Connected());
        EXPECT_EQ(LogonHistory().Count(), ctrl ? 0 : 1) << ctrl;
    }
    EXPECT_EQ(LogonHistory().Items(0).DisplayText(), QStringLiteral("scott@") + path_);
    // Emptied so that the entry offered next can only come from the file.
    LogonHistory().Clear();
    // A later run loads it from the file and offers it.
    auto s = session(QString(), QString());
    TOracleLogon logon;
    logon.SetSession(s.get());
    logon.Options = ldDatabase | ldLogonHistory;
    logon.HistoryIniFile = ini;
    answer_ = [](TLogOnForm& form) {
        EXPECT_TRUE(form.HistoryBtn->isEnabled());
        // The entry has no password, and choosing it empties that box, so the password must be
        // typed afterwards.
        form.ChooseHistoryItem(0, false);
        EXPECT_TRUE(form.PasswordEdit->text().isEmpty());
        form.PasswordEdit->setText(QStringLiteral("tiger"));
        return plat::mrOk;
    };
    EXPECT_TRUE(logon.Execute());
    EXPECT_TRUE(s->Connected());
}

TEST_F(LogonDialog, ExpiredPasswordIsChanged)
{
    setState("SCOTT", "EXPIRED");
    auto s = session();
    TOracleLogon logon;
    logon.SetSession(s.get());
    logon.Options = ldAuto | ldDatabase;
    // The change dialog: two different texts, then the same in another case
    // (passwords are case-sensitive), then the same.
    const QStringList tries[] = {{"lion", "tiger"}, {"lion", "LION"}, {"lion", "lion"}};
    int turn = 0;
    answer_ = [&](TLogOnForm& form) {
        // The same form serves for the change: the database row is hidden, the user name box takes
        // the new password and the password box its repetition.
        EXPECT_TRUE(form.DBPanel->isHidden());
        EXPECT_EQ(form.Label1->text(), QStringLiteral("New password"));
        const QStringList& t = tries[turn++];
        form.UsernameEdit->setText(t[0]);
        form.PasswordEdit->setText(t[1]);
        return plat::mrOk;
    };
    EXPECT_TRUE(logon.Execute());
    EXPECT_TRUE(s->Connected());
    EXPECT_EQ(turn, 3);
    // Only the first two tries differ, so there are two messages; the third is accepted without
    // one.
    EXPECT_EQ(messages_, (QStringList{"Verification failed", "Verification failed"}));
    EXPECT_EQ(titles_.value(0), QStringLiteral("Your password has expired"));
    // The session takes over the new password, so a later logon with its data does not fail on the
    // old one.
    EXPECT_EQ(s->LogonPassword(), QStringLiteral("lion"));
}

TEST_F(LogonDialog, WarningOffersThePasswordChange)
{
    // In the grace period the logon succeeds with a warning, so the change is a question to the
    // user and not a condition.
    setState("SCOTT", "EXPIRED(GRACE)");
    auto s = session();
    TOracleLogon logon;
    logon.SetSession(s.get());
    logon.Options = ldAuto | ldDatabase | ldLogonHistory;
    logon.Caption = QStringLiteral("Report logon");
    // Puts the shared title back however the test ends, so that a failed ASSERT does not carry the
    // caption into the next tests.
    struct Restore {
        ~Restore() { LogonDialogTexts[0] = QStringLiteral("Oracle Logon"); }
    } restore;
    // Yes to the question opens the change dialog; the fixture's default, No, would keep the old
    // password.
    confirm_ = plat::mrYes;
    answer_ = [](TLogOnForm& form) {
        form.UsernameEdit->setText(QStringLiteral("lion"));
        form.PasswordEdit->setText(QStringLiteral("lion"));
        return plat::mrOk;
    };
    EXPECT_TRUE(logon.Execute());
    EXPECT_TRUE(s->Connected());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QLatin1String("ORA-28002")));
    EXPECT_TRUE(messages_[0].endsWith(QLatin1String("\r\nDo you wish to change your password now?")));
    // The logon itself was automatic, so the only form shown is the one for the new password.
    EXPECT_EQ(titles_, QStringList{"Your password has expired"});
    EXPECT_EQ(s->LogonPassword(), QStringLiteral("lion"));
    EXPECT_EQ(LogonHistory().Count(), 1);
    // The caption was this logon's: the next logon without one has the
    // program's title again.
    EXPECT_EQ(LogonDialogTexts[0], QStringLiteral("Oracle Logon"));
}

TEST_F(LogonDialog, ACaptionIsTheTitleOfItsOwnLogonOnly)
{
    // Without a password the dialog asks for one.
    auto s = session(QStringLiteral("scott"), QString());
    TOracleLogon files;
    files.SetSession(s.get());
    files.Caption = QStringLiteral("VORN Logon for Reports");
    // No answer_ is set, so the presenter cancels the dialog and only its title is of interest.
    EXPECT_FALSE(files.Execute() && s->Connected());
    TOracleLogon own;
    own.SetSession(s.get());
    EXPECT_FALSE(own.Execute() && s->Connected());
    EXPECT_EQ(titles_, (QStringList{"VORN Logon for Reports", "Oracle Logon"}));
}

TEST_F(LogonDialog, UnattendedRunCancelsInsteadOfWaiting)
{
    // The test's presenter would otherwise answer the dialog before the unattended setting could
    // take effect.
    presenter_.reset();
    plat::setUnattended(true);
    struct Restore {
        ~Restore() { plat::setUnattended(false); }
    } restore;
    auto s = session(QString(), QString());
    TOracleLogon logon;
    logon.SetSession(s.get());
    EXPECT_FALSE(logon.Execute());
    EXPECT_FALSE(s->Connected());
}

TEST_F(LogonDialog, WithoutSession)
{
    TOracleLogon logon;
    EXPECT_FALSE(logon.Execute());
    try {
        logon.ExecutePasswordChange(QStringLiteral("x"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Session undefined"));
    }
    // A session destroyed first is forgotten.
    auto s = session();
    logon.SetSession(s.get());
    // The logon object does not own the session. It has to notice the destruction, or Session
    // would return a dangling pointer.
    s.reset();
    EXPECT_EQ(logon.Session(), nullptr);
}

TEST_F(LogonDialog, FormRowsFollowTheOptions)
{
    auto s = session();
    s->ConnectAs = caSYSOPER;
    TOracleLogon logon;
    logon.SetSession(s.get());
    // Leaving out ldDatabase hides the database row. ldPasswordOnly still shows user name and role
    // but locks both, so only the password can be typed.
    logon.Options = ldConnectAs | ldPasswordOnly;
    int fullHeight = 0;
    answer_ = [&](TLogOnForm& form) {
        EXPECT_EQ(form.objectName(), QStringLiteral("LogOnForm"));
        EXPECT_TRUE(form.DBPanel->isHidden());
        EXPECT_FALSE(form.CAPanel->isHidden());
        EXPECT_EQ(form.ConnectAsList->currentIndex(), 2);
        EXPECT_FALSE(form.UsernameEdit->isEnabled());
        EXPECT_FALSE(form.ConnectAsList->isEnabled());
        fullHeight = form.height();
        return plat::mrCancel;
    };
    logon.Execute();
    // Proves that the function above ran; otherwise the height would still be 0 and pass the next
    // check unnoticed.
    EXPECT_EQ(dialogs_, 1);
    // The full form is 175 high, so a smaller value shows that it closed the gap of the hidden
    // row.
    EXPECT_LT(fullHeight, 175);
}

TEST(LogOnFormTest, PictureAndHistoryKeys)
{
    TLogOnForm form;
    EXPECT_EQ(form.size(), QSize(291, 175));
    QPixmap picture(40, 60);
    picture.fill(Qt::red);
    form.SetPicture(picture);
    // The picture widens the form by its own 40 and three margins of 8: 291 + 40 + 24 = 355. The
    // controls move right to 40 + 32 = 72.
    EXPECT_EQ(form.width(), 291 + 40 + 3 * 8);
    EXPECT_EQ(form.GroupBox->x(), 40 + 4 * 8);
    EXPECT_EQ(form.OKBtn->x(), 40 + 4 * 8);
    EXPECT_EQ(form.CancelBtn->x(), form.OKBtn->x() + form.OKBtn->width() + 8);
    EXPECT_FALSE(form.LogonImage->isHidden());

    // Down in an edit box and Ctrl+H open the history menu when the history
    // is offered, and are consumed.
    LogonHistory().Clear();
    LogonHistory().Add(QStringLiteral("scott"), QString(), QString(), QString(), true);
    // The visible button is what marks the history as offered; the keys below open the menu only
    // then.
    form.HistoryBtn->show();
    form.show();
    struct Key {
        QWidget* target;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{form.UsernameEdit, Qt::Key_Down, Qt::NoModifier}, {form.OKBtn, Qt::Key_H, Qt::ControlModifier}};
    for (const Key& k : keys) {
        // Closed before each key, so that the second key has to open the menu itself.
        form.HistoryPopup->hide();
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QCoreApplication::sendEvent(k.target, &press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_TRUE(form.HistoryPopup->isVisible()) << k.key;
        // Still one entry after the second opening, so the menu is built afresh each time and not
        // added to.
        EXPECT_EQ(form.HistoryPopup->actions().size(), 1);
    }
    form.HistoryPopup->hide();
    form.hide();
    LogonHistory().Clear();
}

} // namespace
