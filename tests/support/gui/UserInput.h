// Input sent to windows as the desktop sends it.
#pragma once

#include <Qt>

class QMenu;
class QMimeData;
class QWidget;

struct DragResult {
    bool enterAccepted = false;
    bool moveAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Enter, move and drop at the centre of widget, each sent to it.
DragResult Drag(QWidget *widget, const QMimeData &data, Qt::DropActions actions);

// A left click on the centre of widget, through its window, so that a modal
// window elsewhere keeps it from arriving as it would a user's click.
void ClickInWindow(QWidget *widget);

// The popup menu that is open, once one is; nullptr when none opens.
QMenu *OpenedMenu();
