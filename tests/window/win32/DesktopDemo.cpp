// The window pieces together in one window, for desktop-check.sh to drive
// as a user would: the password field, the system menu's item, the tray
// icon, the open-file dialog, drops, and a later start handing its file
// argument to the running window. It reports what it got on its output,
// one line each, and never the password.
#include "window/win32/DialogWindow.h"
#include "window/win32/FileDrops.h"
#include "window/win32/OpenFilePicker.h"
#include "window/win32/PasswordEdit.h"
#include "window/win32/ShowMessageBox.h"
#include "window/win32/SingleInstanceLock.h"
#include "window/win32/SystemMenuItems.h"
#include "window/win32/TrayIcon.h"

#include "files/SecretWipe.h"
#include "files/win32/WideNames.h"
#include "tests/window/win32/TestDialogs.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr UINT kAbout = 0x0010;
constexpr UINT kTrayNotify = WM_USER + 47;

void Report(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void Report(const char *what, const std::string &name)
{
    std::printf("%s: %s\n", what, name.c_str());
    std::fflush(stdout);
}

class DemoDialog : public DialogWindow {
public:
    explicit DemoDialog(const SingleInstanceLock &lock)
        : DialogWindow(GetModuleHandleW(nullptr), IDD_FORM)
        , m_lock(lock)
    {
    }

protected:
    BOOL OnInitDialog() override
    {
        DialogWindow::OnInitDialog();
        HWND window = GetSafeHwnd();
        SystemMenuItems::AppendItem(window, kAbout, "&About the pieces...");
        FileDrops::Accept(window);
        m_lock.MarkWindow(window);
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
        case WM_COMMAND:
            if (LOWORD(wParam) != IDC_CHOOSE)
                return false;
            Choose();
            *result = 0;
            return true;
        case WM_COPYDATA: {
            const std::optional<std::string> file = SingleInstanceLock::Received(lParam);
            if (file) {
                if (m_tray->IsShown())
                    m_tray->Restore();
                SingleInstanceLock::Raise(GetSafeHwnd());
                Report("handed", *file);
            }
            *result = file ? TRUE : FALSE;
            return true;
        }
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
                Report("dropped", name);
            *result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    void Choose()
    {
        OpenFilePicker picker;
        picker.m_filters = { { "All files (*.*)", "*.*" } };
        picker.m_strFileName = "*.*";
        picker.m_strDefaultExtension = "*.*";
        if (const char *folder = std::getenv("PICK_FOLDER"))
            picker.m_strInitialFolder = folder;
        const std::optional<std::string> chosen = picker.Run(GetSafeHwnd());
        if (chosen)
            Report("chosen", *chosen);
        else
            Report("chose nothing");
    }

    const SingleInstanceLock &m_lock;
    std::unique_ptr<PasswordEdit> m_password;
    std::unique_ptr<TrayIcon> m_tray;
};

} // namespace

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::string file = count > 1 ? NarrowName(arguments[1]) : std::string();
    LocalFree(arguments);
    SingleInstanceLock lock("window_win32_desktop");
    if (!lock.IsFirst()) {
        Report(lock.HandOver(file) ? "handed over" : "no window took it");
        return 0;
    }
    DemoDialog dialog(lock);
    const INT_PTR result = dialog.DoModal(nullptr);
    std::printf("ended: %d\n", static_cast<int>(result));
    return 0;
}
