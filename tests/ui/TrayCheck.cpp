// A manual check on a real desktop: the main window's tray icon and window
// menu, with the desktop's own notification area. Prints every mouse action
// the area reports over the icon and every window-menu command the window
// gets, then its state, so that a run under Xvfb with a tray host can be
// followed; tray-check.sh runs it so.
#include "ui/CCipherDlg.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/NotifyArea.h"
#include "window/qt/NotifyAreaHost.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>

namespace {

const char *MouseName(TrayMouse mouse)
{
    switch (mouse) {
    case TrayMouse::Move:
        return "move";
    case TrayMouse::LeftClick:
        return "left click";
    case TrayMouse::LeftDoubleClick:
        return "left double click";
    case TrayMouse::RightClick:
        return "right click";
    case TrayMouse::MiddleClick:
        return "middle click";
    }
    return "?";
}

// The desktop's area, telling of each mouse action before the window has it.
class TracedArea : public NotifyAreaHost {
public:
    std::unique_ptr<Icon> Add(const QIcon &icon, const QString &tip, MouseHandler onMouse) override
    {
        return DesktopNotifyArea().Add(icon, tip, [onMouse = std::move(onMouse)](TrayMouse mouse) {
            std::printf("tray: %s\n", MouseName(mouse));
            std::fflush(stdout);
            onMouse(mouse);
        });
    }
};

class Trace : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show
            || event->type() == QEvent::Hide) {
            const auto *w = static_cast<QWidget *>(watched);
            std::printf("%s: visible %d minimized %d\n",
                event->type() == QEvent::Show       ? "show"
                    : event->type() == QEvent::Hide ? "hide"
                                                    : "state",
                w->isVisible(), w->isMinimized());
        }
        std::fflush(stdout);
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("notification area: %s\n", QSystemTrayIcon::isSystemTrayAvailable() ? "yes" : "no");
    TracedArea area;
    SetNotifyAreaHost(&area);
    CCipherDlg window;
    Trace trace;
    QtWindow(window)->installEventFilter(&trace);
    QObject::connect(QtWindow(window), &DialogWindow::sysCommand, [](unsigned command) {
        std::printf("window-menu command 0x%04X\n", command);
        std::fflush(stdout);
    });
    window.DoModal();
    return 0;
}
