#include "StandInDlg.h"

#include "CAboutDlg.h"
#include "Resources.h"
#include "SystemMenu.h"
#include "resource.h"

#include <QApplication>

#include <cstdio>

CStandInDlg::CStandInDlg(QWidget *parent)
    : CDialog(IDD_MAIN_DIALOG, parent)
    , m_hIcon(LoadIcon(IDR_MAINFRAME))
{
    // WM_SYSCOMMAND and WM_TRAYNOTIFY come through event(). The size message
    // is queued: a minimize through QWidget::showMinimized() shows the
    // window again after its state change, so hiding must wait until the
    // change is over.
    connect(
        this, &CDialog::sized, this,
        [this] { Dispatch([this] { OnSize(SizeKind(windowState()), width(), height()); }); },
        Qt::QueuedConnection);
}

CStandInDlg::~CStandInDlg() = default;

bool CStandInDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The About item in the window menu; Size and Maximize grayed.
    if (SystemMenu *pSysMenu = GetSystemMenu(this)) {
        const QString strAboutMenu = LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.isEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
            pSysMenu->EnableMenuItem(2, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
            pSysMenu->EnableMenuItem(4, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
        }
    }

    setWindowIcon(m_hIcon);
    return true;
}

bool CStandInDlg::event(QEvent *event)
{
    if (event->type() != WindowMessage::EventType())
        return CDialog::event(event);
    auto *message = static_cast<WindowMessage *>(event);
    switch (message->message) {
    case WM_SYSCOMMAND:
        Dispatch([&] { OnSysCommand(static_cast<unsigned>(message->wParam), message->lParam); });
        return true;
    case WM_TRAYNOTIFY:
        Dispatch([&] { message->result = OnTrayNotify(message->wParam, message->lParam); });
        return true;
    }
    return CDialog::event(event);
}

void CStandInDlg::OnSysCommand(unsigned nID, LPARAM)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
    } else {
        DefaultSysCommand(this, nID);
    }
}

bool CStandInDlg::TrayNotify(unsigned action)
{
    m_nid.cbSize = NOTIFYICONDATA_V1_SIZE;
    m_nid.hWnd = this;
    m_nid.uID = 128;
    m_nid.uFlags = action == NIM_ADD ? NIF_MESSAGE | NIF_ICON | NIF_TIP : 0;
    m_nid.uCallbackMessage = WM_TRAYNOTIFY;
    m_nid.hIcon = m_hIcon;
    std::snprintf(m_nid.szTip, sizeof m_nid.szTip, "%s", "Brindlewick v1.0");
    return Shell_NotifyIcon(action, &m_nid);
}

void CStandInDlg::OnSize(unsigned nType, int, int)
{
    switch (nType) {
    case SIZE_MINIMIZED:
        // Without an icon to come back by, the window stays minimized in the
        // taskbar. So it does while a modal box is open: the box keeps the
        // mouse from the icon too.
        if (!QApplication::activeModalWidget() && TrayNotify(NIM_ADD))
            hide();
        break;
    case SIZE_MAXIMIZED:
        TrayNotify(NIM_DELETE);
        show();
        raise();
        activateWindow();
        break;
    default:
        raise();
        activateWindow();
        break;
    }
}

LRESULT CStandInDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if (static_cast<unsigned>(lParam) != WM_LBUTTONUP)
        return 0;
    show();
    TrayNotify(NIM_DELETE);
    show();
    raise();
    activateWindow();
    SendMessage(this, WM_SYSCOMMAND, SC_RESTORE, 0);
    return 0;
}
