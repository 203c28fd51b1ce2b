// Report files in the main window: the file format against fixture files
// made independently of the writer, the reading rules, saving with its
// backup and the timestamp question, save as, the recently-used list, the
// report menu, dropped files and the guard of outside open requests.
// Offscreen; boxes and file dialogs are answered by the tests.

#include "CommonRoutines.h"
#include "Component.h"
#include "Desktop.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "EasyRegistry.h"
#include "ListButton.h"
#include "MRU.h"
#include "MessageBoxPresenter.h"
#include "OracleSession.h"
#include "OracleVisual.h"
#include "Registry.h"
#include "OracleLogon.h"
#include "ReportCommon.h"
#include "SubstVars.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <memory>

namespace {

// Drives the report window through opening, saving, listing and refusing report files, with copies
// of fixtures in a temporary folder. Answering installs a presenter that collects the box texts in
// a Boxes record and answers by its rule or with the default button; file dialogs are answered by
// scoped runners. Files are compared through comparable and lockAsHash, because scrambling keys
// and password hashes differ from one write to the next. The ReportFiles fixture deletes the
// program's registry key before and after each test, so remembered folders and recently used files
// do not carry over.
const QString kVantrelKey = QStringLiteral("\\Software\\Quorvex\\Vantrel");
// The UTF-8 byte order mark. In these tests a written report begins with it when its text goes
// beyond the ANSI code page: é and € do without it, Ω and Ł need it.
const QByteArray kBom("\xEF\xBB\xBF");

QString fixture(const char* name)
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/reports/") + QLatin1String(name);
}

// A file that cannot be opened reads as empty, so the fixture test first asserts that its golden
// bytes are not empty; otherwise two unreadable files would compare equal.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TAnsiStringList linesOf(const QByteArray& bytes)
{
    TAnsiStringList lines;
    lines.SetText(bytes);
    return lines;
}

// A file's bytes with the locked body unscrambled and the two passwords in
// clear, so that files written with other random keys compare equal.
QByteArray comparable(const QByteArray& file)
{
    QByteArray bytes = file;
    const TAnsiStringList lines = linesOf(file);
    // A locked file keeps its first two lines in clear, has LOCKED as the third and scrambled text
    // from the fourth line on.
    if (lines.Count() > 2 && lines[2] == "LOCKED") {
        TAnsiStringList body;
        for (int i = 3; i < lines.Count(); ++i)
            body.Add(lines[i]);
        // The unscrambled body goes back behind the three clear lines, which gives a locked file
        // the shape of an open one, so the patterns below work on both.
        bytes = lines[0] + "\r\n" + lines[1] + "\r\nLOCKED\r\n" + UnscrambleReportBytes(body.Text());
    }
    // The lock password is written as a salted hash, different at every
    // save: only its presence is compared here.
    static const QRegularExpression lockHash(QStringLiteral("\r\nLockedPassword=(\\$argon2id\\$[^\r]*)\r\n"));
    // A scrambled password is a run of digits and may be empty. A hash begins with a dollar sign,
    // so this pattern passes over it and over the mark that replaced it.
    static const QRegularExpression password(QStringLiteral("\r\n(Password|LockedPassword)=([0-9]*)\r\n"));
    // Latin-1 turns each byte into one character and back again, so the patterns work on the bytes
    // whatever the file's encoding is.
    QString text = QString::fromLatin1(bytes);
    // The next search starts two characters after the match, behind its leading CR LF. The CR LF
    // that ends this line is thus still free to begin the next match, and neighbouring password
    // lines are both found.
    for (auto m = lockHash.match(text); m.hasMatch(); m = lockHash.match(text, m.capturedStart() + 2))
        text.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("<hash>"));
    // The password is put in as the hexadecimal form of its UTF-8 bytes, so tiger becomes
    // <7469676572>. That also brings letters outside Latin-1 unharmed through the conversion at
    // the end.
    for (auto m = password.match(text); m.hasMatch(); m = password.match(text, m.capturedStart() + 2))
        text.replace(m.capturedStart(2), m.capturedLength(2),
                     QStringLiteral("<") + UnscramblePassword(m.captured(2)).toUtf8().toHex() + QStringLiteral(">"));
    return text.toLatin1();
}

// A comparable file as this program writes it back: an old scrambled lock
// password becomes its hash.
QByteArray lockAsHash(const QByteArray& plain)
{
    // At least one digit is required, so an empty lock password, which comparable shows as a bare
    // pair of angle brackets, stays as it is and does not turn into a hash.
    static const QRegularExpression lock(QStringLiteral("\r\nLockedPassword=<([0-9a-f]+)>\r\n"));
    QString text = QString::fromLatin1(plain);
    const auto m = lock.match(text);
    if (!m.hasMatch())
        return plain;
    // The replaced stretch reaches one character beyond the digits on both sides, so the old angle
    // brackets go with them and the mark is not bracketed twice.
    text.replace(m.capturedStart(1) - 1, m.capturedLength(1) + 2, QStringLiteral("<hash>"));
    return text.toLatin1();
}

// What the boxes were asked, answered by the first matching rule.
struct Boxes {
    QStringList texts;
    // Logon dialogs are counted apart from texts, so a test's count of boxes is not changed by a
    // run that starts after an open.
    int logons = 0;
    // May be left empty; boxes are then answered with their default button.
    std::function<plat::ModalResult(const QString&)> answer;
};

// The presenter refers to the record it is given, so the record has to outlive it. The tests
// declare their Boxes first and keep the returned pointer in a local variable.
std::unique_ptr<plat::ScopedMessageBoxPresenter> Answering(Boxes& boxes)
{
    return std::make_unique<plat::ScopedMessageBoxPresenter>([&boxes](const plat::MessageBoxRequest& request) {
        // A run started after an open asks for a logon; that is not one of
        // the questions these tests count.
        if (qobject_cast<TLogOnForm*>(request.dialog)) {
            ++boxes.logons;
            // Cancelling turns the logon down, so a run started by an open does not go on to a
            // database.
            return plat::mrCancel;
        }
        boxes.texts << request.text;
        if (boxes.answer)
            return boxes.answer(request.text);
        return request.defaultButton;
    });
}

class ReportFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key is deleted here as well as in TearDown, which covers values left by a test run
        // that was cut short.
        plat::TRegistry().DeleteKey(kVantrelKey);
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    }
    void TearDown() override
    {
        ResetProgramArguments();
        plat::TRegistry().DeleteKey(kVantrelKey);
    }
    // Tests work on copies, so saves and their backups land in the temporary folder and the
    // fixtures stay as they are. Without a second name the copy keeps the fixture's name. The path
    // of the copy is returned.
    QString copyFixture(const char* name, const QString& as = QString())
    {
        return dir.write(as.isEmpty() ? QLatin1String(name) : as, readFile(fixture(name)));
    }
    qztest::TempDir dir;
};

// The window's drop handler, reached as the desktop's drop reaches it.
class DropTarget : public TReportForm {
public:
    using TReportForm::dragEnterEvent;
    using TReportForm::dropEvent;
};

// Returns the file names in the list's own order, which has the most recently opened report first;
// the prefix and tag that GetEntry also fills in are dropped.
QStringList mruFiles(const TReportForm& form)
{
    QStringList files;
    for (int i = 0; i < form.MRUList()->Count(); ++i) {
        QString prefix, name;
        int tag = 0;
        form.MRUList()->GetEntry(i, prefix, tag, name);
        files << name;
    }
    return files;
}

} // namespace

TEST_F(ReportFiles, FixtureFilesReadAndWriteBackByteForByte)
{
    const struct {
        const char* file;
        const char* sql;
        bool bom;
        int lockMode;
        const char* password;
        const char* lockedPassword;
        const char* title;
        QStringList fields;
    } cases[] = {
        {"ansi.rep",
         "select d.name department, e.last_name, e.salary\n  from departments d, employees e\n"
         " where e.dept_id = d.dept_id -- Café, €\n order by d.name, e.last_name",
         false, 0, "tiger", "", "Salaries – Café", {"DEPARTMENT", "SALARY"}},
        {"utf8.rep", "select name, location\n  from departments\n where location <> 'Łódź'", true, 0, "", "",
         "Abteilungen – Ω", {"LOCATION"}},
        {"locked.rep", "select e.last_name, e.salary\n  from employees e\n where e.last_name <> 'Żak'", true, 2,
         "", "Schlüssel", "Gehälter", {"SALARY"}},
    };
    Boxes boxes;
    auto presenter = Answering(boxes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Read from the fixture and not from the copy, since the copy is overwritten by the save
        // further down.
        const QByteArray golden = readFile(fixture(c.file));
        ASSERT_FALSE(golden.isEmpty());
        const QString path = copyFixture(c.file);
        TReportForm form;
        form.OpenReport(path);
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_EQ(form.SQLEdit->text(), QString::fromUtf8(c.sql));
        EXPECT_FALSE(form.Modified);
        EXPECT_EQ(form.ReportFileName, path);
        const TReport& report = *form.Report();
        EXPECT_EQ(report.LockMode, c.lockMode);
        EXPECT_EQ(report.Password, QString::fromUtf8(c.password));
        EXPECT_EQ(report.LockedPassword, QString::fromUtf8(c.lockedPassword));
        EXPECT_EQ(report.Title->Description, QString::fromUtf8(c.title));
        QStringList fields;
        for (const auto& style : report.FieldStyles)
            fields << style->Name;
        EXPECT_EQ(fields, c.fields);

        const QByteArray written = form.GetReportText();
        EXPECT_EQ(written.startsWith(kBom), c.bom);
        // Raw bytes would differ through the random keys. The golden side also passes through
        // lockAsHash, because the writer stores a hash where the fixture still has a scrambled
        // lock password.
        EXPECT_EQ(comparable(written), lockAsHash(comparable(golden)));
        if (c.lockMode > 0) {
            const TAnsiStringList lines = linesOf(written);
            ASSERT_GT(lines.Count(), 4);
            EXPECT_EQ(lines[2], QByteArray("LOCKED"));
            for (int i = 3; i < lines.Count(); ++i) {
                // A scrambled line has exactly 80 digits, which is 40 bytes, unless it is the
                // last. The last one is measured against itself here, so for it the upper limit on
                // the next line is what counts.
                EXPECT_EQ(lines[i].size(), i + 1 < lines.Count() ? 80 : lines[i].size()) << i;
                EXPECT_LE(lines[i].size(), 80);
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$"))
                                .match(QString::fromLatin1(lines[i])).hasMatch());
            }
        }

        // Saved and read back, the file is the same report again.
        form.Modified = true;
        ASSERT_TRUE(form.SaveReport());
        EXPECT_EQ(comparable(readFile(path)), lockAsHash(comparable(golden)));
        // A second window reads the saved file, so values left in the first one cannot make up for
        // something the file lacks.
        TReportForm again;
        again.OpenReport(path);
        EXPECT_EQ(again.SQLEdit->text(), QString::fromUtf8(c.sql));
        EXPECT_EQ(comparable(again.GetReportText()), lockAsHash(comparable(golden)));
    }
}

