// A process ended by a signal removes its registered temporary files, and
// only those that still bear its name, and still ends by that signal.
#include "SignalCleanup.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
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

    // The signal ends the process in all rows but the ignored one, so it is raised in a child with
    // its own copy of the handlers and slots; the parent inspects the folder afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Has to come before the install, which must find the signal already ignored and leave it
        // so.
        if (row.ignoredBefore)
            ::signal(row.signal, SIG_IGN);
        RemoveTempFilesOnSignals({ SIGINT, SIGTERM, SIGHUP });
        const int slot = RegisterTempFile(path.c_str(), st.st_dev, st.st_ino);
        // Status 3 fails the parent's check in either branch: it is neither a death by signal nor
        // exit 0.
        if (slot < 0)
            _exit(3);
        // Both rows put a file with another inode at the name. While the slot holds the old
        // identity that file must survive; once the slot is retargeted to it, it must go.
        if (row.nameTakenOver || row.retargeted) {
            WriteFile(path + ".other", "theirs");
            struct stat other { };
            ::stat((path + ".other").c_str(), &other);
            ::rename((path + ".other").c_str(), path.c_str());
            if (row.retargeted)
                RetargetTempFile(slot, other.st_dev, other.st_ino);
        }
        ::raise(row.signal);
        // Reached when the signal was ignored. _exit skips the destructors and exit handlers the
        // child inherited from the test process.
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

TEST(SignalCleanupSlotsTest, AFreedSlotIsUsedAgainAndTooManyAreRefused)
{
    std::vector<int> slots;
    for (int slot; (slot = RegisterTempFile("/nonexistent/x", 0, 0)) >= 0;)
        slots.push_back(slot);
    EXPECT_GE(slots.size(), 2u) << "the work folder's file and the one beside the source";
    // With the table full, the slot just freed is the only one open, so the next registration has
    // to return the same number.
    UnregisterTempFile(slots.back());
    EXPECT_EQ(RegisterTempFile("/nonexistent/y", 0, 0), slots.back());
    // Emptied first, so that the -1 below comes from the path's length and not from a full table.
    for (const int slot : slots)
        UnregisterTempFile(slot);
    EXPECT_EQ(RegisterTempFile(std::string(5000, 'x').c_str(), 0, 0), -1) << "a path too long for the slot";
}

} // namespace
