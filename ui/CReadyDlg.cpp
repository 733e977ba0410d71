#include "CReadyDlg.h"

#include "resource.h"

CReadyDlg::CReadyDlg(QWidget *owner)
    : CDialog(IDD_READY, owner)
{
}

CReadyDlg::~CReadyDlg() = default;
