// Copying a payload over an earlier installation: what is replaced, what is
// kept, what is asked, and what a failed copy does.

#include "InstallerFixture.h"
#include "MessageBoxPresenter.h"
#include "Translations.h"
#include "SetupCopy.h"
#include "SetupFiles.h"
#include "UOSInfo.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Copies a payload over an earlier installation and judges the outcome by the files, the dialogs
// and the record. Tests lay out both sides with kitFile and installed, whose time stamps steer
// many of the overwrite rules, then call install, which runs the counting and the copying pass
// while a presenter plays the user. It leaves questions, error boxes, recorded files and the byte
// total in the fixture. Some tests drive TSetupCopier themselves to look between the passes or at
// the record. Overwrite answers, the log, the system version and the language file outlive a
// copier, so tests reset them where that matters.
enum class Answer { CloseBox, Keep, Overwrite, OverwriteDontAsk };

// Holds the two folders, the settings handed to the copier, the scripted answers and what the last
// runs showed. questions, preselectedOverwrite and errorBoxes grow with each call of install, so a
// test that installs repeatedly clears the ones it checks.
class SetupCopy : public InstallerWorld {
protected:
    void SetUp() override
    {
        InstallerWorld::SetUp();
        QDir().mkpath(kit);
        QDir().mkpath(target);
        settings.InstallFolder = target;
        settings.SourceFolder = kit;
    }

    // A payload file stamped as the release build left it.
    QString kitFile(const QString& rel, const QByteArray& bytes, QFileDevice::Permissions mode = QFileDevice::Permissions(0x6644))
    {
        QDir().mkpath(QFileInfo(kit + rel).path());
        const QString file = dir.write(QStringLiteral("kit/payload/") + rel, bytes);
        QFile::setPermissions(file, mode);
        // 13:45 is a time the copy must not pass on: the installed file reads 00:00:00 of the same
        // day.
        stampFile(file, 2024, 6, 15, 13, 45, 0);
        return file;
    }
    // A file of the earlier installation, last written at that time of day.
    QString installed(const QString& rel, const QByteArray& bytes, int h, int m, int s)
    {
        QDir().mkpath(QFileInfo(target + rel).path());
        const QString file = dir.write(QStringLiteral("prefix/App/") + rel, bytes);
        stampFile(file, 2024, 5, 1, h, m, s);
        return file;
    }
    QByteArray contents(const QString& rel) { return dir.read(QStringLiteral("prefix/App/") + rel); }

    // Runs both passes; the overwrite questions are answered from answers
    // (the last one repeats) and recorded.
    bool install()
    {
        plat::ScopedMessageBoxPresenter presenter([this](const plat::MessageBoxRequest& request) {
            // The overwrite question brings its own form; a box without that form is taken as a
            // copy error below.
            if (auto* form = qobject_cast<TSetupConfirmForm*>(request.dialog)) {
                questions << form->InfoLabel->text();
                // Noted before the answer moves the buttons, so it shows what the dialog offered
                // by itself.
                preselectedOverwrite << form->OverWriteButton->isChecked();
                // With {Overwrite, Keep} the first question gets Overwrite and later ones Keep. An
                // empty list closes the box.
                const Answer a = answers.isEmpty() ? Answer::CloseBox : answers.size() > 1 ? answers.takeFirst() : answers.first();
                // Closing leaves the buttons alone but returns mrOk like the other answers, so the
                // copier must go by the state of the form.
                if (a != Answer::CloseBox) {
                    form->OverWriteButton->setChecked(a != Answer::Keep);
                    form->KeepButton->setChecked(a == Answer::Keep);
                    form->DontAskAgainButton->setChecked(a == Answer::OverwriteDontAsk);
                }
                return plat::mrOk;
            }
            errorBoxes << request.text;
            // A test that expects no error still gets an end to the copy, as an unanswered box
            // aborts.
            if (errorAnswers.isEmpty())
                return plat::mrAbort;
            return errorAnswers.size() > 1 ? errorAnswers.takeFirst() : errorAnswers.first();
        });
        TInstaller record(QStringLiteral("App"), target);
        TSetupCopier copier(settings, record);
        copier.Progress = [this](int percent) { lastProgress = percent; };
        bool ok = copier.CountFiles();
        // Read between the passes, so it is the sum the counting pass arrived at.
        total = copier.BytesTotal;
        // The copying pass is called even after a failed count, so a kit refused while counting
        // must also leave the folder alone here.
        ok = copier.InstallFiles() && ok;
        files = record.Files;
        // A record marked as changed is saved when it goes out of scope. Clearing the mark keeps a
        // later install in the same test from starting with these files.
        record.Changed = false;
        return ok;
    }

