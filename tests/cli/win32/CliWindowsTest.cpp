// brindlewick-cli.exe run as a Windows user runs it, under Wine: the
// password from a file, names from the UTF-16 command line, another
// program's hold on a file, and Ctrl+C or Ctrl+Break in the middle of a
// transform.
#include "tests/support/PortableFiles.h"
#include "tests/support/RunCli.h"
#include "tests/support/WriterHold.h"
#include "tests/support/win32/CommandLine.h"
#include "tests/support/win32/SparseFile.h"

#include "files/win32/WideNames.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kPassword = "windows";

std::string PasswordFile(const ScratchFolder &dir)
{
    WriteBytes(dir.file("pw"), std::string(kPassword) + "\r\n");
    return "--password-file=" + dir.file("pw");
}

struct RoundTripCase {
    const char *name;
    const char *fileName; // WTF-8
    std::string contents;
};

void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

class CliRoundTripTest : public ::testing::TestWithParam<RoundTripCase> { };

// Coded in place and restored by the same call, byte for byte, under the
// name as given; the password file's CR LF is its line's end.
TEST_P(CliRoundTripTest, CodesInPlaceAndTheSameCallRestores)
{
    const RoundTripCase &c = GetParam();
    ScratchFolder dir;
    const std::string path = dir.file(c.fileName);
    WriteBytes(path, c.contents);
    const std::string password = PasswordFile(dir);
    // -q: no progress, so no console to ask about.
    CliRun run = RunCli(BRINDLEWICK_CLI, { "-q", password, path });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadBytes(path), XoredWithKeys(c.contents, kPassword));
    run = RunCli(BRINDLEWICK_CLI, { "-v", password, path });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "brindlewick-cli: " + path + ": done\r\n");
    EXPECT_EQ(ReadBytes(path), c.contents);
    EXPECT_EQ(dir.names(), (std::vector<std::string> { "pw", c.fileName }));
}

INSTANTIATE_TEST_SUITE_P(Files, CliRoundTripTest,
    ::testing::Values(
        // Text mode would make it three bytes, or stop at the 0x1A.
        RoundTripCase { "CarriageReturnsAndControlZ", "text.txt", std::string("a\r\n\x1a\r\n", 6) },
        RoundTripCase { "NameOutsideTheCodePage",
            "\xce\xa9mega \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.bin", SomeBytes(1000) }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CliWindowsTest, AFileAnotherProgramHoldsForWritingIsRefusedUnchanged)
{
    ScratchFolder dir;
    const std::string path = dir.file("held.bin");
    const std::string plain = SomeBytes(5000);
    WriteBytes(path, plain);
    const std::string password = PasswordFile(dir);
    {
        const WriterHold writer(path);
        const CliRun run = RunCli(BRINDLEWICK_CLI, { password, path });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find("brindlewick-cli: " + path + ": "), std::string::npos) << run.output;
    }
    EXPECT_EQ(ReadBytes(path), plain);
    EXPECT_EQ(dir.names(), (std::vector<std::string> { "held.bin", "pw" }));
}

