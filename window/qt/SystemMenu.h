// The window menu.
//
// On X11 the window manager owns the menu of the title bar and a program
// cannot add to it, so a window carries the equivalent as its own context
// menu: a right click on the window, the menu key or Shift+F10 open it. It
// starts with the standard items (Restore, Move, Size, Minimize, Maximize, a
// separator, Close); the window may append items and gray any of them. A
// chosen item is reported by commanded(), once the menu has closed;
// DefaultSysCommand carries out the standard ones.
#pragma once

#include "window/WinConstants.h"

#include <QObject>
#include <QString>

#include <vector>

class QEvent;
class QMenu;
class QPoint;
class QWidget;

class SystemMenu : public QObject {
    Q_OBJECT

public:
    // Appends a separator (MF_SEPARATOR) or a text item (MF_STRING) with its
    // command; MF_GRAYED and MF_DISABLED may come with either. The text may
    // mark its access key with '&'. False for anything else.
    bool AppendMenu(unsigned flags, unsigned id = 0, const QString &text = QString());

    // Enables (MF_ENABLED) or grays (MF_GRAYED, MF_DISABLED) the item with
    // command item, or at position item counted from 0 with MF_BYPOSITION.
    // Returns the item's previous MF_GRAYED and MF_DISABLED bits, -1 when
    // there is no such item.
    int EnableMenuItem(unsigned item, unsigned enable);

    // Opens the menu at a point of the screen, its standard items enabled as
    // the window's state allows.
    void TrackPopupMenu(const QPoint &globalPos);

signals:
    // An item was chosen: its command, after the menu has closed.
    void commanded(unsigned command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SystemMenu(QWidget *window);
    friend SystemMenu *GetSystemMenu(QWidget *window);

    struct Item {
        unsigned id;
        QString text;
        bool separator;
        unsigned state; // MF_GRAYED and MF_DISABLED as the window set them
    };

    QWidget *m_window;
    QMenu *m_menu;
    std::vector<Item> m_items;
};

// The window's own menu, made with the standard items on first use; null
// when the window has none (a child widget, or a window without the system
// menu hint, such as a frameless one).
SystemMenu *GetSystemMenu(QWidget *window);

// The default processing of a window-menu command for a top-level widget:
// SC_RESTORE, SC_MOVE, SC_MINIMIZE and SC_CLOSE (the low four bits of the
// command are ignored). Returns whether it was carried out; a move is not
// where the window system cannot start one.
bool DefaultSysCommand(QWidget *window, unsigned command);