    // Set while the fixture is constructed, before SetUp creates both folders. The closing slash
    // is needed because file names are appended directly.
    QString kit = path(QStringLiteral("kit/payload/"));
    QString target = path(QStringLiteral("prefix/App/"));
    CopySettings settings;
    QList<Answer> answers;
    QList<plat::ModalResult> errorAnswers;
    QStringList questions;
    QList<bool> preselectedOverwrite;
    QStringList errorBoxes;
    QStringList files;
    int64_t total = 0;
    // Starts at -1, so a copy that never reports is told apart from one that stops at 0.
    int lastProgress = -1;
};

TEST_F(SetupCopy, ANewFileGetsTheReleaseStampAndKeepsItsMode)
{
    kitFile(QStringLiteral("Vantrel"), "program", QFileDevice::Permissions(0x7755));
    kitFile(QStringLiteral("sub/a.ini"), "[a]");
    ASSERT_TRUE(install());
    EXPECT_EQ(contents(QStringLiteral("sub/a.ini")), QByteArray("[a]"));
    EXPECT_EQ(timeOfDay(target + QStringLiteral("Vantrel")), QStringLiteral("2024-06-15 00:00:00"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target + QStringLiteral("Vantrel")).constData(), &st), 0);
    // The mask leaves the permission bits alone; 0x7755 in Qt's notation arrives as 0755.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // An entry is the full path followed by a number in brackets, and tests that look for a file
    // by name match up to the " [".
    EXPECT_TRUE(files.contains(target + QStringLiteral("Vantrel [1489960960]")));
    EXPECT_TRUE(InstallLogText().contains(QStringLiteral("CopyFile: ") + target + QStringLiteral("sub/a.ini\r\n")));
    // "program" has 7 bytes and "[a]" has 3.
    EXPECT_EQ(total, 10);
    EXPECT_EQ(lastProgress, 100);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("Vantrel.~tmp")));
}

TEST_F(SetupCopy, TheOverwriteRulesDecideByStampKindAndContents)
{
    // Each row is a file present on both sides, with "new" in the payload. The same stamp can end
    // differently by kind: at 01:00:00 b.ini counts as untouched and is replaced, while
    // sub/Login.sql is a user file and kept. At 14:23:10 readme.txt is replaced, edited.ini is
    // asked about and Preferences/n.txt is kept without asking.
    const struct {
        const char* rel;
        const char* installedBytes;
        int h, m, s;
        bool replaced;
        bool asked;
    } cases[] = {
        {"a.ini", "old", 0, 0, 0, true, false},          // release stamp
        {"b.ini", "old", 1, 0, 0, true, false},          // one hour of shift either way
        {"c.ini", "old", 23, 0, 0, true, false},
        {"d.ini", "old", 0, 0, 1, true, false},          // two-second resolution reads 00:00:00
        {"readme.txt", "edited", 14, 23, 10, true, false},
        {"x.rtf", "edited", 14, 23, 10, true, false},
        {"Gorlanx", "edited", 14, 23, 10, true, false},  // a program: no extension
        {"same.ini", "new", 14, 23, 10, true, false},    // same bytes
        {"edited.ini", "ne", 14, 23, 10, false, true},   // a prefix of the new file is still other bytes
        {"Preferences/Default/x.ini", "mine", 14, 23, 10, false, false},
        {"Preferences/n.txt", "mine", 14, 23, 10, false, false},
        {"Preferences/y.ini", "old", 0, 0, 0, true, false},
        {"params.ini", "mine", 14, 23, 10, false, false},
        {"params.ini.bak", "new", 14, 23, 10, true, false}, // only the exact name is a user file
        {"sub/Login.sql", "mine", 1, 0, 0, false, false},    // user files know only 00:00:00
        {"SmartIndent.txt", "old", 0, 0, 0, true, false},
    };
    // The files are laid out before a single run, so one rule's result cannot hide behind another
    // install.
    for (const auto& c : cases) {
        kitFile(QLatin1String(c.rel), "new");
        installed(QLatin1String(c.rel), c.installedBytes, c.h, c.m, c.s);
    }
    answers = {Answer::Keep};
    ASSERT_TRUE(install());
    for (const auto& c : cases) {
        EXPECT_EQ(contents(QLatin1String(c.rel)), c.replaced ? QByteArray("new") : QByteArray(c.installedBytes)) << c.rel;
        const bool asked = std::any_of(questions.begin(), questions.end(),
                                       [&](const QString& q) { return q.contains(QLatin1Char('"') + QLatin1String(c.rel) + QLatin1Char('"')); });
        EXPECT_EQ(asked, c.asked) << c.rel;
        // The " [" ends the name, or params.ini would be found in the entry of params.ini.bak.
        EXPECT_EQ(std::any_of(files.begin(), files.end(), [&](const QString& f) { return f.startsWith(target + QLatin1String(c.rel) + " ["); }),
                  c.replaced)
            << c.rel << ": only what was copied is recorded";
    }
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("File \"edited.ini\" has changed.\r\n\r\nWhat do you want to do?"));
    EXPECT_EQ(timeOfDay(target + QStringLiteral("edited.ini")), QStringLiteral("2024-05-01 14:23:10")) << "kept untouched";
    // 16 rows less 2 make 14 files of 3 bytes, 42 in all. Five rows are kept, so three of the kept
    // files still count towards the total.
    EXPECT_EQ(total, 3 * (int64_t(std::size(cases)) - 2)) << "skipped user files are not counted";
}

