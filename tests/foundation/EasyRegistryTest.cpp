// The settings component over the registry store, and its placement rules.

#include "EasyRegistry.h"
#include "MessageBoxPresenter.h"
#include "TestSupport.h"

#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

using plat::Registry;
using plat::RegistryKey;
using plat::RegStatus;

namespace {

class SettingsComponent : public ::testing::Test {
protected:
    void SetUp() override
    {
        Registry::dropCache();
        settings.SetCompanyName(QStringLiteral("Quorvex"));
        settings.SetProductName(QStringLiteral("Vantrel"));
        settings.SetSection(QStringLiteral("Test"));
    }
    void TearDown() override
    {
        Registry::setMachineReadOnlyForTesting(false);
        Registry::setSaveFaultForTesting({});
        Registry::dropCache();
    }
    // The section's key in the store, created when missing.
    RegistryKey section()
    {
        RegistryKey k;
        EXPECT_EQ(RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("software\\Quorvex\\Vantrel\\Test"), KEY_ALL_ACCESS, k),
                  RegStatus::Ok);
        return k;
    }

    qztest::TempDir dir;
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
    TRegistry settings;
};

QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ERegistryException& e) {
        return e.Message;
    }
    return QString();
}

} // namespace

TEST(SettingsKeyPath, JoinsTheNonEmptyNameParts)
{
    const struct {
        const char *root, *company, *product, *section, *path;
    } cases[] = {
        {"software", "", "", "", "\\software"},
        {"software", "Quorvex", "Vantrel", "Report Window", "\\software\\Quorvex\\Vantrel\\Report Window"},
        {"Software\\Quorvex\\QueryBuilder", "", "", "Display", "\\Software\\Quorvex\\QueryBuilder\\Display"},
        {"software", "Quorvex", "", "Preferences\\Grid", "\\software\\Quorvex\\Preferences\\Grid"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        TRegistry r;
        r.SetRootSection(QLatin1String(c.root));
        r.SetCompanyName(QLatin1String(c.company));
        r.SetProductName(QLatin1String(c.product));
        r.SetSection(QLatin1String(c.section));
        EXPECT_EQ(r.KeyPath(), QLatin1String(c.path)) << c.path;
    }
    TRegistry fresh;
    EXPECT_EQ(fresh.Root(), hkCurrentUser);
    EXPECT_EQ(fresh.RootSection(), QStringLiteral("software"));
}

TEST_F(SettingsComponent, ReadsByTheTypeOfTheDefault)
{
    RegistryKey k = section();
    k.setDword(QStringLiteral("Int"), uint32_t(-5));
    k.setString(QStringLiteral("Short"), QStringLiteral("5"));
    k.setString(QStringLiteral("Text"), QStringLiteral("Max"));
    k.setString(QStringLiteral("Exp"), QStringLiteral("%HOME%"), REG_EXPAND_SZ);
    k.setBinary(QStringLiteral("Real"), Registry::encodeDouble(-0.125));
    k.setBinary(QStringLiteral("Bin4"), QByteArray(4, '\0'));
    k.setDword(QStringLiteral("Five"), 5);

    const struct {
        const char* name;
        Variant def;
        Variant expected;
        const char* error;
    } cases[] = {
        {"Int", Variant(0), Variant(-5), ""},
        {"Int", Variant::fromInteger(varSmallint, 1), Variant(-5), ""},
        {"Int", Variant::fromInteger(varInt64, 1), Variant(-5), ""},
        {"Five", Variant(false), Variant(true), ""},
        {"Text", Variant(QStringLiteral("d")), Variant(QStringLiteral("Max")), ""},
        {"Text", Variant::fromAnsi("d"), Variant(QStringLiteral("Max")), ""},
        {"Exp", Variant(QStringLiteral("d")), Variant(QStringLiteral("%HOME%")), ""},
        {"Real", Variant(1.0), Variant(-0.125), ""},
        {"Real", Variant::fromCurrency(1.0), Variant(-0.125), ""},
        {"Missing", Variant(7), Variant(7), ""},
        {"Int", Variant::Null(), Variant::Null(), ""},
        {"Int", Variant::fromInteger(varUInt64, 3), Variant::fromInteger(varUInt64, 3), ""},
        {"Short", Variant(0), Variant(), "Invalid data type for 'Short'"},
        {"Text", Variant(0), Variant(), "Failed to get data for 'Text'"},
        {"Int", Variant(QStringLiteral("d")), Variant(), "Invalid data type for 'Int'"},
        {"Bin4", Variant(1.0), Variant(), "Invalid data type for 'Bin4'"},
        {"Int", Variant::fromDate(1.0), Variant(), "Invalid data type for 'Int'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.error) {
            EXPECT_EQ(errorOf([&] { settings.ReadValue(QLatin1String(c.name), c.def); }), QLatin1String(c.error));
            continue;
        }
        const Variant v = settings.ReadValue(QLatin1String(c.name), c.def);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(v.type(), c.expected.type());
    }
}

TEST_F(SettingsComponent, WritesByTheTypeOfTheValue)
{
    const struct {
        const char* name;
        Variant value;
        uint32_t type;
        QByteArray data;
    } cases[] = {
        {"Int", Variant(-2), REG_DWORD, QByteArray("\xFE\xFF\xFF\xFF", 4)},
        {"Word", Variant::fromInteger(varLongWord, 4294967295LL), REG_DWORD, QByteArray("\xFF\xFF\xFF\xFF", 4)},
        {"Bool", Variant(true), REG_DWORD, QByteArray("\1\0\0\0", 4)},
        {"False", Variant(false), REG_DWORD, QByteArray(4, '\0')},
        {"Double", Variant(1.5), REG_BINARY, Registry::encodeDouble(1.5)},
        {"Single", Variant::fromSingle(0.5f), REG_BINARY, Registry::encodeDouble(0.5)},
        {"Currency", Variant::fromCurrency(2.5), REG_BINARY, Registry::encodeDouble(2.5)},
        {"Date", Variant::fromDate(45000.25), REG_BINARY, Registry::encodeDouble(45000.25)},
        {"Wide", Variant(QStringLiteral("Ω!")), REG_SZ, Registry::encodeString(QStringLiteral("Ω!"))},
        {"Ansi", Variant::fromAnsi("caf\xE9 \x80"), REG_SZ, Registry::encodeString(QStringLiteral("café €"))},
    };
    for (const auto& c : cases)
        settings.WriteValue(QLatin1String(c.name), c.value);
    settings.WriteValue(QStringLiteral("Null"), Variant::Null());
    settings.WriteValue(QStringLiteral("Bytes"), Variant::fromBytes("ab"));

    Registry::dropCache(); // from the file
    RegistryKey k = section();
    for (const auto& c : cases) {
        uint32_t type = 0;
        QByteArray data;
        ASSERT_EQ(k.queryValue(QLatin1String(c.name), &type, &data), RegStatus::Ok) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    EXPECT_FALSE(k.valueExists(QStringLiteral("Null")));
    EXPECT_FALSE(k.valueExists(QStringLiteral("Bytes")));
}

TEST_F(SettingsComponent, DatesAndNumbersReadBackUnderAnotherLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const TDateTime when = 45000.0 + 13.0 / 24 + 7.0 / 1440;
    settings.WriteValue(QStringLiteral("When"), Variant::fromDate(when));
    settings.WriteValue(QStringLiteral("Ratio"), Variant(0.1 + 0.2));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Variant d = settings.ReadValue(QStringLiteral("When"), Variant::fromDate(0));
    EXPECT_EQ(d.type(), varDate);
    EXPECT_EQ(d.toDateTime(), when); // the fraction of the day is kept
    EXPECT_EQ(settings.ReadValue(QStringLiteral("When"), Variant(0.0)), Variant(when));
    EXPECT_EQ(settings.ReadValue(QStringLiteral("Ratio"), Variant(0.0)).toDouble(), 0.1 + 0.2);
    QLocale::setDefault(saved);
}

TEST_F(SettingsComponent, MissingSectionsGiveTheDefaultAndEmptyNamePartsUseTheRoot)
{
    settings.SetSection(QStringLiteral("Never written"));
    EXPECT_EQ(settings.ReadValue(QStringLiteral("Top"), Variant(12)), Variant(12));
    EXPECT_FALSE(Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("software\\Quorvex\\Vantrel\\Never written")));

    TRegistry bare;
    bare.SetRootSection(QString());
    bare.WriteValue(QStringLiteral("AtRoot"), Variant(3));
    RegistryKey root;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QString(), KEY_READ, root), RegStatus::Ok);
    EXPECT_EQ(root.dwordValue(QStringLiteral("AtRoot")), 3u);
    EXPECT_EQ(bare.ReadValue(QStringLiteral("atroot"), Variant(0)), Variant(3));
}

