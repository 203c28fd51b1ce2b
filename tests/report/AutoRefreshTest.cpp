// The automatic refresh: the delay menu, the settings read back, and the
// timer that never stacks two runs.

#include "AutoRefresh.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "Translations.h"
#include "Variant.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QMenu* menuWithTemplate(QWidget* parent = nullptr)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("0"))->setVisible(false);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Start"));
    return menu;
}

// The delay items as shown, "*" marking the checked one.
QStringList shown(QMenu* menu)
{
    QStringList items;
    for (QAction* a : menu->actions())
        if (a->property("tag").toInt() == kDelayItemTag)
            items << (a->isChecked() ? QStringLiteral("*") : QString()) + a->text();
    return items;
}

} // namespace

TEST(AutoRefresh, DelayMenuFollowsTheListAndTheSelectedSeconds)
{
    const struct {
        const char* list;
        int selected;
        QStringList items;
        int checked;
    } cases[] = {
        {"", 7, {"1 (sec)", "2", "3", "*5", "10", "15", "20", "30", "45", "60"}, 5},
        {"10, 20", 3, {"*10 (sec)", "20"}, 10},
        {"10, 20", 0, {"10 (sec)", "20"}, 0},
        {"x, 0, -4, , 30", 40, {"x (sec)", "*30"}, 30},
        {"&15 s, 25", 20, {"*&15 s (sec)", "25"}, 15},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMenu> menu(menuWithTemplate());
        FillDelayMenu(menu.get(), 99, QStringLiteral("1, 2"));
        FillDelayMenu(menu.get(), c.selected, QString::fromUtf8(c.list)); // the earlier items go
        EXPECT_EQ(shown(menu.get()), c.items) << c.list;
        EXPECT_EQ(CheckedSeconds(menu.get()), c.checked) << c.list;
        // The items stand right after the template, before the commands.
        EXPECT_EQ(menu->actions().value(1)->property("tag").toInt(), kDelayItemTag) << c.list;
        EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("Start")) << c.list;
    }
    const struct {
        const char* text;
        int seconds;
    } parsed[] = {{"10", 10}, {"&2", 2}, {"45 (sec)", 45}, {"abc", 5}, {"", 5}, {"-3", -3}};
    for (const auto& p : parsed)
        EXPECT_EQ(ParseSeconds(QString::fromUtf8(p.text)), p.seconds) << p.text;
}

TEST(AutoRefresh, SettingsAreReadBackAsTheyWereSaved)
{
    TRegistry registry;
    registry.SetProductName(QStringLiteral("AutoRefreshTest"));
    TAutoRefreshSettings saved;
    saved.DelayList = QStringLiteral("4, 8");
    saved.StopOnError = false;
    WriteAutoRefreshSettings(registry, saved);

    TAutoRefreshSettings read;
    ReadAutoRefreshSettings(registry, read);
    EXPECT_EQ(read.DelayList, QStringLiteral("4, 8"));
    EXPECT_FALSE(read.StopOnError);
    EXPECT_TRUE(read.StopOnEdit);
    EXPECT_EQ(registry.Section(), QString());

    // A value of another type keeps the current one.
    registry.SetSection(QStringLiteral("AutoRefresh"));
    registry.WriteValue(QStringLiteral("List"), Variant(int32_t(3)));
    registry.SetSection(QString());
    TAutoRefreshSettings kept;
    ReadAutoRefreshSettings(registry, kept);
    EXPECT_EQ(kept.DelayList, QString::fromLatin1(kDefaultDelayList));
}

TEST(AutoRefresh, TimerRunsAtOnceSkipsWhileRunningAndStopsByItsRules)
{
    bool running = false;
    int runs = 0;
    TRefreshTimer timer([&] { return running; }, [&] { ++runs; });
    timer.SetIntervalSeconds(0);
    EXPECT_EQ(timer.IntervalMs(), 1000); // never below one second
    timer.SetIntervalSeconds(7);
    EXPECT_EQ(timer.IntervalMs(), 7000);

    timer.SetActive(true);
    EXPECT_TRUE(timer.Active());
    EXPECT_EQ(runs, 1); // one run at once
    timer.SetActive(true);
    EXPECT_EQ(runs, 1); // already on
    running = true;
    timer.Tick();
    EXPECT_EQ(runs, 1); // a tick during a run is dropped
    running = false;
    timer.Tick();
    EXPECT_EQ(runs, 2);

    TAutoRefreshSettings keep;
    keep.StopOnError = keep.StopOnEdit = false;
    timer.StopOnError(keep);
    timer.StopOnEdit(keep);
    EXPECT_TRUE(timer.Active());
    TAutoRefreshSettings stop;
    timer.StopOnEdit(stop);
    EXPECT_FALSE(timer.Active());
    timer.SetActive(true);
    timer.StopOnError(stop);
    EXPECT_FALSE(timer.Active());
}