TEST_F(ReportFiles, ReadingRules)
{
    using Check = std::function<void(const TReport&)>;
    const struct {
        const char* name;
        const char* text;
        const char* sql;
        Check check;
    } cases[] = {
        {"SQL lines that begin with [ stay in the query",
         "[SQL]\nselect a[1]\n[x] from dual\n\n[Options]\nConnect=yes\n", "select a[1]\n[x] from dual",
         [](const TReport& r) { EXPECT_TRUE(r.Connect); }},
        {"a query line like a header reads no styles or options",
         "[SQL]\nselect 2\n[Styles]\n{*}\nName=FAKE\n[Options]x\n\n[Options]\nConnect=1\n\n[Styles]\n{*}\nName=REAL\n",
         "select 2\n[Styles]\n{*}\nName=FAKE\n[Options]x",
         [](const TReport& r) {
             // The value 1 does not count as true, whereas yes in the case before does.
             EXPECT_FALSE(r.Connect);
             // The query runs on to the line that is exactly [Options], so the FAKE block in front
             // of it is query text and REAL is the one style read.
             ASSERT_EQ(r.FieldStyles.size(), 1u);
             EXPECT_EQ(r.FieldStyles[0]->Name, QStringLiteral("REAL"));
         }},
        {"a file without [Options] ends the query at its next header",
         "[SQL]\nselect 3\n[Styles]\n{*}\nName=A\n", "select 3",
         [](const TReport& r) {
             // Without an [Options] line the [Styles] header closes the query, although the same
             // line was part of the query in the case before.
             ASSERT_EQ(r.FieldStyles.size(), 1u);
             EXPECT_EQ(r.FieldStyles[0]->Name, QStringLiteral("A"));
         }},
        {"numbers that are none give the defaults; a missing HandleTags is on",
         "[sql]\n  select 4  \n\n\n[Options]\nLeftMargin=12x\nBkgColor=red\nPageBreak=-5\nTopMargin= 7\nAddSQL=TRUE \n",
         "  select 4",
         [](const TReport& r) {
             // The value 12x is no number as a whole, so the margin is 0 and not 12. PageBreak=-5
             // below is a number and keeps its sign.
             EXPECT_EQ(r.LeftMargin, 0);
             EXPECT_EQ(r.BkgColor, clWindow);
             EXPECT_EQ(r.PageBreak, -5);
             EXPECT_TRUE(r.HandleTags);
             // Values are not trimmed.
             EXPECT_FALSE(r.AddSQL);
         }},
        {"blocks: no Enabled line is off, a missing block keeps its reset values",
         "[SQL]\n\n\n[Options]\nHandleTags=no\nFormLayout=Yes\n\n[Styles]\n{Param}\nDescription=d\n"
         "{Field}\nEnabled=True\nAlign=4\n{*}\nName=X\nBreak=3\nFunction=1\nFormat=0D00\n",
         "",
         [](const TReport& r) {
             EXPECT_FALSE(r.HandleTags);
             EXPECT_TRUE(r.FormLayout);
             EXPECT_FALSE(r.Variables->Enabled);
             EXPECT_EQ(r.Variables->Description, QStringLiteral("d"));
             // No block in this text belongs to Title, so it has what the reset gave it: enabled
             // and with an empty description. Variables above did have a block, and lost Enabled
             // because that line was left out.
             EXPECT_TRUE(r.Title->Enabled);
             EXPECT_TRUE(r.Title->Description.isEmpty());
             EXPECT_EQ(r.DefaultField->Align, 4);
             ASSERT_EQ(r.FieldStyles.size(), 1u);
             EXPECT_EQ(r.FieldStyles[0]->Break, 3);
             EXPECT_EQ(r.FieldStyles[0]->Function, 1);
             EXPECT_EQ(r.FieldStyles[0]->Format, QStringLiteral("0D00"));
         }},
    };
    // One window loads all cases in turn, so a style or option kept from an earlier text would
    // show up in a later one.
    TReportForm form;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set beforehand, so that the check after the load proves that loading clears it.
        form.Modified = true;
        form.LoadReportText(linesOf(QByteArray("Dravik Report\n\n") + c.text));
        EXPECT_EQ(form.SQLEdit->text(), QString::fromUtf8(c.sql));
        EXPECT_FALSE(form.Modified);
        c.check(*form.Report());
    }
}

