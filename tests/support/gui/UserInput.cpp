/*
 * Sends drag events and clicks to widgets and waits for popup menus, so that tests need no real
 * pointer.
 */
#include "tests/support/gui/UserInput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

DragResult Drag(QWidget *widget, const QMimeData &data, Qt::DropActions actions)
{
    const QPoint at = widget->rect().center();
    DragResult result;
    // All three events are sent even when the enter is refused, so each acceptance can be checked
    // on its own.
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &move);
    result.moveAccepted = move.isAccepted();
    QDropEvent drop(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &drop);
    result.dropAccepted = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

void ClickInWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    // The point must be in the window's coordinates, since the click goes to its native handle,
    // which exists only once the window has been created.
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

QMenu *OpenedMenu()
{
    QMenu *menu = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
        return nullptr;
    return menu;
}
