// Charts of a result in memory: the default choice of fields, template names
// and files, each kind drawn offscreen, paging, the wizard's answers and the
// main window's chart commands.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "FormatSettings.h"
#include "GraphUnit.h"
#include "GraphWizardUnit.h"
#include "MemExporter.h"
#include "MessageBoxPresenter.h"
#include "OracleSession.h"
#include "ReportCommon.h"
#include "ModalResult.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPieSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A result as a chart run keeps it: names, kind letters, rows of texts.
std::unique_ptr<TMemExporter> memResult(const QStringList& names, const QStringList& kinds,
                                        const QList<QStringList>& rows)
{
    // Names and kinds run in parallel: the kind at a position describes the column at that
    // position, and each row gives its texts in the same order. The lengths are not compared here,
    // so a caller has to pass as many kinds and values per row as there are names.
    auto result = std::make_unique<TMemExporter>();
    TMemExporter& mem = *result;
    for (const QString& n : names)
        mem.ColumnNames.push_back(Variant(n));
    for (const QString& k : kinds)
        mem.ColumnTypes.push_back(Variant(k));
    for (const QStringList& row : rows) {
        TMemDataItem item;
        for (const QString& v : row)
            item.Values.push_back(Variant(v));
        mem.Rows.push_back(std::move(item));
    }
    return result;
}

// One text column followed by two number columns, so the default choice takes DEPARTMENT as X and
// draws SALARY and BONUS as two series. The tests below rely on this for the template name
// DEPARTMENT+SALARY-BONUS and on the fraction in 4200.5.
std::unique_ptr<TMemExporter> salaries()
{
    return memResult({"DEPARTMENT", "SALARY", "BONUS"}, {"c", "n", "n"},
                     {{"Sales", "3000", "200"}, {"Research", "4200.5", "150"}, {"Accounting", "2500", "400"},
                      {"Operations", "3900", "50"}});
}

// Pixels in the plot area that carry a series' colour: the background,
// grid, axes and labels are all grey.
int colouredPixels(const QImage& image, const QRectF& plotArea)
{
    int count = 0;
    // toAlignedRect rounds outwards to whole pixels, so the area can reach past the picture by a
    // pixel; the intersection keeps every pixel() call inside the image.
    const QRect area = plotArea.toAlignedRect().intersected(image.rect());
    // bottom() and right() of a QRect are the last row and column inside it, hence the <= in both
    // loops. An empty area has its bottom above its top, so nothing is counted. Saturation runs
    // from 0 to 255: a grey has 0, while a red of 192, 48, 48 has about 191 and passes the limit
    // of 60.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).hsvSaturation() > 60)
                ++count;
    return count;
}

// With QZ_CHART_SHOTS set the windows are kept as pictures there, to be
// looked at on a real display.
void keepPicture(QWidget& window, const char* name)
{
    // Without the variable this does nothing, so ordinary runs show no extra windows. The folder
    // has to exist already, since saving a picture does not create it.
    const QString folder = qEnvironmentVariable("QZ_CHART_SHOTS");
    if (folder.isEmpty())
        return;
    window.show();
    // The window has to be laid out and painted before it is grabbed. Each round handles the
    // waiting events for at most 20 ms, and the repetition catches events that the earlier rounds
    // have posted.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window.grab().save(folder + QLatin1Char('/') + QString::fromLatin1(name));
}

// Points the user files at folders of the test's own.
class GraphFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder ends with a slash and the data folder does not. The tests append
        // names such as GraphTemplates straight to the program folder, so the slash has to stay.
        program = root.path() + QStringLiteral("/program/");
        appData = root.path() + QStringLiteral("/data");
        QDir().mkpath(program);
        QDir().mkpath(appData);
        auto& env = UserFilesEnvironment();
        // Both functions read the members of this fixture when they are called, so they may only
        // be used while the fixture lives. TearDown replaces them for that reason.
        env.programFolder = [this] { return program; };
        env.appDataFolder = [this] { return appData; };
        // Paths remembered from before would still point at the earlier folders, so the cache is
        // dropped after the new functions are in place.
        ResetUserFilesCache();
    }
    void TearDown() override
    {
        // A fresh environment lets go of the functions that hold this fixture. The cache is
        // cleared after it, so the next test cannot be given a path inside the temporary folder
        // that goes away with this one.
        UserFilesEnvironment() = TUserFilesEnvironment();
        ResetUserFilesCache();
        // The chosen X column and Y fields are shared by the whole program and outlive a form.
        // Without putting them back to "no choice", fields set by one test would decide what the
        // next test draws.
        GraphXColumn() = -1;
        GraphYFields().reset();
    }
    qztest::TempDir root;
    QString program;
    QString appData;
    ScopedFormatSettings fs_{TFormatSettings::english()};
    // Message boxes are answered at once with their default button, so no test waits for a user.
    // Their texts are collected, which lets a test check that nothing was reported.
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    QStringList boxes;
};

} // namespace

TEST(GraphChoice, DefaultXAndYColumnsFollowTheColumnKinds)
{
    struct Case {
        const char* what;
        QList<int> types; // Oracle type codes, made kinds as a chart run makes them
        int x;
        QList<int> y;
    };
    // Each row gives type codes, the expected X column and the expected Y columns, all counted
    // from 0. In the first, the date in column 1 is taken as X although a text stands before it,
    // and columns 2 and 3 are drawn. In {3, 4} the integer column 0 is left out because column 1
    // is a number; with integers alone they are drawn.
    const Case cases[] = {
        {"a date labels the numbers", {5, 12, 4, 4}, 1, {2, 3}},
        {"without a date the first text", {4, 5, 5, 4}, 1, {0, 3}},
        {"CHAR is text", {96, 4}, 0, {1}},
        {"numbers only: row numbers label every number", {4, 4}, -1, {0, 1}},
        {"integers only are drawn", {5, 3, 3}, 0, {1, 2}},
        {"numbers win over integers", {3, 4}, -1, {1}},
        {"without numbers, blank kinds are drawn too", {113, 3, 5}, 2, {0, 1}},
        {"nothing to draw", {5, 12}, 1, {}},
    };
    for (const Case& c : cases) {
        QStringList kinds;
        QStringList names;
        for (int t : c.types) {
            // The kinds come from KindOf instead of being written as letters, so the cases also
            // cover the way from a type code to a kind.
            kinds << QString::fromLatin1(TMemExporter::KindOf(t));
            names << QStringLiteral("C%1").arg(names.size());
        }
        EXPECT_EQ(DefaultXColumn(kinds), c.x) << c.what;
        QList<int> y;
        for (const TGraphField& f : DefaultYFields(names, kinds))
            y << f.Index;
        EXPECT_EQ(y, c.y) << c.what;
    }
    // A first column without a name is listed as "[Index]"; others keep theirs.
    const TGraphFields fields = DefaultYFields({" ", ""}, {"n", "n"});
    // The entries are read by index below, so a shorter list has to end the test here.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].Name, QStringLiteral("[Index]"));
    EXPECT_EQ(fields[1].Name, QString());
}

