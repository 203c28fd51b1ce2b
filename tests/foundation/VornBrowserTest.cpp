// What the database file system dialog knows without its window: names
// and sizes as the listing shows them, the place it is at and the way back,
// the filter's file types, the look-in targets and the paths of typed names.
// None of it needs a server or a widget.

#include "VornBrowser.h"

#include "Exception.h"
#include "FormatSettings.h"
#include "VornFilePropDialog.h"

#include <gtest/gtest.h>

TEST(VornBrowser, NamesAndSizesAsTheListingShowsThem)
{
    // Blanks separate names, and several in a row count as one separator. Quotes hold a name with
    // blanks together and are not part of the result. A text of blanks alone gives no names.
    struct Split {
        const char* text;
        QStringList names;
    } splits[] = {
        {"a.rep", {"a.rep"}},
        {"a.rep  b.rep", {"a.rep", "b.rep"}},
        {"\"my report.rep\" b.rep", {"my report.rep", "b.rep"}},
        {"  ", {}},
    };
    for (const Split& s : splits)
        EXPECT_EQ(SplitQuotedNames(QString::fromUtf8(s.text)), s.names) << s.text;
    EXPECT_EQ(QuoteIfBlank(QStringLiteral("my report.rep")), QStringLiteral("\"my report.rep\""));
    EXPECT_EQ(QuoteIfBlank(QStringLiteral("a.rep")), QStringLiteral("a.rep"));

    // The list shows bytes up to 511 and Kb with at most one decimal from 512 on: 1023 / 1024 is
    // 0.999, shown as 1. The properties add whole KB from 1024 on, with halves going to the even
    // number: 1.5 becomes 2, and 2.5 becomes 2 as well.
    struct Size {
        int64_t bytes;
        const char *list, *props;
    } sizes[] = {
        {0, "0 b", "0 bytes"},
        {511, "511 b", "511 bytes"},
        {512, "0.5 Kb", "512 bytes"},
        {1023, "1 Kb", "1023 bytes"},
        {1024, "1 Kb", "1 KB (1024 bytes)"},
        {1536, "1.5 Kb", "2 KB (1536 bytes)"},
        {2560, "2.5 Kb", "2 KB (2560 bytes)"},
        // Halves of a tenth go to the even tenth: 7.5 up, 12.5 down.
        {768, "0.8 Kb", "768 bytes"},
        {1280, "1.2 Kb", "1 KB (1280 bytes)"},
    };
    // The format settings are shared by the whole program, so they are saved, given a fixed
    // decimal point that does not depend on the system's language, and put back at the end.
    const TFormatSettings saved = FormatSettings();
    TFormatSettings fs = saved;
    fs.DecimalSeparator = QLatin1Char('.');
    SetFormatSettings(fs);
    for (const Size& s : sizes) {
        EXPECT_EQ(VornListSizeText(s.bytes), QString::fromUtf8(s.list)) << s.bytes;
        EXPECT_EQ(VornPropSizeText(s.bytes), QString::fromUtf8(s.props)) << s.bytes;
    }
    SetFormatSettings(saved);
}

TEST(VornBrowser, ThePlaceChangesOnlyBySafeStepsAndRemembersTheWayBack)
{
    TVornBrowser b;
    b.Navigate(QStringLiteral("VORN:\\rep\\Reports"), true);
    b.Navigate(QStringLiteral("Monthly\\..\\Daily"), true);
    // The scheme is written in small letters while the rest keeps the typed case. Monthly and the
    // step back cancel out within the one call.
    EXPECT_EQ(b.CurrentFullPath(), QStringLiteral("vorn:\\rep\\Reports\\Daily"));
    EXPECT_EQ(b.CurrentLocation(), QStringLiteral("rep"));
    EXPECT_EQ(b.CurrentItemPath(), QStringLiteral("Reports\\Daily"));
    // The history holds the places left, oldest first. Monthly was only passed through inside one
    // step and so is not in it.
    EXPECT_EQ(b.History(), (QStringList{"vorn:\\", "vorn:\\rep\\Reports"}));
    EXPECT_EQ(b.ItemPath(QStringLiteral("a.rep")), QStringLiteral("Reports\\Daily\\a.rep"));

    // Up past the list of locations, another kind of path, a step out of
    // the root.
    const char* refused[] = {"..\\..\\..\\..", "c:\\temp", "vorn:\\..", "a\\..\\..\\..\\..\\.."};
    // The current place is three levels deep, so three steps up reach the list of locations and a
    // fourth leaves the file system. The last target goes down to four levels and then up five. A
    // refused target must not change the place even in part.
    for (const char* target : refused) {
        EXPECT_THROW(b.Navigate(QString::fromLatin1(target), true), Exception) << target;
        EXPECT_EQ(b.CurrentFullPath(), QStringLiteral("vorn:\\rep\\Reports\\Daily")) << target;
    }
    // ItemPath takes one plain name: a step up, an empty text or a name with a separator could
    // point to another folder.
    for (const char* name : {"..", "", "a\\b"})
        EXPECT_THROW(b.ItemPath(QString::fromLatin1(name)), Exception) << name;

    EXPECT_TRUE(b.GoUp());
    EXPECT_EQ(b.CurrentFullPath(), QStringLiteral("vorn:\\rep\\Reports"));
    // Going up records the place left like any other step, so Back returns to Daily and not to
    // something older.
    EXPECT_TRUE(b.GoBack());
    EXPECT_EQ(b.CurrentFullPath(), QStringLiteral("vorn:\\rep\\Reports\\Daily"));
    // The list of locations starts the way back anew, from the place left.
    b.Navigate(QStringLiteral("vorn:"), true);
    EXPECT_TRUE(b.Path().isEmpty());
    EXPECT_EQ(b.History(), QStringList{"vorn:\\rep\\Reports\\Daily"});
    // At the list of locations GoUp reports that there is nowhere to go, whereas navigating to
    // ".." from there would throw.
    EXPECT_FALSE(b.GoUp());
    EXPECT_TRUE(b.GoBack());
    EXPECT_EQ(b.CurrentFullPath(), QStringLiteral("vorn:\\rep\\Reports\\Daily"));
    // Back takes its entry off the history and does not record the place it leaves, so a second
    // Back has nothing to return to.
    EXPECT_TRUE(b.History().isEmpty());
    EXPECT_FALSE(b.GoBack());
}

