// Window messages between the window layer and the program's windows.
//
// The tray icon reports the mouse, the window menu reports its commands and
// a window reports its own size changes as numbered messages, carried to the
// window as a WindowMessage event. A window handles them by overriding
// QObject::event() and dispatching on message; what it leaves in result is
// what SendMessage returns.
#pragma once

#include <QEvent>
#include <Qt>

#include "window/WinConstants.h"

#include <cstdint>

class QObject;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class WindowMessage : public QEvent {
public:
    WindowMessage(unsigned message, WPARAM wParam, LPARAM lParam);

    // The event type every WindowMessage carries.
    static QEvent::Type EventType();

    const unsigned message;
    const WPARAM wParam;
    const LPARAM lParam;
    LRESULT result = 0;
};

// Delivers the message at once; returns the handler's result, 0 when nothing
// handled it or window is null.
LRESULT SendMessage(QObject *window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Queues the message for the window's event loop. A window destroyed before
// then never sees it.
void PostMessage(QObject *window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// The WM_SIZE kind for a window state.
unsigned SizeKind(Qt::WindowStates states);
