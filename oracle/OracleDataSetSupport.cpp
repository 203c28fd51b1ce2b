#include "OracleDataSetSupport.h"

#include "Exception.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <mutex>

namespace {

std::mutex hookMutex;
TDataSetMessageHook& hook()
{
    static TDataSetMessageHook h;
    return h;
}

TApplicationComponentSource& componentSource()
{
    static TApplicationComponentSource s;
    return s;
}

QObjectList applicationComponents()
{
    TApplicationComponentSource source;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        source = componentSource();
    }
    if (source)
        return source();
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->children() : QObjectList();
}

} // namespace

void SetDataSetMessageHook(TDataSetMessageHook h)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    hook() = std::move(h);
}

void DataSetMessage(const QString& message)
{
    TDataSetMessageHook h;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        h = hook();
    }
    if (h)
        h(message);
    else
        qWarning("%s", qUtf8Printable(message));
}

void SetApplicationComponentSource(TApplicationComponentSource source)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    componentSource() = std::move(source);
}

int ApplicationComponentCount()
{
    return int(applicationComponents().size());
}

QObject* ApplicationComponent(int index)
{
    const QObjectList components = applicationComponents();
    if (index < 0 || index >= components.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return components.at(index);
}
