#include "Messages.h"

#include <QCoreApplication>
#include <QObject>

namespace plat {

void postMessage(QObject* target, int msg, intptr_t wParam, intptr_t lParam)
{
    if (target)
        QCoreApplication::postEvent(target, new TMessageEvent(msg, wParam, lParam));
}

intptr_t sendMessage(QObject* target, int msg, intptr_t wParam, intptr_t lParam)
{
    if (!target)
        return 0;
    TMessageEvent event(msg, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.Result;
}

} // namespace plat
