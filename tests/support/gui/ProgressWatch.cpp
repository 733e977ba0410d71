/*
 * Samples the progress bar from a zero timer that fires whenever events are processed, and runs
 * the test's callbacks from there.
 */
#include "tests/support/gui/ProgressWatch.h"
#include "window/qt/ProgressPane.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

ProgressWatch::ProgressWatch()
{
    connect(&m_timer, &QTimer::timeout, this, &ProgressWatch::Look);
    m_timer.start(0);
}

void ProgressWatch::Look()
{
    // The callback is emptied before it runs, so an event loop inside it cannot call it again
    // through Look.
    if (atFirstLook)
        std::exchange(atFirstLook, nullptr)();
    auto *dlg = qobject_cast<ProgressPane *>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible())
        return;
    const int bar = dlg->findChild<QProgressBar *>()->value();
    Seen(dlg);
    bars << bar;
    if (onWindow && bars.size() >= 3)
        std::exchange(onWindow, nullptr)(dlg);
}

QPushButton *CancelButton(ProgressPane *dlg)
{
    for (auto *button : dlg->findChildren<QPushButton *>()) {
        if (QString(button->text()).remove(u'&') == QLatin1String("Cancel"))
            return button;
    }
    return nullptr;
}
