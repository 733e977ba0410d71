// Held from before any other thread starts, an ending signal waits for the
// main thread, wherever it was sent: it shows on the main thread's
// descriptor, the program cleans up in its own code, and the process still
// ends by that signal.
#include "files/posix/SignalCleanup.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// In the child: SIGQUIT's default dumps core, and none is wanted.
void NoCore()
{
    const rlimit none { 0, 0 };
    setrlimit(RLIMIT_CORE, &none);
}

// In the child: waits (up to ten seconds) for the descriptor to show a
// signal, then takes it; 0 if none came.
int AwaitEndingSignal()
{
    pollfd ready { EndingSignalDescriptor(), POLLIN, 0 };
    for (int i = 0; i < 100 && EndingSignalCame() == 0; ++i)
        poll(&ready, 1, 100);
    return EndingSignalCame();
}

// The child's own cleanup, then the end by the signal: the file is gone
// and the status is the signal's.
[[noreturn]] void CleanUpAndEnd(const std::string &path, int signal)
{
    ::unlink(path.c_str());
    EndBySignal(signal);
}

struct EndRow {
    const char *name;
    int signal;
    bool ignoredBefore; // ignored when the signals were held: stays ignored
};

void PrintTo(const EndRow &r, std::ostream *os)
{
    *os << r.name;
}

class EndingSignalTest : public ::testing::TestWithParam<EndRow> { };

TEST_P(EndingSignalTest, TakenOnTheDescriptorAndEndsByTheSignal)
{
    const EndRow &row = GetParam();
    TempFolder dir;
    const std::string path = dir.file("NetTemp.dat");
    WriteFile(path, "ours");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NoCore();
        if (row.ignoredBefore)
            ::signal(row.signal, SIG_IGN);
        HoldEndingSignals();
        if (EndingSignalDescriptor() < 0)
            _exit(3);
        ::kill(getpid(), row.signal);
        // Still here: it waits to be taken.
        if (::access(path.c_str(), F_OK) != 0)
            _exit(4);
        if (row.ignoredBefore) {
            pollfd ready { EndingSignalDescriptor(), POLLIN, 0 };
            _exit(poll(&ready, 1, 0) == 0 && EndingSignalCame() == 0 ? 0 : 5);
        }
        if (const int signal = AwaitEndingSignal(); signal == row.signal)
            CleanUpAndEnd(path, signal);
        _exit(6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (row.ignoredBefore) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(Exists(path));
        return;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), row.signal);
    EXPECT_FALSE(Exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndingSignalTest,
    ::testing::Values(EndRow { "Interrupt", SIGINT, false }, EndRow { "Terminate", SIGTERM, false },
        EndRow { "HangUp", SIGHUP, false }, EndRow { "Quit", SIGQUIT, false },
        EndRow { "User1", SIGUSR1, false }, EndRow { "User2", SIGUSR2, false },
        EndRow { "Alarm", SIGALRM, false }, EndRow { "VirtualAlarm", SIGVTALRM, false },
        EndRow { "Profile", SIGPROF, false }, EndRow { "IgnoredStaysIgnored", SIGHUP, true }),
    [](const auto &info) { return std::string(info.param.name); });

// Held from before a second thread starts, a signal sent to the process or
// to that thread (tgkill), sleeping or inside a blocking call, is taken
// only where the main thread takes it: until then the file stands and the
// process runs; then the file is removed and the process ends by the signal.
struct HeldRow {
    const char *name;
    int signal;
    bool toTheOtherThread;
    bool inABlockingCall = false; // the other thread waits in read()
};

void PrintTo(const HeldRow &r, std::ostream *os)
{
    *os << r.name;
}

class HeldSignalTest : public ::testing::TestWithParam<HeldRow> { };

TEST_P(HeldSignalTest, TakenOnlyWhereTheMainThreadTakesIt)
{
    const HeldRow &row = GetParam();
    TempFolder dir;
    const std::string path = dir.file("NetTemp.dat");
    WriteFile(path, "ours");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NoCore();
        HoldEndingSignals();
        int wake[2];
        if (pipe(wake) != 0)
            _exit(3);
        std::atomic<pid_t> otherTid { 0 };
        std::atomic<bool> done { false };
        std::thread other([&] {
            otherTid = gettid();
            if (row.inABlockingCall) {
                char byte;
                // Restarted after the signal passed through: only the byte ends it.
                if (::read(wake[0], &byte, 1) != 1)
                    _exit(7);
                return;
            }
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (otherTid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (row.toTheOtherThread)
            tgkill(getpid(), otherTid, row.signal);
        else
            kill(getpid(), row.signal);
        const int signal = AwaitEndingSignal();
        // Nothing was taken meanwhile, on either thread.
        if (::access(path.c_str(), F_OK) != 0)
            _exit(4);
        done = true;
        if (::write(wake[1], "x", 1) != 1)
            _exit(3);
        other.join();
        if (signal == row.signal)
            CleanUpAndEnd(path, signal);
        _exit(signal == 0 ? 5 : 6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                                     << " (4: taken before the main thread took it; 5: never came to it)";
    EXPECT_EQ(WTERMSIG(status), row.signal);
    EXPECT_FALSE(Exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldSignalTest,
    ::testing::Values(HeldRow { "TerminateToTheProcess", SIGTERM, false },
        HeldRow { "TerminateToTheOtherThread", SIGTERM, true },
        HeldRow { "HangUpToTheOtherThread", SIGHUP, true },
        HeldRow { "InterruptToTheOtherThread", SIGINT, true },
        HeldRow { "TerminateToTheOtherThreadInABlockingCall", SIGTERM, true, true },
        HeldRow { "QuitToTheOtherThreadInABlockingCall", SIGQUIT, true, true }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
