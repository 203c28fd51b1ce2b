#include "INIStringList.h"
#include "INIStringListUnit.h"

#include "Exception.h"
#include "FormatSettings.h"
#include "ClosedFolder.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// How often this thread has given up the processor of its own accord.
long voluntarySwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A fixture file of this test tree, found through the source folder the test
// main knows (a compiler cache may turn __FILE__ into a relative path).
QString fixturePath(const QString& name)
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

// A list from lines written one per element.
TINIStringList listOf(std::initializer_list<const char*> lines)
{
    TINIStringList l;
    for (const char* s : lines)
        l.Add(QByteArray(s));
    return l;
}

QList<QByteArray> linesOf(const TAnsiStringList& l) { return l.toList(); }

QList<QByteArray> bytesList(std::initializer_list<const char*> lines)
{
    QList<QByteArray> out;
    for (const char* s : lines)
        out << QByteArray(s);
    return out;
}

// The pairs the iteration reports, as "name|value".
QList<QByteArray> pairsOf(TINIStringList& l)
{
    QList<QByteArray> out;
    QByteArray n, v;
    for (bool ok = l.FirstPair(n, v); ok; ok = l.NextPair(n, v))
        out << n + '|' + v;
    return out;
}


// Replaces the opener and the sleeper for one test.
class ScopedIniHooks {
public:
    ScopedIniHooks(IniFileOpener opener, IniRetrySleeper sleeper)
    {
        SetIniFileOpener(std::move(opener));
        SetIniRetrySleeper(std::move(sleeper));
    }
    ~ScopedIniHooks()
    {
        SetIniFileOpener({});
        SetIniRetrySleeper({});
    }
};

} // namespace

TEST(INIStringList, PairIterationFollowsTheLineKinds)
{
    auto l = listOf({"=top continuation is ignored", "Plain=1", "; comment", "", "A = 5 ", "noequals",
                     "[Sec]", "=after header is ignored", "K=a", "", "; between", "=b", "=", "Next=x"});
    EXPECT_EQ(pairsOf(l), bytesList({"Plain|1", "A| 5 ", "[Sec]|", "K|a\r\nb\r\n", "Next|x"}));
}

TEST(INIStringList, SectionNamesCompareByTheirTrimmedUpperCasedHeader)
{
    struct Case { const char* header; const char* search; bool found; };
    const Case cases[] = {
        {"[General]", "general", true},   {"[General]  ", "GENERAL", true}, {" [General]", "General", false},
        {"[ General ]", "General", false}, {"[ General ]", " General ", true}, {"[General] ;c", "General", false},
        {"[Gén]", "GÉN", false},           {"[]", "", true},
    };
    for (const auto& c : cases) {
        auto l = listOf({"x=1", c.header, "k=v"});
        EXPECT_EQ(l.FindSection(c.search), c.found) << c.header << " / " << c.search;
        if (c.found) {
            EXPECT_EQ(l.FoundLine, 2);
        }
        EXPECT_EQ(l.ReadValue(c.search, "k", "none").toString(), c.found ? "v" : "none") << c.header;
    }
}

TEST(INIStringList, KeysAreCaseSensitiveAndTrimmed)
{
    auto l = listOf({"[S]", "Key=upper", "key=lower", " spaced\t= v "});
    EXPECT_EQ(l.ReadValue("S", "key", "").toString(), "lower");
    EXPECT_EQ(l.ReadValue("S", "Key", "").toString(), "upper");
    EXPECT_EQ(l.ReadValue("S", "KEY", "d").toString(), "d");
    EXPECT_EQ(l.ReadValue("S", "spaced", "").toAnsi(), QByteArray(" v "));
}