TEST(GraphChoice, EmptyAndNonNumericValuesAreDrawnAsZero)
{
    ScopedFormatSettings fs(TFormatSettings::english());
    const auto mem =
        memResult({"X", "V"}, {"c", "n"}, {{"a", ""}, {"b", "abc"}, {"c", "12.5"}, {"d", " 7 "}, {"e", "1e400"}, {"f", "-3"}});
    // An X column of -1 stands for none. Of the six texts, the empty one and "abc" give 0, " 7 "
    // is read without its blanks, and "1e400", too large for a double, gives 0 and not infinity,
    // which an axis could not be scaled to.
    const auto series = GraphSeriesOf(*mem, -1, {{"V", 1}}, TGraphKind::Line, nullptr);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].Values, (std::vector<double>{0, 0, 12.5, 7, 0, -3}));
    // Without an X column the row numbers label the points.
    EXPECT_EQ(series[0].Labels, (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(series[0].Look.Kind, TGraphKind::Line);
    EXPECT_EQ(series[0].Look.Title, QStringLiteral("V"));
    EXPECT_FALSE(series[0].Look.Marks);
    // Oracle's own text of a number is read with a point under a comma
    // locale too.
    TFormatSettings comma = TFormatSettings::english();
    comma.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings german(comma);
    // The separator of the current settings is accepted next to the point, so "2,5" and "2.5" both
    // give 2.5 here.
    EXPECT_EQ(GraphValue(QStringLiteral("2,5")), 2.5);
    EXPECT_EQ(GraphValue(QStringLiteral("2.5")), 2.5);
}

TEST(GraphTemplates, NamesBecomeFileNamesWithoutPathsOrReservedCharacters)
{
    struct Case {
        QString x; // null: no X column
        QStringList y;
        const char* expected;
    };
    // The X name and a plus sign come first, then the Y names joined by minus signs; without an X
    // column the plus goes too. Reserved characters are dropped, not replaced, so "../../etc"
    // keeps only its dots and letters. A line break cuts the whole name, which is why the
    // third-last case of this kind, FIRST, loses its Y part as well. Names of nothing but dots, or
    // of nothing that can be kept, come out empty.
    const Case cases[] = {
        {"DEPARTMENT", {"SALARY"}, "DEPARTMENT+SALARY"},
        {QString(), {"SALARY", "BONUS"}, "SALARY-BONUS"},
        {"TIME:OF?DAY", {"A\"B", "C*D"}, "TIMEOFDAY+AB-CD"},
        {"../../etc", {"pass/wd"}, "....etc+passwd"},
        {"a\\b|c<d>e", {"f"}, "abcde+f"},
        {"FIRST\nSECOND", {"V"}, "FIRST"},
        {QString(), {".."}, ""},
        {QString(), {"\u4E2D"}, ""},
    };
    for (const Case& c : cases) {
        TGraphFields fields;
        for (const QString& name : c.y)
            fields.push_back({name, int(fields.size())});
        const QString name = GraphTemplateName(c.x, fields);
        EXPECT_EQ(name, QString::fromUtf8(c.expected)) << c.expected;
        // Checked apart from the expected text, because a separator left in the name would lead
        // the file out of the template folder.
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')));
    }
    // An empty name gives an empty path, not the path of a file called ".graph".
    EXPECT_EQ(GraphTemplatePath(QString()), QString());
}

TEST(GraphTemplates, TheFileKeepsTheLookAndReadsWhatItWrote)
{
    TGraphLook look;
    // The title holds the two characters that matter to a format of Key=Value lines. The equals
    // sign has to survive, so only the first one on a line may split it; the line break is turned
    // into a blank.
    look.Title = QStringLiteral("Salaries = pay\nby department");
    look.Legend = false;
    look.View3D = false;
    look.InvertX = true;
    look.LabelsAngle = 90;
    look.GradientStart = QColor(0x10, 0x20, 0x30);
    look.GradientEnd = QColor(0xfe, 0xfd, 0xfc);
    // The second series has no valid colour, meaning none was chosen. That has to come back as
    // invalid too, or the comparison of the whole look below fails.
    look.Series = {{TGraphKind::HorizArea, QStringLiteral("SALARY"), QColor(0xc0, 0x30, 0x30), true},
                   {TGraphKind::Point, QStringLiteral("BONUS"), QColor(), false}};
    const QByteArray text = WriteGraphTemplate(look);
    EXPECT_TRUE(text.startsWith("[Graph Template]\n"));
    const auto read = ReadGraphTemplate(text);
    ASSERT_TRUE(read);
    TGraphLook expected = look;
    // A line break in a title would end its line in the file.
    expected.Title = QStringLiteral("Salaries = pay by department");
    EXPECT_EQ(*read, expected);

    // CR LF, comments, unknown keys and sections, and bad values.
    const auto lenient = ReadGraphTemplate("\xEF\xBB\xBF[Graph Template]\r\nLegend=0\r\n# note\r\nShape=round\r\n"
                                           "View3D=maybe\r\n[Axes]\r\nTitle=ignored\r\n[Series]\r\nKind=horline\r\n"
                                           "Color=red\r\n[Series]\r\nKind=spiral\r\n");
    // The text starts with a UTF-8 byte order mark, which has to be skipped for the first heading
    // to be recognised.
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->Legend);
    // "maybe" is no truth value, so the default of true stays. The other bad values act the same
    // way: they cost their own setting and not the file.
    EXPECT_TRUE(lenient->View3D);
    EXPECT_EQ(lenient->Title, QString());
    // Each [Series] heading begins a new entry, so the one with the unknown kind "spiral" still
    // counts and falls back to bars. Dropping it would move the looks of the series after it to
    // the wrong columns.
    ASSERT_EQ(lenient->Series.size(), 2u);
    EXPECT_EQ(lenient->Series[0].Kind, TGraphKind::HorizLine);
    // "red" is a name QColor itself would accept, but the file's reader does not take it, and the
    // colour stays unset.
    EXPECT_FALSE(lenient->Series[0].Color.isValid());
    EXPECT_EQ(lenient->Series[1].Kind, TGraphKind::Bar);

    // These are refused as a whole: an empty file, a key before the heading, a file without the
    // [Graph Template] heading, and bytes that cannot occur in UTF-8. The caller then gets no look
    // at all instead of a half-filled one.
    for (const QByteArray& bad : {QByteArray(), QByteArray("Title=x\n[Graph Template]\n"),
                                  QByteArray("[Series]\nKind=LINE\n"), QByteArray("[Graph Template]\n\xff\xfe")})
        EXPECT_FALSE(ReadGraphTemplate(bad)) << bad.toStdString();
}

