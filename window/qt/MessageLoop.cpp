// The message loop on Qt: Qt's event loop.
#include "window/MessageLoop.h"

#include "window/qt/DialogWindow.h"
#include "window/qt/ProgressPane.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <utility>

void PumpMessages()
{
    QCoreApplication::processEvents();
}

struct CTimer::Backend {
    QTimer timer;
    QMetaObject::Connection connection;
};

CTimer::CTimer()
    : m_pBackend(std::make_unique<Backend>())
{
}

CTimer::~CTimer() = default;

namespace {

void Arm(
    QTimer &timer, QMetaObject::Connection &connection, int ms, std::function<void()> onTimeout, bool once)
{
    QObject::disconnect(connection);
    timer.setSingleShot(once);
    connection = QObject::connect(&timer, &QTimer::timeout, std::move(onTimeout));
    timer.start(ms);
}

} // namespace

void CTimer::Start(int ms, std::function<void()> onTimeout)
{
    Arm(m_pBackend->timer, m_pBackend->connection, ms, std::move(onTimeout), false);
}

void CTimer::StartOnce(int ms, std::function<void()> onTimeout)
{
    Arm(m_pBackend->timer, m_pBackend->connection, ms, std::move(onTimeout), true);
}

void CTimer::Stop()
{
    m_pBackend->timer.stop();
}

bool CTimer::IsActive() const
{
    return m_pBackend->timer.isActive();
}

struct DescriptorWatch::Backend {
    explicit Backend(int fd)
        : notifier(fd, QSocketNotifier::Read)
    {
    }
    QSocketNotifier notifier;
};

DescriptorWatch::DescriptorWatch(int fd, std::function<void()> onReadable)
    : m_pBackend(std::make_unique<Backend>(fd))
{
    QObject::connect(&m_pBackend->notifier, &QSocketNotifier::activated, std::move(onReadable));
}

DescriptorWatch::~DescriptorWatch() = default;

namespace {

bool IsUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Drops user input to everything but the progress window, and keeps the
// owner from being closed. Installed on the application, so it sees input at
// the window before any widget does.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QWidget *owner)
        : m_pOwner(owner->window())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    const QWidget *except = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            // Only the owner's: Qt closes its own small windows (tooltips)
            // through the same event.
            if (watched != m_pOwner && watched != m_pOwner->windowHandle())
                return false;
        } else if (!IsUserInput(event) || IsInProgressWindow(watched)) {
            return false;
        }
        event->ignore(); // a refused drag shows the no-drop cursor, a refused close keeps the window open
        return true;
    }

private:
    bool IsInProgressWindow(QObject *watched) const
    {
        if (!except)
            return false;
        if (watched->isWidgetType()) {
            const auto *widget = static_cast<const QWidget *>(watched);
            return widget == except || except->isAncestorOf(widget);
        }
        return watched == except->windowHandle();
    }

    QWidget *m_pOwner;
};

} // namespace

struct UserInputBlock::Backend {
    explicit Backend(QWidget *owner)
        : blocker(owner)
    {
    }
    InputBlocker blocker;
};

UserInputBlock::UserInputBlock(const CDialog &owner)
    : m_pBackend(std::make_unique<Backend>(QtWindow(owner)))
{
}

UserInputBlock::~UserInputBlock()
{
    // Input that came in since the last look (during the final flush and
    // rename) is dropped too, instead of reaching the owner now.
    QCoreApplication::processEvents();
}

void UserInputBlock::Except(const ProgressWindow *window)
{
    m_pBackend->blocker.except = window ? &window->Window() : nullptr;
}

namespace {

bool s_sessionEnding = false;

// At the session's end the session manager's "die" reaches Qt as a quit of
// the application, which first asks every window to close: during a
// transform the owner refuses (the input block), so the quit is dropped,
// the transform runs on, and the log-out waits on a program that never
// ends. Nothing else quits the program while work is under way (its input
// is blocked; a signal is an interrupt), so a quit then is the session's
// end: it is taken here, and the work stops at its next turn. A shutdown
// that is cancelled never sends "die", and the work goes on.
class SessionEndFilter : public QObject {
public:
    SessionEndFilter() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
            return false;
        s_sessionEnding = true;
        return true;
    }
};

} // namespace

// A desktop without a session manager ends the program by a signal
// (SIGTERM at log-out), which the interrupts take between buffers.
struct SessionWork::Backend {
    SessionEndFilter filter;
};

SessionWork::SessionWork(const CDialog &, std::string_view)
    : m_pBackend(std::make_unique<Backend>())
{
}

SessionWork::~SessionWork() = default;

bool SessionEnding()
{
    return s_sessionEnding;
}

void EndWithSession()
{
    std::exit(0);
}
