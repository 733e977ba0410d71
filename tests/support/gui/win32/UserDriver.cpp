// The user's side on Win32: characters typed as the keyboard's WM_CHAR
// through the dialog manager, buttons clicked with BM_CLICK, the window
// menu's commands as the menu sends them, the tray icon clicked on the
// shell's own window of it, and the boxes found among the thread's windows
// by a thread timer, which runs in a box's own loop too: a message box read
// by its text control and icon, the program's dialogs by their static texts,
// the open-file dialog answered in its name field.
#include "tests/support/gui/UserDriver.h"

#include "window/win32/DialogHost.h"

#include "files/win32/WideNames.h"
#include "settings/SettingsPlace.h"
#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"

#include <dlgs.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The text control of a message box.
constexpr int kBoxText = 0xFFFF;
// The id the window's notification-area icon has (CDialog::AddTrayIcon).
constexpr UINT kTrayIconId = 1;

std::string WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return NarrowName(text);
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] {};
    GetClassNameW(window, name, 64);
    return name;
}

bool OwnedBy(HWND window, HWND owner)
{
    for (HWND up = GetWindow(window, GW_OWNER); up; up = GetWindow(up, GW_OWNER)) {
        if (up == owner)
            return true;
    }
    return false;
}

// Handles what waits in the thread's queue, as the program's loops do,
// until nothing is left (at most a few thousand messages, for one that
// keeps coming back).
void Pump()
{
    MSG msg {};
    for (int n = 0; n < 5000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        HandleQueuedMessage(msg);
    }
}

// A key pressed and let go on the window with the focus, as the keyboard
// queues it.
void Key(UINT key)
{
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 1u | (1u << 30) | (1u << 31));
}

BoxIcon IconOf(HWND box)
{
    struct Known {
        LPCWSTR id;
        BoxIcon icon;
    };
    const Known known[] = {
        { IDI_EXCLAMATION, BoxIcon::Warning },
        { IDI_HAND, BoxIcon::Stop },
        { IDI_ASTERISK, BoxIcon::Information },
        { IDI_QUESTION, BoxIcon::Question },
    };
    // The one static control that holds an icon.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const auto shown = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        if (!shown)
            continue;
        for (const Known &k : known) {
            if (shown == LoadIconW(nullptr, k.id))
                return k.icon;
        }
        return BoxIcon::Other;
    }
    return BoxIcon::None;
}

std::vector<std::string> StaticTexts(HWND box)
{
    std::vector<std::string> texts;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) != L"Static" || !IsWindowVisible(child))
            continue;
        const LONG_PTR type = GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK;
        if (type == SS_ICON || type == SS_BITMAP)
            continue;
        std::string text = WindowText(child);
        if (!text.empty())
            texts.push_back(std::move(text));
    }
    return texts;
}

// The head of what WM_DROPFILES carries, <shlobj.h>'s DROPFILES (whose
// header names a class as the file layer names one of its own).
struct DropHead {
    DWORD pFiles; // where the names start
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

struct IconSearch {
    std::vector<HWND> icons;
};

BOOL CALLBACK CollectIcon(HWND window, LPARAM lParam)
{
    if (ClassOf(window) == L"__winex11_tray_icon" && IsWindowVisible(window))
        reinterpret_cast<IconSearch *>(lParam)->icons.push_back(window);
    return TRUE;
}

// A top-level window and every window in it.
BOOL CALLBACK CollectIcons(HWND window, LPARAM lParam)
{
    CollectIcon(window, lParam);
    EnumChildWindows(window, CollectIcon, lParam);
    return TRUE;
}

// The shell's window of the one icon in the notification area: under Wine
// each icon is a window of the shell's process, on the system's tray or in
// a tray window of Wine's own. Null when there is no icon or more than one.
HWND ShellIconWindow()
{
    IconSearch search;
    EnumWindows(CollectIcons, reinterpret_cast<LPARAM>(&search));
    return search.icons.size() == 1 ? search.icons.front() : nullptr;
}

} // namespace

struct UserDriver::Backend { };

UserDriver::UserDriver()
    : m_pBackend(std::make_unique<Backend>())
{
}

UserDriver::~UserDriver()
{
    Close();
}

void UserDriver::UseSettingsFolder(const std::string &folder)
{
    SetEnvironmentVariableW(L"APPDATA", WideName(folder).c_str());
}

std::string UserDriver::SettingsFile(const std::string &folder)
{
    return folder + ApplicationName() + ".INI";
}

void UserDriver::Opening() { }

void UserDriver::Shown()
{
    SetForegroundWindow(static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd()));
    Settle();
}

void UserDriver::Gone() { }