TEST(AutoRefresh, ConfigDialogStoresOnOkOnly)
{
    TRegistry registry;
    registry.SetProductName(QStringLiteral("AutoRefreshConfigTest"));
    const TAutoRefreshSettings before = AutoRefreshSettings();

    // Cancel after an edit: nothing changes.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        auto* edit = form->findChild<QLineEdit*>();
        edit->setText(QStringLiteral("9"));
        form->reject();
    });
    EXPECT_FALSE(AutoRefreshConfig(nullptr, registry));
    EXPECT_EQ(AutoRefreshSettings().DelayList, before.DelayList);

    // OK: the dialog's values become the program's and are written.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Auto refresh configuration"));
        form->findChild<QLineEdit*>()->setText(QStringLiteral("7, x, 0, 2"));
        for (QCheckBox* check : form->findChildren<QCheckBox*>())
            if (check->text() == QStringLiteral("Stop on editor change"))
                check->setChecked(false);
        form->accept();
    });
    EXPECT_TRUE(AutoRefreshConfig(nullptr, registry));
    EXPECT_EQ(AutoRefreshSettings().DelayList, QStringLiteral("7, x, 0, 2"));
    EXPECT_FALSE(AutoRefreshSettings().StopOnEdit);
    TAutoRefreshSettings read;
    ReadAutoRefreshSettings(registry, read);
    EXPECT_EQ(read.DelayList, QStringLiteral("7, x, 0, 2"));
    EXPECT_FALSE(read.StopOnEdit);
    EXPECT_TRUE(read.StopOnError);
    AutoRefreshSettings() = before;
}

TEST(AutoRefresh, ConfigDialogDefaultAndTestMenu)
{
    TAutoExecConfigForm form;
    TAutoRefreshSettings settings;
    settings.DelayList = QStringLiteral("4, 0, 8");
    form.Load(settings);
    // The test menu shows the edited list, not the stored one, with nothing checked.
    emit form.TestPopupMenu->aboutToShow();
    EXPECT_EQ(shown(form.TestPopupMenu), (QStringList{QStringLiteral("4 (sec)"), QStringLiteral("8")}));
    form.DefaultBtn->click();
    EXPECT_EQ(form.ListEdit->text(), QString::fromLatin1(kDefaultDelayList));
    form.Store(settings);
    EXPECT_EQ(settings.DelayList, QString::fromLatin1(kDefaultDelayList));
}

TEST(AutoRefresh, ConfigDialogTakesTheMainFontAndTheLanguageFilesTexts)
{
    const QFont savedFont = DravikForm().MainFont;
    DravikForm().MainFont = QFont(QStringLiteral("DejaVu Serif"), 13);
    struct Text {
        const char *formKey, *name, *translated;
    } texts[] = {
        {"Messages", "WT-AUTO REFRESH CONFIGURATION", "Automatische Aktualisierung"},
        {"AutoExecConfigForm", "Label1", "Verfuegbare Intervalle:"},
        {"AutoExecConfigForm", "StopOnErrorCheck", "Bei Fehler anhalten"},
        {"AutoExecConfigForm", "DefaultBtn", "Standard"},
    };
    for (const Text& t : texts) {
        TTranslateItem* item = CreateLanguageFile()->Add();
        item->FormKey = t.formKey;
        item->Name = t.name;
        item->TranslatedCaption = t.translated;
        if (item->FormKey == "Messages")
            item->Kind = "Message";
    }
    {
        TAutoExecConfigForm form;
        EXPECT_EQ(form.font().family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(form.ListEdit->font().pointSize(), 13);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Automatische Aktualisierung"));
        auto* label = form.findChild<QLabel*>(QStringLiteral("Label1"));
        EXPECT_EQ(label ? label->text() : QString(), QStringLiteral("Verfuegbare Intervalle:"));
        EXPECT_EQ(form.StopOnErrorCheck->text(), QStringLiteral("Bei Fehler anhalten"));
        EXPECT_EQ(form.StopOnEditCheck->text(), QStringLiteral("Stop on editor change"));
        EXPECT_EQ(form.DefaultBtn->text(), QStringLiteral("Standard"));
    }
    FreeLanguageFile();
    DravikForm().MainFont = savedFont;
}
