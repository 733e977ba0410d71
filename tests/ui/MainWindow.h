// The main window as the program opens it, for the tests that drive it.
#pragma once

#include "ui/CCipherDlg.h"
#include "window/qt/DialogWindow.h"

#include <QTest>

#include <memory>

inline std::unique_ptr<CCipherDlg> OpenMainWindow()
{
    auto dlg = std::make_unique<CCipherDlg>();
    dlg->Create();
    if (!QTest::qWaitForWindowActive(QtWindow(*dlg)))
        qWarning("the main window did not become active");
    return dlg;
}