TEST_F(GraphFiles, ASavedTemplateRestoresTheLookForTheSameFields)
{
    // The blocks below build on one another through the file in this folder: the first saves it,
    // the second reads it back, the third passes it by, and the last overwrites it with garbage.
    // Their order matters, while each starts with a form of its own and so with a default look.
    QDir().mkpath(program + QStringLiteral("GraphTemplates"));
    const auto mem = salaries();
    {
        TGraphForm form;
        form.Look.Title = QStringLiteral("Pay");
        form.FillChart(*mem, TGraphKind::Bar, true);
        // No template has been saved yet, but the fields alone settle the file name, so saving is
        // already possible.
        EXPECT_TRUE(form.SaveTemplateBtn->isEnabled());
        EXPECT_EQ(form.TemplateFileName, program + QStringLiteral("GraphTemplates/DEPARTMENT+SALARY-BONUS.graph"));
        // Work is done on a copy that goes back through ApplyEditedLook, the way an edited look
        // reaches the form. The first series changes only its kind and the second only its colour,
        // so the next block can tell whether each setting returns to its own series.
        TGraphLook changed = form.Look;
        changed.Legend = false;
        changed.InvertX = true;
        changed.Series[0].Kind = TGraphKind::Line;
        changed.Series[1].Color = QColor(0x20, 0x80, 0x20);
        form.ApplyEditedLook(changed);
        form.SaveTemplateBtnClick();
        // A save that succeeds reports nothing; the texts are printed on failure to show what went
        // wrong.
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(QFile::exists(form.TemplateFileName));
        // Saved without data.
        QFile file(form.TemplateFileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        EXPECT_FALSE(saved.contains("Research") || saved.contains("4200"));
    }
    {
        // The same fields with the template option: the look comes back,
        // the template's series kind winning over the asked one.
        TGraphForm form;
        // A pie is asked for, yet the series come out as a line and bars, as saved. This form was
        // given no title, so "Pay" can only have come from the file.
        form.FillChart(*mem, TGraphKind::Pie, true);
        EXPECT_FALSE(form.Look.Legend);
        EXPECT_TRUE(form.Look.InvertX);
        EXPECT_EQ(form.Look.Title, QStringLiteral("Pay"));
        ASSERT_EQ(form.Series.size(), 2u);
        EXPECT_EQ(form.Series[0].Look.Kind, TGraphKind::Line);
        EXPECT_EQ(form.Series[1].Look.Kind, TGraphKind::Bar);
        EXPECT_EQ(form.Series[1].Look.Color, QColor(0x20, 0x80, 0x20));
        // The values still come from the result; the template only supplies the look.
        EXPECT_EQ(form.Series[0].Values, (std::vector<double>{3000, 4200.5, 2500, 3900}));
    }
    {
        // Without the option, or for other fields, the asked kind holds.
        TGraphForm form;
        form.FillChart(*mem, TGraphKind::Pie, false);
        EXPECT_TRUE(form.Look.Legend);
        EXPECT_EQ(form.Series[0].Look.Kind, TGraphKind::Pie);
        TGraphForm other;
        // With SALARY as the only Y field the name becomes DEPARTMENT+SALARY, for which no file
        // exists. The template of the two-field chart must not be taken in its place.
        GraphYFields() = TGraphFields{{QStringLiteral("SALARY"), 1}};
        other.FillChart(*mem, TGraphKind::Area, true);
        EXPECT_EQ(other.TemplateFileName, program + QStringLiteral("GraphTemplates/DEPARTMENT+SALARY.graph"));
        EXPECT_EQ(other.Series[0].Look.Kind, TGraphKind::Area);
    }
    {
        // A damaged template leaves the chart as the data makes it.
        QFile file(program + QStringLiteral("GraphTemplates/DEPARTMENT+SALARY-BONUS.graph"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is given because the data begins with a zero byte: written as a plain C
        // string it would end before its first character. Two bytes and the seven letters of
        // "garbage" make 9.
        file.write("\x00\x01garbage", 9);
        // Closing flushes the data, so the form below reads the damaged file and not an empty one.
        file.close();
        TGraphForm form;
        form.FillChart(*mem, TGraphKind::Point, true);
        EXPECT_TRUE(form.Look.Legend);
        EXPECT_EQ(form.Series[0].Look.Kind, TGraphKind::Point);
    }
}

TEST_F(GraphFiles, TemplatesAreReadFromTheUserFolderWhenItHasTheSubfolder)
{
    QDir().mkpath(program + QStringLiteral("GraphTemplates"));
    const QString user = GetUserFolder(true) + QStringLiteral("GraphTemplates");
    // Asked before the user's subfolder exists and again after. The answer changes with no cache
    // reset in between, so the choice between the folders follows what is on disk at the time. No
    // template file has to exist for a path to be given.
    EXPECT_EQ(GraphTemplatePath(QStringLiteral("A+B")), program + QStringLiteral("GraphTemplates/A+B.graph"));
    QDir().mkpath(user);
    EXPECT_EQ(GraphTemplatePath(QStringLiteral("A+B")), user + QStringLiteral("/A+B.graph"));
}

TEST_F(GraphFiles, EveryKindDrawsItsSeriesIntoThePlotArea)
{
    const auto mem = salaries();
    const auto zeros = memResult({"X", "V"}, {"c", "n"}, {{"a", ""}, {"b", "none"}, {"c", "0"}});
    for (TGraphKind kind : {TGraphKind::Bar, TGraphKind::Line, TGraphKind::Area, TGraphKind::Pie, TGraphKind::Point,
                            TGraphKind::HorizBar, TGraphKind::HorizLine, TGraphKind::HorizArea}) {
        for (bool view3D : {true, false}) {
            TGraphForm form;
            // The look is set before the chart is filled, because the series are built from it.
            form.Look.View3D = view3D;
            form.FillChart(*mem, kind, false);
            const QImage image = form.RenderImage(QSize(640, 420));
            const QString what = GraphKindText(kind) + (view3D ? QStringLiteral(" 3D") : QString());
            // The limit is low against the 268,800 pixels of the picture, so that kinds with
            // little ink, such as lines and points, pass it as well as bars and areas.
            EXPECT_GT(colouredPixels(image, form.Chart->plotArea()), 300) << what.toStdString();
        }
        // A result without rows draws an empty chart.
        {
            TGraphForm form;
            // The result is a temporary that ends with this statement, while the picture is drawn
            // in a later one. The form may therefore draw only from what it has copied out of the
            // result.
            form.FillChart(*memResult({"X", "V"}, {"c", "n"}, {}), kind, false);
            EXPECT_EQ(form.PageCount(), 1);
            EXPECT_EQ(colouredPixels(form.RenderImage(QSize(400, 300)), form.Chart->plotArea()), 0);
        }
        // Values that are empty or not numbers stand at 0: bars and areas
        // have nothing to fill.
        if (kind == TGraphKind::Bar || kind == TGraphKind::HorizBar || kind == TGraphKind::Area) {
            TGraphForm form;
            form.Look.View3D = false;
            form.FillChart(*zeros, kind, false);
            const QImage image = form.RenderImage(QSize(640, 420));
            EXPECT_LT(colouredPixels(image, form.Chart->plotArea()), 50) << GraphKindText(kind).toStdString();
        }
    }
}

// A pie without its legend names its slices on them; the long X labels of
// a vertical chart are turned, the numbers of a horizontal chart's value
// axis at the bottom are not.
TEST_F(GraphFiles, PieSlicesNameThemselvesWithoutALegendAndValueNumbersReadLevel)
{
    const auto mem = memResult({"DEPARTMENT", "SALARY"}, {"c", "n"}, {{"Sales", "1"}, {"Research", "2"}});
    for (bool legend : {false, true}) {
        TGraphForm form;
        form.Look.Legend = legend;
        form.FillChart(*mem, TGraphKind::Pie, false);
        // value(0) gives a null pointer for an empty list, and the cast keeps null as null, so the
        // check below covers both a chart without series and one of another type.
        auto* pie = qobject_cast<QPieSeries*>(form.Chart->series().value(0));
        ASSERT_TRUE(pie);
        for (QPieSlice* slice : pie->slices())
            EXPECT_EQ(slice->isLabelVisible(), !legend) << slice->label().toStdString();
    }
    for (TGraphKind kind : {TGraphKind::Bar, TGraphKind::HorizBar}) {
        TGraphForm form;
        form.FillChart(*mem, kind, false);
        // Both kinds carry the same angle in their look, so the difference checked below comes
        // from how it is applied: the category axis of a vertical chart takes it, and no axis of a
        // horizontal chart does.
        ASSERT_EQ(form.Look.LabelsAngle, 90);
        for (QAbstractAxis* axis : form.Chart->axes()) {
            const bool turned = axis->labelsAngle() != 0;
            EXPECT_EQ(turned, kind == TGraphKind::Bar && qobject_cast<QBarCategoryAxis*>(axis) != nullptr)
                << GraphKindText(kind).toStdString() << " " << axis->metaObject()->className();
        }
    }
}

TEST_F(GraphFiles, RepeatedLabelsKeepAPlaceEachOnTheAxis)
{
    // Employees by department: the department repeats, and every employee
    // keeps a bar of his own.
    const auto mem = memResult({"DEPT", "SALARY"}, {"c", "n"},
                               {{"Sales", "1"}, {"Sales", "2"}, {"", "3"}, {"Research", "4"}, {"", "5"}, {"Sales", "6"}});
    TGraphForm form;
    form.FillChart(*mem, TGraphKind::Bar, false);
    QStringList categories;
    for (QAbstractAxis* axis : form.Chart->axes())
        if (auto* c = qobject_cast<QBarCategoryAxis*>(axis))
            categories = c->categories();
    // QBarCategoryAxis keeps equal categories only once. Three rows of Sales, two empty ones and
    // Research would shrink to three places, and the bars would no longer stand over their own
    // labels.
    ASSERT_EQ(categories.size(), 6);
    // removeDuplicates returns how many entries it removed, so 0 means that all six texts differ.
    EXPECT_EQ(categories.removeDuplicates(), 0);
    // Repeated labels are told apart by characters the user does not see. With blanks and
    // zero-width spaces taken away, the second label reads as plain Sales again.
    EXPECT_EQ(categories[1].trimmed().remove(QChar(0x200B)), QStringLiteral("Sales"));
}

TEST_F(GraphFiles, PagingShowsTheNavigatorAndThePagesCheckShowsAllPoints)
{
    QList<QStringList> rows;
    // 45 points at 20 to a page make pages of 20, 20 and 5, so the last page is a short one.
    for (int i = 1; i <= 45; ++i)
        rows << QStringList{QStringLiteral("2024-01-%1").arg(i), QString::number(i)};
    const auto mem = memResult({"DAY", "COUNT"}, {"d", "n"}, rows);
    // Counts the bars of the first set on the current page. -1 means there is no bar series at
    // all, which cannot be mistaken for an empty page.
    auto barsShown = [](TGraphForm& form) {
        for (QAbstractSeries* s : form.Chart->series())
            if (auto* bars = qobject_cast<QBarSeries*>(s))
                return bars->barSets().first()->count();
        return -1;
    };
    int shownPages = -1;
    // The function stands in for the user at the open window: it is called while ShowChart runs
    // and returns the window's result. The form is valid only inside it, so anything needed later
    // is copied out.
    ScopedGraphFormRunner runner([&](TGraphForm& form) {
        shownPages = form.PageCount();
        EXPECT_FALSE(form.NavigatorPanel->isHidden());
        EXPECT_TRUE(form.PagesCheck->isChecked());
        EXPECT_EQ(form.PagesCheck->property("tag").toInt(), 20);
        EXPECT_EQ(form.PageText(), QStringLiteral("Page 1 of 3"));
        EXPECT_EQ(barsShown(form), 20);
        EXPECT_TRUE(form.Look.InvertX);
        // The X axis runs from right to left: the first day stands last.
        auto* days = qobject_cast<QBarCategoryAxis*>(form.Chart->axes(Qt::Horizontal).first());
        // Inverting turns the order within the page and not the pages themselves: page 1 still
        // holds days 1 to 20, with day 20 at the left.
        EXPECT_TRUE(days && days->categories().first() == QStringLiteral("2024-01-20")
                    && days->categories().last() == QStringLiteral("2024-01-1"));
        // ShowPage counts from 0 and the text from 1, so page 2 reads as "Page 3 of 3" and holds
        // the 5 points left after two full pages.
        form.ShowPage(2);
        EXPECT_EQ(form.PageText(), QStringLiteral("Page 3 of 3"));
        keepPicture(form, "paging.png");
        EXPECT_EQ(barsShown(form), 5);
        EXPECT_FALSE(form.NextPageBtn->isEnabled());
        // The first click puts all 45 points on one page. The second restores the pages, and 20
        // bars show that the chart is then on a full page and not back on the short last one.
        form.PagesCheck->click();
        EXPECT_EQ(form.PageCount(), 1);
        EXPECT_EQ(barsShown(form), 45);
        form.PagesCheck->click();
        EXPECT_EQ(barsShown(form), 20);
        EXPECT_EQ(CurrentGraphForm(), &form);
        return plat::mrOk;
    });
    EXPECT_EQ(ShowChart(*mem, QStringLiteral("Vantrel - days.rep"), QStringLiteral("Days"), 20, true, false, true, true,
                        QStringLiteral("bar")),
              1);
    // The count starts at -1, so this also fails if the window was never shown and none of the
    // checks above ran.
    EXPECT_EQ(shownPages, 3);
    EXPECT_EQ(CurrentGraphForm(), nullptr);

    // Without paging there is no navigator and the check does nothing.
    ScopedGraphFormRunner flat([&](TGraphForm& form) {
        EXPECT_TRUE(form.NavigatorPanel->isHidden());
        form.PagesCheck->click();
        EXPECT_EQ(barsShown(form), 45);
        return plat::mrOk;
    });
    // A page size of 0 means no paging. The kind is written in capitals here and in small letters
    // above; both are understood.
    ShowChart(*mem, QString(), QString(), 0, false, false, true, true, QStringLiteral("BAR"));
}

TEST_F(GraphFiles, TheContextMenuTogglesTheLookAndTheCaptionNamesTheReport)
{
    ScopedGraphFormRunner runner([&](TGraphForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Graph - emp.rep"));
        EXPECT_EQ(form.Chart->title(), QStringLiteral("Pay"));
        // No menu is opened here, so its handler is called by hand to bring the check marks up to
        // date. It is called again after the entries are triggered, to read the marks as a user
        // opening the menu once more would see them.
        form.ChartPopupMenuPopup();
        EXPECT_TRUE(form.ThreeDMenuItem->isChecked());
        EXPECT_FALSE(form.LegendMenuItem->isChecked());
        form.ThreeDMenuItem->trigger();
        form.LegendMenuItem->trigger();
        form.ChartPopupMenuPopup();
        EXPECT_FALSE(form.ThreeDMenuItem->isChecked());
        EXPECT_TRUE(form.LegendMenuItem->isChecked());
        EXPECT_TRUE(form.Chart->legend()->isVisible());
        // On the chart itself, 3D appears as the drop shadow, so switching it off has to remove
        // that.
        EXPECT_FALSE(form.Chart->isDropShadowEnabled());
        const QStringList items = [&] {
            QStringList texts;
            for (QAction* a : form.ChartPopupMenu->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return texts;
        }();
        EXPECT_EQ(items, (QStringList{"Configure", "3D", "Legend", "-", "Copy", "Print"}));
        // The copy is taken at the size of the view, so the window is resized, shown and given its
        // events first; otherwise the view would not have its final layout.
        form.resize(700, 500);
        form.show();
        QCoreApplication::processEvents();
        // Emptied beforehand, so that a picture left on the clipboard cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        form.CopyMenuItem->trigger();
        const QImage copied = QGuiApplication::clipboard()->image();
        EXPECT_EQ(copied.size(), form.ChartView->size());
        EXPECT_GT(colouredPixels(copied, form.Chart->plotArea()), 300);
        return plat::mrOk;
    });
    // Of the flags after the page size, the third is the legend and the fourth is 3D, which gives
    // the starting state that the function above expects: legend off, 3D on.
    ShowChart(*salaries(), QStringLiteral("Vantrel - emp.rep"), QStringLiteral("Pay"), 0, false, false, false, true,
              QStringLiteral("LINE"));

    struct Case {
        const char* caption;
        const char* expected;
    };
    // The text up to the first " - " is replaced, so later separators stay part of the report's
    // name. A caption without a separator is kept whole, and an empty one leaves "Graph" alone.
    for (const Case& c : {Case{"Vantrel - a - b", "Graph - a - b"}, Case{"Untitled", "Graph - Untitled"},
                          Case{"", "Graph"}})
        EXPECT_EQ(GraphCaption(QString::fromLatin1(c.caption)), QString::fromLatin1(c.expected)) << c.caption;
}

TEST_F(GraphFiles, TheWindowComesBackWhereTheUserLeftIt)
{
    // The arguments are set before the main window is made and put back at the end, so that later
    // tests do not inherit them.
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    TReportForm main;
    ScopedGraphFormRunner moved([](TGraphForm& chart) {
        // An odd size that a new window would hardly have by itself, so finding it again shows
        // that it was remembered.
        chart.setGeometry(60, 70, 777, 555);
        return plat::mrOk;
    });
    ShowChart(*salaries(), QString(), QString(), 0, false, false, true, true, QStringLiteral("BAR"), &main);
    QSize size;
    // Set while the first runner is still in scope; the newer one is the one called. It changes
    // nothing and only notes the size at which the second window opens.
    ScopedGraphFormRunner again([&](TGraphForm& chart) {
        size = chart.size();
        return plat::mrOk;
    });
    ShowChart(*salaries(), QString(), QString(), 0, false, false, true, true, QStringLiteral("BAR"), &main);
    EXPECT_EQ(size, QSize(777, 555));
    ResetProgramArguments();
}

TEST_F(GraphFiles, TheSettingsDialogGivesTheEditedLook)
{
    TGraphLook look;
    look.Series = {{TGraphKind::Bar, QStringLiteral("SALARY"), QColor(), false}};
    TGraphEditForm editor(look);
    editor.TitleEdit->setText(QStringLiteral("New"));
    editor.LegendCheck->setChecked(false);
    editor.LabelsCheck->setChecked(true);
    // The position in the list is the numeric value of the kind, so the list has to offer the
    // kinds in the order of the enumeration.
    editor.SeriesKindCombos[0]->setCurrentIndex(int(TGraphKind::HorizLine));
    editor.SeriesMarksChecks[0]->setChecked(true);
    const TGraphLook edited = editor.EditedLook();
    EXPECT_EQ(edited.Title, QStringLiteral("New"));
    EXPECT_FALSE(edited.Legend);
    // The dialog has only a check box for the labels; checked, it stands for an angle of 90
    // degrees.
    EXPECT_EQ(edited.LabelsAngle, 90);
    EXPECT_EQ(edited.Series[0].Kind, TGraphKind::HorizLine);
    EXPECT_TRUE(edited.Series[0].Marks);
}

TEST_F(GraphFiles, TheWizardOffersTheDefaultsAndItsAnswersMakeTheChart)
{
    // The nameless first column tests the "[Index]" entry. By default the date becomes X and the
    // two number columns are drawn, while the integer and text columns are offered but left
    // unchecked.
    const auto mem = memResult({"", "HIRED", "SALARY", "BONUS", "NAME"}, {"i", "d", "n", "n", "c"},
                                       {{"1", "2020-01-01", "100", "5", "a"}, {"2", "2021-01-01", "200", "6", "b"}});
    bool sawWizard = false;
    ScopedGraphWizardRunner wizardRunner([&](TGraphWizardForm& w) {
        sawWizard = true;
        EXPECT_EQ(w.XListBox->item(0)->text(), QStringLiteral("[Index]"));
        EXPECT_EQ(w.XListBox->currentItem()->text(), QStringLiteral("HIRED"));
        EXPECT_EQ(w.TitleEdit->text(), QStringLiteral("Pay"));
        EXPECT_TRUE(w.KindButtons[0]->isChecked());
        EXPECT_TRUE(w.View3DCheck->isChecked() && w.LegendCheck->isChecked() && w.TemplateCheck->isChecked());
        EXPECT_FALSE(w.InvertXCheck->isChecked());
        EXPECT_EQ(w.PointsEdit->maximum(), 1000);
        EXPECT_FALSE(w.PrevBtn->isEnabled());
        EXPECT_EQ(w.CheckedFields(), (TGraphFields{{"SALARY", 2}, {"BONUS", 3}}));
        // Choosing a Y field as X unchecks it there; one such entry clears
        // the legend.
        w.XListBox->setCurrentRow(2);
        // The step to the next page applies the choice of X: SALARY leaves the checked fields, and
        // BONUS remains as the only series.
        w.NextBtnClick();
        EXPECT_FALSE(w.LegendCheck->isChecked());
        EXPECT_EQ(w.CheckedFields(), (TGraphFields{{"BONUS", 3}}));
        EXPECT_TRUE(w.PrevBtn->isEnabled() && w.NextBtn->isEnabled());
        // A double click checks that entry alone: NAME replaces BONUS here, and the one on entry 3
        // below brings BONUS back. A text column can be picked this way although the defaults
        // would not take it.
        w.FieldListBoxDblClick(4);
        EXPECT_EQ(w.CheckedFields(), (TGraphFields{{"NAME", 4}}));
        w.FieldListBoxDblClick(3);
        w.NextBtnClick();
        EXPECT_FALSE(w.NextBtn->isEnabled());
        // The buttons follow the order of the kinds counted from 0, so number 6 is the horizontal
        // line, as the chart confirms below. They exclude one another, so the bar button goes out.
        w.KindButtons[6]->click();
        EXPECT_FALSE(w.KindButtons[0]->isChecked());
        // One point to a page turns the two rows into the two pages expected below.
        w.PointsEdit->setValue(1);
        w.InvertXCheck->setChecked(true);
        keepPicture(w, "wizard.png");
        return plat::mrOk;
    });
    bool sawChart = false;
    ScopedGraphFormRunner chartRunner([&](TGraphForm& form) {
        sawChart = true;
        // The ASSERT macros leave a function without a value and cannot be used in one that
        // returns a result. The size is therefore checked by hand before the first series is read.
        if (form.Series.size() != 1u) {
            ADD_FAILURE() << form.Series.size() << " series";
            return plat::mrOk;
        }
        EXPECT_EQ(form.Series[0].Look.Kind, TGraphKind::HorizLine);
        EXPECT_EQ(form.Series[0].Look.Title, QStringLiteral("BONUS"));
        // The X column chosen in the wizard gives the labels: the salaries stand there as texts,
        // not as values.
        EXPECT_EQ(form.Series[0].Labels, (QStringList{"100", "200"}));
        EXPECT_EQ(form.Series[0].Values, (std::vector<double>{5, 6}));
        EXPECT_FALSE(form.Look.Legend);
        EXPECT_TRUE(form.Look.InvertX);
        EXPECT_EQ(form.PageCount(), 2);
        EXPECT_EQ(form.TemplateFileName, program + QStringLiteral("GraphTemplates/SALARY+BONUS.graph"));
        return plat::mrOk;
    });
    EXPECT_TRUE(ShowChartWizard(*mem, QStringLiteral("Vantrel"), QStringLiteral("Pay")));
    EXPECT_TRUE(sawWizard && sawChart);
    // The choice was used once: the next chart takes the defaults again.
    EXPECT_EQ(GraphXColumn(), -1);
    EXPECT_FALSE(GraphYFields());

    ScopedGraphWizardRunner cancel([](TGraphWizardForm&) { return plat::mrCancel; });
    // The chart runner is still in place, so the flag would be set again if a cancelled wizard
    // went on to draw.
    sawChart = false;
    EXPECT_FALSE(ShowChartWizard(*mem, QStringLiteral("Vantrel"), QString()));
    EXPECT_FALSE(sawChart);
}

TEST_F(GraphFiles, TheGraphButtonOffersTheWizardAndTheDirectKinds)
{
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    TReportForm form;
    ASSERT_NE(form.GraphBtn, nullptr);
    QStringList items;
    for (QAction* a : form.GraphMenu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Wizard...", "Bar", "Line", "Area", "Pie", "From template"}));

    // The end of a chart run draws by the run's kind.
    struct Case {
        int kind;
        TGraphKind drawn;
    };
    // Kinds 1 to 4 each draw directly. Kind 10 ends in bars here, where no template has been saved
    // for these fields.
    for (const Case& c : {Case{1, TGraphKind::Bar}, Case{2, TGraphKind::Line}, Case{3, TGraphKind::Area},
                          Case{4, TGraphKind::Pie}, Case{10, TGraphKind::Bar}}) {
        auto mem = salaries();
        mem->ChartKind = c.kind;
        bool shown = false;
        ScopedGraphFormRunner runner([&](TGraphForm& chart) {
            shown = true;
            EXPECT_EQ(chart.Series[0].Look.Kind, c.drawn) << c.kind;
            // A direct kind asks no questions, so the chart has to come with the fixed choices:
            // legend and 3D on, X axis not inverted, and no paging.
            EXPECT_TRUE(chart.Look.Legend && chart.Look.View3D && !chart.Look.InvertX);
            EXPECT_TRUE(chart.NavigatorPanel->isHidden());
            EXPECT_EQ(chart.parentWidget(), &form);
            return plat::mrOk;
        });
        form.ShowChartRows(*mem);
        EXPECT_TRUE(shown) << c.kind;
    }
    // Other kinds draw no chart.
    for (int kind : {5, 9, 11, -1}) {
        auto mem = salaries();
        mem->ChartKind = kind;
        int shown = 0;
        ScopedGraphFormRunner runner([&](TGraphForm&) {
            ++shown;
            return plat::mrOk;
        });
        form.ShowChartRows(*mem);
        EXPECT_EQ(shown, 0) << kind;
    }
    // The title's built-in values read as on the document's first page.
    form.Report()->Title->Description = QStringLiteral("Salaries of &date - page &page");
    auto mem = salaries();
    mem->ChartKind = 1;
    QString title;
    ScopedGraphFormRunner runner([&](TGraphForm& chart) {
        title = chart.Look.Title;
        return plat::mrOk;
    });
    form.ShowChartRows(*mem);
    EXPECT_EQ(title, QStringLiteral("Salaries of %1 - page 1").arg(DateToStr(Now())));
    ResetProgramArguments();
}

TEST_F(GraphFiles, APieOfManySlicesShowsEveryLegendEntry)
{
    // The demo's twenty employees in the chart window's first size, and
    // more slices in a larger window.
    const struct {
        int slices;
        QSize size;
    } cases[] = {{20, QSize(700, 470)}, {30, QSize(900, 700)}};
    for (const auto& c : cases) {
        QList<QStringList> rows;
        for (int i = 1; i <= c.slices; ++i)
            rows << QStringList{QStringLiteral("Employee number %1").arg(i), QString::number(i * 100)};
        const auto mem = memResult({"EMPLOYEE", "SALARY"}, {"c", "n"}, rows);
        TGraphForm form;
        form.Look.Legend = true;
        form.FillChart(*mem, TGraphKind::Pie, false);
        // The legend is laid out for a given size, so the chart has to be rendered before the
        // heights are compared.
        form.RenderImage(c.size);
        QLegend* legend = form.Chart->legend();
        // A pie has one marker for each slice; with fewer, the comparison of heights would pass
        // without showing every entry.
        ASSERT_EQ(legend->markers().size(), c.slices);
        // The height the entries need has to fit into the box of the legend, or the last ones
        // would be cut off. The font size is printed because it is what gives way to make room.
        EXPECT_LE(LegendContentHeight(legend), legend->geometry().height())
            << c.slices << " slices, font " << legend->font().pointSizeF();
    }
    // A legend that fits keeps its font.
    TGraphForm few;
    few.Look.Legend = true;
    // Taken before the chart is filled and rendered, since a crowded legend would change it by
    // then. The four slices of this result need no smaller font.
    const qreal normal = few.Chart->legend()->font().pointSizeF();
    few.FillChart(*salaries(), TGraphKind::Pie, false);
    few.RenderImage(QSize(640, 420));
    EXPECT_EQ(few.Chart->legend()->font().pointSizeF(), normal);
}

TEST_F(GraphFiles, TitlesNamesAndLabelsAreDrawnAsWritten)
{
    const QString tag = QStringLiteral("<b>bold</b>");
    const auto mem = memResult({"<i>X</i>", "<u>V</u>"}, {"c", "n"}, {{tag, "1"}, {QStringLiteral("a & b"), "2"}});
    for (TGraphKind kind : {TGraphKind::Bar, TGraphKind::HorizBar, TGraphKind::Pie}) {
        TGraphForm form;
        form.Look.Title = QStringLiteral("<font color=red>Title</font>");
        form.Look.Legend = true;
        form.FillChart(*mem, kind, false);
        for (QAbstractSeries* series : form.Chart->series())
            if (auto* pie = qobject_cast<QPieSeries*>(series))
                for (QPieSlice* slice : pie->slices())
                    slice->setLabelVisible(true);
        // Rendered after the slice labels are switched on, so that they are laid out with the
        // rest. A pie with a legend hides them otherwise, and the check would find no slice texts.
        form.RenderImage(QSize(640, 420));
        // What the chart shows, as the user reads it.
        QStringList shown;
        // toPlainText returns a text after its markup has been read. A label taken as HTML would
        // give "bold" without its tags, so finding the tags again shows that they were escaped.
        for (QGraphicsItem* item : form.ChartView->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                shown << text->toPlainText();
        const QString what = GraphKindText(kind);
        EXPECT_TRUE(shown.contains(tag)) << what.toStdString() << ": " << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("a & b"))) << what.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("<font color=red>Title</font>"))) << what.toStdString();
        // The legend of a pie lists its slices, so the name of the series does not appear there.
        if (kind != TGraphKind::Pie) {
            // The series' name in the legend.
            EXPECT_TRUE(shown.contains(QStringLiteral("<u>V</u>"))) << shown.join(QLatin1Char('|')).toStdString();
        }
    }
}

// Many points give each category a slot lower (or narrower) than a line of
// text: the labels that are drawn keep their texts.
TEST_F(GraphFiles, ManyPointsKeepTheirLabelsWhole)
{
    QList<QStringList> rows;
    // Forty rows in a picture 600 pixels high leave each at most 15 pixels, before the title and
    // the other axis take their share.
    for (int i = 0; i < 40; ++i)
        rows.push_back({QStringLiteral("Employee %1").arg(i), QString::number(1000 + 37 * i)});
    const auto mem = memResult({"ENAME", "SALARY"}, {"c", "n"}, rows);
    for (TGraphKind kind : {TGraphKind::HorizBar, TGraphKind::Bar}) {
        SCOPED_TRACE(GraphKindText(kind).toStdString());
        TGraphForm form;
        form.FillChart(*mem, kind, false);
        form.RenderImage(QSize(900, 600));
        QStringList names;
        for (QGraphicsItem* item : form.ChartView->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) {
                const QString shown = text->toPlainText();
                // Charts shorten a label that does not fit its slot and end it with three dots,
                // which would make the employees impossible to tell apart.
                EXPECT_FALSE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
                if (shown.startsWith(QStringLiteral("Employee ")))
                    names << shown;
            }
        // Labels that would overlap are left out, the others are there.
        EXPECT_GE(names.size(), 10) << names.join(QLatin1Char('|')).toStdString();
    }
}

namespace {

// Chart runs of the main window over the demo database.
class DemoCharts : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        ReportWindowDb::SetUp();
        // A skip or a fatal failure only ends the base class's SetUp and not this one, so without
        // the check the logon would be tried with no database behind it.
        if (IsSkipped() || HasFatalFailure())
            return;
        logOn(QStringLiteral("DEMO"));
    }

    // Runs the statement as a chart through the menu entry and returns once
    // the chart window has been shown and closed.
    ::testing::AssertionResult chart(const QString& sql, QAction* entry, const ScopedGraphFormRunner::Function& look)
    {
        form->SQLEdit->setText(sql);
        bool shown = false;
        // The runner has to stay in place until the window appears, which may be after the menu
        // entry has returned, so this function waits below instead of leaving at once.
        ScopedGraphFormRunner runner([&](TGraphForm& chart) {
            shown = true;
            chart.resize(900, 600);
            chart.show();
            // The window gets its new size and its events before the caller looks at it, so the
            // layout and the plot area are those of 900 by 600.
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return look(chart);
        });
        entry->trigger();
        return qztest::waitUntil([&] { return shown; }, "the chart window");
    }

    // Entries are found by object name and not by their text, so a changed caption does not break
    // the tests.
    QAction* entry(const char* name) const { return form->GraphMenu->findChild<QAction*>(QString::fromLatin1(name)); }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    // Declared before the variable that takes its path. Members are destroyed in reverse order, so
    // the variable is released before the folder goes. Both exist before SetUp runs, in time for
    // the base class to use the folder.
    qztest::TempDir demo_;
    qztest::ScopedEnv demoDir_{"QZDB_DEMO_DIR", demo_.path().toUtf8()};
    // Declared before the presenter, so the list outlives the function that writes to it.
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
};

QStringList categoriesOf(const TGraphForm& chart)
{
    // Returns the categories of the first category axis; a chart without one, such as a pie, gives
    // an empty list.
    for (QAbstractAxis* axis : chart.Chart->axes())
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
            return categories->categories();
    return {};
}

} // namespace

