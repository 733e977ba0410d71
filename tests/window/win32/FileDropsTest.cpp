#include "window/win32/FileDrops.h"

#include "files/win32/WideNames.h"
#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <vector>

namespace {

// A drop as Explorer hands it over: a DROPFILES record and the wide names,
// each NUL-ended, a second NUL after the last. (Dragging from Explorer
// itself cannot be driven under Wine: its file manager is not Explorer.)
HDROP ExplorerDrop(const std::vector<std::wstring> &names)
{
    std::size_t chars = 1;
    for (const auto &name : names)
        chars += name.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto *out = reinterpret_cast<wchar_t *>(drop + 1);
    for (const auto &name : names) {
        std::memcpy(out, name.data(), name.size() * sizeof(wchar_t));
        out += name.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST(FileDrops, AcceptedWindowTakesDrops)
{
    TestDialog dialog;
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    FileDrops::Accept(window);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

struct DropCase {
    const char *name;
    std::vector<std::wstring> files;
};

class Drops : public testing::TestWithParam<DropCase> { };

TEST_P(Drops, NamesComeBackAsTheSystemHadThem)
{
    TestDialog dialog;
    std::vector<std::string> got;
    bool dropped = false;
    dialog.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT *result) {
        if (m != WM_DROPFILES)
            return false;
        got = FileDrops::Take(reinterpret_cast<HDROP>(w));
        dropped = true;
        *result = 0;
        return true;
    };
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    FileDrops::Accept(window);
    ASSERT_TRUE(
        PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(ExplorerDrop(GetParam().files)), 0));
    ASSERT_TRUE(PumpUntil([&] { return dropped; }));
    std::vector<std::wstring> back;
    for (const auto &name : got)
        back.push_back(WideName(name));
    EXPECT_EQ(back, GetParam().files);
}

const DropCase kDrops[] = {
    { "One", { L"C:\\users\\file.txt" } },
    { "SeveralInOrder", { L"C:\\b.txt", L"C:\\a.txt", L"D:\\c" } },
    { "OutsideTheBasicPlane", { L"C:\\\u00E4 \U0001D11E.bin" } },
    { "LoneSurrogate", { std::wstring(L"C:\\x") + wchar_t(0xD800) + L".dat" } },
    { "LongPath", { L"\\\\?\\C:\\" + std::wstring(300, L'a') + L"\\" + std::wstring(200, L'b') } },
};

INSTANTIATE_TEST_SUITE_P(
    Names, Drops, testing::ValuesIn(kDrops), [](const auto &info) { return std::string(info.param.name); });

} // namespace