TEST_F(SetupCopy, TheAnswerIsRememberedAsTheDialogLeftIt)
{
    // Two files are in dispute in each case. replaced means both of them; a case that replaces
    // just one is worked out at the end of the loop. secondPreselected matters only where two
    // questions are asked. The presets show that case is ignored, and that "no" is not taken as an
    // answer.
    const struct {
        const char* name;
        QList<Answer> answers;
        const char* preset;
        int questions;
        bool secondPreselected;
        bool replaced;
    } cases[] = {
        {"don't ask again", {Answer::OverwriteDontAsk}, "", 1, false, true},
        {"overwrite without the tick", {Answer::Overwrite, Answer::Keep}, "", 2, true, false},
        {"closed by the close box", {Answer::CloseBox}, "", 2, false, false},
        {"preset true", {}, "tRUE", 0, false, true},
        {"preset false", {}, "FALSE", 0, false, false},
        {"preset no", {Answer::Keep}, "no", 2, false, false},
    };
    for (const auto& c : cases) {
        // The remembered answer would otherwise carry over from the case before. The reset comes
        // first so that it does not undo the preset.
        ResetOverwriteAnswers();
        PresetOverwrite(QLatin1String(c.preset));
        questions.clear();
        preselectedOverwrite.clear();
        answers = c.answers;
        for (const char* name : {"a.ini", "b.ini"}) {
            // Both sides are written again, since the case before may have replaced the installed
            // files.
            kitFile(QLatin1String(name), "new");
            installed(QLatin1String(name), "mine", 14, 23, 10);
        }
        ASSERT_TRUE(install()) << c.name;
        EXPECT_EQ(questions.size(), c.questions) << c.name;
        if (c.questions == 2) {
            // The second dialog opens with the choice made in the first: Overwrite without the
            // tick is offered again but not applied unasked.
            EXPECT_EQ(preselectedOverwrite[1], c.secondPreselected) << c.name;
        }
        // Whichever file comes second follows the remembered or the last answer.
        const int replaced = int(contents(QStringLiteral("a.ini")) == "new") + int(contents(QStringLiteral("b.ini")) == "new");
        // For {Overwrite, Keep} the first question replaces one file and the second keeps the
        // other, so the count is 1 whichever file the folder lists first. The answers are looked
        // at only after two questions, so the empty lists of the presets are not touched.
        EXPECT_EQ(replaced, c.replaced ? 2 : c.questions == 2 && c.answers.first() == Answer::Overwrite ? 1 : 0) << c.name;
    }
}