TEST_F(DemoCharts, SalariesByDepartmentAsBarsAndHeadcountAsAPie)
{
    ASSERT_TRUE(form->Session->Connected());
    const QString bySalary = QStringLiteral(
        "select d.name department, sum(e.salary) salaries, max(e.salary) highest from departments d, employees e "
        "where e.dept_id = d.dept_id group by d.name order by d.name");
    ASSERT_TRUE(chart(bySalary, entry("GraphBarMenu"), [&](TGraphForm& chart) {
        // One text and two totals make two series, with the department as X. Expectations are used
        // here because the function has to return a result.
        EXPECT_EQ(chart.Series.size(), 2u);
        const QStringList departments = categoriesOf(chart);
        EXPECT_GE(departments.size(), 3);
        // Grouping makes the department names unique, so the axis can show them unchanged;
        // repeated names would have been altered to keep their places.
        EXPECT_EQ(departments, chart.Series.front().Labels);
        // Longer column names turn the department names upright.
        EXPECT_EQ(chart.Look.LabelsAngle, 90);
        EXPECT_TRUE(chart.Chart->legend()->isVisible());
        EXPECT_TRUE(chart.windowTitle().startsWith(QStringLiteral("Graph - ")));
        EXPECT_GT(colouredPixels(chart.RenderImage(), chart.Chart->plotArea()), 1000);
        keepPicture(chart, "demo-bar.png");
        return plat::mrOk;
    }));
    const QString headcount = QStringLiteral(
        "select d.name department, count(*) employees from departments d, employees e "
        "where e.dept_id = d.dept_id group by d.name order by d.name");
    ASSERT_TRUE(chart(headcount, entry("GraphPieMenu"), [&](TGraphForm& chart) {
        auto* pie = chart.Chart->series().isEmpty() ? nullptr : qobject_cast<QPieSeries*>(chart.Chart->series().first());
        EXPECT_NE(pie, nullptr);
        if (pie) {
            // Each row of the result gives one value and has to give one slice, so no department
            // is lost in the pie.
            EXPECT_EQ(pie->count(), int(chart.Series.front().Values.size()));
        }
        EXPECT_TRUE(chart.Chart->legend()->isVisible());
        keepPicture(chart, "demo-pie.png");
        return plat::mrOk;
    }));
    // Checked after both runs, so a message box from either the statement or the drawing fails the
    // test, with its text printed.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(form->Running);
}
