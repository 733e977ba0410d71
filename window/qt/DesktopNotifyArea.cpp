// The desktop's notification area through QSystemTrayIcon: the XEmbed tray
// of X11 desktops, or the StatusNotifierItem host where one runs.
#include "window/qt/NotifyAreaHost.h"

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <utility>

namespace {

class DesktopIcon final : public NotifyAreaHost::Icon {
public:
    DesktopIcon(const QIcon &icon, const QString &tip, NotifyAreaHost::MouseHandler onMouse)
        : m_onMouse(std::move(onMouse))
    {
        m_tray.setIcon(icon);
        m_tray.setToolTip(tip);
        QObject::connect(
            &m_tray, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    m_onMouse(TrayMouse::LeftClick);
                    break;
                case QSystemTrayIcon::DoubleClick:
                    m_onMouse(TrayMouse::LeftDoubleClick);
                    break;
                case QSystemTrayIcon::Context:
                    m_onMouse(TrayMouse::RightClick);
                    break;
                case QSystemTrayIcon::MiddleClick:
                    m_onMouse(TrayMouse::MiddleClick);
                    break;
                case QSystemTrayIcon::Unknown:
                    break;
                }
            });
        m_tray.show();
    }

private:
    NotifyAreaHost::MouseHandler m_onMouse;
    QSystemTrayIcon m_tray; // after m_onMouse: goes first, and with it its connection
};

class DesktopArea final : public NotifyAreaHost {
public:
    std::unique_ptr<Icon> Add(const QIcon &icon, const QString &tip, MouseHandler onMouse) override
    {
        // Qt has no answer to a docking request; an area that is there is
        // taken to accept the icon.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return nullptr;
        return std::make_unique<DesktopIcon>(icon, tip, std::move(onMouse));
    }
};

} // namespace

NotifyAreaHost &DesktopNotifyArea()
{
    static DesktopArea area;
    return area;
}
