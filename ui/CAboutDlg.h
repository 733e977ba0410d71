// The About box, opened from the main window's window menu: the icon, the
// version and the maker's lines of template IDD_ABOUTBOX. It opens centred
// on the main window, which waits until OK, Enter, Escape or the close box
// ends it.
#pragma once

#include "window/CDialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CDialog *owner);
    ~CAboutDlg() override;
};
