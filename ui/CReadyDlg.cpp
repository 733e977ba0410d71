#include "ui/CReadyDlg.h"

#include "res/resource.h"

#include <string>

CReadyDlg::CReadyDlg(CDialog *owner)
    : CDialog(IDD_READY, owner)
{
    // A notice without a title: a screen reader reads it out as an alert,
    // by its one line.
    for (const ControlTemplate &c : Template().controls) {
        if (c.kind == ControlClass::LeftText)
            SetAlert(std::string(c.text));
    }
}

CReadyDlg::~CReadyDlg() = default;