TEST(INIStringList, TypedReadsFollowTheDefaultsType)
{
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + QStringLiteral("é€").toUtf8();
    struct Case { Variant def; QByteArray text; Variant expected; };
    const Case cases[] = {
        {Variant(7), "42", Variant(42)},
        {Variant(7), "", Variant(0)},
        {Variant(7), "x", Variant(7)},
        {Variant(7), " -5", Variant(-5)},
        {Variant(7), "5x", Variant(7)},
        {Variant(7), "99999999999", Variant(7)},
        {Variant::fromInteger(varSmallint, 1), "3", Variant(3)},
        {Variant::fromInteger(varByte, 1), "", Variant(0)},
        {Variant(1.5), "2.25", Variant(2.25)},
        {Variant(1.5), "bad", Variant(0.0)},
        {Variant(1.5), "2,5", Variant(0.0)},
        {Variant(1.5), "-1e3", Variant(-1000.0)},
        {Variant::fromCurrency(1), "3.5", Variant(3.5)},
        {Variant::fromDate(1), "45000.5", Variant(45000.5)},
        {Variant::fromSingle(1), "0.25", Variant(0.25)},
        {Variant("d"), "abc", Variant::fromAnsi("abc")},
        {Variant::fromAnsi("d"), utf8, Variant(QStringLiteral("é€"))},
        {Variant("d"), "", Variant::fromAnsi("")},
        {Variant(false), "1", Variant(true)},
        {Variant(true), "0", Variant(false)},
        {Variant(false), "-2.5", Variant(true)},
        {Variant(false), "TRUE", Variant(true)},
        {Variant(true), "fAlse", Variant(false)},
        {Variant(true), "yes", Variant(true)},
        {Variant(false), "yes", Variant(false)},
        {Variant(int64_t(9)), "5", Variant(int64_t(9))}, // 64-bit integers are not converted
        {Variant::Null(), "5", Variant::Null()},
    };
    for (const auto& c : cases) {
        auto l = listOf({"[S]"});
        l.Add("K=" + c.text);
        IniKeyFound = false;
        const Variant got = l.ReadKeyValue("K", c.def);
        EXPECT_TRUE(IniKeyFound) << c.text.toStdString();
        EXPECT_EQ(got.type(), c.expected.type()) << c.text.toStdString() << " default type " << c.def.type();
        EXPECT_TRUE(got == c.expected) << c.text.toStdString() << " gave " << got.toString().toStdString();
        EXPECT_TRUE(l.ReadValue("S", "K", c.def) == c.expected) << c.text.toStdString();
    }
    auto l = listOf({"[S]", "K=1"});
    EXPECT_EQ(l.ReadKeyValue("Missing", Variant(3)).toInt(), 3);
    EXPECT_FALSE(IniKeyFound);
}

TEST(INIStringList, ReadValueDecodesAMarkedStringDefault)
{
    auto l = listOf({"[S]"});
    const Variant got = l.ReadValue("S", "none", Variant::fromAnsi(QByteArray("\xEF\xBB\xBF") + "\xC3\xA9"));
    EXPECT_EQ(got.type(), varOleStr);
    EXPECT_EQ(got.toString(), QStringLiteral("é"));
}

TEST(INIStringList, DuplicateKeysAndSectionsUseTheFirst)
{
    auto l = listOf({"[S]", "K=first", "K=second", "[T]", "X=1", "[s]", "K=third", "Only=2"});
    EXPECT_EQ(l.ReadValue("S", "K", "").toString(), "first");
    EXPECT_EQ(l.ReadValue("S", "Only", "").toString(), "2"); // reads see both sections
    EXPECT_EQ(l.ReadSectionText("S", "def", false), QByteArray("K=first\r\nK=second\r\n[s]\r\nK=third\r\nOnly=2\r\n"));
    l.WriteValue("S", "K", "new");
    l.WriteValue("S", "Only", "w");
    EXPECT_EQ(linesOf(l), bytesList({"[S]", "Only=w", "K=new", "K=second", "[T]", "X=1", "[s]", "K=third", "Only=2"}));
    EXPECT_TRUE(l.RemoveEntry("S", "K"));
    EXPECT_TRUE(l.RemoveEntry("S", "K"));
    EXPECT_EQ(l.ReadValue("S", "K", "").toString(), "third");
}

TEST(INIStringList, ExtractSectionWithAndWithoutTheRest)
{
    auto l = listOf({"a=0", "[One]", "x=1", "", "[Two]", "y=2"});
    EXPECT_EQ(linesOf(*l.ExtractSection("one", false)), bytesList({"x=1", ""}));
    EXPECT_EQ(linesOf(*l.ExtractSection("one", true)), bytesList({"x=1", "", "[Two]", "y=2"}));
    EXPECT_EQ(l.ReadSectionText("Three", "def", true), QByteArray("def"));
    auto blanks = listOf({"[B]", "", ""});
    EXPECT_EQ(blanks.ReadSectionText("B", "def", false), QByteArray("\r\n\r\n"));
}

