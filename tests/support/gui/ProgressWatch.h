// Looks at the progress window while a transform runs: its widget, the
// backend's ProgressPane.
#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class ProgressPane;
class QPushButton;

// Looks at the screen each time the transform lets events through (a zero
// timer fires then) and can act there as the user would.
class ProgressWatch : public QObject {
public:
    ProgressWatch();

    std::function<void()> atFirstLook; // runs once, at the first chance
    std::function<void(ProgressPane *)> onWindow; // runs once, after a few looks at the window
    QList<int> bars; // the bar at each look at the window

protected:
    // Each look at the window, before its bar is added to bars.
    virtual void Seen(ProgressPane *) { }

private:
    void Look();

    QTimer m_timer;
};

// The progress window's Cancel button, or null.
QPushButton *CancelButton(ProgressPane *dlg);
