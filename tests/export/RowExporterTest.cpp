// The exporter interface: the registered templates and the export menu,
// the save dialog with the remembered folder, numbers in the user's
// notation, and an export that never completes.

#include "ExportTestSupport.h"

#include "DravikCommonDialogs.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "FileExporters.h"
#include "FormatSettings.h"
#include "MemExporter.h"
#include "MessageBoxPresenter.h"
#include "OracleTypeCodes.h"
#include "Registry.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

class RowExporter : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::Registry::dropCache();
        settings.SetCompanyName(QStringLiteral("Quorvex"));
        settings.SetProductName(QStringLiteral("Vantrel"));
        DravikForm().Registry = &settings;
        SetDialogMode(TDialogMode::Normal);
    }
    void TearDown() override
    {
        DravikForm().Registry = nullptr;
        plat::Registry::dropCache();
    }

    qztest::TempDir dir;
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
    TRegistry settings;
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
};

} // namespace

TEST_F(RowExporter, TheMenuListsTheRegisteredExportersInOrderWithoutTheSkippedTitle)
{
    TRowExporters& list = RowExporters();
    ASSERT_EQ(list.Count(), 5);
    const char* names[] = {"CSV file", "TSV file", "HTML file", "XML file", "SQL file"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.GetItem(i)->Name, QString::fromLatin1(names[i]));

    QMenu menu;
    menu.addAction(QStringLiteral("left over"));
    std::vector<int> clicked;
    list.FillExportMenu(&menu, 0, QStringLiteral("HTML file"), [&](QAction* a) { clicked.push_back(a->property("tag").toInt()); });
    struct Entry {
        const char* caption;
        int tag;
        bool enabled;
    };
    // The script needs a result of one table, which kind 0 is not.
    const Entry expected[] = {{"CSV file", 0, true}, {"TSV file", 1, true}, {"XML file", 3, true}, {"SQL file", 4, false}};
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].caption));
        EXPECT_EQ(actions[i]->property("tag").toInt(), expected[i].tag);
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].enabled);
    }
    actions[2]->trigger();
    EXPECT_EQ(clicked, std::vector<int>{3});

    list.FillExportMenu(&menu, 1, QString(), {});
    EXPECT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[4]->isEnabled());
}

TEST_F(RowExporter, ClonesAreFreshInstancesOfTheirClassAndTheTemplateNeverOpensAFile)
{
    TRowExporter* csv = RowExporters().FindByName(QStringLiteral("csv FILE"));
    ASSERT_NE(csv, nullptr);
    csv->TableName = QStringLiteral("changed on the template");
    auto first = csv->Clone();
    auto second = csv->Clone();
    ASSERT_NE(dynamic_cast<TCSVExporter*>(first.get()), nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->TableName.isEmpty());
    csv->TableName.clear();

    ASSERT_TRUE(drive(*first, dir.file(QStringLiteral("a.csv")), {{QStringLiteral("X"), 5}}, {{QStringLiteral("1")}}));
    ASSERT_TRUE(drive(*second, dir.file(QStringLiteral("b.csv")), {{QStringLiteral("Y"), 5}}, {{QStringLiteral("2")}}));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("a.csv"))), QByteArray("\"X\"\r\n\"1\"\r\n"));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("b.csv"))), QByteArray("\"Y\"\r\n\"2\"\r\n"));
    EXPECT_FALSE(csv->FileOpen);
    EXPECT_TRUE(csv->FileName.isEmpty());
}

TEST_F(RowExporter, APresetNameGetsTheExtensionAndNoDialog)
{
    int dialogs = 0;
    qzdlg::ScopedFileDialogRunner runner([&](TFileDialog&) {
        ++dialogs;
        return false;
    });
    TTSVExporter tsv;
    tsv.FileName = dir.file(QStringLiteral("out"));
    ASSERT_TRUE(tsv.Prepare());
    tsv.Finish();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(tsv.FileName, dir.file(QStringLiteral("out.tsv")));
    EXPECT_TRUE(QFileInfo::exists(tsv.FileName));
    EXPECT_FALSE(tsv.AnsiChosen);
}