TEST(INIStringList, WritesKeepCommentsAndReplaceInPlace)
{
    auto l = listOf({"; settings", "[S]", "; the key", "K=a", "", "=old continuation", "Other=1"});
    EXPECT_EQ(l.ReadValue("S", "K", "").toString(), "a\r\nold continuation");
    l.WriteValue("S", "K", "one\r\ntwo");
    EXPECT_EQ(linesOf(l), bytesList({"; settings", "[S]", "; the key", "K=one", "=two", "", "=old continuation",
                                      "Other=1"}));
    // The old continuation now belongs to the new value.
    EXPECT_EQ(l.ReadValue("S", "K", "").toString(), "one\r\ntwo\r\nold continuation");
}

TEST(INIStringList, MultiLineAndEmptyValues)
{
    TINIStringList l;
    l.WriteValue("S", "Trail", "x\r\n");
    l.WriteValue("S", "Inner", "a\n\nb");
    l.WriteValue("S", "Empty", "");
    l.WriteValue("S", "Bool", true);
    l.WriteValue("S", "Int", -12);
    EXPECT_EQ(linesOf(l), bytesList({"", "[S]", "Int=-12", "Bool=True", "Empty=", "Inner=a", "=", "=b", "Trail=x", ""}));
    EXPECT_EQ(l.ReadValue("S", "Trail", "").toString(), "x");
    EXPECT_EQ(l.ReadValue("S", "Inner", "").toString(), "a\r\n\r\nb");
    EXPECT_EQ(l.ReadValue("S", "Empty", "d").toString(), "");
    // With no key the lines are the section's text as they are.
    l.WriteValue("S", "", "p=1\r\nq=2");
    EXPECT_EQ(linesOf(l), bytesList({"", "[S]", "p=1", "q=2"}));
}

TEST(INIStringList, NewSectionsAndTopLevelKeys)
{
    auto l = listOf({"[A]", "k=1"});
    l.WriteValue("B", "k", "2");
    l.WriteValue("", "top", "3");
    EXPECT_EQ(linesOf(l), bytesList({"top=3", "[A]", "k=1", "", "[B]", "k=2", ""}));
    EXPECT_EQ(l.ReadValue("", "top", "").toString(), "3");
    EXPECT_EQ(l.EnsureSection("a"), 2);
    EXPECT_EQ(l.EnsureSection(""), 0);
}

TEST(INIStringList, EmptySectionBeforeOneWithTheSameKey)
{
    auto l = listOf({"[Empty]", "[Full]", "K=full"});
    l.WriteValue("Empty", "K", "mine");
    EXPECT_EQ(linesOf(l), bytesList({"[Empty]", "K=mine", "[Full]", "K=full"}));

    auto d = listOf({"[Empty]", "[Full]", "K=full"});
    d.DeleteSection("Empty");
    EXPECT_EQ(linesOf(d), bytesList({"", "[Full]", "K=full"}));
}

TEST(INIStringList, RemoveEntryAndDeleteSection)
{
    auto l = listOf({"top=0", "[S]", "K=1", "=more", "=more", "", "=not mine", "J=2", "[T]", "K=3"});
    EXPECT_FALSE(l.RemoveEntry("S", "Missing"));
    EXPECT_FALSE(IniKeyFound);
    EXPECT_FALSE(l.RemoveEntry("", "K")); // the top part ends at the first header
    EXPECT_FALSE(l.RemoveEntry("None", "K"));
    EXPECT_TRUE(l.RemoveEntry("S", "K"));
    EXPECT_TRUE(IniKeyFound);
    EXPECT_EQ(l.FoundLine, 2);
    EXPECT_EQ(linesOf(l), bytesList({"top=0", "[S]", "", "=not mine", "J=2", "[T]", "K=3"}));
    l.DeleteSection("S");
    EXPECT_EQ(linesOf(l), bytesList({"top=0", "", "[T]", "K=3"}));
    l.DeleteSection("T");
    EXPECT_EQ(linesOf(l), bytesList({"top=0", ""}));
}