void UserDriver::Type(int id, const std::string &text)
{
    HWND field = static_cast<HWND>(m_pDlg->GetDlgItem(id).GetSafeHwnd());
    SetFocus(field);
    Settle();
    // Each UTF-16 unit as the keyboard's WM_CHAR, through the queue.
    for (wchar_t c : WideName(text)) {
        PostMessageW(field, WM_CHAR, c, 1);
        Settle();
    }
}

void UserDriver::Click(int id)
{
    HWND button = static_cast<HWND>(m_pDlg->GetDlgItem(id).GetSafeHwnd());
    HWND window = GetAncestor(button, GA_ROOT);
    // A disabled button, or one of a window a box has disabled, takes no
    // click.
    if (!button || !IsWindowEnabled(button) || !IsWindowEnabled(window) || !IsWindowVisible(button))
        return;
    SendMessageW(button, BM_CLICK, 0, 0);
    Settle();
}

void UserDriver::PressEnter()
{
    Key(VK_RETURN);
    Settle();
}

void UserDriver::PressEscape()
{
    Key(VK_ESCAPE);
    Settle();
}

bool UserDriver::ChooseWindowMenuItem(const std::string &text)
{
    HWND window = static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd());
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return false;
    const int count = GetMenuItemCount(menu);
    for (int at = 0; at < count; ++at) {
        wchar_t shown[256] {};
        GetMenuStringW(menu, static_cast<UINT>(at), shown, 256, MF_BYPOSITION);
        if (NarrowName(shown) != text)
            continue;
        const UINT state = GetMenuState(menu, static_cast<UINT>(at), MF_BYPOSITION);
        if (state & (MF_GRAYED | MF_DISABLED))
            return false;
        // What the menu sends its window when the item is chosen.
        PostMessageW(window, WM_SYSCOMMAND, GetMenuItemID(menu, at), 0);
        Settle();
        return true;
    }
    return false;
}

void UserDriver::CloseBox()
{
    // What the title bar's close box sends.
    PostMessageW(static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd()), WM_SYSCOMMAND, SC_CLOSE, 0);
    Settle();
}

void UserDriver::DropFiles(const std::vector<std::string> &paths)
{
    HWND window = static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd());
    // The shell drops only on a window that takes files.
    if (!(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        return;
    // What the shell hands over: a DROPFILES with the wide names after it,
    // each ended by a NUL and the list by one more.
    std::wstring names;
    for (const std::string &path : paths)
        names += WideName(path) + L'\0';
    names += L'\0';
    const std::size_t size = sizeof(DropHead) + names.size() * sizeof(wchar_t);
    HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *files = static_cast<DropHead *>(GlobalLock(drop));
    files->pFiles = sizeof(DropHead);
    RECT area {};
    GetClientRect(window, &area);
    files->pt = { area.right / 2, area.bottom / 2 };
    files->fWide = TRUE;
    std::copy(names.begin(), names.end(),
        reinterpret_cast<wchar_t *>(reinterpret_cast<char *>(files) + sizeof(DropHead)));
    GlobalUnlock(drop);
    PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    Settle();
}

void UserDriver::Minimize()
{
    // What the title bar's button sends.
    PostMessageW(static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd()), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Settle();
}

bool UserDriver::ClickTrayIcon()
{
    HWND icon = ShellIconWindow();
    if (!icon || !HasTrayIcon())
        return false;
    // A left click in the middle of the icon, to the shell's window, which
    // hands it to the icon's owner as its callback message. Sent, so that
    // once the shell is done, what it handed over is queued here.
    RECT area {};
    GetClientRect(icon, &area);
    const LPARAM at = MAKELPARAM(area.right / 2, area.bottom / 2);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(icon, WM_LBUTTONDOWN, MK_LBUTTON, at, SMTO_NORMAL, 5000, &ignored);
    SendMessageTimeoutW(icon, WM_LBUTTONUP, 0, at, SMTO_NORMAL, 5000, &ignored);
    Settle();
    return true;
}

std::string UserDriver::Text(int id) const
{
    return WindowText(static_cast<HWND>(m_pDlg->GetDlgItem(id).GetSafeHwnd()));
}

bool UserDriver::IsEnabled(int id) const
{
    return IsWindowEnabled(static_cast<HWND>(m_pDlg->GetDlgItem(id).GetSafeHwnd())) != FALSE;
}

bool UserDriver::IsShown() const
{
    return IsWindowVisible(static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd())) != FALSE;
}

bool UserDriver::IsMinimized() const
{
    return IsIconic(static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd())) != FALSE;
}

