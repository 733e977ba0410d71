#include "ui/TransformWatch.h"

#include "files/posix/SignalCleanup.h"
#include "ui/ProgressDlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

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
    InputBlocker(QWidget *owner, const std::unique_ptr<CProgressDlg> &dlg)
        : m_pOwner(owner->window())
        , m_dlg(dlg)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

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
        const CProgressDlg *dlg = m_dlg.get();
        if (!dlg)
            return false;
        if (watched->isWidgetType()) {
            const auto *widget = static_cast<const QWidget *>(watched);
            return widget == dlg || dlg->isAncestorOf(widget);
        }
        return watched == dlg->windowHandle();
    }

    QWidget *m_pOwner;
    const std::unique_ptr<CProgressDlg> &m_dlg;
};

} // namespace

CTransformWatch::CTransformWatch(QWidget *owner, const QString &fileName, Clock clock)
    : m_pOwner(owner)
    , m_strName(fileName)
    , m_clock(std::move(clock))
{
    ++s_nWatching;
    if (!m_clock) {
        m_timer.start();
        m_clock = [this] { return m_timer.elapsed(); };
    }
}

CTransformWatch::~CTransformWatch()
{
    if (m_pDlg)
        m_pDlg->hide();
    if (m_pBlocker) {
        // Input that came in since the last buffer (during the final flush
        // and rename) is dropped too, instead of reaching the owner now.
        QCoreApplication::processEvents();
    }
    m_pBlocker.reset();
    m_pDlg.reset();
    --s_nWatching;
    // The file is undone or replaced by now, whole.
    if (const int signal = EndingSignalCame())
        EndBySignal(signal);
}

bool CTransformWatch::OnProgress(std::uint64_t done, std::uint64_t total)
{
    const qint64 now = m_clock();
    if (now - m_nLastPumpMs < kPumpEveryMs)
        return true;
    m_nLastPumpMs = now;
    // After an ending signal the file is undone, and the program ends
    // once it is (the destructor).
    if (EndingSignalCame() != 0)
        return false;

    // Installed only now: before the first buffer the transform may show a
    // message box of its own, which must take input.
    if (!m_pBlocker)
        m_pBlocker = std::make_unique<InputBlocker>(m_pOwner, m_pDlg);

    // No window for the last buffer: only the flush and the rename are left.
    if (!m_pDlg && now >= kShowAfterMs && done < total) {
        m_pDlg = std::make_unique<CProgressDlg>(m_pOwner, m_strName);
        m_pDlg->SetProgress(done, total);
        m_pDlg->show();
    } else if (m_pDlg) {
        m_pDlg->SetProgress(done, total);
    }

    QCoreApplication::processEvents();
    return EndingSignalCame() == 0 && !(m_pDlg && m_pDlg->IsCancelled());
}
