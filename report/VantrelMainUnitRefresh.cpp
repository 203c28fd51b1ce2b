// The main window's automatic refresh: the timer button in the status bar
// with its delay menu, and the rules that stop it.

#include "VantrelMainUnit.h"

#include "AutoRefresh.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "OracleSession.h"
#include "ReportCommon.h"
#include "Variant.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

namespace {

const QString kRefreshSection = QStringLiteral("AutoRefresh");
const QString kHintTemplate = QStringLiteral("Auto refresh timer (# sec)");

int readStoredInterval(TRegistry& registry, const QString& name)
{
    const QString section = registry.Section();
    registry.SetSection(kRefreshSection);
    int seconds = 5;
    try {
        seconds = registry.ReadValue(name, Variant(int32_t(5))).toInt();
    } catch (const Exception&) {
        // Stored with another type: the default.
    }
    registry.SetSection(section);
    return seconds;
}

void storeInterval(TRegistry& registry, const QString& name, int seconds)
{
    const QString section = registry.Section();
    registry.SetSection(kRefreshSection);
    try {
        registry.WriteValue(name, Variant(int32_t(seconds)));
    } catch (const Exception&) {
        // The delay still applies to this run.
    }
    registry.SetSection(section);
}

} // namespace

void TReportForm::SetupRefreshTimer()
{
    ReadAutoRefreshSettings(*Registry, AutoRefreshSettings());
    RefreshTimer = new TRefreshTimer([this] { return Running || MakingOutput; },
                                     [this] {
                                         AutoRefreshRun = true;
                                         ExecuteReport();
                                         AutoRefreshRun = false;
                                     },
                                     this);
    RefreshTimerMenu = new QMenu(this);
    RefreshTimerMenu->setObjectName(QStringLiteral("RefreshTimerMenu"));
    QAction* templ = RefreshTimerMenu->addAction(QStringLiteral("0"));
    templ->setVisible(false);
    RefreshTimerMenu->addSeparator();
    QAction* start = RefreshTimerMenu->addAction(QStringLiteral("Start"));
    start->setObjectName(QStringLiteral("RefreshStartItem"));
    QAction* stop = RefreshTimerMenu->addAction(QStringLiteral("Stop"));
    stop->setObjectName(QStringLiteral("RefreshStopItem"));
    // This window has one report to refresh: "Start All" and "Stop All" do nothing here.
    RefreshTimerMenu->addAction(QStringLiteral("Start All"))->setObjectName(QStringLiteral("RefreshStartAllItem"));
    RefreshTimerMenu->addAction(QStringLiteral("Stop All"))->setObjectName(QStringLiteral("RefreshStopAllItem"));
    RefreshTimerMenu->addSeparator();
    QAction* configure = RefreshTimerMenu->addAction(QStringLiteral("Configure..."));
    configure->setObjectName(QStringLiteral("Configure1"));
    connect(configure, &QAction::triggered, this, [this] { AutoRefreshConfig(this, *Registry); });
    RefreshTimerButton = new QToolButton(LEDFrame);
    RefreshTimerButton->setObjectName(QStringLiteral("RefreshTimerButton"));
    RefreshTimerButton->setCheckable(true);
    RefreshTimerButton->setText(QStringLiteral("\u21bb"));
    RefreshTimerButton->setMenu(RefreshTimerMenu);
    RefreshTimerButton->setPopupMode(QToolButton::MenuButtonPopup);
    if (QLayout* layout = LEDFrame->layout())
        layout->addWidget(RefreshTimerButton);

    RefreshInterval = readStoredInterval(*Registry, objectName().isEmpty() ? QStringLiteral("ReportForm") : objectName());
    FillDelayMenu(RefreshTimerMenu, RefreshInterval, QString());
    RefreshTimer->SetIntervalSeconds(CheckedSeconds(RefreshTimerMenu));

    connect(RefreshTimerButton, &QToolButton::clicked, this, [this] { RefreshTimerButtonClick(); });
    connect(start, &QAction::triggered, this, [this] {
        if (RefreshTimerButton->isEnabled()) {
            RefreshTimerButton->setChecked(true);
            RefreshTimerButtonClick();
        }
    });
    connect(stop, &QAction::triggered, this, [this] {
        if (RefreshTimerButton->isEnabled()) {
            RefreshTimerButton->setChecked(false);
            RefreshTimerButtonClick();
        }
    });
    connect(RefreshTimerMenu, &QMenu::aboutToShow, this,
            [this] { FillDelayMenu(RefreshTimerMenu, RefreshInterval, QString()); });
    connect(RefreshTimerMenu, &QMenu::triggered, this, [this](QAction* item) {
        if (item->property("tag").toInt() != kDelayItemTag)
            return;
        item->setChecked(true);
        RefreshInterval = CheckedSeconds(RefreshTimerMenu);
        RefreshTimer->SetIntervalSeconds(RefreshInterval);
        storeInterval(*Registry, objectName().isEmpty() ? QStringLiteral("ReportForm") : objectName(), RefreshInterval);
        UpdateTimerState();
    });
    UpdateTimerState();
}

void TReportForm::UpdateTimerState()
{
    if (!RefreshTimerButton)
        return;
    const bool connected = GlobalSession() && GlobalSession()->Connected();
    if (!connected) {
        RefreshTimer->SetActive(false);
        RefreshTimerButton->setChecked(false);
    }
    RefreshTimerButton->setEnabled(connected);
    const bool on = RefreshTimer->Active();
    if (QAction* start = RefreshTimerMenu->findChild<QAction*>(QStringLiteral("RefreshStartItem")))
        start->setVisible(connected && !on);
    if (QAction* stop = RefreshTimerMenu->findChild<QAction*>(QStringLiteral("RefreshStopItem")))
        stop->setVisible(connected && on);
    QString hint = kHintTemplate;
    RefreshTimerButton->setToolTip(hint.replace(QLatin1Char('#'), QString::number(CheckedSeconds(RefreshTimerMenu))));
}

void TReportForm::RefreshTimerButtonClick()
{
    RefreshInterval = CheckedSeconds(RefreshTimerMenu);
    RefreshTimer->SetIntervalSeconds(RefreshInterval);
    const bool on = RefreshTimerButton->isChecked();
    UpdateTimerState();
    RefreshTimer->SetActive(on && RefreshTimerButton->isEnabled());
    UpdateTimerState();
}

void TReportForm::StopRefreshOnError()
{
    if (RefreshTimer && RefreshTimer->Active() && AutoRefreshSettings().StopOnError) {
        RefreshTimerButton->setChecked(false);
        RefreshTimer->SetActive(false);
        UpdateTimerState();
    }
}

void TReportForm::StopRefreshOnEdit()
{
    if (RefreshTimer && RefreshTimer->Active() && AutoRefreshSettings().StopOnEdit) {
        RefreshTimerButton->setChecked(false);
        RefreshTimer->SetActive(false);
        UpdateTimerState();
    }
}
