// Finds the modal windows that a test's action opens, records what they
// show and answers them as a user would.
//
// Construct one before the action; while it lives it looks for
// QApplication::activeModalWidget() every few milliseconds, records the
// window and hands it to the answer, which must close it (or leave it open
// on purpose: it is not answered twice while it stays up).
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
    QPointer<QWidget> m_pAnswering; // the window being answered, while it is up
    bool m_bBusy = false;
    std::vector<ModalSeen> m_seen;
};

// Top-level windows that are still shown.
QList<QWidget *> VisibleWindows();