TEST(INIStringList, FirstPairInSectionMayReturnTheNextHeader)
{
    auto l = listOf({"[A]", "; only a comment", "[B]", "x=1"});
    QByteArray n = "keep", v = "keep";
    EXPECT_TRUE(l.FirstPairInSection("A", n, v));
    EXPECT_EQ(n, QByteArray("[B]"));
    n = "keep";
    EXPECT_FALSE(l.FirstPairInSection("C", n, v));
    EXPECT_EQ(n, QByteArray("keep"));
}

TEST(INIStringList, NumbersAreWrittenWithAPointWhateverTheLocale)
{
    TFormatSettings comma = TFormatSettings::english();
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    ScopedFormatSettings pin(comma);
    TINIStringList l;
    l.WriteValue("S", "F", 3.25);
    l.WriteValue("S", "Tiny", 0.1);
    l.WriteValue("S", "Big", 1.5e300);
    l.WriteValue("S", "D", Variant::fromDate(45123.75));
    l.WriteValue("S", "Single", Variant::fromSingle(0.1f));
    EXPECT_EQ(l.Values("F"), QByteArray("3.25"));
    EXPECT_EQ(l.Values("D"), QByteArray("45123.75"));
    EXPECT_EQ(l.Values("Single"), QByteArray("0.1"));
    EXPECT_EQ(l.ReadValue("S", "F", 0.0).toDouble(), 3.25);
    EXPECT_EQ(l.ReadValue("S", "Tiny", 0.0).toDouble(), 0.1);
    EXPECT_EQ(l.ReadValue("S", "Big", 0.0).toDouble(), 1.5e300);
    EXPECT_EQ(l.ReadValue("S", "D", Variant::fromDate(0)).toDouble(), 45123.75);
}

TEST(INIStringList, ByteOrderMarkNoLongerHidesTheFirstSection)
{
    qztest::TempDir dir;
    const QByteArray text("\xEF\xBB\xBF[General]\r\nName=x\r\n");
    const QString file = dir.write(QStringLiteral("bom.ini"), text);
    TINIStringList l;
    l.LoadFromFile(file);
    EXPECT_TRUE(l.HasByteOrderMark());
    EXPECT_EQ(l[0], QByteArray("[General]"));
    EXPECT_EQ(l.ReadValue("General", "Name", "").toString(), "x");
    l.WriteValue("General", "Name", "y");
    l.SaveToFile(file);
    EXPECT_EQ(dir.read(file), QByteArray("\xEF\xBB\xBF[General]\r\nName=y\r\n")); // the mark is kept

    // The shipped fixture, as an editor saves it.
    TINIStringList f;
    f.LoadFromFile(fixturePath(QStringLiteral("ini/bom-first-section.ini")));
    EXPECT_EQ(f.ReadValue("General", "Enabled", false).toBool(), true);
    EXPECT_EQ(f.ReadValue("General", "Name", "").toString(), "Fixture");
}

TEST(INIStringList, LoadRetriesUntilTheTenthAttempt)
{
    qztest::TempDir dir;
    const QString file = dir.write(QStringLiteral("a.ini"), "[S]\r\nK=v\r\n");
    for (int failures : {0, 3, IniFileAttempts - 1, IniFileAttempts}) {
        int calls = 0;
        QList<int> pauses;
        ScopedIniHooks hooks(
            [&](const QString& name, IniFileMode mode) -> std::unique_ptr<QIODevice> {
                ++calls;
                if (calls <= failures)
                    throw EFileError(QStringLiteral("busy %1").arg(calls));
                return DefaultIniFileOpener(name, mode);
            },
            [&](int ms) { pauses << ms; });
        auto l = listOf({"previous"});
        if (failures < IniFileAttempts) {
            l.LoadFromFile(file);
            EXPECT_EQ(l.ReadValue("S", "K", "").toString(), "v");
            EXPECT_EQ(calls, failures + 1);
            EXPECT_EQ(pauses, QList<int>(failures, IniFileRetryPauseMs));
        } else {
            try {
                l.LoadFromFile(file);
                ADD_FAILURE() << "no error after the last attempt";
            } catch (const EFileError& e) {
                EXPECT_EQ(e.Message, QStringLiteral("busy 10")); // the last attempt's error
            }
            EXPECT_EQ(calls, IniFileAttempts);
            EXPECT_EQ(pauses.size(), IniFileAttempts - 1);
            EXPECT_EQ(linesOf(l), bytesList({"previous"}));
        }
    }
}

