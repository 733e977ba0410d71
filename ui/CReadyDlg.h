// The completion notice "OK man, I'm ready.": no title bar, centred on the
// main window, which waits until OK, Enter or Escape closes it. Screen
// readers are told of it as an alert.
#pragma once

#include "window/CDialog.h"

class CReadyDlg : public CDialog {
public:
    explicit CReadyDlg(CDialog *owner);
    ~CReadyDlg() override;
};