TEST_F(SetupCopy, DeleteLinesRemoveOnlyFilesOfTheInstallation)
{
    installed(QStringLiteral("OLD.DLL"), "changed", 14, 23, 10);
    installed(QStringLiteral("old.kwf"), "changed", 14, 23, 10);
    installed(QStringLiteral("stale.kwf"), "ours", 0, 0, 0);
    installed(QStringLiteral("sub/gone.txt"), "ours", 0, 0, 0);
    installed(QStringLiteral("folder/keep.txt"), "ours", 0, 0, 0);
    // Carries the release stamp, so its age would allow deletion and its place alone has to
    // prevent it.
    const QString outside = dir.write(QStringLiteral("prefix/outside.txt"), "not ours");
    stampFile(outside, 2024, 5, 1, 0, 0, 0);
    QFile::link(outside, target + QStringLiteral("link.txt"));
    // The file outside is named in three ways: by "..", by its absolute path and through a link.
    // The blank lines must not be taken for the install folder itself, which is checked below.
    settings.DeleteLines = {QStringLiteral("OLD.DLL"), QString(), QStringLiteral("   "), QStringLiteral(";stale.kwf"),
                            QStringLiteral("../outside.txt"), outside, QStringLiteral("folder"),
                            QStringLiteral("link.txt"), QStringLiteral("missing.dll"), QStringLiteral("old.kwf"),
                            QStringLiteral("stale.kwf"), QStringLiteral("sub\\gone.txt")};
    // The payload is empty here, so whatever changes in the folder comes from the delete lines.
    ASSERT_TRUE(install());
    const struct {
        const char* rel;
        bool exists;
    } cases[] = {
        {"OLD.DLL", false},          // capitals: deleted even when changed
        {"old.kwf", true},           // changed by the user
        {"stale.kwf", false},        // still the release stamp
        {"sub/gone.txt", false},     // "\" works as a separator
        {"folder/keep.txt", true},   // a folder line deletes nothing
        {"link.txt", true},
    };
    // QFileInfo::exists follows links, so for link.txt it needs both the link and the file it
    // points to.
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(target + QLatin1String(c.rel)), c.exists) << c.rel;
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_TRUE(InstallLogText().contains(QStringLiteral("Error: not below the install folder: ../outside.txt")));
}

// As root the copy makes folders and removes [delete] files only inside a
// folder its walk opened: a folder of another user's that stands in the
// installation's place gets no folder of root's and loses no file.
TEST_F(SetupCopy, RootMakesAndRemovesNothingInAFolderOfAUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root's copy is tried as root only";
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // The folders above belong to root and are writable by root alone, so the folder handed to
    // another id below is the one on the path that root must not work in.
    for (const char* folder : {"prefix", "prefix/App"})
        chmod(QFile::encodeName(path(QLatin1String(folder))).constData(), 0755);
    kitFile(QStringLiteral("users/deeper/f.txt"), "f");
    // The release stamp would let the delete line take this file, so what keeps it is the owner of
    // its folder.
    installed(QStringLiteral("users/old.txt"), "the user's", 0, 0, 0);
    ASSERT_EQ(chown(QFile::encodeName(target + QStringLiteral("users")).constData(), 65534, 65534), 0);
    settings.DeleteLines = {QStringLiteral("users/old.txt")};
    install();
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("users/deeper")));
    EXPECT_EQ(contents(QStringLiteral("users/old.txt")), QByteArray("the user's"));
}

TEST_F(SetupCopy, OptionalFilesAreJudgedBelowTheSetupSourceFolder)
{
    // With both copy switches off, templates and keyword files are left out unless the product is
    // known. other.txt is copied in both rows and shows that the copy itself ran.
    const struct {
        bool knownProduct;
        bool copied;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        // Emptied so that files from one row cannot pass for copies made in the next.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        kitFile(QStringLiteral("templates/t.tpl"), "t");
        kitFile(QStringLiteral("x.kwf"), "k");
        kitFile(QStringLiteral("other.txt"), "o");
        settings.CopyKeywords = false;
        settings.CopyTemplates = false;
        settings.KnownProduct = c.knownProduct;
        ASSERT_TRUE(install());
        EXPECT_EQ(QFileInfo::exists(target + QStringLiteral("templates/t.tpl")), c.copied) << c.knownProduct;
        EXPECT_EQ(QFileInfo::exists(target + QStringLiteral("x.kwf")), c.copied) << c.knownProduct;
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("other.txt")));
    }
}

