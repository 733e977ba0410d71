/*
 * Polls on a timer for the window a test's action brings up, notes what it shows and passes it to
 * the answer callback. The timer fires from whichever event loop is running, so it also works
 * inside a dialog's own loop while the action is still blocked there. A window is recorded before
 * it is answered, because the answer may close or destroy it. The ready-made answers send key and
 * mouse events through QTest.
 */
#include "tests/support/gui/ModalWatcher.h"

#include "window/qt/DialogWindow.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

ModalWatcher::ModalWatcher(Answer answer)
    : m_answer(std::move(answer))
{
    // Remembered so that Poll does not take a dialog already up for a new one; this limits only
    // the search for non-modal windows.
    for (QWidget *w : VisibleWindows())
        m_shownBefore << w;
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Poll);
    m_timer.start();
}

ModalWatcher::~ModalWatcher() = default;

void ModalWatcher::Poll()
{
    if (m_pAnswering && !m_pAnswering->isVisible())
        m_pAnswering = nullptr; // closed: if it comes back, it is answered again
    QWidget *modal = QApplication::activeModalWidget();
    bool isModal = true;
    if (!modal) {
        for (QWidget *w : VisibleWindows()) {
            if (qobject_cast<QDialog *>(w) && !m_shownBefore.contains(w)) {
                modal = w;
                isModal = false;
                break;
            }
        }
    }
    // An answer may run the event loop and so re-enter Poll; the flag keeps that inner call from
    // starting another answer.
    if (m_bBusy || !modal || !modal->isVisible())
        return;
    if (m_pAnswering == modal) {
        // Left open by its answer: give up on it after a while.
        if (++m_nPollsLeftOpen == 300) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
        return;
    }
    m_bBusy = true;

    ModalSeen seen;
    seen.modal = isModal;
    seen.className = WindowClassName(modal);
    seen.caption = modal->windowTitle();
    seen.flags = modal->windowFlags();
    seen.owner = modal->parentWidget();
    seen.geometry = modal->frameGeometry();
    if (seen.owner)
        seen.ownerGeometry = seen.owner->window()->frameGeometry();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.texts << box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
    } else {
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                seen.texts << label->text();
        }
    }
    m_seen.push_back(seen);

    m_pAnswering = modal;
    m_nPollsLeftOpen = 0;
    m_answer(modal);
    m_bBusy = false;
}

void ModalWatcher::PressEnter(QWidget *modal)
{
    QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
    QTest::keyClick(target, Qt::Key_Return);
}

void ModalWatcher::PressEscape(QWidget *modal)
{
    QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
    QTest::keyClick(target, Qt::Key_Escape);
}

void ModalWatcher::ClickOk(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        return;
    }
    for (QPushButton *button : modal->findChildren<QPushButton *>()) {
        // The mnemonic mark is dropped first, so "&OK" matches as well; without a match nothing is
        // clicked.
        if (QString(button->text()).remove(u'&') == QLatin1String("OK")) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
}

QList<QWidget *> VisibleWindows()
{
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            shown << w;
    }
    return shown;
}

void SettleEvents()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        // processEvents returns false when it handled nothing, which ends the rounds early.
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}
