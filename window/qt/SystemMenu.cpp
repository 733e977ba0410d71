#include "window/qt/SystemMenu.h"

#include "window/CMenu.h"

#include "l10n/Translate.h"
#include "window/qt/TextDirection.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <QWindow>

namespace {

// What the state of the window allows, as the title bar's menu has it: a
// normal window cannot be restored, a minimized one not minimized or sized,
// a maximized one not maximized, moved or sized.
bool AllowedInState(unsigned id, Qt::WindowStates states)
{
    const bool minimized = states & Qt::WindowMinimized;
    const bool maximized = states & Qt::WindowMaximized;
    switch (id) {
    case SC_RESTORE:
        return minimized || maximized;
    case SC_MOVE:
        return !maximized;
    case SC_SIZE:
        return !minimized && !maximized;
    case SC_MINIMIZE:
        return !minimized;
    case SC_MAXIMIZE:
        return !maximized;
    }
    return true;
}

constexpr unsigned kGrayBits = MF_GRAYED | MF_DISABLED;

// The application's style, drawing the menu's items in the menu's own
// direction. A painter's text runs in the application's direction, right
// to left in Arabic and Hebrew, whatever the widget's: "About
// Brindlewick..." would be drawn "...About Brindlewick", aligned right.
class LeftToRightMenuStyle final : public QProxyStyle {
public:
    explicit LeftToRightMenuStyle(QObject *menu)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        setParent(menu);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        const Qt::LayoutDirection before = painter->layoutDirection();
        painter->setLayoutDirection(option->direction);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->setLayoutDirection(before);
    }
};

} // namespace

SystemMenu::SystemMenu(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_menu(new QMenu(window))
{
    KeepLeftToRight(m_menu);
    m_menu->setStyle(new LeftToRightMenuStyle(m_menu));
    m_items = {
        { SC_RESTORE, QString::fromUtf8(Tr("&Restore")), false, 0 },
        { SC_MOVE, QString::fromUtf8(Tr("&Move")), false, 0 },
        { SC_SIZE, QString::fromUtf8(Tr("&Size")), false, 0 },
        { SC_MINIMIZE, QString::fromUtf8(Tr("Mi&nimize")), false, 0 },
        { SC_MAXIMIZE, QString::fromUtf8(Tr("Ma&ximize")), false, 0 },
        { 0, QString(), true, 0 },
        { SC_CLOSE, QString::fromUtf8(Tr("&Close\tAlt+F4")), false, 0 },
    };

    // The menu key and Shift+F10 open the menu under the window's top left
    // corner, where the title bar's menu would drop down.
    for (const QKeySequence &keys : { QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10) }) {
        auto *shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, this,
            [this] { TrackPopupMenu(m_window->mapToGlobal(QPoint(0, 0))); });
    }
    window->installEventFilter(this);
}

bool SystemMenu::AppendMenu(unsigned flags, unsigned id, const QString &text)
{
    const unsigned kind = flags & ~kGrayBits;
    if (kind == MF_SEPARATOR) {
        m_items.push_back({ 0, QString(), true, flags & kGrayBits });
        return true;
    }
    if (kind != MF_STRING)
        return false;
    m_items.push_back({ id, text, false, flags & kGrayBits });
    return true;
}

int SystemMenu::EnableMenuItem(unsigned item, unsigned enable)
{
    Item *target = nullptr;
    if (enable & MF_BYPOSITION) {
        if (item < m_items.size())
            target = &m_items[item];
    } else {
        for (Item &candidate : m_items) {
            if (!candidate.separator && candidate.id == item) {
                target = &candidate;
                break;
            }
        }
    }
    if (!target)
        return -1;
    const int previous = static_cast<int>(target->state);
    target->state = enable & kGrayBits;
    return previous;
}

void SystemMenu::TrackPopupMenu(const QPoint &globalPos)
{
    m_menu->clear();
    const Qt::WindowStates states = m_window->windowState();
    for (const Item &item : m_items) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.text);
        action->setEnabled(!(item.state & kGrayBits) && AllowedInState(item.id, states));
        const unsigned id = item.id;
        // Queued, so that the menu is closed before the command runs.
        connect(
            action, &QAction::triggered, this, [this, id] { emit commanded(id); }, Qt::QueuedConnection);
    }
    m_menu->popup(globalPos);
}

bool SystemMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Context menu requests reach the window from any child that has no
    // menu of its own.
    if (watched == m_window && event->type() == QEvent::ContextMenu) {
        const auto *request = static_cast<QContextMenuEvent *>(event);
        TrackPopupMenu(request->reason() == QContextMenuEvent::Mouse ? request->globalPos()
                                                                     : m_window->mapToGlobal(QPoint(0, 0)));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

SystemMenu *GetSystemMenu(QWidget *window)
{
    if (!window || !window->isWindow())
        return nullptr;
    const Qt::WindowFlags flags = window->windowFlags();
    if (!(flags & Qt::WindowSystemMenuHint) || (flags & Qt::FramelessWindowHint))
        return nullptr;
    if (auto *menu = window->findChild<SystemMenu *>(QString(), Qt::FindDirectChildrenOnly))
        return menu;
    return new SystemMenu(window);
}

bool DefaultSysCommand(QWidget *window, unsigned command)
{
    if (!window || !window->isWindow())
        return false;
    switch (command & 0xFFF0) {
    case SC_RESTORE: {
        // Shown first: a window hidden while minimized comes back iconified,
        // and only then is it restored. A maximized window that was
        // minimized returns maximized.
        Qt::WindowStates states = window->windowState();
        if (states & Qt::WindowMinimized)
            states &= ~Qt::WindowMinimized;
        else
            states &= ~(Qt::WindowMaximized | Qt::WindowFullScreen);
        window->show();
        window->setWindowState(states);
        return true;
    }
    case SC_MOVE: {
        QWindow *handle = window->windowHandle();
        return handle && handle->startSystemMove();
    }
    case SC_MINIMIZE:
        window->showMinimized();
        return true;
    case SC_CLOSE:
        window->close();
        return true;
    }
    return false;
}

// --- CMenu on Qt: the handle is the SystemMenu ---------------------------

bool CMenu::AppendMenu(unsigned flags, unsigned id, std::string_view text)
{
    auto *menu = static_cast<SystemMenu *>(m_hMenu);
    return menu
        && menu->AppendMenu(flags, id, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int CMenu::EnableMenuItem(unsigned item, unsigned enable)
{
    auto *menu = static_cast<SystemMenu *>(m_hMenu);
    return menu ? menu->EnableMenuItem(item, enable) : -1;
}
