// brindlewick.exe when the user logs off or shuts down, under Wine on a
// private desktop (on-desktop.sh), in a prefix of its own: Wine's way to
// end the session, "wineboot --end-session", asks every top-level window
// with WM_QUERYENDSESSION, tells it WM_ENDSESSION and then ends the
// processes that are still there. In the middle of a transform the
// program must leave no temporary file and the file as it was; idle it
// ends with the settings file naming the last file. A session end that is
// called off (WM_ENDSESSION with FALSE, which wineboot never sends) leaves
// the transform running to its end. Those two, and an end after which the
// process is ended at once, are sent here with SendMessageTimeoutW.
#include "tests/support/PortableFiles.h"
#include "tests/support/win32/CommandLine.h"
#include "tests/support/win32/SparseFile.h"

#include "files/win32/WideNames.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kLarge = std::uint64_t { 3 } << 30;

// A file as MakeSparseFile leaves it: "first", then zeros.
bool IsSparseOriginal(const std::string &path, std::string *why)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(AsPath(path), error);
    if (error || size != kLarge) {
        *why = "its size is " + std::to_string(size);
        return false;
    }
    std::ifstream in(AsPath(path), std::ios::binary);
    // The start, a stretch in the middle and the end: the transform goes
    // from the start, and a replace changes every part.
    const std::uint64_t offsets[] = { 0, kLarge / 2, kLarge - (1 << 20) };
    for (const std::uint64_t offset : offsets) {
        std::string bytes(1 << 20, '\x01');
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::string expected(bytes.size(), '\0');
        if (offset == 0)
            expected.replace(0, 5, "first");
        if (!in || bytes != expected) {
            *why = "the MiB at " + std::to_string(offset) + " changed";
            return false;
        }
    }
    return true;
}

struct FoundWindow {
    DWORD pid;
    const wchar_t *title;
    HWND found = nullptr;
};

BOOL CALLBACK FindShown(HWND window, LPARAM lParam)
{
    auto &search = *reinterpret_cast<FoundWindow *>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t title[64] {};
    GetWindowTextW(window, title, 64);
    if (pid == search.pid && IsWindowVisible(window) && std::wstring_view(title) == search.title) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// Whether done() came true, looked at every 20 ms for up to a minute;
// false at once when the program ended.
template <typename Done> bool Until(const PROCESS_INFORMATION &program, Done done)
{
    for (int i = 0; i < 3000; ++i) {
        if (done())
            return true;
        if (WaitForSingleObject(program.hProcess, 20) == WAIT_OBJECT_0)
            return false;
    }
    return false;
}

// The program's shown top-level window of that title, once there is one;
// null when the program ended or none came.
HWND ShownWindow(const PROCESS_INFORMATION &program, const wchar_t *title)
{
    FoundWindow search { program.dwProcessId, title };
    Until(program, [&] {
        EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    return search.found;
}

BOOL CALLBACK CollectOwn(HWND window, LPARAM lParam)
{
    auto &[pid, windows] = *reinterpret_cast<std::pair<DWORD, std::vector<HWND>> *>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == pid)
        windows.push_back(window);
    return TRUE;
}

// Runs a program of Wine's and waits for it; its exit status, or -1.
long RunAndWait(const std::wstring &command)
{
    std::wstring line = command;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(info.hProcess, 180000) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &code);
    else
        TerminateProcess(info.hProcess, 99);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return static_cast<long>(code);
}

// The large files go to memory (tmpfs, as Z:\dev\shm) where it has room
// for a file and its temporary file, not to a disk that others share.
void LargeFilesInMemory()
{
    ULARGE_INTEGER free {};
    if (GetDiskFreeSpaceExW(L"Z:\\dev\\shm\\", &free, nullptr, nullptr)
        && free.QuadPart >= 7 * (std::uint64_t { 1 } << 30))
        SetEnvironmentVariableW(L"TMP", L"Z:\\dev\\shm");
}

class SessionEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LargeFilesInMemory(); }

    // The settings go to a folder of the test's own.
    void SetUp() override
    {
        std::filesystem::create_directory(AsPath(m_appData.file("appdata")));
        SetEnvironmentVariableW(L"APPDATA", WideName(m_appData.file("appdata")).c_str());
    }

    void TearDown() override
    {
        if (m_program.hProcess) {
            if (WaitForSingleObject(m_program.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(m_program.hProcess, 99);
            WaitForSingleObject(m_program.hProcess, 10000);
            CloseHandle(m_program.hProcess);
            CloseHandle(m_program.hThread);
        }
    }

    // brindlewick.exe with the file; its main window once it shows the
    // file chosen.
    HWND Start(const std::string &file)
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        std::wstring command = CommandLine(BRINDLEWICK_WINDOW, { file });
        if (!CreateProcessW(
                nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_program))
            return nullptr;
        HWND window = ShownWindow(m_program, L"Brindlewick");
        const bool chosen
            = window && Until(m_program, [&] { return IsWindowEnabled(GetDlgItem(window, IDOK)); });
        return chosen ? window : nullptr;
    }

    // A password typed into the field, and Enter: Encode / Decode.
    static void Encode(HWND window)
    {
        HWND field = GetDlgItem(window, IDC_PASSWORD);
        for (const char c : std::string("secret"))
            PostMessageW(field, WM_CHAR, static_cast<WPARAM>(c), 1);
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
            reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    }

    // Encode / Decode on the large file, until its temporary file is made
    // in the folder (a change notification). False when none came.
    bool EncodeUntilTemporaryFile(HWND window, const ScratchFolder &dir)
    {
        const HANDLE change = FindFirstChangeNotificationW(
            LongPath(dir.folder()).c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
        if (change == INVALID_HANDLE_VALUE)
            return false;
        Encode(window);
        const HANDLE events[] = { change, m_program.hProcess };
        const DWORD first = WaitForMultipleObjects(2, events, FALSE, 60000);
        FindCloseChangeNotification(change);
        return first == WAIT_OBJECT_0 && dir.names().size() == 2;
    }

    // Whether the program ended within a minute.
    bool Ended() const { return WaitForSingleObject(m_program.hProcess, 60000) == WAIT_OBJECT_0; }

    // Sends the session's end to each of the program's top-level windows as
    // the system does, WM_QUERYENDSESSION first; whether every window
    // answered and let the session end. The order is the system's to
    // choose; this one leaves the program the least: the main thread's other
    // windows first, then the main window, then those of other threads, so
    // that no window of the main thread is left to answer once the main
    // window has.
    bool SendSessionEnd(HWND main, BOOL ending) const
    {
        std::pair<DWORD, std::vector<HWND>> own { m_program.dwProcessId, {} };
        EnumWindows(CollectOwn, reinterpret_cast<LPARAM>(&own));
        const DWORD mainThread = GetWindowThreadProcessId(main, nullptr);
        const auto rank = [&](HWND window) {
            return window == main ? 1 : GetWindowThreadProcessId(window, nullptr) == mainThread ? 0 : 2;
        };
        std::stable_sort(
            own.second.begin(), own.second.end(), [&](HWND a, HWND b) { return rank(a) < rank(b); });
        bool agreed = !own.second.empty();
        for (HWND window : own.second) {
            DWORD_PTR answer = 0;
            const bool yes
                = SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer)
                && answer == TRUE;
            agreed = agreed && yes;
        }
        for (HWND window : own.second) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_ENDSESSION, ending, 0, SMTO_ABORTIFHUNG, 10000, &answer);
        }
        return agreed;
    }

    // The large file's transform under way: the program started on it and
    // its temporary file made. Skips where the file cannot be made.
    void BeginTransform()
    {
        if (!MakeSparseFile(m_large, kLarge))
            GTEST_SKIP() << "the filesystem under the prefix cannot hold a sparse file of 3 GiB ("
                         << GetLastError() << ")";
        m_window = Start(m_large);
        ASSERT_TRUE(m_window) << "no window";
        ASSERT_TRUE(EncodeUntilTemporaryFile(m_window, m_dir)) << "no temporary file beside the file";
    }

    ScratchFolder m_appData;
    ScratchFolder m_dir; // the file's folder
    const std::string m_large = m_dir.file("large.bin");
    HWND m_window = nullptr;
    PROCESS_INFORMATION m_program {};
};

