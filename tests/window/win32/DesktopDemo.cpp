// The window pieces together in one window, for desktop-check.sh to drive
// as a user would: the password field, the system menu's item, the tray
// icon, drops. It reports what it got on its output, one line each, and
// never the password.
#include "window/win32/DialogWindow.h"
#include "window/win32/FileDrops.h"
#include "window/win32/PasswordEdit.h"
#include "window/win32/ShowMessageBox.h"
#include "window/win32/SystemMenuItems.h"
#include "window/win32/TrayIcon.h"

#include "files/SecretWipe.h"
#include "tests/window/win32/TestDialogs.h"

#include <windows.h>

#include <cstdio>
#include <memory>

namespace {

constexpr UINT kAbout = 0x0010;
constexpr UINT kTrayNotify = WM_USER + 47;

void Report(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class DemoDialog : public DialogWindow {
public:
    DemoDialog()
        : DialogWindow(GetModuleHandleW(nullptr), IDD_FORM)
    {
    }

protected:
    BOOL OnInitDialog() override
    {
        DialogWindow::OnInitDialog();
        HWND window = GetSafeHwnd();
        SystemMenuItems::AppendItem(window, kAbout, "&About the pieces...");
        FileDrops::Accept(window);
        m_password = std::make_unique<PasswordEdit>(GetDlgItem(IDC_FIELD), 63);
        m_tray = std::make_unique<TrayIcon>(
            window, 128, kTrayNotify, LoadIconW(nullptr, IDI_APPLICATION), "Brindlewick v1.0");
        SetFocus(GetDlgItem(IDC_FIELD));
        Report("ready");
        return FALSE;
    }
    void OnOK() override
    {
        char key[64];
        const std::size_t size = m_password->ReadAndClear(key, sizeof key);
        WipeSecret(key, sizeof key);
        std::printf("password: %u bytes\n", static_cast<unsigned>(size));
        std::fflush(stdout);
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override
    {
        if (message == kTrayNotify) {
            std::printf("tray message 0x%04X\n", static_cast<unsigned>(LOWORD(lParam)));
            std::fflush(stdout);
        }
        if (m_tray && m_tray->HandleMessage(message, wParam, lParam)) {
            if (message == kTrayNotify && LOWORD(lParam) == WM_LBUTTONUP)
                Report(
                    IsWindowVisible(GetSafeHwnd()) && !IsIconic(GetSafeHwnd()) ? "restored" : "still hidden");
            *result = 0;
            return true;
        }
        switch (message) {
        case WM_SYSCOMMAND:
            if (!SystemMenuItems::IsCommand(wParam, kAbout))
                return false;
            Report("about");
            ShowMessageBox(GetSafeHwnd(), "The window pieces", "About", MB_OK | MB_ICONINFORMATION);
            Report("about closed");
            *result = 0;
            return true;
        case WM_INITMENUPOPUP:
            if (HIWORD(lParam))
                Report("system menu");
            return false;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED)
                Report(m_tray->MinimizeToTray() ? "in the tray" : "tray refused");
            return false;
        case WM_DROPFILES:
            for (const std::string &name : FileDrops::Take(reinterpret_cast<HDROP>(wParam)))
                std::printf("dropped: %s\n", name.c_str());
            std::fflush(stdout);
            *result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    std::unique_ptr<PasswordEdit> m_password;
    std::unique_ptr<TrayIcon> m_tray;
};

} // namespace

int main()
{
    DemoDialog dialog;
    const INT_PTR result = dialog.DoModal(nullptr);
    std::printf("ended: %d\n", static_cast<int>(result));
    return 0;
}
