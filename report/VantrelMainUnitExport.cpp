// Export runs: the report's rows written into a file by an exporter in
// place of the result document, or kept in memory for a chart.

#include "VantrelMainUnit.h"

#include "DravikCommonDialogs.h"
#include "DravikCommonMessages.h"
#include "Exception.h"
#include "MemExporter.h"
#include "ReportCommon.h"
#include "ReportExportSink.h"
#include "ReportRunner.h"
#include "RowExportUnit.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace {

// Menu tags below 100 are positions in RowExporters(); from 100 up they pick an exporter by name
// in ExportItemClick, where 101 gives "Excel" and any other gives "Excel2007".
constexpr int kExcelTag = 101;
constexpr int kExcel2007Tag = 102;

const QString kExcel = QStringLiteral("Excel");
const QString kExcel2007 = QStringLiteral("Excel2007");

} // namespace

void TReportForm::buildExportButton(QLayout* layout)
{
    ExportBtn = new QToolButton(ButtonPanel);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    ExportBtn->setToolTip(QStringLiteral("Export Results..."));
    ExportBtn->setIcon(standardIcon(QStyle::SP_DialogSaveButton));
    ExportBtn->setIconSize(QSize(20, 20));
    ExportBtn->setFixedSize(30, 30);
    ExportBtn->setAutoRaise(true);
    // The button is only the menu's parent, which deletes it; the menu is not attached with
    // setMenu, so it opens through the click handler.
    ExportMenu = new QMenu(ExportBtn);
    ExportMenu->setObjectName(QStringLiteral("ExportMenu"));
    connect(ExportBtn, &QToolButton::clicked, this, [this] { ExportBtnClick(); });
    layout->addWidget(ExportBtn);
}

void TReportForm::FillExportMenu()
{
    RowExporters().FillExportMenu(ExportMenu, 0, QStringLiteral("HTML file"),
                                  [this](QAction* item) { ExportItemClick(item); });
    AddExportMenuItem(QStringLiteral("-"), 0);
    AddExportMenuItem(QStringLiteral("Excel (xls)"), kExcelTag);
    AddExportMenuItem(QStringLiteral("Excel (xlsx)"), kExcel2007Tag);
}

void TReportForm::AddExportMenuItem(const QString& caption, int tag)
{
    // A caption of "-" makes a separator, which gets the tag but no handler.
    if (caption == QLatin1String("-")) {
        ExportMenu->addSeparator()->setProperty("tag", tag);
        return;
    }
    QAction* item = ExportMenu->addAction(caption);
    // The tag travels on the action itself, and ExportItemClick reads it back to choose the
    // exporter.
    item->setProperty("tag", tag);
    connect(item, &QAction::triggered, this, [this, item] { ExportItemClick(item); });
}

void TReportForm::ExportBtnClick()
{
    FillExportMenu();
    // The point (0, height) is the button's lower left corner, so the menu drops below it. popup()
    // returns at once; the choice arrives later through the item's handler.
    ExportMenu->popup(ExportBtn->mapToGlobal(QPoint(0, ExportBtn->height())));
}

void TReportForm::releaseExport() { run_->ReleaseExport(); }

// Takes over the exporter and returns whether the run started. Exporting is raised before
// ExecuteReport, so the flag already holds while the run is being set up.
bool TReportForm::startExport(std::unique_ptr<TRowExporter> exporter)
{
    run_->BeginExport(std::move(exporter));
    Exporting = true;
    if (ExecuteReport())
        return true;
    // No run: nothing will end the export, so it ends here, leaving no file.
    Exporting = false;
    run_->CancelExport();
    return false;
}

void TReportForm::ExportItemClick(QAction* item)
{
    // This test comes before releaseExport, so a run under way keeps its export.
    if (Running || !item)
        return;
    releaseExport();
    const int tag = item->property("tag").toInt();
    std::unique_ptr<TRowExporter> exporter;
    if (tag < 100) {
        // The clone takes the settings made below, leaving the registered exporter as it was. A
        // tag with no exporter leaves the pointer empty, and the click ends silently.
        if (TRowExporter* registered = RowExporters().GetItem(tag))
            exporter = registered->Clone();
    } else {
        exporter = CreateRegisteredExporter(tag == kExcelTag ? kExcel : kExcel2007);
        if (!exporter) {
            ErrorMessageW(QStringLiteral("M-EXPORTNOTAVAILABLE"), QStringLiteral("This export is not available"));
            return;
        }
        exporter->FindColumnStyle = Report() ? Report()->ColumnStyleLookup() : TFindColumnStyle();
    }
    if (!exporter)
        return;
    // Columns and file chooser must be in place before Prepare, which can end in a cancelled
    // dialog.
    exporter->GridColumns = GridColumns();
    exporter->ChooseFile = [](TSaveDialog& dialog) { return ExecuteSaveDialog(dialog); };
    try {
        if (!exporter->Prepare()) {
            // A cancelled dialog says nothing; a file that cannot be made does.
            if (!exporter->FailureText().isEmpty())
                ErrorMessageW(QString(), exporter->FailureText());
            return;
        }
        // The result can be ignored, because startExport has already cancelled an export whose run
        // did not start.
        startExport(std::move(exporter));
    } catch (const Exception& e) {
        ErrorMessageW(QString(), e.message());
    }
}

void TReportForm::StartChartRun(int chartKind)
{
    if (Running)
        return;
    releaseExport();
    auto exporter = std::make_unique<TMemExporter>();
    exporter->GridColumns = GridColumns();
    try {
        if (!exporter->Prepare())
            return;
        // Must be set before the move below, which leaves this pointer empty.
        exporter->ChartKind = chartKind;
        if (!startExport(std::move(exporter)))
            return;
        // The exporter now has to be reached through the run. OnChartRows is tested when the rows
        // are complete, not when the run starts.
        run_->CurrentExport()->OnCompleted = [this](TRowExporter& done) {
            if (OnChartRows)
                OnChartRows(static_cast<TMemExporter&>(done));
        };
    } catch (const Exception& e) {
        ErrorMessageW(QString(), e.message());
    }
}

// Returns nothing: callers read the outcome from the three LastExport flags. With a run under way
// they end as failed, not partial, not told.
void TReportForm::ExportToFile(const QString& exporterName, const QString& fileName)
{
    // A run under way keeps the window busy: this export does not happen.
    LastExportFailed = Running;
    LastExportPartial = false;
    LastExportTold = false;
    if (Running)
        return;
    // The window's run connects and substitutes the variables first.
    const TReportRunner::TExportOutcome outcome = run_->ExportToFile(exporterName, fileName, [this] {
        // Unlike startExport, this callback neither begins nor cancels the export; it only keeps
        // Exporting in step and tells the runner whether the run started.
        Exporting = true;
        if (ExecuteReport())
            return true;
        Exporting = false;
        return false;
    });
    LastExportFailed = outcome.Failed;
    LastExportPartial = outcome.Partial;
    LastExportTold = outcome.Told;
}
