/*
 * Tests command-line switches, program and temporary folders, the product version, number
 * formatting, path and extension edits, and form centering. Many tests run a table of cases
 * through a routine and name the failing input in the message. Program arguments and the TMPDIR
 * environment variable are shared by the whole process, so tests change them through scope objects
 * or put them back themselves. The folder tests build a situation on disk first, then ask for the
 * temporary folder and inspect what came back.
 */
#include "CommonRoutines.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's arguments for one test (index 0 is the program).
class ScopedArguments {
public:
    // Puts a program path at index 0, so the given parameters start at index 1, where the switch
    // lookup begins.
    explicit ScopedArguments(const QStringList& parameters)
    {
        SetProgramArguments(QStringList{QStringLiteral("/opt/prog/Vantrel")} + parameters);
    }
    // Runs at scope end, also when a fatal assertion leaves the test early, so no arguments leak
    // into the next test.
    ~ScopedArguments() { ResetProgramArguments(); }
};

// Permission bits of the path itself. lstat does not follow a final link, unless the path ends in
// "/", which makes the system resolve it. A failed call gives 0, which can't equal the 0700 the
// tests expect.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type bits, so a folder's mode compares directly with 0700.
    return st.st_mode & 0777;
}

} // namespace

TEST(Switches, ValuesAndWords)
{
    // The two results are independent: value is what follows "=", set is true only for the bare
    // word. "LANGUAGE" together with "/language=fr" gives both the value "fr" and a set switch.
    struct Case { QStringList params; const char* name; const char* value; bool set; };
    const Case cases[] = {
        {{"/LANGUAGE=de"}, "LANGUAGE", "de", false},
        {{"LANGUAGE=de"}, "/LANGUAGE", "de", false},
        {{"language=de"}, "Language", "de", false},
        {{"LANGUAGE"}, "LANGUAGE", "", true},
        {{"/HIDE"}, "HIDE", "", true},
        {{"hide"}, "/HIDE", "", true},
        {{"HIDE=1"}, "HIDE", "1", false},
        {{"//HIDE"}, "HIDE", "", false},            // only one "/" is ignored
        {{"HIDEX", "XHIDE"}, "HIDE", "", false},
        {{"LANGUAGE=de", "LANGUAGE=fr"}, "LANGUAGE", "de", false}, // the first wins
        {{"LANGUAGE", "/language=fr"}, "LANGUAGE", "fr", true},
        {{"VIEWER=a=b"}, "VIEWER", "a=b", false},  // the value starts after the first "="
        {{"LANGUAGE="}, "LANGUAGE", "", false},
        {{}, "HIDE", "", false},
    };
    for (const auto& c : cases) {
        // Built anew on each pass and destroyed at its end, so cases don't see each other's
        // parameters.
        ScopedArguments args(c.params);
        EXPECT_EQ(GetSwitchValue(QString::fromLatin1(c.name)), QString::fromLatin1(c.value))
            << c.params.join(' ').toStdString() << " / " << c.name;
        EXPECT_EQ(IsSwitchSet(QString::fromLatin1(c.name)), c.set) << c.params.join(' ').toStdString() << " / " << c.name;
    }
}

TEST(Switches, TheProgramItselfIsNeverAParameter)
{
    // Set directly, because ScopedArguments would put its own path at index 0. Here index 0 is
    // "HIDE" itself, which must not count, while index 1 is read as usual.
    SetProgramArguments({QStringLiteral("HIDE"), QStringLiteral("LANGUAGE=de")});
    EXPECT_FALSE(IsSwitchSet(QStringLiteral("HIDE")));
    EXPECT_EQ(GetSwitchValue(QStringLiteral("LANGUAGE")), QStringLiteral("de"));
    // No scope object is in use here, so the reset has to be explicit. Afterwards the arguments
    // are Qt's own again.
    ResetProgramArguments();
    EXPECT_EQ(ProgramArguments(), QCoreApplication::arguments());
}

TEST(Switches, LongValuesAreCutTo255Characters)
{
    const QString value(300, QLatin1Char('v'));
    ScopedArguments args({QStringLiteral("PREFPATH=") + value});
    EXPECT_EQ(GetSwitchValue(QStringLiteral("PREFPATH")), value.left(255));
}

