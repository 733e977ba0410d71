#include "ui/CReadyDlg.h"

#include "res/resource.h"
#include "window/qt/Accessible.h"

CReadyDlg::CReadyDlg(QWidget *owner)
    : CDialog(IDD_READY, owner)
{
    // A notice without a title: a screen reader reads it out as an alert,
    // by its one line.
    SetAccessibleRole(this, QAccessible::AlertMessage);
    for (const ControlTemplate &c : Template().controls) {
        if (c.kind == ControlClass::LeftText)
            setAccessibleName(QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size())));
    }
}

CReadyDlg::~CReadyDlg() = default;

void CReadyDlg::showEvent(QShowEvent *event)
{
    CDialog::showEvent(event);
    AnnounceAlert(this);
}
