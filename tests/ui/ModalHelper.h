// Answers a modal dialog from inside its run, as a user would: a timer looks
// for the dialog and, once it is up, acts on it. Whatever the action leaves
// open is closed a while later, so that a failing test ends instead of
// waiting forever.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

inline void WhenModal(std::function<void(QWidget *)> action, int timeoutMs = 5000)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(timeoutMs / 10);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, action = std::move(action)] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal && --*ticks > 0)
            return;
        timer->stop();
        timer->deleteLater();
        if (!modal)
            return;
        action(modal);
        // A dialog that the action did not end is closed, once its run has
        // had time to end otherwise.
        QTimer::singleShot(2000, modal, [modal] {
            if (modal->isVisible())
                modal->close();
        });
    });
    timer->start();
}
