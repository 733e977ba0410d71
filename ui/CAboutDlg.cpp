#include "ui/CAboutDlg.h"

#include "res/resource.h"

CAboutDlg::CAboutDlg(CDialog *owner)
    : CDialog(IDD_ABOUTBOX, owner)
{
}

CAboutDlg::~CAboutDlg() = default;