TEST_F(SessionEndTest, DuringATransformLeavesTheFileWholeAndNoTemporaryFile)
{
    ASSERT_NO_FATAL_FAILURE(BeginTransform());
    if (IsSkipped())
        return;

    EXPECT_EQ(RunAndWait(L"wineboot.exe --end-session"), 0);
    ASSERT_TRUE(Ended()) << "the program outlived the session";
    EXPECT_EQ(m_dir.names(), (std::vector<std::string> { "large.bin" }));
    std::string why;
    // Changed whole would mean the transform was over before the end came:
    // it takes seconds here, wineboot a fraction of one.
    EXPECT_TRUE(IsSparseOriginal(m_large, &why)) << why;
}

// Windows may end the process as soon as every window has answered
// WM_ENDSESSION: here it is ended the moment the last answer is in.
TEST_F(SessionEndTest, DuringATransformEndedRightAfterTheAnswersLeavesTheFileWhole)
{
    ASSERT_NO_FATAL_FAILURE(BeginTransform());
    if (IsSkipped())
        return;

    EXPECT_TRUE(SendSessionEnd(m_window, TRUE)) << "the program kept the session from ending";
    TerminateProcess(m_program.hProcess, 99);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_dir.names(), (std::vector<std::string> { "large.bin" }));
    std::string why;
    EXPECT_TRUE(IsSparseOriginal(m_large, &why)) << why;
}

TEST_F(SessionEndTest, CalledOffLetsTheTransformFinish)
{
    ASSERT_NO_FATAL_FAILURE(BeginTransform());
    if (IsSkipped())
        return;

    // Another program refused: the session goes on, and so does the work.
    EXPECT_TRUE(SendSessionEnd(m_window, FALSE)) << "the program kept the session from ending";
    ASSERT_TRUE(ShownWindow(m_program, L"OK man, I'm ready.")) << "no notice: the transform did not finish";
    EXPECT_EQ(m_dir.names(), (std::vector<std::string> { "large.bin" }));
    std::string why;
    EXPECT_FALSE(IsSparseOriginal(m_large, &why)) << "the file was not changed";
}

TEST_F(SessionEndTest, IdleEndsWithTheLastFileInTheSettings)
{
    const std::string path = m_dir.file("small.txt");
    WriteBytes(path, "A small file.\r\n");
    ASSERT_TRUE(Start(path)) << "no window";

    EXPECT_EQ(RunAndWait(L"wineboot.exe --end-session"), 0);
    ASSERT_TRUE(Ended()) << "the program outlived the session";
    const std::string settings = ReadBytes(m_appData.file("appdata\\brindlewick.INI"));
    EXPECT_NE(settings.find("\nPath=" + path + "\n"), std::string::npos) << settings;
}

} // namespace