TEST(Folders, ProgramFolder)
{
    EXPECT_EQ(GetProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST(Folders, TemporaryFolderIsPrivate)
{
    qztest::TempDir base;
    // TMPDIR is set before the first call, so the folder is looked for under base. Locals are
    // destroyed in reverse order, so tmp goes before base.
    qztest::ScopedEnv tmp("TMPDIR", QFile::encodeName(base.path()));
    const QString expected = base.path() + QStringLiteral("/quorvex-") + QString::number(geteuid()) + QLatin1Char('/');
    EXPECT_EQ(GetTempFolder(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);

    // A folder of ours that others may enter is closed again.
    chmod(QFile::encodeName(expected).constData(), 0755);
    // The same name comes back, which shows the existing folder was repaired and not replaced.
    EXPECT_EQ(GetTempFolder(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);

    // A link in its place is never followed: a fresh folder stands in.
    QDir(expected).removeRecursively();
    // The old folder had to be removed first, since a link can't be created over an existing name.
    const QString target = base.file(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    // chopped(1) drops the trailing "/", as the link's name must be the bare entry. The assertion
    // is fatal because the checks below mean nothing without the link.
    ASSERT_TRUE(QFile::link(target, expected.chopped(1)));
    const QString fresh = GetTempFolder();
    EXPECT_NE(fresh, expected);
    EXPECT_TRUE(fresh.startsWith(base.path() + QLatin1Char('/')));
    EXPECT_TRUE(fresh.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    // Without the trailing "/" the entry itself is examined; with it, a link would be resolved to
    // its target.
    EXPECT_FALSE(QFileInfo(fresh.chopped(1)).isSymLink());
    EXPECT_EQ(modeOf(fresh.chopped(1)), 0700u);
    EXPECT_EQ(GetTempFolder(), fresh); // kept for later calls
    // An empty target shows that nothing was created through the link.
    EXPECT_EQ(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST(Folders, SomebodyElsesTemporaryFolderIsNotUsed)
{
    // Giving a folder to another user needs root, so other users skip the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "skipped: only root can plant a folder owned by another user";
    qztest::TempDir base;
    qztest::ScopedEnv tmp("TMPDIR", QFile::encodeName(base.path()));
    // The name ends in 0 because the effective user id is 0 once the skip above is passed.
    const QString planted = base.path() + QStringLiteral("/quorvex-0");
    QDir().mkpath(planted);
    // Fatal on failure: without the change of owner the folder would still be ours and could
    // rightly be used.
    ASSERT_EQ(chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    const QString dir = GetTempFolder();
    EXPECT_NE(dir, planted + QLatin1Char('/'));
    // The result must lie under this test's base, so a folder kept from an earlier TMPDIR would
    // fail here.
    EXPECT_TRUE(dir.startsWith(base.path() + QLatin1Char('/')));
    EXPECT_EQ(modeOf(dir.chopped(1)), 0700u);
}

TEST(ProductVersion, RegisteredForTheRunningProgramOnly)
{
    RegisterProductVersion(3, 1, 0, 250);
    EXPECT_EQ(GetProductVersionText(), QStringLiteral("3.1.0.250"));
    EXPECT_EQ(GetProductVersionText(QCoreApplication::applicationFilePath()), QStringLiteral("3.1.0.250"));
    qztest::TempDir dir;
    // The file exists but is not the running program, so the text is empty, just as for the
    // missing file below. Comparing with QString() does not tell null from empty.
    EXPECT_EQ(GetProductVersionText(dir.write(QStringLiteral("other"), "x")), QString());
    EXPECT_EQ(GetProductVersionText(dir.file(QStringLiteral("missing"))), QString());
}

TEST(Numbers, FloatToFixedWidth)
{
    struct Case { int width; double value; const char* text; };
    // Decimals are rounded to what the width leaves, then trailing zeros go: 9.999 in 4 becomes
    // 10. Stars appear if the rounded whole part does not fit: 999.7 gives 1000, but 9999.7 would
    // need five places. 1.005 gives 1.01 although its binary value lies slightly below 1.005. No
    // minus is left on a zero, and a width of 0 or less gives an empty text. 1e13 gives stars even
    // where its 14 digits would fit.
    const Case cases[] = {
        {4, 3.14159, "3.14"}, {4, 123.7, "124"}, {4, 12345, "****"}, {4, 2.5, "2.5"}, {4, -0.5, "-0.5"},
        {4, 9.999, "10"},     {4, 9999.7, "****"}, {4, 999.7, "1000"}, {4, 0, "0"},   {4, -0.0001, "0"},
        {4, 1234, "1234"},    {3, -12.4, "-12"},   {6, 1.005, "1.005"}, {4, 1.005, "1.01"}, {4, 0.125, "0.13"},
        {0, 1, ""},           {-3, 1, ""},         {1, 10, "*"},       {30, 1.0 / 3, "0.333333333333333"},
        {22, 1e12, "1000000000000"}, {22, 1e13, "**********************"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToFixedWidth(c.width, c.value), QString::fromLatin1(c.text)) << c.width << " " << c.value;
}

TEST(Numbers, ShortStrToInt)
{
    struct Case { const char* text; int value; };
    // Only the first ten characters count, so the "x" in "1234567890x" is not seen. What remains
    // must be a whole number that fits an int: 9999999999 is too large and "12 " has a trailing
    // blank, so both give 0.
    for (const Case& c : {Case{"42", 42}, Case{"-7", -7}, Case{"12345678901234", 1234567890}, Case{"1234567890x", 1234567890},
                          Case{"9999999999", 0}, Case{"abc", 0}, Case{"", 0}, Case{"12 ", 0}})
        EXPECT_EQ(ShortStrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(Paths, SeparatorsFollowThePathsKind)
{
    struct Case { const char* path; const char* added; const char* removed; };
    // The start of the path picks the separator, and the other kind's character is ordinary text.
    // "vorn:\Loc/" therefore still gets a "\", and removal leaves its "/" alone. An empty path
    // stays empty, so it never turns into the root folder.
    const Case cases[] = {
        {"/home/u/reports", "/home/u/reports/", "/home/u/reports"},
        {"/home/u/reports/", "/home/u/reports/", "/home/u/reports"},
        {"", "", ""},
        {"vorn:\\Loc\\dir", "vorn:\\Loc\\dir\\", "vorn:\\Loc\\dir"},
        {"VORN:\\Loc\\", "VORN:\\Loc\\", "VORN:\\Loc"},
        {"vorn:\\Loc/", "vorn:\\Loc/\\", "vorn:\\Loc/"},
        {"/tmp\\", "/tmp\\/", "/tmp\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddBackslash(QString::fromLatin1(c.path)), QString::fromLatin1(c.added)) << c.path;
        EXPECT_EQ(RemoveBackslash(QString::fromLatin1(c.path)), QString::fromLatin1(c.removed)) << c.path;
    }
}

TEST(Paths, DefaultAndReplacedExtensions)
{
    struct Case { const char* name; const char* ext; const char* withDefault; const char* replaced; };
    // A dot counts only in the last path part, and there the last one decides: "r.tar.gz" becomes
    // "r.tar.x". A trailing dot already counts as an extension, so the default is not added to
    // "report.", but replacing gives "report.html".
    const Case cases[] = {
        {"report", ".html", "report.html", "report.html"},
        {"report.", ".html", "report.", "report.html"},
        {"report.rep", ".html", "report.rep", "report.html"},
        {"", ".html", "", ".html"},
        {"/a.dir/report", ".txt", "/a.dir/report.txt", "/a.dir/report.txt"},
        {"/a/r.tar.gz", ".x", "/a/r.tar.gz", "/a/r.tar.x"},
        {"/a/report.rep", "", "/a/report.rep", "/a/report"},
        {"vorn:\\Loc.x\\report", ".rep", "vorn:\\Loc.x\\report.rep", "vorn:\\Loc.x\\report.rep"},
        {"vorn:\\Loc\\r.rep", ".html", "vorn:\\Loc\\r.rep", "vorn:\\Loc\\r.html"},
    };
    for (const auto& c : cases) {
        // Both routines edit their argument in place, so each gets its own copy of the name.
        QString a = QString::fromLatin1(c.name);
        AddDefaultExt(a, QString::fromLatin1(c.ext));
        EXPECT_EQ(a, QString::fromLatin1(c.withDefault)) << c.name;
        QString r = QString::fromLatin1(c.name);
        ReplaceFileExt(r, QString::fromLatin1(c.ext));
        EXPECT_EQ(r, QString::fromLatin1(c.replaced)) << c.name;
    }
}

TEST(Forms, CenterFormUsesTheWholeScreen)
{
    QWidget form;
    form.resize(301, 201);
    CenterForm(&form);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // pos() includes the window frame, so the frame's size is used and not the 301 by 201 set
    // above. Odd differences are cut by integer division: 499 / 2 gives 249.
    const QSize size = form.frameGeometry().size();
    EXPECT_EQ(form.pos(), QPoint(screen.x() + (screen.width() - size.width()) / 2,
                                 screen.y() + (screen.height() - size.height()) / 2));
    // A null form must be accepted without a crash.
    CenterForm(nullptr);
    EXPECT_FALSE(IsCtrlDown()); // nobody holds a key on the offscreen platform
}