TEST_F(RowExporter, TheDialogOffersTheFormatAndItsAnsiFormAndRemembersTheFolder)
{
    const QString folder = dir.file(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString filter;
    QString initialDir;
    int filterChosen = 2;
    qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& d) {
        filter = d.Filter;
        initialDir = d.InitialDir;
        d.FileName = folder + QStringLiteral("/result");
        d.FilterIndex = filterChosen;
        return true;
    });
    TCSVExporter csv;
    csv.ChooseFile = ExecuteSaveDialog;
    // A result with UTF-16 columns still gives ANSI text when the user asked
    // for it.
    ASSERT_TRUE(csv.Prepare());
    EXPECT_TRUE(csv.AnsiChosen);
    csv.SetEncoding(2);
    csv.AddColumn(QStringLiteral("caf\u00e9"), SQLT_STR);
    csv.WriteHeader();
    csv.Finish();
    EXPECT_EQ(filter, QStringLiteral("CSV files|*.csv|CSV files (ANSI)|*.csv|All files|*.*"));
    EXPECT_TRUE(initialDir.isEmpty());
    EXPECT_EQ(readAll(folder + QStringLiteral("/result.csv")), QByteArray("\"caf\xe9\"\r\n"));

    // The next export of the same kind starts in that folder; another kind
    // has a folder of its own.
    filterChosen = 1;
    TCSVExporter again;
    again.ChooseFile = ExecuteSaveDialog;
    ASSERT_TRUE(again.Prepare());
    again.Abandon();
    EXPECT_EQ(initialDir, folder);
    EXPECT_FALSE(again.AnsiChosen);
    TTSVExporter other;
    other.ChooseFile = ExecuteSaveDialog;
    ASSERT_TRUE(other.Prepare());
    other.Abandon();
    EXPECT_TRUE(initialDir.isEmpty());
}

TEST_F(RowExporter, ACancelledDialogOrAnUncreatableFileStartsNothing)
{
    qzdlg::ScopedFileDialogRunner runner([](TFileDialog&) { return false; });
    TCSVExporter cancelled;
    cancelled.ChooseFile = ExecuteSaveDialog;
    EXPECT_FALSE(cancelled.Prepare());
    EXPECT_FALSE(cancelled.FileOpen);
    EXPECT_TRUE(cancelled.FailureText().isEmpty());
    // Without a chooser there is nobody to ask: nothing starts either.
    TCSVExporter unasked;
    EXPECT_FALSE(unasked.Prepare());
    EXPECT_FALSE(unasked.FileOpen);

    // The exporter shows no box: the window shows the text it gives.
    TCSVExporter blocked;
    blocked.FileName = dir.file(QStringLiteral("no such folder/x.csv"));
    EXPECT_FALSE(blocked.Prepare());
    EXPECT_FALSE(blocked.FileOpen);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(blocked.FailureText().startsWith(QStringLiteral("Error saving ") + blocked.FileName))
        << blocked.FailureText().toStdString();
}

TEST_F(RowExporter, AnExportThatDoesNotCompleteLeavesNoFileAndTheOldOneAlone)
{
    qztest::TempDir out;
    const QString fresh = out.file(QStringLiteral("fresh.csv"));
    const QString existing = out.write(QStringLiteral("old.csv"), "the old export\r\n");
    for (const QString& target : {fresh, existing}) {
        SCOPED_TRACE(target.toStdString());
        for (bool viaDestructor : {false, true}) {
            auto csv = std::make_unique<TCSVExporter>();
            csv->FileName = target;
            ASSERT_TRUE(csv->Prepare());
            csv->AddColumn(QStringLiteral("N"), SQLT_INT);
            csv->WriteHeader();
            // More than the write buffer holds, so part of it reached the disk.
            for (int i = 0; i < 150000; ++i) {
                csv->AddValue(Variant(QString::number(i)));
                csv->WriteRow();
            }
            if (viaDestructor) {
                csv.reset();
            } else {
                csv->Abandon();
                EXPECT_FALSE(csv->Completed());
            }
            if (target == fresh)
                EXPECT_FALSE(QFileInfo::exists(target));
            else
                EXPECT_EQ(readAll(target), QByteArray("the old export\r\n"));
            // Nothing of the cut-off export is left beside the target.
            const QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
            EXPECT_EQ(files, QStringList{QStringLiteral("old.csv")});
        }
    }
}