TEST(VornBrowser, TheFilterGivesTheMaskOfTheTypeShown)
{
    TVornBrowser b;
    const QString filter = QStringLiteral("Reports (*.rep)|*.rep|All files|*.*");
    struct Case {
        int filterIndex;
        const char* mask;
        // The filter index counts from 1 and the shown type from 0. An index outside the two
        // pairs, such as 0 or 3, selects no type and lets every name through.
        int shown;
    } cases[] = {{1, "*.rep", 0}, {2, "*.*", 1}, {0, "*", -1}, {3, "*", -1}};
    for (const Case& c : cases) {
        b.SetFilter(filter, c.filterIndex);
        EXPECT_EQ(b.Mask(), QString::fromLatin1(c.mask)) << c.filterIndex;
        EXPECT_EQ(b.FilterTypeIndex(), c.shown) << c.filterIndex;
    }
    EXPECT_EQ(b.FilterDescriptions(), (QStringList{"Reports (*.rep)", "All files"}));
    // This index counts from 0, unlike the one given to SetFilter.
    b.ChooseFilterType(0);
    EXPECT_EQ(b.Mask(), QStringLiteral("*.rep"));
    b.SetFilter(QString(), 1);
    EXPECT_EQ(b.Mask(), QStringLiteral("*"));
    EXPECT_TRUE(b.FilterDescriptions().isEmpty());
}

TEST(VornBrowser, LookInTargetsAndTypedNamesBecomeFullPaths)
{
    // The last number is the indent: 0 for the root, 1 for a location, 2 and more for folders
    // below it.
    const QList<TVornLookInEntry> entries = {
        {"My Locations", 2, 0}, {"Rep", 0, 1}, {"Reports", 1, 2}, {"Monthly", 1, 3}, {"Second", 0, 1}};
    EXPECT_EQ(TVornBrowser::LookInTarget(entries, 0), QStringLiteral("vorn:\\"));
    // From Monthly at indent 3 the path is gathered backwards through the nearest smaller indents,
    // Reports at 2 and Rep at 1. Second has indent 1 itself, so the entries of Rep before it are
    // skipped.
    EXPECT_EQ(TVornBrowser::LookInTarget(entries, 3), QStringLiteral("vorn:\\Rep\\Reports\\Monthly"));
    EXPECT_EQ(TVornBrowser::LookInTarget(entries, 4), QStringLiteral("vorn:\\Second"));

    TVornBrowser b;
    b.Navigate(QStringLiteral("vorn:\\Rep\\Reports"), false);
    struct Case {
        const char* typed;
        const char* full;
        const char* item;
    } cases[] = {
        {"a", "vorn:\\Rep\\Reports\\a.rep", "Reports\\a.rep"},
        {"sub\\b.txt", "vorn:\\Rep\\Reports\\sub\\b.txt", "Reports\\sub\\b.txt"},
        {"VORN:\\Second\\c", "VORN:\\Second\\c.rep", "c.rep"},
    };
    for (const Case& c : cases) {
        QString location, item;
        EXPECT_EQ(b.TypedPath(QString::fromLatin1(c.typed), QStringLiteral(".rep"), location, item), QString::fromLatin1(c.full))
            << c.typed;
        EXPECT_EQ(item, QString::fromLatin1(c.item)) << c.typed;
    }
    // Two steps up from Reports reach the list of locations, where x would be no file. The second
    // names a location and no item. The third is refused although its steps would stay inside Rep.
    for (const char* typed : {"..\\..\\x", "vorn:\\x", "vorn:\\Rep\\a\\..\\b"}) {
        QString location, item;
        EXPECT_THROW(b.TypedPath(QString::fromLatin1(typed), QString(), location, item), Exception) << typed;
    }
}