// Two names of one file: the second is skipped, so the file is not coded
// back.
TEST(CliWindowsTest, OneFileNamedTwiceIsTransformedOnce)
{
    ScratchFolder dir;
    const std::string plain = SomeBytes(300);
    WriteBytes(dir.file("a.bin"), plain);
    std::filesystem::create_hard_link(AsPath(dir.file("a.bin")), AsPath(dir.file("b.bin")));
    const CliRun run = RunCli(BRINDLEWICK_CLI, { PasswordFile(dir), dir.file("a.bin"), dir.file("b.bin") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("the same file as"), std::string::npos) << run.output;
    // A file of two names is refused by the transform itself too.
    EXPECT_EQ(ReadBytes(dir.file("a.bin")), plain);
}

struct UsageCase {
    const char *name;
    std::vector<std::string> args;
    std::string says;
};

void PrintTo(const UsageCase &c, std::ostream *os)
{
    *os << c.name;
}

class CliUsageTest : public ::testing::TestWithParam<UsageCase> { };

TEST_P(CliUsageTest, IsAUsageErrorAndChangesNothing)
{
    ScratchFolder dir;
    const std::string plain = SomeBytes(100);
    WriteBytes(dir.file("f"), plain);
    std::vector<std::string> args = GetParam().args;
    args.push_back(dir.file("f"));
    const CliRun run = RunCli(BRINDLEWICK_CLI, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find(GetParam().says), std::string::npos) << run.output;
    EXPECT_EQ(ReadBytes(dir.file("f")), plain);
}

INSTANTIATE_TEST_SUITE_P(Options, CliUsageTest,
    ::testing::Values(
        UsageCase { "NoDescriptors", { "--password-fd=0" }, "'--password-fd' is not available" },
        UsageCase { "Unknown", { "--frobnicate" }, "unrecognized option '--frobnicate'" },
        UsageCase { "TwoSources", { "--password-file=a", "--password-file=b" }, "named twice" }),
    [](const auto &info) { return std::string(info.param.name); });

// The end of a run interrupted from the console.
struct InterruptCase {
    const char *name;
    DWORD event;
    const char *says;
};

void PrintTo(const InterruptCase &c, std::ostream *os)
{
    *os << c.name;
}

class CliInterruptTest : public ::testing::TestWithParam<InterruptCase> {
protected:
    // A console of the test's own, which the program shares: the one Wine
    // gives a program started without a terminal sends no events.
    static void SetUpTestSuite()
    {
        FreeConsole();
        s_console = AllocConsole();
        s_consoleError = s_console ? 0 : GetLastError();
    }
    static inline bool s_console = false;
    static inline DWORD s_consoleError = 0;
};

// The transform is caught in the middle: the test waits for the temporary
// file to be made in the folder (a change notification), then sends the
// event to the program's own process group. A file of 3 GiB cannot be done
// before it arrives.
TEST_P(CliInterruptTest, LeavesTheFileWholeAndNoTemporaryFile)
{
    // The program shares the test's console, which Wine makes here.
    if (!s_console)
        GTEST_SKIP() << "no console to send the event through (" << s_consoleError << ")";
    ScratchFolder dir;
    const std::string path = dir.file("large.bin");
    if (!MakeSparseFile(path, std::uint64_t { 3 } << 30))
        GTEST_SKIP() << "the filesystem under the prefix cannot hold a sparse file of 3 GiB ("
                     << GetLastError() << ")";
    const std::string password = PasswordFile(dir);

    const HANDLE change
        = FindFirstChangeNotificationW(LongPath(dir.folder()).c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE outRead, outWrite;
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    std::wstring command = CommandLine(BRINDLEWICK_CLI, { password, path });
    PROCESS_INFORMATION info {};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
        nullptr, nullptr, &startup, &info));
    CloseHandle(outWrite);

    const HANDLE started[] = { change, info.hProcess };
    const DWORD first = WaitForMultipleObjects(2, started, FALSE, 60000);
    FindCloseChangeNotification(change);
    bool sent = false;
    DWORD sendError = 0;
    if (first == WAIT_OBJECT_0) {
        sent = GenerateConsoleCtrlEvent(GetParam().event, info.dwProcessId);
        sendError = GetLastError();
    }
    // Not sent: the 3 GiB need not be written to find out.
    if (first == WAIT_OBJECT_0 && !sent)
        TerminateProcess(info.hProcess, 99);
    const bool ended = WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(info.hProcess, 99);
    std::string output;
    char buffer[4096];
    for (DWORD n = 0; ReadFile(outRead, buffer, sizeof buffer, &n, nullptr) && n > 0;)
        output.append(buffer, n);
    CloseHandle(outRead);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);

    ASSERT_EQ(first, WAIT_OBJECT_0) << "the program made no temporary file: " << output;
    if (!sent)
        GTEST_SKIP() << "Wine cannot send the console event (" << sendError << ")";
    ASSERT_TRUE(ended) << "the program did not end after the event";
    EXPECT_EQ(code, STATUS_CONTROL_C_EXIT) << output;
    EXPECT_EQ(
        output, std::string("brindlewick-cli: ended by SIG") + GetParam().says + "; no file was changed\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string> { "large.bin", "pw" }));
    EXPECT_EQ(std::filesystem::file_size(AsPath(path)), std::uintmax_t { 3 } << 30);
    // Coded, its first bytes would be the key's.
    std::string start;
    {
        std::ifstream in(AsPath(path), std::ios::binary);
        start.resize(1 << 20);
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
    }
    EXPECT_EQ(start, "first" + std::string((1 << 20) - 5, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Events, CliInterruptTest,
    ::testing::Values(InterruptCase { "CtrlC", CTRL_C_EVENT, "INT" },
        InterruptCase { "CtrlBreak", CTRL_BREAK_EVENT, "BREAK" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