TEST(INIStringList, RetriesReallyPauseBetweenAttempts)
{
    qztest::TempDir dir;
    const QString file = dir.write(QStringLiteral("a.ini"), "K=v\r\n");
    int calls = 0;
    SetIniFileOpener([&](const QString& name, IniFileMode mode) -> std::unique_ptr<QIODevice> {
        if (++calls < IniFileAttempts)
            throw EFileError(QStringLiteral("busy"));
        return DefaultIniFileOpener(name, mode);
    });
    // A pause that really sleeps gives up the processor each time; a busy
    // machine adds switches, never takes one away.
    const long before = voluntarySwitches();
    TINIStringList l;
    l.LoadFromFile(file);
    SetIniFileOpener({});
    EXPECT_GE(voluntarySwitches() - before, IniFileAttempts - 1);
    EXPECT_EQ(l.ReadValue("", "K", "").toString(), "v");
}

TEST(INIStringList, SaveRetriesAndNeverTruncatesTheOldFile)
{
    qztest::TempDir dir;
    const QByteArray old("[S]\r\nK=old\r\n");
    const QString file = dir.write(QStringLiteral("s.ini"), old);
    auto l = listOf({"[S]", "K=new"});

    int calls = 0;
    int failures = IniFileAttempts;
    QList<QByteArray> seenWhileOpen;
    ScopedIniHooks hooks(
        [&](const QString& name, IniFileMode mode) -> std::unique_ptr<QIODevice> {
            ++calls;
            auto dev = DefaultIniFileOpener(name, mode);
            // Opened for writing, the target still holds its old text.
            seenWhileOpen << dir.read(name);
            if (calls <= failures)
                throw EFileError(QStringLiteral("disk full %1").arg(calls));
            return dev;
        },
        [](int) {});
    EXPECT_THROW(l.SaveToFile(file), EFileError);
    EXPECT_EQ(calls, IniFileAttempts);
    EXPECT_EQ(dir.read(file), old);
    EXPECT_EQ(seenWhileOpen, QList<QByteArray>(IniFileAttempts, old));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("s.ini")});

    calls = 0;
    failures = IniFileAttempts - 1;
    const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(file, privateMode);
    l.SaveToFile(file);
    EXPECT_EQ(calls, IniFileAttempts);
    EXPECT_EQ(dir.read(file), QByteArray("[S]\r\nK=new\r\n"));
    // The replacement keeps the old file's permissions, and a link keeps
    // pointing at the file it named.
    EXPECT_EQ(QFile::permissions(file) & 0xF0FF, privateMode); // owner, group and others
    const QString link = dir.file(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(file, link));
    failures = 0;
    auto m = listOf({"via=link"});
    m.SaveToFile(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(dir.read(file), QByteArray("via=link\r\n"));
}

TEST(INIStringList, SaveInAFolderThatTakesNoNewFilesWritesInPlace)
{
    qztest::TempDir dir;
    const QString sub = dir.file(QStringLiteral("closed"));
    QDir().mkpath(sub);
    const QString file = sub + QStringLiteral("/s.ini");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("K=old\r\n");
    f.close();
    const QString absent = sub + QStringLiteral("/new.ini");
    SetIniRetrySleeper([](int) {});
    {
        qztest::ClosedFolder closed(sub);
        if (!closed.closed()) {
            SetIniRetrySleeper({});
            GTEST_SKIP() << "skipped: this file system cannot close a folder to new files";
        }
        auto l = listOf({"K=new"});
        l.SaveToFile(file);
        // A file the folder does not have yet cannot be made there.
        EXPECT_THROW(l.SaveToFile(absent), EFileError);
    }
    SetIniRetrySleeper({});
    EXPECT_EQ(dir.read(file), QByteArray("K=new\r\n"));
    EXPECT_FALSE(QFile::exists(absent));
    EXPECT_EQ(QDir(sub).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("s.ini")});
}

