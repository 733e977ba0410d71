#include "window/qt/NotifyArea.h"

#include "window/qt/NotifyAreaHost.h"
#include "window/qt/WindowMessage.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Where the mouse messages of one icon go. The queued deliveries hold it
// weakly: once the icon is deleted they find it gone and deliver nothing.
struct Target {
    QPointer<QWidget> window;
    std::uint32_t id;
    std::uint32_t callbackMessage; // 0: the record had no NIF_MESSAGE
};

struct TrayIcon {
    QWidget *window; // only compared, never used: the entry goes when the window does
    std::uint32_t id;
    std::shared_ptr<const Target> target;
    std::unique_ptr<NotifyAreaHost::Icon> icon;
    QMetaObject::Connection windowGone;
};

NotifyAreaHost *g_host = nullptr;

std::vector<TrayIcon> &Icons()
{
    static std::vector<TrayIcon> icons;
    return icons;
}

NotifyAreaHost &Host()
{
    return CurrentNotifyArea();
}

std::vector<TrayIcon>::iterator Find(QWidget *window, std::uint32_t id)
{
    auto &icons = Icons();
    return std::find_if(icons.begin(), icons.end(),
        [&](const TrayIcon &icon) { return icon.window == window && icon.id == id; });
}

// The mouse messages a window would have had for one action of the desktop's.
std::vector<unsigned> MouseMessages(TrayMouse mouse)
{
    switch (mouse) {
    case TrayMouse::Move:
        return { WM_MOUSEMOVE };
    case TrayMouse::LeftClick:
        return { WM_LBUTTONDOWN, WM_LBUTTONUP };
    case TrayMouse::LeftDoubleClick:
        return { WM_LBUTTONDBLCLK, WM_LBUTTONUP };
    case TrayMouse::RightClick:
        return { WM_RBUTTONDOWN, WM_RBUTTONUP };
    case TrayMouse::MiddleClick:
        return { WM_MBUTTONDOWN, WM_MBUTTONUP };
    }
    return {};
}

// Posted, never sent: the window may delete the icon in its handler, and
// the desktop's icon must not be destroyed while it is reporting.
void Queue(const std::weak_ptr<const Target> &weak, unsigned mouse)
{
    const auto target = weak.lock();
    if (!target || !target->window || target->callbackMessage == 0)
        return;
    QMetaObject::invokeMethod(
        target->window.data(),
        [weak, mouse] {
            if (const auto current = weak.lock())
                SendMessage(current->window, current->callbackMessage, current->id, mouse);
        },
        Qt::QueuedConnection);
}

void Remove(std::vector<TrayIcon>::iterator it)
{
    QObject::disconnect(it->windowGone);
    Icons().erase(it);
}

void RemoveAllOf(QObject *window)
{
    auto &icons = Icons();
    std::erase_if(icons, [window](const TrayIcon &icon) { return icon.window == window; });
}

bool AddIcon(const NOTIFYICONDATA &data)
{
    if (Find(data.hWnd, data.uID) != Icons().end())
        return false;
    // An icon with no picture could not be clicked: the window would stay
    // hidden with no way back.
    if (!(data.uFlags & NIF_ICON) || data.hIcon.isNull())
        return false;
    const QString tip = (data.uFlags & NIF_TIP)
        ? QString::fromLocal8Bit(data.szTip, static_cast<qsizetype>(strnlen(data.szTip, sizeof data.szTip)))
        : QString();
    const std::uint32_t callbackMessage = (data.uFlags & NIF_MESSAGE) ? data.uCallbackMessage : 0;

    auto target = std::make_shared<const Target>(Target { data.hWnd, data.uID, callbackMessage });
    std::weak_ptr<const Target> weak = target;
    auto icon = Host().Add(data.hIcon, tip, [weak](TrayMouse mouse) {
        for (const unsigned message : MouseMessages(mouse))
            Queue(weak, message);
    });
    if (!icon)
        return false;

    QWidget *window = data.hWnd;
    auto windowGone = QObject::connect(window, &QObject::destroyed, [window] { RemoveAllOf(window); });
    Icons().push_back({ window, data.uID, std::move(target), std::move(icon), windowGone });
    return true;
}

bool DeleteIcon(QWidget *window, std::uint32_t id)
{
    const auto it = Find(window, id);
    if (it == Icons().end())
        return false;
    Remove(it);
    return true;
}

} // namespace

bool Shell_NotifyIcon(unsigned message, const NOTIFYICONDATA *data)
{
    if (!data || data->cbSize != NOTIFYICONDATA_V1_SIZE || !data->hWnd)
        return false;
    switch (message) {
    case NIM_ADD:
        return AddIcon(*data);
    case NIM_DELETE:
        return DeleteIcon(data->hWnd, data->uID);
    }
    return false;
}

NotifyAreaHost *SetNotifyAreaHost(NotifyAreaHost *host)
{
    return std::exchange(g_host, host);
}

NotifyAreaHost &CurrentNotifyArea()
{
    return g_host ? *g_host : DesktopNotifyArea();
}
