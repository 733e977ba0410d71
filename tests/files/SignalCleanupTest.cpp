// A process ended by a signal removes its registered temporary files, and
// only those that still bear its name, and still ends by that signal.
#include "files/posix/SignalCleanup.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Row {
    const char *name;
    int signal;
    bool ignoredBefore; // the signal was ignored when the handler was installed
    bool nameTakenOver; // another file was moved to the name before the signal
    bool removed;
    bool retargeted = false; // as nameTakenOver, and the slot told so (a swap of names)
};

void PrintTo(const Row &r, std::ostream *os)
{
    *os << r.name;
}

class SignalCleanupTest : public ::testing::TestWithParam<Row> { };

TEST_P(SignalCleanupTest, RemovesOnlyOurFileAndEndsByTheSignal)
{
    const Row &row = GetParam();
    TempFolder dir;
    const std::string path = dir.file("NetTemp.dat");
    WriteFile(path, "ours");
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (row.ignoredBefore)
            ::signal(row.signal, SIG_IGN);
        RemoveTempFilesOnSignals({ SIGINT, SIGTERM, SIGHUP });
        const int slot = RegisterTempFile(path.c_str(), st.st_dev, st.st_ino);
        if (slot < 0)
            _exit(3);
        if (row.nameTakenOver || row.retargeted) {
            WriteFile(path + ".other", "theirs");
            struct stat other { };
            ::stat((path + ".other").c_str(), &other);
            ::rename((path + ".other").c_str(), path.c_str());
            if (row.retargeted)
                RetargetTempFile(slot, other.st_dev, other.st_ino);
        }
        ::raise(row.signal);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (row.ignoredBefore) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), row.signal);
    }
    EXPECT_EQ(Exists(path), !row.removed);
    if (row.nameTakenOver) {
        EXPECT_EQ(ReadFile(path), "theirs");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalCleanupTest,
    ::testing::Values(Row { "Interrupt", SIGINT, false, false, true },
        Row { "Terminate", SIGTERM, false, false, true }, Row { "HangUp", SIGHUP, false, false, true },
        Row { "NameTakenOver", SIGTERM, false, true, false },
        Row { "IgnoredStaysIgnored", SIGHUP, true, false, false },
        Row { "RetargetedToTheFileNowAtTheName", SIGTERM, false, false, true, true }),
    [](const auto &info) { return std::string(info.param.name); });

// Held from before a second thread starts, a signal sent to the process or
// to that thread (tgkill) is taken only where the main thread takes it:
// until then the file stands and the process runs; then the file is
// removed and the process ends by the signal.
struct HeldRow {
    const char *name;
    int signal;
    bool toTheOtherThread;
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
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HoldCleanupSignals({ SIGINT, SIGTERM, SIGHUP });
        RemoveTempFilesOnSignals({ SIGINT, SIGTERM, SIGHUP });
        if (RegisterTempFile(path.c_str(), st.st_dev, st.st_ino) < 0)
            _exit(3);
        std::atomic<pid_t> otherTid { 0 };
        std::atomic<bool> done { false };
        std::thread other([&] {
            otherTid = gettid();
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (otherTid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (row.toTheOtherThread)
            tgkill(getpid(), otherTid, row.signal);
        else
            kill(getpid(), row.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Nothing was taken meanwhile, on either thread.
        if (::access(path.c_str(), F_OK) != 0)
            _exit(4);
        TakeCleanupSignals();
        done = true;
        other.join();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                                     << " (4: taken before the main thread took it)";
    EXPECT_EQ(WTERMSIG(status), row.signal);
    EXPECT_FALSE(Exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldSignalTest,
    ::testing::Values(HeldRow { "TerminateToTheProcess", SIGTERM, false },
        HeldRow { "TerminateToTheOtherThread", SIGTERM, true },
        HeldRow { "HangUpToTheOtherThread", SIGHUP, true },
        HeldRow { "InterruptToTheOtherThread", SIGINT, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SignalCleanupSlotsTest, AFreedSlotIsUsedAgainAndTooManyAreRefused)
{
    std::vector<int> slots;
    for (int slot; (slot = RegisterTempFile("/nonexistent/x", 0, 0)) >= 0;)
        slots.push_back(slot);
    EXPECT_GE(slots.size(), 2u) << "the work folder's file and the one beside the source";
    UnregisterTempFile(slots.back());
    EXPECT_EQ(RegisterTempFile("/nonexistent/y", 0, 0), slots.back());
    for (const int slot : slots)
        UnregisterTempFile(slot);
    EXPECT_EQ(RegisterTempFile(std::string(5000, 'x').c_str(), 0, 0), -1) << "a path too long for the slot";
}

} // namespace
