#include "window/qt/WindowMessage.h"

#include <QCoreApplication>
#include <QObject>

WindowMessage::WindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType())
    , message(message)
    , wParam(wParam)
    , lParam(lParam)
{
}

QEvent::Type WindowMessage::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LRESULT SendMessage(QObject *window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return 0;
    WindowMessage event(message, wParam, lParam);
    QCoreApplication::sendEvent(window, &event);
    return event.result;
}

void PostMessage(QObject *window, unsigned message, WPARAM wParam, LPARAM lParam)
{
    // Qt drops the events posted to an object when it is destroyed.
    if (window)
        QCoreApplication::postEvent(window, new WindowMessage(message, wParam, lParam));
}

unsigned SizeKind(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return SIZE_MINIMIZED;
    if (states & Qt::WindowMaximized)
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}
