#pragma once
// Window messages between our own windows and threads, as Qt events: message
// number msg (WM_USER and above) travels as event type QEvent::User +
// (msg - WM_USER), so 0x401 is User + 1 and 0x464 is User + 100. A window
// handles them in event() by type and reads the parameters from the
// TMessageEvent.

#include <QEvent>

#include <cstdint>

class QObject;

namespace plat {

constexpr int WM_USER = 0x400;

constexpr QEvent::Type userEventType(int msg) { return QEvent::Type(QEvent::User + (msg - WM_USER)); }

class TMessageEvent : public QEvent {
public:
    TMessageEvent(int msg, intptr_t wParam, intptr_t lParam)
        : QEvent(userEventType(msg)), Msg(msg), WParam(wParam), LParam(lParam)
    {
    }

    int Msg;
    intptr_t WParam;
    intptr_t LParam;
    // What a handler answers to sendMessage.
    intptr_t Result = 0;
};

// Queues the message for the target's thread and returns at once; safe from
// any thread. A message to a target deleted before delivery is dropped.
void postMessage(QObject* target, int msg, intptr_t wParam = 0, intptr_t lParam = 0);

// Delivers the message now and returns the handler's Result; call on the
// target's thread.
intptr_t sendMessage(QObject* target, int msg, intptr_t wParam = 0, intptr_t lParam = 0);

} // namespace plat
