// Chart runs: the report's rows kept in memory and drawn as a chart, either
// through the wizard or directly in one kind.

#include "VantrelMainUnit.h"

#include "ChartWindows.h"
#include "DravikCommonMessages.h"
#include "MemExporter.h"
#include "ReportCommon.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include <memory>

namespace {

constexpr int kWizardKind = 0;
constexpr int kBarKind = 1;
constexpr int kLineKind = 2;
constexpr int kAreaKind = 3;
constexpr int kPieKind = 4;
constexpr int kTemplateKind = 10;

} // namespace

void TReportForm::buildGraphButton(QLayout* layout)
{
    GraphBtn = new QToolButton(ButtonPanel);
    GraphBtn->setObjectName(QStringLiteral("GraphBtn"));
    GraphBtn->setToolTip(QStringLiteral("Graph..."));
    GraphBtn->setIcon(standardIcon(QStyle::SP_FileDialogContentsView));
    GraphBtn->setIconSize(QSize(20, 20));
    GraphBtn->setFixedSize(30, 30);
    GraphBtn->setAutoRaise(true);
    GraphBtn->setPopupMode(QToolButton::MenuButtonPopup);
    GraphMenu = new QMenu(GraphBtn);
    GraphMenu->setObjectName(QStringLiteral("GraphMenu"));
    auto item = [this](const char* name, const char* caption, void (TReportForm::*click)()) {
        QAction* action = GraphMenu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, click] { (this->*click)(); });
    };
    item("GraphWizardMenu", "Wizard...", &TReportForm::GraphWizardMenuClick);
    item("GraphBarMenu", "Bar", &TReportForm::GraphBarMenuClick);
    item("GraphLineMenu", "Line", &TReportForm::GraphLineMenuClick);
    item("GraphAreaMenu", "Area", &TReportForm::GraphAreaMenuClick);
    item("GraphPieMenu", "Pie", &TReportForm::GraphPieMenuClick);
    item("GraphTemplateMenu", "From template", &TReportForm::GraphTemplateMenuClick);
    GraphBtn->setMenu(GraphMenu);
    connect(GraphBtn, &QToolButton::clicked, this, [this] { GraphWizardMenuClick(); });
    layout->addWidget(GraphBtn);
    OnChartRows = [this](TMemExporter& done) {
        // The chart window is modal: it opens once the run has ended, so
        // that the window is not left running behind it. The rows move
        // into an exporter of the chart's own.
        auto rows = std::make_shared<TMemExporter>();
        rows->ChartKind = done.ChartKind;
        rows->ColumnNames = std::move(done.ColumnNames);
        rows->ColumnTypes = std::move(done.ColumnTypes);
        rows->Rows = std::move(done.Rows);
        QMetaObject::invokeMethod(this, [this, rows] { ShowChartRows(*rows); }, Qt::QueuedConnection);
    };
}

void TReportForm::GraphWizardMenuClick() { StartChartRun(kWizardKind); }
void TReportForm::GraphBarMenuClick() { StartChartRun(kBarKind); }
void TReportForm::GraphLineMenuClick() { StartChartRun(kLineKind); }
void TReportForm::GraphAreaMenuClick() { StartChartRun(kAreaKind); }
void TReportForm::GraphPieMenuClick() { StartChartRun(kPieKind); }
void TReportForm::GraphTemplateMenuClick() { StartChartRun(kTemplateKind); }

void TReportForm::ShowChartRows(TMemExporter& exporter)
{
    QString error;
    const TChartWindows* charts = ChartWindows(error);
    if (!charts) {
        SetStatusText(QString(), error);
        ErrorMessageW(QString(), error);
        return;
    }
    const QString caption = windowTitle();
    // The title's built-in values read as the document's first page does.
    const QString title = Report() && Report()->Title ? ExpandTitleText(Report()->Title->Description) : QString();
    switch (exporter.ChartKind) {
    case kWizardKind:
        charts->ShowChartWizard(exporter, caption, title, this);
        return;
    case kBarKind:
    case kTemplateKind:
        charts->ShowChart(exporter, caption, title, 0, false, exporter.ChartKind == kTemplateKind, true, true,
                          QStringLiteral("BAR"), this);
        return;
    case kLineKind:
        charts->ShowChart(exporter, caption, title, 0, false, false, true, true, QStringLiteral("LINE"), this);
        return;
    case kAreaKind:
        charts->ShowChart(exporter, caption, title, 0, false, false, true, true, QStringLiteral("AREA"), this);
        return;
    case kPieKind:
        charts->ShowChart(exporter, caption, title, 0, false, false, true, true, QStringLiteral("PIE"), this);
        return;
    default:
        // Other kinds draw no chart.
        return;
    }
}
