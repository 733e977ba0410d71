// The lock's text, its name beside a file, and how a lock found is judged.
#include "files/posix/SourceLock.h"
#include "files/FileError.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const LockHolder kSelf { "here", 4242, 777, "boot-a" };

// Process 4242 started at 777; 5000 was started at 1; 6000 is gone; 7000
// is there, its start unknown.
long long Started(long pid)
{
    switch (pid) {
    case 4242:
        return 777;
    case 5000:
        return 1;
    case 7000:
        return -1;
    default:
        return 0;
    }
}

struct JudgeRow {
    const char *name;
    LockHolder holder;
    LockState expected;
};

void PrintTo(const JudgeRow &row, std::ostream *os)
{
    *os << row.name;
}

class JudgeLockTest : public ::testing::TestWithParam<JudgeRow> { };

TEST_P(JudgeLockTest, LiveDeadOrElsewhere)
{
    EXPECT_EQ(JudgeLock(GetParam().holder, kSelf, Started), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Holders, JudgeLockTest,
    ::testing::Values(JudgeRow { "ThisRunItself", kSelf, LockState::Live },
        JudgeRow { "LiveProcessHere", { "here", 5000, 1, "boot-a" }, LockState::Live },
        JudgeRow { "ProcessGone", { "here", 6000, 5, "boot-a" }, LockState::Dead },
        JudgeRow { "IdTakenByALaterProcess", { "here", 5000, 2, "boot-a" }, LockState::Dead },
        JudgeRow { "StartUnknownIsLive", { "here", 7000, 2, "boot-a" }, LockState::Live },
        JudgeRow { "NoStartInTheLockIsLive", { "here", 5000, 0, "boot-a" }, LockState::Live },
        JudgeRow { "MachineStartedAgain", { "here", 4242, 777, "boot-b" }, LockState::Dead },
        JudgeRow { "NoBootIdJudgedByProcess", { "here", 5000, 1, "" }, LockState::Live },
        JudgeRow { "AnotherHost", { "there", 6000, 5, "boot-a" }, LockState::Elsewhere },
        JudgeRow { "AnotherHostWhoseIdIsLiveHere", { "there", 5000, 1, "boot-a" }, LockState::Elsewhere }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LockTextTest, ReadsBackWhatItWrites)
{
    const LockHolder holder { "pc-7.example", 31337, 123456789012ull, "0f1e-22" };
    LockHolder read;
    ASSERT_TRUE(ParseLockText(LockText(holder), read));
    EXPECT_EQ(read.host, holder.host);
    EXPECT_EQ(read.pid, holder.pid);
    EXPECT_EQ(read.start, holder.start);
    EXPECT_EQ(read.boot, holder.boot);
}

TEST(LockTextTest, RefusesWhatIsNotALock)
{
    const std::string whole = LockText({ "h", 12, 34, "b" });
    const std::vector<std::string> texts = {
        "",
        whole.substr(0, whole.size() - 1), // cut short
        whole.substr(0, whole.find("\npid=") + 1), // no process
        "other program\nhost=h\npid=12\n",
        "brindlewick lock\nhost=h\npid=twelve\n",
        "brindlewick lock\nhost=h\npid=-3\n",
        "brindlewick lock\nhost=h\npid=12\nstart=x\n",
    };
    for (const std::string &text : texts) {
        LockHolder holder;
        EXPECT_FALSE(ParseLockText(text, holder)) << text;
    }
}

TEST(LockTextTest, ThisRunIsThisProcessAndLive)
{
    const LockHolder self = ThisRun();
    EXPECT_EQ(self.pid, static_cast<long>(getpid()));
    EXPECT_FALSE(self.host.empty());
    EXPECT_GT(self.start, 0u);
    EXPECT_EQ(JudgeLock(self, self, ProcessStartTime), LockState::Live);
    // A child that has ended and been waited for is gone.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ProcessStartTime(child), 0);
    EXPECT_EQ(JudgeLock({ self.host, child, 1, self.boot }, self, ProcessStartTime), LockState::Dead);
}

TEST(LockPathTest, HiddenBesideTheFileWithItsNameBytes)
{
    EXPECT_EQ(LockPathFor("/a/b/notes.txt"), "/a/b/.notes.txt.brindlewick-lock");
    EXPECT_EQ(LockPathFor("notes.txt"), ".notes.txt.brindlewick-lock");
    EXPECT_EQ(LockPathFor("/a/b\xff/x\xfe y"), "/a/b\xff/.x\xfe y.brindlewick-lock");
}

TEST(LockPathTest, ALongNameKeepsWholeCharactersAndADigestWithinTheLimit)
{
    // 240 bytes: 120 two-byte characters.
    std::string name;
    for (int i = 0; i < 120; ++i)
        name += "\xc3\xa9";
    const std::string lock = LockPathFor("/d/" + name);
    const std::string lockName = lock.substr(3);
    EXPECT_LE(lockName.size(), 255u);
    EXPECT_EQ(lockName.front(), '.');
    EXPECT_TRUE(lockName.ends_with(".brindlewick-lock"));
    // Cut before a whole character: the bytes kept are pairs of é.
    const std::size_t tilde = lockName.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    const std::string kept = lockName.substr(1, tilde - 1);
    EXPECT_EQ(kept.size() % 2, 0u);
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    // The same name finds the same lock; one that differs past the cut, another.
    EXPECT_EQ(LockPathFor("/d/" + name), lock);
    std::string other = name;
    other.back() = '\xa8';
    EXPECT_NE(LockPathFor("/d/" + other), lock);
}

// A lock made and let go in a real folder; a second take while it is held
// is refused with the sharing violation and the holder, this process.
class SourceLockFormTest : public ::testing::TestWithParam<bool> { };

// Either kind, a file or (in memory) a symbolic link, says who holds it,
// keeps a second run out and goes with the object.
TEST_P(SourceLockFormTest, TakenOnceAndRemovedOnRelease)
{
    const bool asLink = GetParam();
    TempFolder dir;
    const std::string file = dir.file("f");
    WriteFile(file, "x");
    {
        SourceLock lock = SourceLock::take(file, asLink);
        ASSERT_TRUE(lock.held());
        EXPECT_EQ(lock.path(), dir.file(".f.brindlewick-lock"));
        struct stat st { };
        ASSERT_EQ(lstat(lock.path().c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), asLink);
        LockHolder holder;
        ASSERT_TRUE(ParseLockText(ReadLock(lock.path()), holder));
        EXPECT_EQ(holder.pid, static_cast<long>(getpid()));
        try {
            SourceLock second = SourceLock::take(file, !asLink);
            ADD_FAILURE() << "taken twice";
        } catch (const FileException &e) {
            EXPECT_EQ(e.cause(), FileCause::SharingViolation);
            EXPECT_EQ(e.reason(),
                "process " + std::to_string(getpid()) + " on this machine holds its lock, " + lock.path());
        }
    }
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "f" });
}

INSTANTIATE_TEST_SUITE_P(Forms, SourceLockFormTest, ::testing::Bool(),
    [](const auto &info) { return std::string(info.param ? "Link" : "File"); });

} // namespace