TEST_F(RowExporter, NumbersInTheUsersNotationBecomePlainOnlyInNumberColumns)
{
    TFormatSettings german = TFormatSettings::english();
    german.DecimalSeparator = QLatin1Char(',');
    german.ThousandSeparator = QLatin1Char('.');
    ScopedFormatSettings fs(german);
    struct Case {
        const char* text;
        int32_t type;
        const char* value;
    };
    const Case cases[] = {
        {"1.234,5", 4, "1234.5"},
        {"-0,25", 4, "-0.25"},
        {"1234", 4, "1234"},          // no decimal separator: as it is
        {"1.234.567,5", 4, "1.234.567,5"}, // only the first thousand separator is taken off for the check
        {"abc,5", 4, "abc,5"},
        {"1,5", 5, "1,5"},            // text stays text
        {"7,5", 3, "7.5"},
    };
    TSQLExporter sql;
    for (const Case& c : cases)
        sql.AddColumn(QStringLiteral("C"), c.type);
    for (const Case& c : cases)
        sql.AddValue(Variant(QString::fromUtf8(c.text)));
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(sql.Values[i], QString::fromUtf8(cases[i].value)) << cases[i].text;

    TCSVExporter csv;
    csv.AddColumn(QStringLiteral("C"), SQLT_FLT);
    csv.AddValue(Variant(QStringLiteral("1.234,5")));
    EXPECT_EQ(csv.Values[0], QStringLiteral("\"1.234,5\""));
}

TEST_F(RowExporter, TheMemoryExporterKeepsNamesKindsAndTextsInOrder)
{
    TMemExporter mem;
    ASSERT_TRUE(mem.Prepare());
    const std::vector<Column> columns = {
        {QStringLiteral("ID"), 3},      {QStringLiteral("AMOUNT"), 4}, {QStringLiteral("NAME"), 5},
        {QStringLiteral("CODE"), 96},   {QStringLiteral("CREATED"), 12}, {QStringLiteral("AT"), 187},
        {QStringLiteral("NOTES"), 112}, {QStringLiteral("TEXT"), 8},   {QStringLiteral("RAW"), 1},
    };
    for (const Column& c : columns)
        mem.AddColumn(c.name, c.type);
    mem.WriteHeader();
    const char* kinds[] = {"i", "n", "c", "c", "d", "d", "", "", ""};
    ASSERT_EQ(mem.ColumnTypes.size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(mem.ColumnNames[i].toString(), columns[i].name);
        EXPECT_EQ(mem.ColumnTypes[i].toAnsi(), QByteArray(kinds[i])) << columns[i].name.toStdString();
        EXPECT_EQ(mem.ColumnTypes[i].type(), varString);
    }
    EXPECT_TRUE(mem.Rows.empty());
    for (int r = 0; r < 3; ++r) {
        for (size_t i = 0; i < columns.size(); ++i)
            mem.AddValue(Variant(QStringLiteral("%1,%2").arg(r).arg(i)));
        mem.WriteRow();
    }
    mem.Finish();
    EXPECT_TRUE(mem.Completed());
    ASSERT_EQ(mem.Rows.size(), 3u);
    EXPECT_EQ(mem.Rows[2].Values[1].toString(), QStringLiteral("2,1"));
    EXPECT_EQ(mem.RowCount, 3);
}

TEST_F(RowExporter, FactoriesStandInForExportersLinkedFromElsewhere)
{
    EXPECT_EQ(CreateRegisteredExporter(QStringLiteral("Test kind")), nullptr);
    RegisterExporterFactory(QStringLiteral("Test kind"), [] { return std::unique_ptr<TRowExporter>(new TMemExporter); });
    auto made = CreateRegisteredExporter(QStringLiteral("TEST KIND"));
    EXPECT_NE(dynamic_cast<TMemExporter*>(made.get()), nullptr);
    RegisterExporterFactory(QStringLiteral("Test kind"), nullptr);
    EXPECT_EQ(CreateRegisteredExporter(QStringLiteral("Test kind")), nullptr);
}