TEST_F(ReportFiles, WrittenAndReadBackInEveryForm)
{
    const struct {
        const char* sql;
        int lockMode;
        bool bom;
        // Null means that the query comes back exactly as it was set.
        const char* readBack;
    } cases[] = {
        {"select 'é€' from dual", 0, false, nullptr},
        {"select 'Ω'\n  from dual", 0, true, nullptr},
        // A locked ANSI file scrambles the ANSI bytes of its body.
        {"select 'é€'\n  from dual", 1, false, nullptr},
        {"select 'Łódź'\r\n  from dual\r where 1 = 1  \n\n", 2, true, "select 'Łódź'\n  from dual\n where 1 = 1"},
        {"", 0, false, nullptr},
        // The one line the format cannot hold as it is keeps a blank after it.
        {"select 1\n[Options]\n  from dual", 0, false, "select 1\n[Options] \n  from dual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TReportForm form;
        form.SQLEdit->setText(QString::fromUtf8(c.sql));
        TReport& report = *form.Report();
        report.LockMode = c.lockMode;
        report.LockedPassword = QStringLiteral("key");
        report.PageBreak = 40;
        report.HandleTags = false;
        // The case with an empty query gets no style either, so it covers a report with neither. É
        // lies within the ANSI code page, so the style does not change whether the file gets a
        // byte order mark.
        if (*c.sql)
            report.AddFieldStyle()->Name = QStringLiteral("ÉTAT");
        const QByteArray text = form.GetReportText();
        EXPECT_EQ(text.startsWith(kBom), c.bom);
        EXPECT_EQ(linesOf(text).Count() > 2 && linesOf(text)[2] == "LOCKED", c.lockMode > 0);
        EXPECT_TRUE(text.endsWith("\r\n"));
        EXPECT_FALSE(text.contains("\n\n")) << "every line ends with CR LF";

        TReportForm back;
        back.LoadReportText(linesOf(text));
        // In the Łódź case the CR LF and the lone CR both come back as a line feed, and the blanks
        // and empty lines at the end of the query are gone.
        EXPECT_EQ(back.SQLEdit->text(), QString::fromUtf8(c.readBack ? c.readBack : c.sql));
        const TReport& r = *back.Report();
        EXPECT_EQ(r.LockMode, c.lockMode);
        // The lock password comes back as a hash that still opens the lock.
        EXPECT_TRUE(IsLockPasswordHash(r.LockedPassword));
        // The password was set as key and is tried as KEY, so the match ignores letter case.
        EXPECT_TRUE(LockPasswordMatches(r.LockedPassword, QStringLiteral("KEY")));
        EXPECT_EQ(r.PageBreak, 40);
        EXPECT_FALSE(r.HandleTags);
        EXPECT_EQ(r.FieldStyles.size(), *c.sql ? 1u : 0u);
        EXPECT_EQ(r.Title->Name, QStringLiteral("Report Title"));
        // Written once more by the second window, the text has to be the same apart from the
        // random parts that comparable takes out.
        EXPECT_EQ(comparable(back.GetReportText()), comparable(text));
    }
}

TEST_F(ReportFiles, SavingKeepsABackupAndAFailedSaveChangesNothing)
{
    Boxes boxes;
    auto presenter = Answering(boxes);
    const QString path = copyFixture("ansi.rep", QStringLiteral("r.rep"));
    const QByteArray old = readFile(path);
    TReportForm form;
    form.OpenReport(path);
    form.SQLEdit->setText(QStringLiteral("select 42 from dual"));
    ASSERT_TRUE(form.Modified);
    EXPECT_TRUE(form.SaveReport());
    // The backup puts a tilde in front of the extension, r.rep becoming r.~rep, and holds the
    // bytes from before the save.
    EXPECT_EQ(readFile(dir.file(QStringLiteral("r.~rep"))), old);
    QString sql;
    TStringList rest;
    // The saved file is split by ReadReportFile without a window, so this looks at the query on
    // disk and not at what the editor still shows.
    ReadReportFile(linesOf(readFile(path)), QStringLiteral("\n"), sql, rest);
    EXPECT_EQ(sql, QStringLiteral("select 42 from dual"));
    EXPECT_FALSE(form.Modified);
    EXPECT_EQ(form.MessagePanel->text(), QStringLiteral("Report file saved successfully"));
    // The noted age has to follow the window's own save, or the next timestamp check would take
    // that write for someone else's.
    EXPECT_EQ(form.ReportFileAge, plat::fileDosDateTime(path));
    EXPECT_EQ(mruFiles(form).value(0), path);
    EXPECT_TRUE(boxes.texts.isEmpty());

    // The folder does not exist, so the save fails. It has to show one box, leave Modified set and
    // add nothing to the recently used list.
    const QString missing = dir.file(QStringLiteral("no/such/folder/r.rep"));
    form.SetReportFileName(missing);
    form.Modified = true;
    const int entries = form.MRUList()->Count();
    EXPECT_FALSE(form.SaveReport());
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(form.MRUList()->Count(), entries);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A report that holds a password is its owner's only, and so is the backup
// of such a file; a report without one follows the umask.
TEST_F(ReportFiles, AReportThatHoldsAPasswordIsSavedPrivate)
{
    Boxes boxes;
    auto presenter = Answering(boxes);
    // The mask fixes the modes expected below: a file without a restriction of its own gets 0644.
    // It belongs to the whole process, so the old one is kept in saved.
    const mode_t saved = ::umask(022);
    auto modeOf = [](const QString& f) {
        // The mask drops the file type bits from the mode. A file that cannot be examined gives a
        // value that equals none of the expected modes.
        struct stat st {};
        return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    const QString path = copyFixture("ansi.rep", QStringLiteral("pw.rep"));
    ::chmod(QFile::encodeName(path).constData(), 0644);
    TReportForm form;
    form.OpenReport(path);
    form.Report()->Password = QStringLiteral("Tiger#1");
    form.Modified = true;
    ASSERT_TRUE(form.SaveReport());
    // The file stood at 0644 before the save, so 0600 shows that the mode of an existing file is
    // narrowed and not just kept.
    EXPECT_EQ(modeOf(path), mode_t(0600));
    // Saved again: the backup holds the password too.
    form.Modified = true;
    ASSERT_TRUE(form.SaveReport());
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("pw.~rep"))), mode_t(0600));
    EXPECT_TRUE(readFile(path).contains("Password="));

    const QString plain = copyFixture("ansi.rep", QStringLiteral("plain.rep"));
    ::chmod(QFile::encodeName(plain).constData(), 0644);
    TReportForm other;
    other.OpenReport(plain);
    // The fixture itself holds a password, so it has to be cleared for the case without one.
    other.Report()->Password.clear();
    other.Modified = true;
    ASSERT_TRUE(other.SaveReport());
    EXPECT_EQ(modeOf(plain), mode_t(0644));
    ::umask(saved);
    EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join(u'\n'));
}

// A report that is no regular file is refused at once, by name: a pipe is
// not waited on.
TEST_F(ReportFiles, AReportThatIsNoRegularFileIsRefusedByName)
{
    Boxes boxes;
    auto presenter = Answering(boxes);
    const QString fifo = dir.file(QStringLiteral("pipe.rep"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A plain open would wait on the pipe for a writer, and /dev/zero has no end, so both show
    // that the kind of file is found out before its content is read.
    for (const QString& name : {fifo, QStringLiteral("/dev/zero")}) {
        boxes.texts.clear();
        TReportForm form;
        form.OpenReport(name);
        ASSERT_EQ(boxes.texts.size(), 1) << qPrintable(name);
        EXPECT_TRUE(boxes.texts[0].contains(name)) << qPrintable(boxes.texts[0]);
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("Not a regular file."))) << qPrintable(boxes.texts[0]);
        EXPECT_TRUE(form.ReportFileName.isEmpty());
    }
}