TEST_F(SetupCopy, KitFilesAndHiddenNamesAreNeitherCopiedNorRecorded)
{
    // The program name must fit exactly: Gorlan stays out, while the overwrite test copies
    // Gorlanx. A hidden folder hides what is in it, so .git/config stays out although "config" is
    // an ordinary name.
    for (const char* name : {"setup.ini", "setup", "SETUP.EXE", "Gorlan", ".hidden", ".git/config"})
        kitFile(QLatin1String(name), "kit");
    kitFile(QStringLiteral("payload.txt"), "p");
    ASSERT_TRUE(install());
    // The listing asks for hidden entries as well, or a wrongly copied .hidden would go unnoticed.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"payload.txt"});
    EXPECT_EQ(files, QStringList{target + QStringLiteral("payload.txt [1489960960]")});
}

// A folder link of the kit that leads back to a folder above it is not
// copied into itself: the copy ends and holds each file once.
TEST_F(SetupCopy, AFolderLinkBackIntoTheKitIsNotFollowed)
{
    kitFile(QStringLiteral("sub/a.ini"), "a");
    ASSERT_TRUE(QFile::link(kit, kit + QStringLiteral("sub/up")));
    // One link leads to the payload's root and one to the folder it lies in; following either
    // would find sub/a.ini again at each level without end. The listings below show that the links
    // themselves are not copied either.
    ASSERT_TRUE(QFile::link(kit + QStringLiteral("sub"), kit + QStringLiteral("sub/self")));
    ASSERT_TRUE(install());
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"sub"});
    EXPECT_EQ(QDir(target + QStringLiteral("sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a.ini"});
}

TEST_F(SetupCopy, CopyingOntoItselfSucceedsWithoutCopying)
{
    kitFile(QStringLiteral("a.ini"), "same");
    // Source and destination become the same file. Opening it for writing as an ordinary copy
    // would cut the source short before it was read.
    settings.InstallFolder = kit;
    ASSERT_TRUE(install());
    EXPECT_EQ(dir.read(QStringLiteral("kit/payload/a.ini")), QByteArray("same"));
    EXPECT_TRUE(errorBoxes.isEmpty());
}

TEST_F(SetupCopy, ACopyErrorIsAbortedIgnoredOrRetried)
{
    // boxes counts those for the file that fails first; the second failing file adds one more
    // unless the copy was aborted.
    const struct {
        const char* name;
        QList<plat::ModalResult> answers;
        bool result;
        int boxes;
    } cases[] = {
        {"abort", {plat::mrAbort}, false, 1},
        {"ignore", {plat::mrIgnore}, true, 1},
        {"retry twice", {plat::mrRetry, plat::mrRetry, plat::mrIgnore}, true, 3},
    };
    kitFile(QStringLiteral("a.ini"), "new");
    kitFile(QStringLiteral("b/c.ini"), "new");
    // The inner folder keeps a.ini from being empty, so it cannot simply be removed to make room.
    QDir().mkpath(target + QStringLiteral("a.ini/inner")); // a folder stands where the file goes
    // With the release stamp no overwrite question comes up and the copy goes straight on to its
    // failure.
    stampFile(target + QStringLiteral("a.ini"), 2024, 5, 1, 0, 0, 0);
    dir.write(QStringLiteral("prefix/App/b"), "a file where the folder goes");
    for (const auto& c : cases) {
        // The last answer repeats. For {Retry, Retry, Ignore} the first file shows three boxes and
        // the second is ignored at once, four in all; for {Ignore} it is 1 + 1 = 2.
        errorAnswers = c.answers;
        errorBoxes.clear();
        EXPECT_EQ(install(), c.result) << c.name;
        // Which of the two fails first depends on the order the folder lists them in.
        const int aBoxes = int(std::count_if(errorBoxes.begin(), errorBoxes.end(), [&](const QString& box) {
            return box.startsWith(QStringLiteral("Error copying a.ini  (")) && box.contains(QLatin1String(SupportAddress))
                   && box.contains(QStringLiteral(" on ") + target + QStringLiteral("a.ini"));
        }));
        const int cBoxes = int(std::count_if(errorBoxes.begin(), errorBoxes.end(), [&](const QString& box) {
            return box.startsWith(QStringLiteral("Error copying c.ini  ("));
        }));
        if (c.result) {
            EXPECT_EQ(aBoxes + cBoxes, c.boxes + 1) << c.name << ": the second failure is asked about once";
            EXPECT_GE(std::min(aBoxes, cBoxes), 1) << c.name << ": the file below the blocked folder fails too";
            EXPECT_EQ(files, QStringList()) << c.name << ": an ignored file was not copied, and the user's folder is not ours";
        } else {
            EXPECT_EQ(aBoxes + cBoxes, 1) << c.name << ": abort ends the copy";
        }
        // The file in the folder's way is never cleared aside, whatever the answer was.
        EXPECT_EQ(dir.read(QStringLiteral("prefix/App/b")), QByteArray("a file where the folder goes"));
    }
    EXPECT_TRUE(InstallLogText().contains(QStringLiteral("Error: ")));
}

