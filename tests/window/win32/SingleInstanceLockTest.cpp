#include "window/win32/SingleInstanceLock.h"

#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

// A name no other run of the tests uses at the same time.
std::string Program(const char *name)
{
    return std::string("brindlewick-test-") + name + "-" + std::to_string(GetCurrentProcessId());
}

TEST(SingleInstanceLock, FirstStartOfAProgramOnly)
{
    auto first = std::make_optional<SingleInstanceLock>(Program("lock"));
    EXPECT_TRUE(first->IsFirst());
    {
        SingleInstanceLock later(Program("lock"));
        EXPECT_FALSE(later.IsFirst());
        EXPECT_TRUE(SingleInstanceLock(Program("other")).IsFirst());
    }
    first.reset();
    // The lock goes with the start that held it.
    EXPECT_TRUE(SingleInstanceLock(Program("lock")).IsFirst());
}

TEST(SingleInstanceLock, NameIsTheSessionsAndHoldsNoBackslash)
{
    SingleInstanceLock lock("a\\b");
    const std::wstring &name = lock.Name();
    ASSERT_EQ(name.rfind(L"Local\\", 0), 0u);
    EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);
}

TEST(SingleInstanceLock, NoRunningWindowTakesNothing)
{
    SingleInstanceLock later(Program("alone"));
    EXPECT_EQ(later.FindRunning(), nullptr);
    EXPECT_FALSE(later.HandOver("C:\\a.txt"));
}

// The running start's window, as a program would answer a later start.
class Running {
public:
    explicit Running(const SingleInstanceLock &lock)
    {
        dialog.onMessage = [this](UINT m, WPARAM, LPARAM l, LRESULT *result) {
            if (m != WM_COPYDATA)
                return false;
            const std::optional<std::string> file = SingleInstanceLock::Received(l);
            if (file) {
                files.push_back(*file);
                SingleInstanceLock::Raise(dialog.GetSafeHwnd());
            }
            *result = file ? TRUE : FALSE;
            return true;
        };
        window = dialog.Create(nullptr);
        lock.MarkWindow(window);
    }
    TestDialog dialog;
    HWND window = nullptr;
    std::vector<std::string> files;
};

// The later start's hand-over, from a thread of its own while this one
// keeps the window's messages going.
bool HandOverFromAnotherThread(const std::string &program, const std::string &file)
{
    bool handed = false;
    bool done = false;
    const DWORD waiting = GetCurrentThreadId();
    std::thread later([&] {
        handed = SingleInstanceLock(program).HandOver(file);
        done = true;
        PostThreadMessageW(waiting, WM_NULL, 0, 0);
    });
    const bool came = PumpUntil([&] { return done; });
    later.join();
    return came && handed;
}

class HandedFiles : public testing::TestWithParam<std::string> { };

TEST_P(HandedFiles, ReachTheRunningWindowUnchanged)
{
    SingleInstanceLock first(Program("hand"));
    ASSERT_TRUE(first.IsFirst());
    Running running(first);
    ASSERT_NE(running.window, nullptr);
    ASSERT_EQ(first.FindRunning(), running.window);

    EXPECT_TRUE(HandOverFromAnotherThread(Program("hand"), GetParam()));
    ASSERT_EQ(running.files.size(), 1u);
    EXPECT_EQ(running.files[0], GetParam());
}

INSTANTIATE_TEST_SUITE_P(Names, HandedFiles,
    testing::Values(std::string("C:\\users\\a.txt"), std::string("C:\\\xC3\xA4 \xF0\x9D\x84\x9E.bin"),
        std::string("C:\\x\xED\xA0\x80.dat"), std::string()));

TEST(SingleInstanceLock, HiddenOrMinimizedWindowComesBack)
{
    SingleInstanceLock first(Program("raise"));
    Running running(first);
    ASSERT_NE(running.window, nullptr);

    ShowWindow(running.window, SW_HIDE);
    ASSERT_TRUE(HandOverFromAnotherThread(Program("raise"), "C:\\a"));
    EXPECT_TRUE(IsWindowVisible(running.window));

    ShowWindow(running.window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(running.window));
    ASSERT_TRUE(HandOverFromAnotherThread(Program("raise"), "C:\\b"));
    EXPECT_FALSE(IsIconic(running.window));
}

TEST(SingleInstanceLock, OtherProgramsCopyDataIsNotAFile)
{
    SingleInstanceLock first(Program("foreign"));
    Running running(first);
    COPYDATASTRUCT data {};
    data.dwData = 1;
    char bytes[] = "C:\\a.txt";
    data.cbData = sizeof bytes - 1;
    data.lpData = bytes;
    EXPECT_EQ(SendMessageW(running.window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE);
    EXPECT_TRUE(running.files.empty());
}

} // namespace