// A locked report whose text was damaged is refused by name and with the
// reason, not read as a report without a query (or with a garbled one).
TEST_F(ReportFiles, ADamagedLockedReportIsRefusedWithTheReason)
{
    TReport locked;
    locked.LockMode = 1;
    const QByteArray good = WriteReportFile(QStringLiteral("select 1 as x from dual"), locked);
    const QList<QByteArray> lines = good.split('\n'); // lines[3] is the first scrambled one
    ASSERT_GT(lines.size(), 6);
    // Works on a copy of the list, so each case holds a single damaged line and the whole text
    // stays available.
    const auto with = [&](int line, const QByteArray& text) {
        QList<QByteArray> changed = lines;
        changed[line] = text;
        return changed.join('\n');
    };
    QByteArray otherKey = lines[3];
    // Swaps the first digit for another valid one, so the line keeps its proper form and the
    // damage shows only when the text is unlocked.
    otherKey[0] = otherKey[0] == '1' ? '2' : '1';
    // With lines of 80 digits, cutting two characters takes the carriage return and one digit and
    // leaves 79, an odd number. Adding four digits makes 84, which is too long.
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {with(4, "G" + lines[4].mid(1)), "line 5 holds a character that is no hexadecimal digit"},
        {with(3, lines[3].left(lines[3].size() - 2) + "\r"), "line 4 holds an odd number of digits"},
        {with(5, "4F\r"), "line 6 holds no byte of the text"},
        {with(4, lines[4].chopped(1) + "0000\r"), "line 5 is longer than a line of a locked text"},
        {lines.mid(0, 3).join('\n') + '\n', "Its locked text is missing."},
        {with(3, otherKey), "it does not unlock to a report"},
    };
    Boxes boxes;
    auto presenter = Answering(boxes);
    for (const auto& c : cases) {
        boxes.texts.clear();
        const QString path = dir.write(QStringLiteral("damaged.rep"), c.bytes);
        TReportForm form;
        form.OpenReport(path);
        ASSERT_EQ(boxes.texts.size(), 1) << c.reason;
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("Cannot open file \"%1\".").arg(path))) << qPrintable(boxes.texts[0]);
        EXPECT_TRUE(boxes.texts[0].contains(QLatin1String(c.reason))) << qPrintable(boxes.texts[0]);
        // After the refusal the window has neither a query nor a file name, so the damaged file is
        // not taken for its report.
        EXPECT_TRUE(form.SQLEdit->text().isEmpty());
        EXPECT_TRUE(form.ReportFileName.isEmpty());
    }
    boxes.texts.clear();
    TReportForm form;
    // The undamaged text still opens, which shows that the refusals above come from the damage and
    // not from the way the text was made.
    form.OpenReport(dir.write(QStringLiteral("whole.rep"), good));
    EXPECT_EQ(form.SQLEdit->text(), QStringLiteral("select 1 as x from dual"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join(u'\n'));
}

TEST_F(ReportFiles, ANewerFileOnDiskIsOverwrittenOnlyWhenConfirmed)
{
    const struct {
        plat::ModalResult answer;
        bool written;
    } cases[] = {{plat::mrNo, false}, {plat::mrYes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written ? "Yes" : "No");
        Boxes boxes;
        boxes.answer = [&](const QString&) { return c.answer; };
        auto presenter = Answering(boxes);
        const QString path = copyFixture("utf8.rep", QStringLiteral("t.rep"));
        // Both rounds use the same file names, so a backup from the round before is removed before
        // its existence is tested.
        QFile::remove(dir.file(QStringLiteral("t.~rep")));
        TReportForm form;
        form.OpenReport(path);
        EXPECT_TRUE(form.CheckFileTimestamp(true));
        // Another program writes the file later.
        const QByteArray other = readFile(path) + "\r\n";
        dir.write(QStringLiteral("t.rep"), other);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // The packed file time counts in steps of two seconds, so a write right after the open
            // could carry the same stamp. An hour ahead makes the difference certain.
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
        }
        // This check shows no box itself: the count of one after the save leaves room for the
        // question of SaveReport alone.
        EXPECT_FALSE(form.CheckFileTimestamp(true));
        form.SQLEdit->setText(QStringLiteral("select 1 from dual"));
        EXPECT_EQ(form.SaveReport(), c.written);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts[0],
                  QLatin1Char('[') + path + QStringLiteral("] timestamp has changed.\r\n\r\nOverwrite?"));
        // Answered with No, the window stays modified, the other program's bytes remain and no
        // backup is made. With Yes, all three turn round.
        EXPECT_EQ(form.Modified, !c.written);
        EXPECT_EQ(readFile(path) == other, !c.written);
        EXPECT_EQ(QFileInfo::exists(dir.file(QStringLiteral("t.~rep"))), c.written);
    }
}