TEST_F(SetupCopy, ARunningProgramIsReplacedBesideItsFile)
{
    // A real program is needed, as the test starts the installed file under the name Vantrel.
    QFile sleep(QStringLiteral("/bin/sleep"));
    ASSERT_TRUE(sleep.open(QIODevice::ReadOnly));
    const QByteArray program = sleep.readAll();
    // The added bytes tell the new build from the one that is running.
    kitFile(QStringLiteral("Vantrel"), program + "new build", QFileDevice::Permissions(0x7755));
    installed(QStringLiteral("Vantrel"), program, 14, 23, 10);
    QFile::setPermissions(target + QStringLiteral("Vantrel"), QFileDevice::Permissions(0x7555)); // read-only
    QProcess running;
    running.start(target + QStringLiteral("Vantrel"), {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    EXPECT_TRUE(plat::isProgramRunning(target + QStringLiteral("Vantrel")));

    // Linux refuses to write into the file of a running program, so the new build has to be a file
    // of its own that takes over the name. The process goes on with the old file, as the checks
    // below show.
    EXPECT_TRUE(install());
    EXPECT_TRUE(errorBoxes.isEmpty()) << errorBoxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(contents(QStringLiteral("Vantrel")), program + "new build");
    EXPECT_EQ(running.state(), QProcess::Running) << "the running copy keeps its old file";
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("Vantrel")).permissions().testFlag(QFileDevice::WriteOwner));
    // The program would sleep for 30 seconds; it is ended and waited for so that it does not
    // outlive the test's folder.
    running.kill();
    running.waitForFinished();
}

TEST_F(SetupCopy, TheHelperLibraryIsRegisteredOnceAfterItWasCopied)
{
    // The test states its own system version instead of relying on the machine's, and puts the
    // default back at its end because the setting is global.
    OsVersionSource six;
    six.isWinNT = true;
    six.majorVersion = 6;
    six.productType = 1;
    SetOSInfoForTesting(six);
    TSetupIni ini;
    // The section bears the library's file name, and its ProgID is the name that ends up in the
    // record's Libraries.
    ini.SetText("[libqzpf.so]\r\nAppID={A}\r\nProgID=Qz.Privileged\r\n");
    settings.Setup = &ini;
    kitFile(QLatin1String(HelperLibraryName), "library");
    QStringList registered;
    // The file is looked for at the moment of the registration, so "(copied)" proves the order of
    // the two steps. Lines that do not name an absolute path are passed over.
    SetElevationTrace([&](const QString& line) {
        if (line.startsWith(QStringLiteral("RegisterLibrary: /")))
            registered << line + (QFileInfo::exists(target + QLatin1String(HelperLibraryName)) ? " (copied)" : " (missing)");
    });
    TInstaller record(QStringLiteral("App"), target);
    TSetupCopier copier(settings, record);
    ASSERT_TRUE(copier.CountFiles());
    ASSERT_TRUE(copier.InstallFiles());
    // Comparing with a list of one also shows that the two passes together register the library
    // once.
    EXPECT_EQ(registered, QStringList{QStringLiteral("RegisterLibrary: ") + target + QLatin1String(HelperLibraryName) + " (copied)"});
    EXPECT_EQ(record.Libraries, QStringList{QStringLiteral("Qz.Privileged")});
    record.Changed = false;
    SetOSInfoForTesting(OsVersionSource{});
}

