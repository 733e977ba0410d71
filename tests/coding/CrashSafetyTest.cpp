// A transform killed with SIGKILL at any moment leaves the source's path
// with the whole old or the whole new contents, never a mix or nothing.
#include "files/posix/SourceLock.h"
#include "tests/support/Processes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kPassword[] = "crash";
constexpr std::size_t kSize = 64 * 1024 * 1024;

class CrashSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plain = PatternBytes(kSize, 11);
        coded = ExpectedTransform(plain, kPassword);
        WriteFile(path, plain);
    }

    std::vector<std::string> helper(std::vector<std::string> stops = {}) const
    {
        std::vector<std::string> argv = { BRINDLEWICK_TRANSFORM_HELPER, path, dir.folder(), kPassword };
        argv.insert(argv.end(), stops.begin(), stops.end());
        return argv;
    }

    // Checks the path after a kill and notes which contents it holds.
    void expectWholeFile(const std::string &moment, int expectCoded = -1)
    {
        const std::string now = ReadFile(path);
        const bool isPlain = now == plain;
        const bool isCoded = now == coded;
        ASSERT_TRUE(isPlain || isCoded) << "after a kill " << moment << " the file holds " << now.size()
                                        << " bytes that are neither the old nor the new contents";
        if (expectCoded >= 0) {
            EXPECT_EQ(isCoded, expectCoded == 1) << "after a kill " << moment;
        }
        coding = isCoded;
    }

    // Runs the helper until it reports the stop, then kills it there.
    void killAtStop(const std::string &stop, bool replacedBefore)
    {
        const bool before = coding;
        Child child(helper({ "--pause", stop }));
        const std::string line = child.readLine();
        ASSERT_EQ(line.rfind("paused ", 0), 0u) << stop << ": " << line;
        child.kill(SIGKILL);
        child.wait();
        expectWholeFile("paused " + stop, replacedBefore ? !before : before);
    }

    TempFolder dir;
    std::string path = dir.file("large.bin");
    std::string plain;
    std::string coded;
    bool coding = false; // whether the path holds the coded contents now
};

// The call that puts the new file in place: a swap of the two names where
// the filesystem can, else a rename.
std::string replaceCall(const std::string &folder)
{
    return NamesCanBeSwapped(folder) ? "exchange" : "rename";
}

TEST_F(CrashSafetyTest, KilledAtEveryStepLeavesTheWholeOldOrNewFile)
{
    const std::string replace = replaceCall(dir.path());
    // Stops in the order of the transform; "replaced" from the rename on.
    const struct {
        std::string stop;
        bool replaced;
    } stops[] = {
        { "before:open:1", false },
        { "after:write:1", false },
        { "after:write:100", false },
        { "before:fchmod:1", false },
        { "before:fsync:1", false },
        { "after:fsync:1", false },
        { "before:" + replace + ":1", false },
        { "after:" + replace + ":1", true },
        { "after:fsync:2", true },
    };
    for (const auto &s : stops)
        killAtStop(s.stop, s.replaced);
}

TEST_F(CrashSafetyTest, KilledAtVariedMomentsLeavesTheWholeOldOrNewFile)
{
    // How long one transform takes here, so that the kills spread over it.
    const auto start = Clock::now();
    {
        const RunResult run = RunProgram(helper());
        ASSERT_EQ(run.output, "replaced\n");
    }
    const auto whole = Clock::now() - start;
    expectWholeFile("(none)", 1);

    int replaced = 0;
    int kept = 0;
    unsigned seed = 12345;
    for (int i = 0; i < 24; ++i) {
        // Spread over the whole run and past it, shuffled.
        seed = seed * 1103515245u + 12345u;
        const double fraction = ((seed >> 8) % 1000) / 1000.0 * 1.6;
        const bool before = coding;
        Child child(helper());
        std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(whole * fraction));
        child.kill(SIGKILL);
        child.wait();
        ASSERT_NO_FATAL_FAILURE(expectWholeFile("at " + std::to_string(int(fraction * 100)) + "% of a run"));
        (coding != before ? replaced : kept) += 1;
    }
    // Where the kills landed depends on the machine's load; the stops of
    // the test above hit both sides for certain.
    std::cout << "kills after the replace: " << replaced << ", before it: " << kept << "\n";
}

const long kRenameCalls[] = {
#ifdef SYS_rename
    SYS_rename,
#endif
    SYS_renameat, SYS_renameat2
};

// strace holds the rename call itself: killed while the call waits to
// enter the kernel, the old file stays; killed while it waits to return,
// the new file is in place.
TEST_F(CrashSafetyTest, KilledInsideTheRenameCall)
{
    const std::string strace = FindProgram("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed";
    if (RunProgram({ strace, "-qq", "-o", "/dev/null", "/bin/true" }).status != 0)
        GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";

    for (const char *delay : { "delay_enter", "delay_exit" }) {
        const bool before = coding;
        std::vector<std::string> argv = { strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=/^rename",
            "-e", std::string("inject=/^rename:") + delay + "=1000000000" };
        for (const std::string &a : helper({ "--announce", "before:" + replaceCall(dir.path()) }))
            argv.push_back(a);
        // LeakSanitizer cannot run under ptrace.
        Child child(argv, { "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" });
        const std::string line = child.readLine();
        const std::string announced = "at before:" + replaceCall(dir.path()) + " ";
        ASSERT_EQ(line.rfind(announced, 0), 0u) << line;
        const pid_t transformer = std::stoi(line.substr(announced.size()));
        // Killed once it is in the held call (held for longer than the test).
        const auto inRename = [&] {
            for (const long call : kRenameCalls)
                if (InSyscall(transformer, call))
                    return true;
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!inRename() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(inRename()) << "the transform did not reach the held rename";
        ASSERT_EQ(kill(transformer, SIGKILL), 0);
        // strace stops the killed program at its exit and, busy with the
        // delay, never lets it go: strace goes too. The kill is pending
        // before that, so the program runs no further.
        child.kill(SIGKILL);
        child.wait();
        expectWholeFile(std::string("inside the rename (") + delay + ")",
            std::string(delay) == "delay_exit" ? !before : before);
        // The killed run leaves its lock. The next run would take it over by
        // a rename, which strace would hold as well, before the replace.
        ::unlink(LockPathFor(path).c_str());
    }
}

} // namespace
