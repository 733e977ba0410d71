// The main window's tray icon and window menu, on a dialog of the main
// window's template: the code the main window carries for them, so that the
// notification-area and window-menu layers are tested the way it uses them.
#pragma once

#include "CDialog.h"
#include "NotifyArea.h"
#include "WindowMessage.h"

#include <QIcon>

inline constexpr unsigned WM_TRAYNOTIFY = WM_USER + 47; // 0x042F: the tray icon's mouse messages

class CStandInDlg : public CDialog {
    Q_OBJECT

public:
    explicit CStandInDlg(QWidget *parent = nullptr);
    ~CStandInDlg() override;

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    void OnSysCommand(unsigned nID, LPARAM lParam);
    void OnSize(unsigned nType, int cx, int cy);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);

private:
    bool TrayNotify(unsigned action);

    QIcon m_hIcon;
    NOTIFYICONDATA m_nid;
};
