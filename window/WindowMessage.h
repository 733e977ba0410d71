// Window messages between our platform layer and the program's windows.
//
// The tray icon reports the mouse, the window menu reports its commands and
// a window reports its own size changes as numbered messages, carried to the
// window as a WindowMessage event. A window handles them by overriding
// QObject::event() and dispatching on message; what it leaves in result is
// what SendMessage returns.
#pragma once

#include <QEvent>
#include <Qt>

#include <cstdint>

class QObject;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr unsigned WM_SIZE = 0x0005; // wParam: a SIZE_ kind; lParam: width, height
inline constexpr unsigned WM_SYSCOMMAND = 0x0112; // wParam: an SC_ command or a window's own menu id
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203; // the second press of a double click
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr unsigned WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned WM_MBUTTONUP = 0x0208;
inline constexpr unsigned WM_USER = 0x0400; // first number a window may give a message of its own

// Kinds of WM_SIZE.
inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;
inline constexpr unsigned SIZE_MAXIMIZED = 2;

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

inline LPARAM MAKELPARAM(unsigned low, unsigned high)
{
    return static_cast<LPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
inline unsigned LOWORD(LPARAM value)
{
    return static_cast<unsigned>(value) & 0xFFFFu;
}
inline unsigned HIWORD(LPARAM value)
{
    return (static_cast<unsigned>(value) >> 16) & 0xFFFFu;
}