TEST_F(ReportFiles, SaveAsStartsFromTheTitleAndAddsTheReportExtension)
{
    const struct {
        const char* title;
        const char* typed;
        int filterIndex;
        const char* offered;
        const char* stored;
    } cases[] = {
        {"Sales: Q1/Q2", "sales", 1, "Sales_ Q1_Q2", "sales.rep"},
        {"Staff &page", "staff", 2, "Staff 1", "staff.rep"},
        {"", "notes.txt", 1, "", "notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Boxes boxes;
        auto presenter = Answering(boxes);
        QString offered;
        qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& dialog) {
            // The offered name is noted before it is replaced by the typed one.
            offered = dialog.FileName;
            dialog.FileName = dir.file(QString::fromUtf8(c.typed));
            dialog.FilterIndex = c.filterIndex;
            return true;
        });
        TReportForm form;
        // The offered name is made from this title: in Sales: Q1/Q2 the colon and the slash become
        // underscores, and in Staff &page the &page becomes 1.
        form.Report()->Title->Description = QString::fromUtf8(c.title);
        form.SQLEdit->setText(QStringLiteral("select 1 from dual"));
        EXPECT_TRUE(form.SaveReportAs());
        EXPECT_EQ(offered, QString::fromUtf8(c.offered));
        // Names typed without an extension get .rep under both filters, while notes.txt keeps the
        // extension it was typed with.
        const QString stored = dir.file(QString::fromUtf8(c.stored));
        EXPECT_EQ(form.ReportFileName, stored);
        EXPECT_TRUE(QFileInfo(stored).isFile());
        EXPECT_FALSE(form.Modified);
        EXPECT_EQ(form.ReportSave->InitialDir, dir.path());
        // The section has to be chosen before the read, since ReadValue is given no more than the
        // name of the value.
        form.Registry->SetSection(QStringLiteral("Files"));
        EXPECT_EQ(form.Registry->ReadValue(QStringLiteral("Report Files"), QString()).toString(), dir.path());
        EXPECT_TRUE(boxes.texts.isEmpty());
    }

    // Cancelled, or not saved under the new name: the report keeps its file.
    Boxes boxes;
    auto presenter = Answering(boxes);
    TReportForm form;
    const QString path = copyFixture("ansi.rep", QStringLiteral("keep.rep"));
    form.OpenReport(path);
    form.Modified = true;
    {
        qzdlg::ScopedFileDialogRunner runner([](TFileDialog&) { return false; });
        EXPECT_FALSE(form.SaveReportAs());
    }
    {
        qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& dialog) {
            // A report that already has a file is offered under its full path and not under its
            // title.
            EXPECT_EQ(dialog.FileName, path);
            // The folder gone does not exist, so the dialog is accepted but the save under the new
            // name fails.
            dialog.FileName = dir.file(QStringLiteral("gone/x.rep"));
            return true;
        });
        EXPECT_FALSE(form.SaveReportAs());
    }
    EXPECT_EQ(form.ReportFileName, path);
    // A noted age other than 0 shows that the timestamp of keep.rep came back together with its
    // name, so a later save can still be checked against it.
    EXPECT_NE(form.ReportFileAge, 0);
    EXPECT_TRUE(form.Modified);
}

TEST_F(ReportFiles, RecentlyUsedListOpensItsFilesAndKeepsVanishedOnes)
{
    Boxes boxes;
    // The save question is answered with No, so the changed query is dropped when another report
    // is opened.
    boxes.answer = [](const QString&) { return plat::mrNo; };
    auto presenter = Answering(boxes);
    const QString a = copyFixture("ansi.rep", QStringLiteral("a.rep"));
    const QString b = copyFixture("utf8.rep", QStringLiteral("b.rep"));
    TReportForm form;
    form.OpenReport(a);
    form.OpenReport(b);
    EXPECT_EQ(mruFiles(form), (QStringList{b, a}));
    const QList<QAction*> items = form.ReOpenPopup->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[1]->isVisible());

    // The Open button's arrow drops the list down; it opens no dialog.
    bool dropped = false;
    // Queued before the click, because the dropped menu runs an event loop of its own. The timer
    // fires within it, notes that the menu is visible and closes it, which lets the click return.
    QTimer::singleShot(0, form.ReOpenPopup, [&] {
        dropped = form.ReOpenPopup->isVisible();
        form.ReOpenPopup->close();
    });
    // Four pixels from the right edge is the arrow part of the button. The test of the Open
    // command clicks at x = 8 for the other part.
    QTest::mouseClick(form.OpenBtn, Qt::LeftButton, {}, QPoint(form.OpenBtn->width() - 4, 15));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(form.ReportFileName, b);

    // The popup itself is no entry.
    form.ReOpenPopupPopup(form.ReOpenPopup);
    EXPECT_EQ(form.ReportFileName, b);

    form.SQLEdit->setText(QStringLiteral("select 'changed' from dual"));
    // Entry 1 is a.rep at this point. Opening it moves it to the front and b.rep to the second
    // place.
    items[1]->trigger();
    EXPECT_EQ(boxes.texts.size(), 1) << "the save question";
    EXPECT_EQ(form.ReportFileName, a);
    EXPECT_FALSE(form.Modified);
    EXPECT_EQ(mruFiles(form), (QStringList{a, b}));

    QFile::remove(b);
    boxes.texts.clear();
    // The actions are asked for again, since entry 1 is now b.rep, whose file has just been
    // removed.
    form.ReOpenPopup->actions()[1]->trigger();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("File not found: ") + b});
    EXPECT_EQ(form.ReportFileName, a);
    EXPECT_EQ(mruFiles(form), (QStringList{a, b}));
}

