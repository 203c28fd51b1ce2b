#include "AutoRefresh.h"

#include "DravikCommonMessages.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "VantrelMainUnit.h"
#include "Variant.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TAutoRefreshSettings& AutoRefreshSettings()
{
    static TAutoRefreshSettings settings;
    return settings;
}

namespace {

template <typename T>
void readSetting(TRegistry& registry, const char* name, T& value)
{
    try {
        const Variant read = registry.ReadValue(QString::fromLatin1(name), Variant(value));
        if constexpr (std::is_same_v<T, bool>)
            value = read.toBool();
        else
            value = read.toString();
    } catch (const Exception&) {
        // Stored with another type: the current value stays.
    }
}

} // namespace

void ReadAutoRefreshSettings(TRegistry& registry, TAutoRefreshSettings& settings)
{
    const QString section = registry.Section();
    registry.SetSection(QStringLiteral("AutoRefresh"));
    readSetting(registry, "List", settings.DelayList);
    readSetting(registry, "StopOnError", settings.StopOnError);
    readSetting(registry, "StopOnEdit", settings.StopOnEdit);
    registry.SetSection(section);
}

void WriteAutoRefreshSettings(TRegistry& registry, const TAutoRefreshSettings& settings)
{
    const QString section = registry.Section();
    registry.SetSection(QStringLiteral("AutoRefresh"));
    registry.WriteValue(QStringLiteral("List"), Variant(settings.DelayList));
    registry.WriteValue(QStringLiteral("StopOnError"), Variant(settings.StopOnError));
    registry.WriteValue(QStringLiteral("StopOnEdit"), Variant(settings.StopOnEdit));
    registry.SetSection(section);
}

int ParseSeconds(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('&'));
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        s.truncate(blank);
    bool ok = false;
    const int seconds = s.toInt(&ok);
    return ok ? seconds : 5;
}

void FillDelayMenu(QMenu* menu, int selectedSeconds, const QString& listText)
{
    if (!menu)
        return;
    QString list = listText.trimmed();
    if (list.isEmpty())
        list = AutoRefreshSettings().DelayList.trimmed();
    if (list.isEmpty())
        list = QString::fromLatin1(kDefaultDelayList);
    QStringList entries = list.split(QLatin1Char(','));
    for (QString& e : entries)
        e = e.trimmed();

    QAction* templ = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->property("tag").toInt() == kDelayItemTag)
            delete action;
        else if (action->text() == QLatin1String("0"))
            templ = action;
    }
    if (!entries.isEmpty() && !entries.first().isEmpty())
        entries.first() += QLatin1Char(' ') + TranslateMessage(QStringLiteral("S-AUTOREFRESHSEC"), QStringLiteral("(sec)"));
    auto* group = menu->findChild<QActionGroup*>(QStringLiteral("DelayGroup"));
    if (!group) {
        group = new QActionGroup(menu);
        group->setObjectName(QStringLiteral("DelayGroup"));
    }
    QAction* before = nullptr;
    if (templ) {
        const QList<QAction*> actions = menu->actions();
        const qsizetype at = actions.indexOf(templ);
        before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
    }
    QAction* checked = nullptr;
    QAction* first = nullptr;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const QString& entry = entries[i];
        if (entry.isEmpty() || ParseSeconds(entry) <= 0)
            continue;
        auto* item = new QAction(entry, menu);
        item->setCheckable(true);
        item->setProperty("tag", kDelayItemTag);
        group->addAction(item);
        menu->insertAction(before, item);
        before = item;
        first = item;
        if (!checked && ParseSeconds(entry) <= selectedSeconds)
            checked = item;
    }
    if (!checked && selectedSeconds > 0)
        checked = first;
    if (checked)
        checked->setChecked(true);
}

int CheckedSeconds(QMenu* menu)
{
    int seconds = 0;
    if (menu)
        for (QAction* action : menu->actions())
            if (action->isCheckable() && action->isChecked())
                seconds = ParseSeconds(action->text().trimmed());
    return seconds;
}

TRefreshTimer::TRefreshTimer(std::function<bool()> running, std::function<void()> run, QObject* parent)
    : QObject(parent), running_(std::move(running)), run_(std::move(run))
{
    timer_.setInterval(5000);
    connect(&timer_, &QTimer::timeout, this, &TRefreshTimer::Tick);
}

void TRefreshTimer::SetIntervalSeconds(int seconds) { timer_.setInterval(std::max(seconds, 1) * 1000); }