TEST(INIStringListUnit, TextAndNumberHelpers)
{
    EXPECT_EQ(BoolToIniText(true), "True");
    EXPECT_EQ(BoolToIniText(false), "False");
    struct B { const char* text; bool value; };
    for (const B& c : {B{"TRUE", true}, B{"yes", true}, B{"Yes", true}, B{" true", false}, B{"1", false},
                       B{"y", false}, B{"", false}})
        EXPECT_EQ(IniTextToBool(QString::fromLatin1(c.text)), c.value) << c.text;
    struct I { const char* text; int value; };
    for (const I& c : {I{"12", 12}, I{"-3", -3}, I{"+4", 4}, I{" 5", 5}, I{"5 ", -1}, I{"", -1}, I{"1.0", -1},
                       I{"2147483647", 2147483647}, I{"2147483648", -1}, I{"-2147483648", -2147483647 - 1},
                       I{"$10", -1}, I{"-", -1}})
        EXPECT_EQ(StrToIntDefault(QString::fromLatin1(c.text), -1), c.value) << c.text;
}

TEST(INIStringListUnit, WideSectionLines)
{
    TStringList lines;
    for (const char* s : {"[Styles]", "{*}", "", "; c", " [NotAHeader]", "[Other]", "x", "[styles]  ", "second",
                          "[", "nameless", "[Tail"})
        lines.Add(QString::fromUtf8(s));
    lines.Add(QStringLiteral("wide é€"));
    auto styles = GetWideSectionLines(lines, QStringLiteral("STYLES"));
    EXPECT_EQ(styles->toList(),
              QStringList({"{*}", "", "; c", " [NotAHeader]", "second"}));
    EXPECT_EQ(GetWideSectionLines(lines, QString())->toList(), QStringList({"nameless"}));
    EXPECT_EQ(GetWideSectionLines(lines, QStringLiteral("tail"))->toList(), QStringList({"wide é€"}));
}

TEST(INIStringListUnit, DialogFilterForm)
{
    EXPECT_EQ(qzini::dialogFilterToNameFilters(QStringLiteral("Image files|*.gif;*.jpg;*.jpeg|All files|*.*")),
              QStringList({"Image files (*.gif *.jpg *.jpeg)", "All files (*)"}));
    EXPECT_EQ(qzini::dialogFilterToNameFilters(QStringLiteral("HTML Files (*.html)|*.html;*.htm;|Empty|")),
              QStringList({"HTML Files (*.html *.htm)"}));
}

TEST(INIStringListUnit, BrowseForOpenFileReturnsTheChosenFile)
{
    qztest::TempDir dir;
    const QString start = dir.write(QStringLiteral("start.gif"), "x");
    dir.write(QStringLiteral("other.jpg"), "y");
    QString seenTitle;
    QStringList seenFilters;
    QString seenDir;
    qztest::whenModalShows([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg) {
            qobject_cast<QDialog*>(w)->reject();
            return;
        }
        seenTitle = dlg->windowTitle();
        seenFilters = dlg->nameFilters();
        seenDir = dlg->directory().absolutePath();
        dlg->selectFile(dir.file(QStringLiteral("other.jpg")));
        static_cast<QDialog*>(dlg)->accept();
    });
    QString name = start;
    EXPECT_TRUE(BrowseForOpenFile(name, QStringLiteral("Image files|*.gif;*.jpg|All files|*.*"), QStringLiteral("Select Image")));
    EXPECT_EQ(QFileInfo(name).canonicalFilePath(), QFileInfo(dir.file(QStringLiteral("other.jpg"))).canonicalFilePath());
    EXPECT_EQ(seenTitle, QStringLiteral("Select Image"));
    EXPECT_EQ(seenFilters, QStringList({"Image files (*.gif *.jpg)", "All files (*)"}));
    EXPECT_EQ(QFileInfo(seenDir).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());

    qztest::whenModalShows([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    QString kept = start;
    EXPECT_FALSE(BrowseForOpenFile(kept, QString(), QString()));
    EXPECT_EQ(kept, start);
}