TEST_F(ReportFiles, ReportMenuFollowsTheFolderTree)
{
    Boxes boxes;
    auto presenter = Answering(boxes);
    const QByteArray report = readFile(fixture("ansi.rep"));
    QDir().mkpath(dir.file(QStringLiteral("menu/sub/deeper")));
    QDir().mkpath(dir.file(QStringLiteral("menu/empty")));
    // One tree covers the rules for names: x.REP has to appear although its extension is in
    // capitals, while .hidden.rep and the text files must not.
    for (const char* name : {"menu/b report.rep", "menu/A&B.rep", "menu/.hidden.rep", "menu/notes.txt",
                             "menu/sub/x.REP", "menu/sub/deeper/y.rep", "menu/empty/readme.txt"})
        dir.write(QLatin1String(name), report);
    // A link back up the tree is read once.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("menu")), dir.file(QStringLiteral("menu/loop"))));

    TReportForm form;
    // Without a menu to fill, the items go into the menu bar.
    form.BuildReportMenu(nullptr, dir.file(QStringLiteral("menu")));
    const auto captions = [](const QWidget* menu) {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << a->text() + (a->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        return out;
    };
    // Folders come before reports. Folders that lead to no report stay in the bar as hidden items
    // and so count in the positions used below. The ampersand is doubled because a single one
    // would mark a shortcut letter.
    EXPECT_EQ(captions(form.menuBar()),
              (QStringList{"empty (hidden)", "loop (hidden)", "sub", "A&&B", "b report"}));
    QMenu* sub = form.menuBar()->actions()[2]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(captions(sub), (QStringList{"deeper", "x"}));
    // The caption leaves out the extension, while the status tip keeps the full path just as the
    // file is named.
    EXPECT_EQ(sub->actions()[1]->statusTip(), dir.file(QStringLiteral("menu/sub/x.REP")));

    // Built again, the folder's items go into the same menu.
    form.BuildReportMenu(sub, dir.file(QStringLiteral("menu/sub/deeper")));
    EXPECT_EQ(captions(sub), (QStringList{"deeper", "x", "y"}));

    form.ExecuteBtn->setEnabled(false);
    // Positions 4 and 3 are b report and A&B in the caption list above, hidden items counted.
    form.menuBar()->actions()[4]->trigger();
    EXPECT_EQ(form.ReportFileName, dir.file(QStringLiteral("menu/b report.rep")));
    // The opened report enables Execute again and its run asks for a logon
    // this test has no client for; only the next item's answer counts.
    boxes.texts.clear();
    // Removed after the menu was built, so the item still leads to a path that is gone.
    QFile::remove(dir.file(QStringLiteral("menu/A&B.rep")));
    form.menuBar()->actions()[3]->trigger();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Report file not found")});
    EXPECT_EQ(form.ReportFileName, dir.file(QStringLiteral("menu/b report.rep")));
}

TEST_F(ReportFiles, DroppedFilesOpenInOrderAndTheLastStays)
{
    Boxes boxes;
    auto presenter = Answering(boxes);
    const QString a = copyFixture("ansi.rep", QStringLiteral("a.rep"));
    const QString b = copyFixture("locked.rep", QStringLiteral("b.rep"));
    DropTarget form;
    EXPECT_TRUE(form.acceptDrops());
    QMimeData data;
    // The last entry is a web address and no local file. It is passed over without a box, and the
    // last local file stays open.
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl(QStringLiteral("https://example.org/c.rep"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drag comes first, as it does on the desktop: Qt delivers a drop to a widget that has
    // accepted the drag.
    form.dragEnterEvent(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    form.dropEvent(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(form.ReportFileName, b);
    // LockMode 2 belongs to locked.rep, so the content of the second file was loaded and not just
    // its name.
    EXPECT_EQ(form.Report()->LockMode, 2);
    EXPECT_TRUE(form.NoAutoLogon);
    // Both names are in the list, so the first file was really opened before the second took its
    // place.
    EXPECT_EQ(mruFiles(form), (QStringList{b, a}));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(ReportFiles, OpenRequestsAskToSaveAndAreRefusedWhileARunIsActive)
{
    const struct {
        const char* name;
        bool running;
        bool modified;
        plat::ModalResult answer;
        bool opened;
    } cases[] = {
        {"idle", false, false, plat::mrNo, true},
        {"running", true, false, plat::mrNo, false},
        {"changed, Cancel", false, true, plat::mrCancel, false},
        {"changed, No", false, true, plat::mrNo, true},
    };
    const QString path = copyFixture("utf8.rep");
    // The four cases run once through a drop and once through an item of the report menu, which
    // have to obey the same guard.
    for (const char* opener : {"drop", "menu"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(opener) + ": " + c.name);
            Boxes boxes;
            boxes.answer = [&](const QString&) { return c.answer; };
            auto presenter = Answering(boxes);
            TReportForm form;
            form.SQLEdit->setText(QStringLiteral("select 'mine' from dual"));
            form.ExecuteBtn->setEnabled(false);
            form.Modified = c.modified;
            // Set by hand without a run behind it, so the flag alone has to hold off the request.
            form.Running = c.running;
            if (QLatin1String(opener) == QLatin1String("drop")) {
                form.DropFiles({path});
            } else {
                form.BuildReportMenu(nullptr, dir.path());
                ASSERT_FALSE(form.menuBar()->actions().isEmpty());
                // The copied fixture is the one report in the folder, so the last item opens it.
                form.menuBar()->actions().back()->trigger();
            }
            EXPECT_EQ(form.ReportFileName.isEmpty(), !c.opened);
            // The query is looked at along with the name, so an open that got halfway would be
            // noticed.
            EXPECT_EQ(form.SQLEdit->text() == QStringLiteral("select 'mine' from dual"), !c.opened);
            // One box appears either way: the refusal during a run, or the save question for a
            // changed report.
            EXPECT_EQ(boxes.texts.size(), c.running || c.modified ? 1 : 0);
            if (c.running) {
                EXPECT_TRUE(boxes.texts.value(0).contains(QStringLiteral("while a report is executing")));
            }
            // The made-up state is cleared before the window is destroyed.
            form.Running = false;
            form.Modified = false;
        }
    }
}

TEST_F(ReportFiles, ABareNameIsFoundInTheProgramsReportsFolder)
{
    Boxes boxes;
    auto presenter = Answering(boxes);
    const QString folder = GetProgramFolder() + QStringLiteral("Reports/");
    // The process number keeps test runs apart that share the program folder at the same time.
    const QString name = QStringLiteral("qz-test-%1.rep").arg(QCoreApplication::applicationPid());
    // Noted so that the folder is taken away afterwards only if this test made it.
    const bool existed = QFileInfo(folder).isDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString shipped = folder + name;
    ASSERT_TRUE(QFile::copy(fixture("ansi.rep"), shipped));
    // A file of this name in the working folder would be opened in place of the one in the Reports
    // folder.
    ASSERT_FALSE(QFileInfo::exists(name));
    TReportForm form;
    form.OpenReport(name);
    // Removed right after the open, ahead of the ASSERT further down that could end the test and
    // leave the copy behind.
    QFile::remove(shipped);
    if (!existed)
        QDir().rmdir(folder);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(form.ReportFileName, shipped);
    EXPECT_TRUE(form.windowTitle().endsWith(QLatin1Char('[') + shipped + QLatin1Char(']')));

    // A name found nowhere is an error, and the window keeps its report.
    form.OpenReport(QStringLiteral("qz-no-such-report.rep"));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("qz-no-such-report.rep")));
    EXPECT_EQ(form.ReportFileName, shipped);
}

TEST_F(ReportFiles, NewEmptiesTheReportAfterTheCloseQuestion)
{
    const struct {
        // True clicks the New button. False calls the handler directly, which asks nothing, so the
        // Cancel given for that case is not used.
        bool withSender;
        plat::ModalResult answer;
        int asked;
        bool cleared;
    } cases[] = {{true, plat::mrCancel, 1, false}, {true, plat::mrNo, 1, true}, {false, plat::mrCancel, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withSender ? "New button" : "without sender");
        Boxes boxes;
        boxes.answer = [&](const QString&) { return c.answer; };
        auto presenter = Answering(boxes);
        TReportForm form;
        form.OpenReport(copyFixture("ansi.rep"));
        form.SQLEdit->setText(QStringLiteral("select &x from dual"));
        form.SubstVars()->Add(QStringLiteral("x"), QStringLiteral("1"));
        form.Session->SetLogonUsername(QStringLiteral("scott"));
        if (c.withSender)
            form.ClearBtn->click();
        else
            form.ReportClearItemClick();
        EXPECT_EQ(boxes.texts.size(), c.asked);
        // These checks share one flag: the file name, query, variables, styles and logon are
        // emptied together or all stay.
        EXPECT_EQ(form.ReportFileName.isEmpty(), c.cleared);
        EXPECT_EQ(form.SQLEdit->text().isEmpty(), c.cleared);
        EXPECT_EQ(form.SubstVars()->Count() == 0, c.cleared);
        EXPECT_EQ(form.Report()->FieldStyles.empty(), c.cleared);
        EXPECT_EQ(form.Session->LogonUsername().isEmpty(), c.cleared);
        EXPECT_EQ(form.Modified, !c.cleared);
        if (c.cleared) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Vantrel - (Not logged on) - [New]"));
        }
        form.Modified = false;
    }
}

TEST_F(ReportFiles, DatabaseFileSystemPathsAreNamedInFullAndRefusedClearlyForNow)
{
    Boxes boxes;
    auto presenter = Answering(boxes);
    const QString vorn = QStringLiteral("VORN:\\reports\\a.rep");
    TReportForm form;
    form.SetReportFileName(vorn);
    EXPECT_EQ(form.GetFileCaption(QString()), QLatin1Char('[') + vorn + QLatin1Char(']'));

    // A local report is opened first, so the refused open has something that it must leave in
    // place.
    const QString local = copyFixture("ansi.rep");
    form.OpenReport(local);
    form.OpenReport(vorn);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(vorn));
    EXPECT_EQ(form.ReportFileName, local);

    form.SetReportFileName(vorn);
    form.Modified = true;
    // Saving to such a path fails as well, with a second box, and the report still counts as
    // modified.
    EXPECT_FALSE(form.SaveReport());
    EXPECT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(form.Modified);
}

TEST_F(ReportFiles, OpenCommandAsksFirstAndRemembersItsFolder)
{
    const QString path = copyFixture("utf8.rep");
    const struct {
        plat::ModalResult answer;
        bool dialogShown;
    } cases[] = {{plat::mrCancel, false}, {plat::mrNo, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialogShown ? "No" : "Cancel");
        Boxes boxes;
        boxes.answer = [&](const QString&) { return c.answer; };
        auto presenter = Answering(boxes);
        int shown = 0;
        qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& dialog) {
            ++shown;
            EXPECT_TRUE(dialog.FileName.isEmpty());
            dialog.FileName = path;
            return true;
        });
        TReportForm form;
        form.SQLEdit->setText(QStringLiteral("select 'mine' from dual"));
        // The left part of the Open button.
        QTest::mouseClick(form.OpenBtn, Qt::LeftButton, {}, QPoint(8, 15));
        // The save question comes before the file dialog. Cancel there means that the dialog is
        // not shown at all.
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(shown, c.dialogShown ? 1 : 0);
        EXPECT_EQ(form.ReportFileName, c.dialogShown ? path : QString());
        form.Modified = false;
    }

    // The next window's dialogs start in that folder.
    QString startedIn;
    // Notes the folder in which a dialog starts and then cancels it, so nothing is opened or
    // saved.
    qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& dialog) {
        startedIn = dialog.InitialDir;
        return false;
    });
    // This window is new, so the folder can reach it only through what an earlier window stored.
    TReportForm form;
    form.OpenBtnLeftClick();
    EXPECT_EQ(startedIn, dir.path());
    startedIn.clear();
    form.SaveAsBtnClick();
    EXPECT_EQ(startedIn, dir.path());
}

TEST_F(ReportFiles, FileAgesFrom2044OnAreComparedAsTheUnsignedValuesTheyAre)
{
    // From 2044 on the packed date has its top bit set.
    const QString path = copyFixture("ansi.rep");
    const auto setTime = [&](int year) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(year, 6, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    };
    setTime(2045);
    TReportForm form;
    form.OpenReport(path);
    // The packed date counts years from 1980 in its top seven bits. 2045 gives 65, which sets the
    // highest of them, so the signed number is negative.
    ASSERT_LT(form.ReportFileAge, 0);
    EXPECT_TRUE(form.CheckFileTimestamp(true));
    setTime(2046);
    // 2046 gives 66 in the year bits, so the file no longer matches the age noted at the open.
    EXPECT_FALSE(form.CheckFileTimestamp(true));
}