void TRefreshTimer::SetActive(bool on)
{
    if (!on) {
        timer_.stop();
        return;
    }
    if (timer_.isActive())
        return;
    timer_.start();
    Tick();
}

void TRefreshTimer::StopOnError(const TAutoRefreshSettings& settings)
{
    if (settings.StopOnError)
        SetActive(false);
}

void TRefreshTimer::StopOnEdit(const TAutoRefreshSettings& settings)
{
    if (settings.StopOnEdit)
        SetActive(false);
}

void TRefreshTimer::Tick()
{
    if (running_ && running_())
        return; // never two runs at once
    if (run_)
        run_();
}

TAutoExecConfigForm::TAutoExecConfigForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AutoExecConfigForm"));
    setWindowTitle(QStringLiteral("Auto refresh configuration"));
    auto* layout = new QVBoxLayout(this);
    // The names are the keys of the language file.
    auto* label1 = new QLabel(QStringLiteral("Available refresh delays:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(label1);
    auto* listRow = new QHBoxLayout;
    ListEdit = new QLineEdit(this);
    ListEdit->setObjectName(QStringLiteral("ListEdit"));
    listRow->addWidget(ListEdit);
    PopupTestImage = new QToolButton(this);
    PopupTestImage->setObjectName(QStringLiteral("PopupTestImage"));
    PopupTestImage->setText(QStringLiteral("..."));
    PopupTestImage->setToolTip(QStringLiteral("Test..."));
    listRow->addWidget(PopupTestImage);
    layout->addLayout(listRow);
    auto* label2 = new QLabel(QStringLiteral("list of comma separated values (in seconds)"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(label2);
    StopOnErrorCheck = new QCheckBox(QStringLiteral("Stop on error"), this);
    StopOnErrorCheck->setObjectName(QStringLiteral("StopOnErrorCheck"));
    StopOnEditCheck = new QCheckBox(QStringLiteral("Stop on editor change"), this);
    StopOnEditCheck->setObjectName(QStringLiteral("StopOnEditCheck"));
    layout->addWidget(StopOnErrorCheck);
    layout->addWidget(StopOnEditCheck);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setText(QStringLiteral("OK"));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setText(QStringLiteral("Cancel"));
    DefaultBtn = buttons->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
    DefaultBtn->setObjectName(QStringLiteral("DefaultBtn"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DefaultBtn, &QPushButton::clicked, this, [this] { ListEdit->setText(QString::fromLatin1(kDefaultDelayList)); });

    // The test menu mirrors the timer menu; its commands only show the look.
    TestPopupMenu = new QMenu(this);
    TestPopupMenu->setObjectName(QStringLiteral("TestPopupMenu"));
    TestPopupMenu->addAction(QStringLiteral("0"))->setVisible(false);
    TestPopupMenu->addSeparator();
    TestPopupMenu->addAction(QStringLiteral("Start"))->setEnabled(false);
    TestPopupMenu->addSeparator();
    TestPopupMenu->addAction(QStringLiteral("Config..."))->setEnabled(false);
    connect(TestPopupMenu, &QMenu::aboutToShow, this, [this] { FillDelayMenu(TestPopupMenu, 0, ListEdit->text()); });
    connect(PopupTestImage, &QToolButton::clicked, this, [this] {
        TestPopupMenu->popup(PopupTestImage->mapToGlobal(PopupTestImage->rect().center()));
    });
    FormCreate();
}

void TAutoExecConfigForm::FormCreate()
{
    // The program's main font and the language file's texts, as every dialog has them;
    // centred at the size they give.
    ApplyMainFont(this);
    adjustSize();
    InitDialogForm(this, false);
}

void TAutoExecConfigForm::Load(const TAutoRefreshSettings& settings)
{
    ListEdit->setText(settings.DelayList);
    StopOnErrorCheck->setChecked(settings.StopOnError);
    StopOnEditCheck->setChecked(settings.StopOnEdit);
}

void TAutoExecConfigForm::Store(TAutoRefreshSettings& settings) const
{
    settings.DelayList = ListEdit->text();
    settings.StopOnError = StopOnErrorCheck->isChecked();
    settings.StopOnEdit = StopOnEditCheck->isChecked();
}

bool AutoRefreshConfig(QWidget* parent, TRegistry& registry)
{
    TAutoExecConfigForm form(parent);
    form.Load(AutoRefreshSettings());
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(AutoRefreshSettings());
    WriteAutoRefreshSettings(registry, AutoRefreshSettings());
    return true;
}
