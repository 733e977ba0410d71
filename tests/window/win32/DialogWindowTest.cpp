#include "window/win32/DialogWindow.h"

#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Ends itself by one of the ways a user ends a dialog, posted when the
// dialog is up, so that the modal run's dialog manager takes it.
class EndingDialog : public DialogWindow {
public:
    EndingDialog(void (*end)(HWND))
        : DialogWindow(GetModuleHandleW(nullptr), IDD_FORM)
        , m_end(end)
    {
    }
    int okCount = 0;
    int cancelCount = 0;

protected:
    BOOL OnInitDialog() override
    {
        DialogWindow::OnInitDialog();
        SetFocus(GetDlgItem(IDC_WIDE));
        m_end(GetSafeHwnd());
        return FALSE;
    }
    void OnOK() override
    {
        ++okCount;
        DialogWindow::OnOK();
    }
    void OnCancel() override
    {
        ++cancelCount;
        DialogWindow::OnCancel();
    }

private:
    void (*m_end)(HWND);
};

struct EndCase {
    const char *name;
    void (*end)(HWND);
    INT_PTR result;
};

void Key(HWND dialog, WPARAM key)
{
    PostMessageW(GetDlgItem(dialog, IDC_WIDE), WM_KEYDOWN, key, 1);
    PostMessageW(GetDlgItem(dialog, IDC_WIDE), WM_KEYUP, key, 0xC0000001);
}

const EndCase kEnds[] = {
    { "EnterInAField", [](HWND d) { Key(d, VK_RETURN); }, IDOK },
    { "Escape", [](HWND d) { Key(d, VK_ESCAPE); }, IDCANCEL },
    { "CloseBox", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL },
    { "Close", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL },
    { "OkButton", [](HWND d) { PostMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, IDOK },
    { "CancelButton", [](HWND d) { PostMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); }, IDCANCEL },
};

class DialogEnds : public testing::TestWithParam<EndCase> { };

TEST_P(DialogEnds, ModalRunEndsWithTheHandlersResult)
{
    EndingDialog dialog(GetParam().end);
    EXPECT_EQ(dialog.DoModal(nullptr), GetParam().result);
    EXPECT_EQ(dialog.okCount, GetParam().result == IDOK ? 1 : 0);
    EXPECT_EQ(dialog.cancelCount, GetParam().result == IDCANCEL ? 1 : 0);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogEnds, testing::ValuesIn(kEnds),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DialogWindow, EachDialogsMessagesReachItsOwnObject)
{
    // Two at once: an object kept anywhere but in its own window would
    // take the other's messages.
    TestDialog first;
    TestDialog second;
    int firstCommands = 0;
    int secondCommands = 0;
    first.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT *) {
        firstCommands += m == WM_COMMAND && LOWORD(w) == IDC_LABEL;
        return false;
    };
    second.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT *) {
        secondCommands += m == WM_COMMAND && LOWORD(w) == IDC_LABEL;
        return false;
    };
    ASSERT_NE(first.Create(nullptr), nullptr);
    ASSERT_NE(second.Create(nullptr), nullptr);
    SendMessageW(second.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_LABEL, STN_CLICKED), 0);
    EXPECT_EQ(firstCommands, 0);
    EXPECT_EQ(secondCommands, 1);
    SendMessageW(first.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_LABEL, STN_CLICKED), 0);
    EXPECT_EQ(firstCommands, 1);
    EXPECT_EQ(secondCommands, 1);
}

TEST(DialogWindow, HandledMessageAnswersWithItsResult)
{
    TestDialog dialog;
    dialog.onMessage = [](UINT m, WPARAM, LPARAM, LRESULT *result) {
        if (m != WM_APP)
            return false;
        *result = 4242;
        return true;
    };
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    EXPECT_EQ(SendMessageW(dialog.GetSafeHwnd(), WM_APP, 0, 0), 4242);
}

TEST(DialogWindow, ModelessDialogGoesWithItsObject)
{
    HWND window = nullptr;
    {
        TestDialog dialog;
        window = dialog.Create(nullptr);
        ASSERT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST(DialogWindow, ModelessCancelDestroysTheWindow)
{
    TestDialog dialog;
    HWND window = dialog.Create(nullptr);
    ASSERT_TRUE(IsWindow(window));
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

RECT WorkArea(HWND window)
{
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

LONG CentreX(const RECT &r)
{
    return (r.left + r.right) / 2;
}
LONG CentreY(const RECT &r)
{
    return (r.top + r.bottom) / 2;
}

struct CentreCase {
    const char *name;
    bool owned;
    int ownerLeft, ownerTop; // from the work area's right bottom when negative
};

class DialogCentre : public testing::TestWithParam<CentreCase> { };

TEST_P(DialogCentre, OpensCentredOnItsOwnerOrTheWorkArea)
{
    const CentreCase &c = GetParam();
    HWND owner = nullptr;
    if (c.owned) {
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        const RECT area = WorkArea(owner);
        const int left = c.ownerLeft >= 0 ? area.left + c.ownerLeft : area.right + c.ownerLeft;
        const int top = c.ownerTop >= 0 ? area.top + c.ownerTop : area.bottom + c.ownerTop;
        SetWindowPos(owner, nullptr, left, top, 400, 300, SWP_NOZORDER);
    }
    TestDialog dialog;
    HWND window = dialog.Create(owner);
    ASSERT_NE(window, nullptr);
    RECT own {};
    GetWindowRect(window, &own);
    const RECT area = WorkArea(window);
    RECT target = area;
    if (owner)
        GetWindowRect(owner, &target);
    const bool inside = own.left >= area.left && own.top >= area.top && own.right <= area.right
        && own.bottom <= area.bottom;
    EXPECT_TRUE(inside) << own.left << "," << own.top << " " << own.right << "," << own.bottom;
    if (c.ownerLeft >= 0) {
        EXPECT_LE(std::abs(CentreX(own) - CentreX(target)), 1) << CentreX(own) << " " << CentreX(target);
        EXPECT_LE(std::abs(CentreY(own) - CentreY(target)), 1) << CentreY(own) << " " << CentreY(target);
    } else {
        // Against the work area's right and bottom edges, not past them.
        EXPECT_EQ(own.right, area.right);
        EXPECT_EQ(own.bottom, area.bottom);
    }
    dialog.EndDialog(IDCANCEL);
    if (owner)
        DestroyWindow(owner);
}

const CentreCase kCentres[] = {
    { "NoOwnerOnTheWorkArea", false, 0, 0 },
    { "OnItsOwner", true, 150, 120 },
    { "KeptInsideTheWorkArea", true, -150, -100 },
};

INSTANTIATE_TEST_SUITE_P(Places, DialogCentre, testing::ValuesIn(kCentres),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
