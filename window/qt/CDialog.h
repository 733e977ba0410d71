// The base of every window of the program: a dialog built from a template
// (the program's resources supply them) and run modally.
//
// - The constructor realises the template: one widget per control, placed
//   and sized by converting dialog units with the dialog font's metrics (the
//   desktop's own font, see DialogUnits::DialogFont), in the template's
//   order, which is also the tab order. Every control has a name for screen
//   readers: its text, its label's, or its window's. IDOK (the default
//   button, and Enter while it is enabled) calls OnOK(); IDCANCEL (Escape,
//   the close box) calls OnCancel(). A '&' in a control's text marks its
//   access key, as in the template's resource script: the letter after it
//   is underlined and Alt with it clicks the button. A chord no control
//   takes (Alt with a letter of no access key) beeps.
// - DoModal() runs the dialog until EndDialog(). The run is an event loop of
//   our own: unlike QDialog::exec() it does not end when the window is
//   hidden, so a window can hide (in the tray, say) and come back.
// - Every handler runs through Dispatch(), which catches a failure the
//   application means for the user (see SetFailureText), shows its text in
//   a stop box and returns to the window.
#pragma once

#include "window/DialogTemplate.h"
#include "window/qt/DialogUnits.h"
#include "window/WinConstants.h"

#include <QDialog>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QEventLoop;

class CDialog : public QDialog {
    Q_OBJECT

public:
    // owner: the window this dialog belongs to and opens centred on, which
    // takes no input while it runs. Without one the dialog is a window of
    // its own and opens centred in the screen's work area.
    explicit CDialog(int templateId, QWidget *owner = nullptr);
    ~CDialog() override;

    // Initialises the dialog (OnInitDialog), shows it and runs it until
    // EndDialog; returns EndDialog's result.
    int DoModal();
    // Initialises and shows the dialog without a run of its own.
    void Create();

    // Ends the run with result once control returns to it, and hides the
    // window.
    void EndDialog(int result);
    // The end of a main window: ends its run, and with it the program's.
    void DestroyWindow();

    QWidget *GetDlgItem(int id) const;
    QString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QString &text);
    // Moves the keyboard focus to control.
    void GotoDlgCtrl(QWidget *control);

    // The text a handler's failure is shown with, or nullopt for a failure
    // not meant for the user, which goes on out of Dispatch. The
    // application sets it once, before its first window.
    using FailureText = std::function<std::optional<QString>(const std::exception &)>;
    static void SetFailureText(FailureText failureText);

    const DialogTemplate &Template() const { return m_template; }
    const DialogUnits &Units() const { return m_units; }

signals:
    // The window was minimized, maximized or restored: the size message.
    void sized(Qt::WindowStates states);
    // A key chord reached the window that no control took (after the beep).
    void chordRefused();

protected:
    // Runs before the window shows. Returns true to put the focus on the
    // first control with a tab stop, false when it has placed it itself.
    virtual bool OnInitDialog();
    virtual void OnOK(); // EndDialog(IDOK)
    virtual void OnCancel(); // EndDialog(IDCANCEL)

    // Runs handler; a failure out of it that FailureText names is shown in
    // a stop box.
    void Dispatch(const std::function<void()> &handler);

    // A handler method of a derived dialog as a slot that runs through
    // Dispatch: connect(button, &QPushButton::clicked, this, Handler(&D::OnX)).
    template <class D, class... Args> auto Handler(void (D::*handler)(Args...))
    {
        return [this, handler](Args... args) {
            Dispatch([&] { (static_cast<D *>(this)->*handler)(std::forward<Args>(args)...); });
        };
    }

    void accept() override;
    void reject() override;
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static FailureText s_failureText;
    void CreateControls();
    QString WindowName() const; // the caption, else the program's name
    bool InitDialog(); // false when the dialog ended while initialising
    void PlaceWindow();

    const DialogTemplate &m_template;
    DialogUnits m_units;
    int m_nFrame; // the drawn frame of a dialog without a title bar
    std::vector<std::pair<int, QWidget *>> m_controls; // in template order
    QEventLoop *m_pLoop = nullptr;
    bool m_bEnded = false;
    int m_nResult = -1;
};
