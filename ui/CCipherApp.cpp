#include "CCipherApp.h"

#include "CCipherDlg.h"

CCipherApp theApp;

bool CCipherApp::InitInstance()
{
    // Nothing to switch on first: no dialog holds an embedded control, and
    // Qt draws every control in the style of the desktop.
    CCipherDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