TEST_F(SettingsComponent, ASectionThatCannotBeOpenedIsReportedTwiceAndNothingIsWritten)
{
    QStringList shown;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        shown << r.text;
        return plat::mrOk;
    });
    settings.SetRoot(hkLocalMachine);
    Registry::setMachineReadOnlyForTesting(true);
    EXPECT_NO_THROW(settings.WriteValue(QStringLiteral("Top"), Variant(1)));
    EXPECT_EQ(shown, (QStringList{"Open section Top failed, retrying", "Open section Top failed again"}));
    EXPECT_EQ(settings.PreviousRoot(), hkLocalMachine);
    Registry::setMachineReadOnlyForTesting(false);
    EXPECT_FALSE(Registry::keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("software")));

    // A write that fails once the key is open raises instead.
    settings.SetRoot(hkCurrentUser);
    section();
    Registry::setSaveFaultForTesting([](const QString&) { return true; });
    EXPECT_EQ(errorOf([&] { settings.WriteValue(QStringLiteral("Top"), Variant(1)); }), QStringLiteral("Failed to set data for 'Top'"));
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(SettingsComponent, FindsTheFolderOfARegisteredOpenCommand)
{
    RegistryKey classes;
    ASSERT_EQ(RegistryKey::create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes"), KEY_ALL_ACCESS, classes), RegStatus::Ok);
    const struct {
        const char* type;
        const char* command;
        const char* folder;
    } cases[] = {
        {"Dravik", "\"/opt/dravik/bin/Dravik\" \"%1\"", "/opt/dravik/bin/"},
        {"Spaces", "\"/opt/my tools/run\" --open %1", "/opt/my tools/"},
        {"Windows", "\"C:\\Program Files\\Dravik\\Dravik.exe\" \"%1\"", "C:\\Program Files\\Dravik\\"},
        {"LeadingArg", "%1 /usr/bin/viewer", "%1 /usr/bin/"},
        {"NoFolder", "viewer %1", ""},
        {"Empty", "", ""},
    };
    for (const auto& c : cases) {
        RegistryKey k;
        ASSERT_EQ(classes.createSubKey(QLatin1String(c.type) + QStringLiteral("\\shell\\open\\command"), KEY_ALL_ACCESS, k),
                  RegStatus::Ok);
        k.setString(QString(), QString::fromUtf8(c.command));
    }
    for (const auto& c : cases)
        EXPECT_EQ(settings.GetOpenCommandFolder(QLatin1String(c.type)), QString::fromUtf8(c.folder)) << c.type;
    EXPECT_EQ(settings.GetOpenCommandFolder(QStringLiteral("Unregistered")), QString());
    EXPECT_EQ(settings.Root(), hkCurrentUser);
    EXPECT_EQ(settings.TntRegistry().Access(), KEY_ALL_ACCESS);

    // A default value of another type raises, and root and access come back.
    RegistryKey bad;
    classes.createSubKey(QStringLiteral("Bad\\shell\\open\\command"), KEY_ALL_ACCESS, bad);
    bad.setDword(QString(), 1);
    settings.SetRoot(hkLocalMachine);
    EXPECT_EQ(errorOf([&] { settings.GetOpenCommandFolder(QStringLiteral("Bad")); }), QStringLiteral("Invalid data type for ''"));
    EXPECT_EQ(settings.Root(), hkLocalMachine);
    EXPECT_EQ(settings.TntRegistry().RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(settings.TntRegistry().Access(), KEY_ALL_ACCESS);
}

TEST(SettingsComponentEvents, FiresOnCreateAndOnDestroy)
{
    QStringList events;
    {
        TRegistry r(nullptr, [&](QObject* sender) { events << (sender ? "create" : "create without sender"); });
        r.OnDestroy = [&](QObject*) { events << "destroy"; };
    }
    EXPECT_EQ(events, (QStringList{"create", "destroy"}));
}

// ---- placement as pure rules -----------------------------------------------------------

namespace {

using namespace placement;

const QRect kLeftMonitor(0, 0, 1920, 1080);
const QRect kRightMonitor(1920, 0, 1280, 1024);

Screens oneMonitor()
{
    Screens s;
    s.monitors = {kLeftMonitor};
    s.workArea = QRect(0, 0, 1920, 1040);
    s.desktop = kLeftMonitor;
    return s;
}

Screens twoMonitors(int mainFormMonitor = -1)
{
    Screens s = oneMonitor();
    s.monitors << kRightMonitor;
    s.desktop = QRect(0, 0, 3200, 1080);
    s.mainFormMonitor = mainFormMonitor;
    return s;
}

QString describe(const QList<Value>& values)
{
    QStringList parts;
    for (const Value& v : values)
        parts << v.name + QLatin1Char('=') + QString::number(v.value);
    return parts.join(QLatin1Char(' '));
}

// A reader over a fixed table of stored values.
ReadInt storedValues(const QMap<QString, int>& stored)
{
    return [stored](const QString& name, int32_t def) { return stored.value(name, def); };
}

} // namespace

TEST(Placement, ValuesSaved)
{
    const struct {
        const char* what;
        Form form;
        Screens screens;
        const char* saved;
    } cases[] = {
        {"normal, one monitor", {QRect(10, 20, 300, 200), wsNormal, false}, oneMonitor(),
         "Monitor=999 Left=10 Top=20 Monitor=999 Width=300 Height=200 State=0"},
        {"maximised keeps the last normal placement", {QRect(10, 20, 300, 200), wsMaximized, false}, oneMonitor(),
         "Monitor=999 State=2"},
        {"dialog", {QRect(10, 20, 300, 200), wsNormal, true}, oneMonitor(), "Monitor=999 Left=10 Top=20 Monitor=999"},
        {"on the second monitor", {QRect(2000, 100, 300, 200), wsNormal, false}, twoMonitors(),
         "Monitor=1 Left=2000 Top=100 Monitor=1 Width=300 Height=200 State=0"},
        {"mostly on the first", {QRect(1700, 100, 300, 200), wsMinimized, false}, twoMonitors(), "Monitor=0 State=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(ValuesToSave(c.form, c.screens)), QLatin1String(c.saved)) << c.what;
    const QList<Value> v = ValuesToSave({QRect(0, 0, 1, 1), wsNormal, false}, oneMonitor());
    EXPECT_TRUE(v[0].ignoreErrors && v[3].ignoreErrors && !v[1].ignoreErrors);
}

TEST(Placement, Restored)
{
    const Form form{QRect(5, 6, 400, 300), wsNormal, false};
    const Form dialog{QRect(5, 6, 400, 300), wsNormal, true};
    const Form wide{QRect(5, 6, 2001, 1201), wsNormal, false};
    const struct {
        const char* what;
        Form form;
        bool keep;
        Screens screens;
        QMap<QString, int> stored;
        QRect rect;
        bool applyState;
        int state;
    } cases[] = {
        {"nothing stored: centred in the work area", form, false, oneMonitor(), {}, QRect(760, 370, 400, 300), true, 0},
        {"wider than the work area: truncated toward zero", wide, false, oneMonitor(), {{"Width", 2001}},
         QRect(-40, -80, 2001, 1201), true, 0},
        {"stored values", form, false, oneMonitor(),
         {{"Left", 100}, {"Top", 50}, {"Width", 640}, {"Height", 480}, {"State", 2}}, QRect(100, 50, 640, 480), true, 2},
        {"keep position reads only size and state", form, true, oneMonitor(),
         {{"Left", 100}, {"Top", 50}, {"Width", 640}, {"State", 1}}, QRect(5, 6, 640, 300), true, 1},
        {"off the only monitor goes to 0", form, false, oneMonitor(), {{"Left", 5000}, {"Top", -301}},
         QRect(0, 0, 400, 300), true, 0},
        {"partly off the only monitor stays", form, false, oneMonitor(), {{"Left", -399}, {"Top", 1080}},
         QRect(-399, 1080, 400, 300), true, 0},
        {"dialog keeps its size and state", dialog, false, oneMonitor(),
         {{"Left", 100}, {"Top", 50}, {"Width", 640}, {"State", 2}}, QRect(100, 50, 400, 300), false, 0},
        {"second monitor: moved fully onto it", form, false, twoMonitors(),
         {{"Monitor", 1}, {"Left", 3000}, {"Top", 900}}, QRect(2800, 724, 400, 300), true, 0},
        {"saved with one monitor: the main form's monitor", form, false, twoMonitors(1),
         {{"Monitor", 999}, {"Left", 100}, {"Top", 100}}, QRect(1920, 100, 400, 300), true, 0},
        {"the first monitor is never moved onto", form, false, twoMonitors(0),
         {{"Monitor", 999}, {"Left", 3000}, {"Top", 100}}, QRect(3000, 100, 400, 300), true, 0},
        {"a monitor that is gone", form, false, twoMonitors(), {{"Monitor", 2}, {"Left", 3000}, {"Top", 100}},
         QRect(3000, 100, 400, 300), true, 0},
    };
    for (const auto& c : cases) {
        const Result r = Restore(c.form, c.keep, c.screens, storedValues(c.stored));
        EXPECT_EQ(r.rect, c.rect) << c.what;
        EXPECT_EQ(r.applyState, c.applyState) << c.what;
        EXPECT_EQ(r.state, c.state) << c.what;
    }
}

TEST(Placement, OnlyTheMonitorReadIsForgiven)
{
    const Form form{QRect(5, 6, 400, 300), wsNormal, false};
    auto failing = [](const char* bad) {
        return ReadInt([bad](const QString& name, int32_t def) -> int32_t {
            if (name == QLatin1String(bad))
                throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
            return name == QLatin1String("Left") ? 3000 : def;
        });
    };
    const Result r = Restore(form, false, twoMonitors(1), failing("Monitor"));
    EXPECT_EQ(r.rect.left(), 3000); // 999 after the error: not moved, the main form's monitor not taken
    EXPECT_THROW(Restore(form, false, twoMonitors(), failing("Left")), ERegistryException);
    EXPECT_THROW(Restore(form, false, twoMonitors(), failing("State")), ERegistryException);
}

TEST(Placement, MonitorOfARectangle)
{
    const QList<QRect> monitors{kLeftMonitor, kRightMonitor};
    EXPECT_EQ(MonitorOf(QRect(100, 100, 10, 10), monitors), 0);
    EXPECT_EQ(MonitorOf(QRect(1900, 100, 100, 10), monitors), 1);
    EXPECT_EQ(MonitorOf(QRect(5000, 100, 10, 10), monitors), 1);
    EXPECT_EQ(MonitorOf(QRect(-500, -500, 10, 10), monitors), 0);
}

// ---- placement of a real form through the store ---------------------------------------

TEST_F(SettingsComponent, AFormComesBackWhereItWas)
{
    QWidget form;
    form.move(40, 50);
    form.resize(320, 240);
    settings.SetSection(QStringLiteral("Report Window"));
    settings.SaveFormPlacement(&form);
    RegistryKey k;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QStringLiteral("software\\Quorvex\\Vantrel\\Report Window"), KEY_READ, k),
              RegStatus::Ok);
    QStringList names;
    k.valueNames(names);
    EXPECT_EQ(names, (QStringList{"Monitor", "Left", "Top", "Width", "Height", "State"}));
    EXPECT_EQ(k.dwordValue(QStringLiteral("Monitor")), 999u); // the offscreen platform has one screen
    EXPECT_EQ(k.dwordValue(QStringLiteral("Width")), 320u);

    // Saved maximised: the normal placement of the last normal save stays.
    form.setWindowState(Qt::WindowMaximized);
    settings.SaveFormPlacement(&form);
    EXPECT_EQ(k.dwordValue(QStringLiteral("State")), 2u);
    EXPECT_EQ(k.dwordValue(QStringLiteral("Left")), 40u);

    QWidget other;
    other.move(0, 0);
    other.resize(100, 100);
    settings.RestoreFormPlacement(&other, false);
    EXPECT_EQ(other.pos(), QPoint(40, 50));
    EXPECT_EQ(other.size(), QSize(320, 240));
    EXPECT_TRUE(other.windowState().testFlag(Qt::WindowMaximized));

    // A dialog stores and restores its position only.
    QWidget dialog;
    dialog.setProperty("borderStyle", QStringLiteral("bsDialog"));
    dialog.move(7, 8);
    dialog.resize(200, 100);
    settings.SetSection(QStringLiteral("Dialog"));
    settings.SaveFormPlacement(&dialog);
    dialog.move(0, 0);
    dialog.resize(210, 110);
    settings.RestoreFormPlacement(&dialog, false);
    EXPECT_EQ(dialog.pos(), QPoint(7, 8));
    EXPECT_EQ(dialog.size(), QSize(210, 110));
    EXPECT_FALSE(Registry::readString(HKEY_CURRENT_USER, QStringLiteral("software\\Quorvex\\Vantrel\\Dialog"), QStringLiteral("Width")));
    RegistryKey d;
    RegistryKey::open(HKEY_CURRENT_USER, QStringLiteral("software\\Quorvex\\Vantrel\\Dialog"), KEY_READ, d);
    d.valueNames(names);
    EXPECT_EQ(names, (QStringList{"Monitor", "Left", "Top"}));
}
