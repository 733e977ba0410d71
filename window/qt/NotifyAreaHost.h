// The desktop side of the notification area, behind an interface so that a
// test can stand in for the desktop.
#pragma once

#include <functional>
#include <memory>

class QIcon;
class QString;

// What a desktop reports of the mouse over an icon. Desktops report whole
// clicks, not presses and releases; a double click comes as a click followed
// by LeftDoubleClick.
enum class TrayMouse {
    Move,
    LeftClick,
    LeftDoubleClick,
    RightClick,
    MiddleClick,
};

class NotifyAreaHost {
public:
    // One icon in the area; destroying it takes the icon away.
    class Icon {
    public:
        virtual ~Icon() = default;
    };
    using MouseHandler = std::function<void(TrayMouse)>;

    virtual ~NotifyAreaHost() = default;

    // Puts the icon with its tip (empty: none) into the area and reports every
    // mouse action over it to onMouse until the Icon is destroyed. Null when
    // there is no area or it would not take the icon.
    virtual std::unique_ptr<Icon> Add(const QIcon &icon, const QString &tip, MouseHandler onMouse) = 0;
};

// The desktop's own notification area, through QSystemTrayIcon.
NotifyAreaHost &DesktopNotifyArea();
