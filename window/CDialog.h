// The base of every window of the program: a dialog built from a template
// (the program's resources supply them) and run modally.
//
// - The constructor realises the template: one control per entry, placed
//   and sized by converting dialog units with the dialog font's metrics (the
//   desktop's own font), in the template's order, which is also the tab
//   order. Every control has a name for screen readers: its text, its
//   label's, or its window's. A '&' in a control's text marks its access
//   key; a chord no control takes beeps.
// - Every event reaches the dialog as one of its handlers, run through
//   Dispatch(): a button as OnCommand (IDOK as OnOK, the default button and
//   Enter; IDCANCEL, Escape and the close box as OnCancel), the window menu
//   as OnSysCommand, a change of state as OnSize, a click on its
//   notification-area icon as OnTrayNotify and a file dropped on it as
//   OnDropFiles. Dispatch catches a failure the application means for the
//   user (see SetFailureText), shows its text in a stop box and returns to
//   the window.
// - DoModal() runs the dialog until EndDialog(). Hiding the window does not
//   end the run, so a window can hide (in the tray, say) and come back.
//
// The window itself is the backend's (DialogWindow: a widget on Qt, an HWND
// on Win32); this class holds what every backend does the same way.
#pragma once

#include "window/CWnd.h"
#include "window/DialogTemplate.h"
#include "window/Icon.h"
#include "window/WinConstants.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CMenu;
class DialogWindow;

class CDialog {
public:
    // owner: the window this dialog belongs to and opens centred on, which
    // takes no input while it runs. Without one the dialog is a window of
    // its own and opens centred in the screen's work area.
    explicit CDialog(int templateId, CDialog *owner = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog &) = delete;
    CDialog &operator=(const CDialog &) = delete;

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

    CWnd GetDlgItem(int id) const;
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, std::string_view text);
    // Moves the keyboard focus to control.
    void GotoDlgCtrl(CWnd control);

    // The window itself, for what CWnd does to windows.
    CWnd GetSafeWnd() const;
    void SetIcon(const Icon &icon);
    // The window menu, null when the window has none.
    CMenu GetSystemMenu();
    // The window's own modal boxes open over it, the top one first.
    std::vector<CWnd> BoxesOver() const;

    // Puts the window's icon into the desktop's notification area with its
    // tip; a left click on it then runs OnTrayNotify. False when there is
    // no area, it refused the icon, or the icon is there already.
    bool AddTrayIcon(const Icon &icon, std::string_view tip);
    // Takes the icon away; nothing of it arrives afterwards.
    void DeleteTrayIcon();

    // From now on files dragged over the window are offered to
    // CanDropFiles, and those it takes arrive in OnDropFiles.
    void DragAcceptFiles();

    // The dialog is a notice that screen readers read out as an alert, by
    // name, when it shows.
    void SetAlert(std::string_view name);

    // Runs the window-menu command as if chosen there.
    void SendSysCommand(unsigned nID);

    // The text a handler's failure is shown with, or nullopt for a failure
    // not meant for the user, which goes on out of Dispatch. The
    // application sets it once, before its first window.
    using FailureText = std::function<std::optional<std::string>(const std::exception &)>;
    static void SetFailureText(FailureText failureText);

    const DialogTemplate &Template() const { return m_template; }
    CDialog *Owner() const { return m_pOwner; }
    // The backend's window, for the backend and its tests.
    DialogWindow &Window() const { return *m_pWindow; }

protected:
    // Runs before the window shows. Returns true to put the focus on the
    // first control with a tab stop, false when it has placed it itself.
    virtual bool OnInitDialog();
    virtual void OnOK(); // EndDialog(IDOK)
    virtual void OnCancel(); // EndDialog(IDCANCEL)
    // A button was clicked: IDOK and IDCANCEL go to OnOK and OnCancel.
    virtual void OnCommand(int id);
    // A window-menu command: the standard ones (SC_RESTORE, SC_MOVE,
    // SC_MINIMIZE, SC_CLOSE) are carried out here.
    virtual void OnSysCommand(unsigned nID);
    // The window was minimized (SIZE_MINIMIZED), maximized or restored,
    // after the change is over.
    virtual void OnSize(unsigned nType, int cx, int cy);
    // A left click on the window's notification-area icon.
    virtual void OnTrayNotify();
    // Whether the window takes these files, dragged over it (paths as
    // bytes; an item that is no local file is an empty path).
    virtual bool CanDropFiles(const std::vector<std::string> &paths) const;
    virtual void OnDropFiles(const std::vector<std::string> &paths);

    // Runs handler; a failure out of it that FailureText names is shown in
    // a stop box.
    void Dispatch(const std::function<void()> &handler);

private:
    friend class DialogWindow;
    friend class DialogHost; // the Win32 backend's
    static const DialogTemplate &TemplateOf(int id);
    static FailureText s_failureText;

    const DialogTemplate &m_template;
    CDialog *m_pOwner;
    std::unique_ptr<DialogWindow> m_pWindow;
};
