// What the driver does the same way on every window system: the main
// window started and ended as the program does it, through the window
// layer's interface; the window system's side is in qt/ and win32/.
#include "tests/support/gui/UserDriver.h"

#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"
#include "window/MessageLoop.h"

#include <gtest/gtest.h>

void UserDriver::Start()
{
    Close();
    Opening();
    m_pOwned = std::make_unique<CCipherDlg>();
    m_pDlg = m_pOwned.get();
    theApp.m_pMainWnd = m_pDlg;
    m_pDlg->Create();
    Shown();
}

void UserDriver::Close()
{
    if (!m_pOwned)
        return;
    theApp.m_pMainWnd = nullptr;
    m_pDlg = nullptr;
    m_pOwned.reset();
    Settle();
    Gone();
}

bool UserDriver::RunProgram(const std::function<void()> &steps)
{
    Close();
    Opening();
    bool stepped = false;
    bool endedByUs = false;
    CTimer act;
    CTimer guard;
    // The window is the application's main window once its run has shown
    // it; the steps then run inside that run.
    int ticksLeft = 1000;
    act.Start(10, [&] {
        auto *dlg = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd);
        if (!dlg || !dlg->GetSafeWnd().IsWindowVisible()) {
            if (--ticksLeft == 0 && dlg) {
                act.Stop();
                dlg->EndDialog(-1);
            }
            return;
        }
        act.Stop();
        m_pDlg = dlg;
        Shown();
        stepped = true;
        steps();
        // Whatever the steps leave running is ended a while later, so that
        // a run that does not end fails the test instead of hanging it.
        guard.StartOnce(5000, [&] {
            endedByUs = true;
            if (auto *left = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd))
                left->EndDialog(-1);
        });
    });
    const bool loop = theApp.InitInstance();
    m_pDlg = nullptr;
    Gone();
    EXPECT_FALSE(loop) << "the program asked for a message loop of its own";
    EXPECT_TRUE(stepped) << "the main window never came up";
    return stepped && !endedByUs;
}