// The record names what this installation wrote: the counting pass claims
// nothing, an aborted copy only the files before the failure, and what an
// earlier installation recorded is handed on.
TEST_F(SetupCopy, OnlyWhatWasCopiedIsRecorded)
{
    for (const char* name : {"a.ini", "b.ini", "c.ini", "d/e.ini"})
        kitFile(QLatin1String(name), "new");
    QDir().mkpath(target + QStringLiteral("b.ini")); // a folder where a file goes, with a release stamp
    stampFile(target + QStringLiteral("b.ini"), 2024, 5, 1, 0, 0, 0);
    {
        // Marked as changed, this record is saved at the end of the block, and the one created
        // next with the same name and folder starts with its entry.
        TInstaller earlier(QStringLiteral("App"), target);
        earlier.Files << target + QStringLiteral("old.txt [1]");
        earlier.Changed = true;
    }
    TInstaller record(QStringLiteral("App"), target);
    TSetupCopier copier(settings, record);
    ASSERT_TRUE(copier.CountFiles());
    EXPECT_EQ(record.Files, QStringList{target + QStringLiteral("old.txt [1]")}) << "counting writes nothing, so it records nothing";
    EXPECT_EQ(record.Dirs, QStringList());
    // The first error, the one for b.ini, ends the copy.
    plat::ScopedMessageBoxPresenter presenter([](const plat::MessageBoxRequest&) { return plat::mrAbort; });
    EXPECT_FALSE(copier.InstallFiles());
    // How many files are copied before b.ini fails depends on the order the folder lists them in,
    // so the loop checks the entries that are there instead of expecting a fixed list.
    for (const QString& entry : record.Files) {
        if (entry.startsWith(target + QStringLiteral("old.txt")))
            continue;
        // Cut at the last " [", as a file name may contain one itself.
        const QString file = entry.left(entry.lastIndexOf(QStringLiteral(" [")));
        // dir.read takes names relative to the temporary folder, so its path and the slash after
        // it are cut off.
        EXPECT_EQ(dir.read(file.mid(dir.path().size() + 1)), QByteArray("new")) << entry.toStdString() << " was copied";
    }
    EXPECT_FALSE(std::any_of(record.Files.begin(), record.Files.end(), [&](const QString& f) { return f.startsWith(target + "b.ini"); }));
    EXPECT_FALSE(record.Dirs.contains(target + QStringLiteral("b.ini")));
    EXPECT_TRUE(record.Files.contains(target + QStringLiteral("old.txt [1]")));
    record.Changed = false;
}

// The question about a changed file and its caption come from the language
// file.
TEST_F(SetupCopy, TheOverwriteQuestionIsTranslated)
{
    // The texts hold the umlaut as the single byte E4, and the dialog must show it as the
    // character U+00E4. The %1 gives way to the file's name.
    for (const auto& [id, text] : {std::pair{"S-SETUPREPLACE", "Datei \"%1\" ge\xe4ndert."}, std::pair{"S-CONFIRM", "Best\xe4tigen"}}) {
        TTranslateItem* item = CreateLanguageFile()->Add();
        item->FormKey = "Messages";
        item->Name = id;
        item->Kind = "Message";
        item->TranslatedCaption = text;
    }
    kitFile(QStringLiteral("a.ini"), "new");
    installed(QStringLiteral("a.ini"), "mine", 14, 23, 10);
    QStringList asked;
    {
        // The answer is OK without touching the form; this test looks at the wording and not at
        // what becomes of the file.
        plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& request) {
            asked << request.title + QLatin1Char('|') + request.text;
            return plat::mrOk;
        });
        TInstaller record(QStringLiteral("App"), target);
        TSetupCopier copier(settings, record);
        // Runs without a counting pass before it, which the copying does not depend on to ask its
        // question.
        copier.InstallFiles();
        record.Changed = false;
    }
    // Freed after the copy so that later tests see the untranslated messages again.
    FreeLanguageFile();
    EXPECT_EQ(asked, QStringList{QString::fromUtf8("Best\u00e4tigen|Datei \"a.ini\" ge\u00e4ndert.")});
}

