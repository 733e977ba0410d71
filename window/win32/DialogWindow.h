// A dialog made by the system's dialog manager from a dialog resource, its
// messages handed to the C++ object that made it. The window procedure is a
// static function (a 32-bit build needs its calling convention, which no
// lambda has); the object rides in the dialog's DWLP_USER, put there at
// WM_INITDIALOG from the creation parameter.
#pragma once

#include "window/win32/WinApi.h"

class DialogWindow {
public:
    DialogWindow(HINSTANCE instance, int templateId);
    // A modeless dialog still open is destroyed with its object.
    virtual ~DialogWindow();
    DialogWindow(const DialogWindow &) = delete;
    DialogWindow &operator=(const DialogWindow &) = delete;

    // Runs the dialog modally, owned by owner (may be null); the result
    // given to EndDialog, or -1 when the dialog could not be made.
    INT_PTR DoModal(HWND owner);
    // Makes the dialog modeless and returns at once; null on failure.
    HWND Create(HWND owner);
    // Ends a modal run with result, or destroys a modeless dialog.
    void EndDialog(INT_PTR result);

    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

    // Centres window over another window, or over the work area of
    // window's monitor when over is null, kept inside that work area.
    static void CenterWindow(HWND window, HWND over);

protected:
    // After the controls are made: centres the dialog on its owner, or on
    // the work area without one. TRUE lets the dialog manager give the
    // focus to the first control; FALSE when the focus was set here.
    virtual BOOL OnInitDialog();
    // IDOK (the default button, Enter) and IDCANCEL (Escape, the close box,
    // Alt+F4): both end the dialog with their id.
    virtual void OnOK();
    virtual void OnCancel();
    // WM_COMMAND for any other control; true when handled.
    virtual bool OnCommand(int id, int code, HWND control);
    // Every other message first; true when handled, with *result the
    // message's answer.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE m_hInstance;
    int m_nTemplate;
    HWND m_hWnd = nullptr;
    bool m_bModal = false;
};
