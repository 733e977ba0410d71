// A manual check on a real desktop: the main window's tray icon and window
// menu, with the desktop's own notification area. Prints every tray and
// window-menu message the window gets, then its state, so that a run under
// Xvfb with a tray host can be followed; tray-check.sh runs it so.
#include "ui/CCipherDlg.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>

namespace {

class Trace : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == WindowMessage::EventType()) {
            const auto *m = static_cast<WindowMessage *>(event);
            std::printf("message 0x%04X wParam 0x%04llX lParam 0x%04llX\n", m->message,
                static_cast<unsigned long long>(m->wParam), static_cast<unsigned long long>(m->lParam));
        } else if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show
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
    CCipherDlg window;
    Trace trace;
    window.installEventFilter(&trace);
    window.DoModal();
    return 0;
}