// A name the record cannot hold as one value (a line break would turn
// "sub\n/etc/passwd" into a line of its own) refuses the kit before
// anything is copied, and the message names the file.
TEST_F(SetupCopy, ANameWithAControlCharacterRefusesTheKit)
{
    QList<char16_t> controls;
    // Starts at 1, since a file name cannot contain the character 0. With the five added below
    // that makes 36 names, each tried on a fresh kit.
    for (char16_t c = 1; c < 0x20; ++c)
        controls << c;
    controls << 0x7F << 0x85 << 0x9B << 0x2028 << 0x2029;
    for (const char16_t c : controls) {
        // The kit of the round before goes first, or its bad name would be refused again in place
        // of the new one.
        QDir(path(QStringLiteral("kit"))).removeRecursively();
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        errorBoxes.clear();
        ClearInstallLog();
        // A harmless file beside the bad name: its absence afterwards shows that the kit is
        // refused as a whole and not file by file.
        kitFile(QStringLiteral("good.txt"), "good");
        const QString name = QStringLiteral("sub") + QChar(c);
        kitFile(name + QStringLiteral("/etc/passwd"), "root::0:0::/:/bin/sh\n");
        const QString digits = QString::number(int(c), 16).toUpper();
        const QString shown = c < 0x100 ? QStringLiteral("sub\\x") + digits.rightJustified(2, QLatin1Char('0'))
                                        : QStringLiteral("sub\\u") + digits;
        EXPECT_FALSE(install()) << int(c);
        // Both passes are run by install, yet the user is told once.
        ASSERT_EQ(errorBoxes.size(), 1) << int(c);
        EXPECT_TRUE(errorBoxes.first().contains(shown)) << int(c) << " " << errorBoxes.first().toStdString();
        EXPECT_EQ(files, QStringList()) << int(c);
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList()) << int(c);
        // The log's own line ends are taken out first; what is left must hold no raw control
        // character, so the bad name is written there in its readable form too.
        EXPECT_TRUE(RecordCanHold(InstallLogText().remove(QStringLiteral("\r\n")))) << int(c);
    }
}

// A write the disk cuts short sets no errno of its own: the message says
// the disk is full and names the file.
TEST_F(SetupCopy, AShortWriteSaysTheDiskIsFull)
{
    kitFile(QStringLiteral("big.bin"), QByteArray(100000, 'x'));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the file size limit raises SIGXFSZ, which would end the test program. Ignored, it
    // leaves the write to come back short or fail.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The file has 100000 bytes and the limit stops at 40000, so the copy breaks off partway.
    // Lowering only the soft limit lets the old one be restored.
    small.rlim_cur = 40000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    errorAnswers = {plat::mrAbort};
    const bool ok = install();
    // Put back before the first check, since a failing ASSERT leaves the test at once and the
    // limit would then stay on for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    ASSERT_EQ(errorBoxes.size(), 1);
    EXPECT_TRUE(errorBoxes.first().contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << errorBoxes.first().toStdString();
    EXPECT_TRUE(errorBoxes.first().contains(target + QStringLiteral("big.bin"))) << errorBoxes.first().toStdString();
    // Neither the finished name nor the temporary one may keep the part that was written.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("big.bin")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("big.bin.~tmp")));
}

// A code without a text of its own gives an empty string. DigitsToInt picks the digits out of a
// message and falls back to 0 when there are none or when the number does not fit an int, as
// 99999999999 does not with its limit of 2147483647.
TEST(DosErrors, TextsAndDigits)
{
    EXPECT_EQ(DosErrorText(32), QStringLiteral("Sharing violation"));
    EXPECT_EQ(DosErrorText(65), QStringLiteral("Access denied"));
    EXPECT_EQ(DosErrorText(14), QString());
    EXPECT_EQ(DigitsToInt(QStringLiteral("I/O error 32")), 32);
    EXPECT_EQ(DigitsToInt(QStringLiteral("none")), 0);
    EXPECT_EQ(DigitsToInt(QStringLiteral("99999999999")), 0);
}

} // namespace