bool UserDriver::HasTrayIcon() const
{
    // The shell changes only an icon it holds.
    NOTIFYICONDATAW nid {};
    nid.cbSize = sizeof nid;
    nid.hWnd = static_cast<HWND>(m_pDlg->GetSafeWnd().GetSafeHwnd());
    nid.uID = kTrayIconId;
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

void UserDriver::Settle()
{
    Pump();
}

// --- Boxes -----------------------------------------------------------------

struct BoxWatch::Backend {
    HWND main = nullptr;
    BoxAnswer answer;
    UINT_PTR timer = 0;
    std::vector<BoxSeen> seen;
    std::set<HWND> answered; // still up after their answer
    bool busy = false;

    void Poll();
    void Answer(HWND box);
    static void CALLBACK Came(HWND, UINT, UINT_PTR id, DWORD);
};

namespace {

std::vector<BoxWatch::Backend *> &Watches()
{
    static std::vector<BoxWatch::Backend *> watches;
    return watches;
}

struct Found {
    HWND main;
    std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBoxes(HWND window, LPARAM lParam)
{
    auto &found = *reinterpret_cast<Found *>(lParam);
    if (window != found.main && ClassOf(window) == L"#32770" && IsWindowVisible(window))
        found.boxes.push_back(window);
    return TRUE;
}

} // namespace

void CALLBACK BoxWatch::Backend::Came(HWND, UINT, UINT_PTR id, DWORD)
{
    for (Backend *watch : Watches()) {
        if (watch->timer == id)
            watch->Poll();
    }
}

void BoxWatch::Backend::Poll()
{
    if (busy)
        return;
    busy = true;
    Found found { main, {} };
    EnumThreadWindows(GetCurrentThreadId(), CollectBoxes, reinterpret_cast<LPARAM>(&found));
    std::erase_if(answered,
        [&](HWND w) { return std::find(found.boxes.begin(), found.boxes.end(), w) == found.boxes.end(); });
    for (HWND box : found.boxes) {
        // The top one, which takes the input.
        if (answered.count(box) || !IsWindowEnabled(box))
            continue;
        answered.insert(box);
        Answer(box);
        break;
    }
    busy = false;
}

void BoxWatch::Backend::Answer(HWND box)
{
    BoxSeen seen;
    seen.caption = WindowText(box);
    seen.ownedByMain = OwnedBy(box, main);
    seen.mainBlocked = !IsWindowEnabled(main);
    HWND nameField = GetDlgItem(box, cmb13) ? GetDlgItem(box, cmb13) : GetDlgItem(box, edt1);
    if (DialogHost *host = DialogHost::IsHost(box) ? DialogHost::Of(box) : nullptr) {
        seen.kind = BoxKind::Dialog;
        seen.templateId = host->Dialog().Template().id;
        seen.texts = StaticTexts(box);
    } else if (HWND text = GetDlgItem(box, kBoxText)) {
        seen.kind = BoxKind::Message;
        seen.texts.push_back(WindowText(text));
    } else if (nameField) {
        seen.kind = BoxKind::FileDialog;
    } else {
        seen.texts = StaticTexts(box);
    }
    seen.icon = IconOf(box);
    this->seen.push_back(seen);

    switch (answer.how) {
    case BoxAnswer::ClickOk:
        if (HWND ok = GetDlgItem(box, IDOK))
            SendMessageW(ok, BM_CLICK, 0, 0);
        break;
    case BoxAnswer::Enter:
        Key(VK_RETURN);
        break;
    case BoxAnswer::Escape:
        Key(VK_ESCAPE);
        break;
    case BoxAnswer::Path:
        if (nameField) {
            // Typed into the name field, then Open.
            SetFocus(nameField);
            SetWindowTextW(nameField, L"");
            for (wchar_t c : WideName(answer.path))
                SendMessageW(GetFocus(), WM_CHAR, c, 1);
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        break;
    }
}

BoxWatch::BoxWatch(UserDriver &driver, BoxAnswer answer)
    : m_pBackend(std::make_unique<Backend>())
{
    m_pBackend->main = static_cast<HWND>(driver.Window().GetSafeWnd().GetSafeHwnd());
    m_pBackend->answer = std::move(answer);
    m_pBackend->timer = SetTimer(nullptr, 0, 20, &Backend::Came);
    Watches().push_back(m_pBackend.get());
}

BoxWatch::~BoxWatch()
{
    KillTimer(nullptr, m_pBackend->timer);
    std::erase(Watches(), m_pBackend.get());
}

const std::vector<BoxSeen> &BoxWatch::Seen() const
{
    return m_pBackend->seen;
}

// --- The program's start ---------------------------------------------------

int main(int argc, char **argv)
{
    // What CWinApp::Run does before InitInstance.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    theApp.InitApplication();
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (SUCCEEDED(com))
        CoUninitialize();
    return status;
}
