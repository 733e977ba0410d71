// Finds the modal windows that a test's action opens, records what they
// show and answers them as a user would.
//
// Construct one before the action; while it lives it looks for
// QApplication::activeModalWidget() every few milliseconds, records the
// window and hands it to the answer, which should close it. A new dialog
// window that is not modal is found and answered too, and recorded as such,
// so that a missing modality fails a test instead of hanging it. A window that
// its answer leaves up is not answered twice; after a few seconds it is
// rejected, so that a failing test fails instead of hanging.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

struct ModalSeen {
    bool modal = true; // false: a new window that does not block the others
    QString className; // QMessageBox, QFileDialog, CReadyDlg, ...
    QString caption; // window title
    QStringList texts; // a box's text, or every non-empty label of a dialog
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    Qt::WindowFlags flags;
    QWidget *owner = nullptr;
    QRect geometry; // the window's, when it was seen
    QRect ownerGeometry; // its owner's window, then
};

class ModalWatcher : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget *modal)>;

    explicit ModalWatcher(Answer answer = PressEnter);
    ~ModalWatcher() override;

    const std::vector<ModalSeen> &seen() const { return m_seen; }

    // The usual answers.
    static void PressEnter(QWidget *modal);
    static void PressEscape(QWidget *modal);
    static void ClickOk(QWidget *modal); // the OK button of a box or a dialog

private:
    void Poll();

    Answer m_answer;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_shownBefore; // windows up when the watch began
    QPointer<QWidget> m_pAnswering; // the window being answered, while it is up
    int m_nPollsLeftOpen = 0;
    bool m_bBusy = false;
    std::vector<ModalSeen> m_seen;
};

// Top-level windows that are still shown.
QList<QWidget *> VisibleWindows();

// Lets the program handle everything it has queued for itself (posted
// events, queued calls, zero timers, the window system's events) and returns
// once nothing is left: what a test then finds undone, such as no box in
// seen(), was not going to happen, however fast or slow the machine. Gives
// up after 1000 rounds, for a zero timer that keeps restarting.
void SettleEvents();
