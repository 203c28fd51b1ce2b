#include "FilterUnit.h"

#include "CommonRoutines.h"
#include "EasyRegistry.h"
#include "INIStringList.h"
#include "MessageText.h"

#include <memory>

FilterUnit::TBrowserFilters& BrowserFilters()
{
    static FilterUnit::TBrowserFilters filters;
    return filters;
}

void CreateBrowserFilters(const QString& source, bool addDefaults, TRegistry* settings)
{
    ReadBrowserFilters(source, addDefaults, settings);
}

namespace {

void readText(const QString& source, FilterUnit::TBrowserFilters& list)
{
    TINIStringList ini;
    ini.SetText((source + QStringLiteral("\r\n")).toUtf8());
    QByteArray name;
    QByteArray value;
    for (bool more = ini.FirstPair(name, value); more; more = ini.NextPair(name, value)) {
        const QByteArray key = name.toUpper();
        const QString text = UTF8OrAnsiToWide(value);
        if (key == "NAME") {
            list.push_back({});
            list.back().Name = text;
            continue;
        }
        if (list.empty())
            continue;
        FilterUnit::TBrowserFilter& f = list.back();
        if (key == "USER")
            f.User = text;
        else if (key == "WHERECLAUSE")
            f.WhereClause = text;
        else if (key == "ORDERBYCLAUSE")
            f.OrderByClause = text;
        else if (key == "ISDEFAULT")
            f.IsDefault = text.trimmed().toInt() != 0;
    }
}

void readSettings(TRegistry& registry, FilterUnit::TBrowserFilters& list)
{
    const QString missing(QChar(0));
    const QString saved = registry.Section();
    for (int n = 1;; ++n) {
        registry.SetSection(QStringLiteral("Filters\\") + QString::number(n));
        const QString name = registry.ReadValue(QStringLiteral("Name"), Variant(missing)).toString();
        if (name == missing)
            break;
        FilterUnit::TBrowserFilter f;
        f.Name = name;
        f.User = registry.ReadValue(QStringLiteral("User"), Variant(QString())).toString();
        f.WhereClause = registry.ReadValue(QStringLiteral("WhereClause"), Variant(QString())).toString();
        f.OrderByClause = registry.ReadValue(QStringLiteral("OrderByClause"), Variant(QString())).toString();
        f.IsDefault = registry.ReadValue(QStringLiteral("IsDefault"), Variant(false)).toBool();
        list.push_back(f);
    }
    registry.SetSection(saved);
}

} // namespace

void ReadBrowserFilters(const QString& source, bool addDefaults, TRegistry* settings)
{
    FilterUnit::TBrowserFilters& list = BrowserFilters();
    list.clear();
    if (source != QLatin1String("*")) {
        readText(source, list);
    } else if (IsSwitchSet(QStringLiteral("LOADREGISTRYSETTINGS"))) {
        if (settings) {
            readSettings(*settings, list);
        } else {
            TRegistry registry;
            registry.SetCompanyName(QStringLiteral("Quorvex"));
            registry.SetProductName(QStringLiteral("Dravik"));
            readSettings(registry, list);
        }
    }
    if (addDefaults && list.empty())
        AddDefaultBrowserFilters(list);
}

const FilterUnit::TBrowserFilter* GetBrowserFilter(const FilterUnit::TBrowserFilters& list, int index)
{
    return index >= 0 && index < int(list.size()) ? &list[size_t(index)] : nullptr;
}

void AddDefaultBrowserFilters(FilterUnit::TBrowserFilters& list)
{
    const QString order = QStringLiteral("decode(owner, user, 0, 1),\r\nowner,\r\nobject_name");
    list.clear();
    list.push_back({QStringLiteral("All objects"), QString(), order, QString(), true});
    list.push_back({QStringLiteral("All non-system objects"), QStringLiteral("owner not in ('SYS', 'SYSTEM')"), order,
                    QString(), false});
    list.push_back({QStringLiteral("My objects"), QStringLiteral("owner = user"), order, QString(), false});
    list.push_back({QStringLiteral("My objects + sys.packages"),
                    QStringLiteral("owner = user\r\nor (owner = 'SYS' and object_type = 'PACKAGE')"), order, QString(),
                    false});
    list.push_back({QStringLiteral("My invalid objects"), QStringLiteral("owner = user\r\nand status = 'INVALID'"),
                    order, QString(), false});
    list.push_back({QStringLiteral("All objects modified today"), QStringLiteral("last_ddl_time >= trunc(sysdate)"),
                    order, QString(), false});
}
