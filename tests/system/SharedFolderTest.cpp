// One folder shared by two machines: two sshfs mounts of it through an sshd
// of the test's own on the loopback address. Locks and inode numbers there
// belong to each client, so only the names in the folder keep two
// transforms of two files at once apart: no file may get another's contents.
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <ctime>

#include <iostream>
#include <memory>
#include <string>

namespace {

// The two creates of "NetTemp.dat" meet at the server in about one round
// of three without a leftover; enough rounds that they surely do.
constexpr int kRounds = 16;
const std::string kLeftover = "left by an earlier run\n";

TEST(SharedFolderTest, TwoMountsTransformingAtOnceKeepEachFileItsOwn)
{
    SshServer server;
    if (!server.error().empty())
        GTEST_SKIP() << server.error();
    TempFolder shared;
    SshfsMount first(server, shared.path());
    if (!first.error().empty())
        GTEST_SKIP() << first.error();
    SshfsMount second(server, shared.path());
    if (!second.error().empty())
        GTEST_SKIP() << second.error();
    // Slowed reads make the two runs overlap for certain.
    const bool slow = StraceMissing().empty();
    if (!slow)
        std::cout << "without strace the two runs are only started together: " << StraceMissing() << "\n";
    const std::string input = std::string(kFsPassword) + "\n";

    int bothSucceeded = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool leftover = round % 4 == 3;
        SCOPED_TRACE("round " + std::to_string(round) + (leftover ? " with a leftover NetTemp.dat" : ""));
        const std::string name = "round" + std::to_string(round);
        const std::string local = shared.file(name);
        ASSERT_EQ(::mkdir(local.c_str(), 0755), 0);
        const std::string plainA = PatternBytes(3 * 1024 * 1024 + 11, 50 + round);
        const std::string plainB = PatternBytes(3 * 1024 * 1024 + 17, 70 + round);
        WriteFile(local + "/a.bin", plainA);
        WriteFile(local + "/b.bin", plainB);
        if (leftover)
            WriteFile(local + "/NetTemp.dat", kLeftover);

        auto start = [&](const std::string &mount, const char *file) {
            const std::string path = mount + "/" + name + "/" + file;
            const std::vector<std::string> argv = slow
                ? StracedCliArgv(
                    { "-P", path, "-e", "trace=read,pread64", "-e", "inject=read,pread64:delay_exit=25000" },
                    { path })
                : CliArgv({ path });
            return std::make_unique<Process>(argv,
                Process::Options {
                    input, mount + "/" + name, slow ? StracedEnvironment() : std::vector<std::string> {} });
        };
        const auto runA = start(first.dir(), "a.bin");
        const auto runB = start(second.dir(), "b.bin");
        ASSERT_TRUE(runA->wait(60s)) << runA->describe();
        ASSERT_TRUE(runB->wait(60s)) << runB->describe();

        EXPECT_EQ(CheckOutcome(local + "/a.bin", plainA, kFsPassword, *runA), "");
        EXPECT_EQ(CheckOutcome(local + "/b.bin", plainB, kFsPassword, *runB), "");
        if (leftover) {
            EXPECT_TRUE(Exists(local + "/NetTemp.dat") && ReadFile(local + "/NetTemp.dat") == kLeftover)
                << "the leftover NetTemp.dat was removed or written through";
        }
        EXPECT_EQ(Joined(Entries(local)), leftover ? "[NetTemp.dat, a.bin, b.bin]" : "[a.bin, b.bin]");
        // Two different files: neither run has a reason to fail.
        EXPECT_EQ(runA->exitCode(), 0) << runA->describe();
        EXPECT_EQ(runB->exitCode(), 0) << runB->describe();
        bothSucceeded += runA->exitCode() == 0 && runB->exitCode() == 0;
    }
    std::cout << "both runs succeeded in " << bothSucceeded << " of " << kRounds << " rounds\n";
}

// One file, two machines: the folder mounted twice, the transform through
// the first mount, the other machine through the second.
class OneFileTwoMounts : public ::testing::Test {
protected:
    // "" once both mounts are up, else why not.
    std::string mount()
    {
        m_server = std::make_unique<SshServer>();
        if (!m_server->error().empty())
            return m_server->error();
        m_first = std::make_unique<SshfsMount>(*m_server, m_shared.path());
        if (!m_first->error().empty())
            return m_first->error();
        m_second = std::make_unique<SshfsMount>(*m_server, m_shared.path());
        return m_second->error();
    }

    TempFolder m_aux;
    TempFolder m_shared;
    std::unique_ptr<SshServer> m_server;
    std::unique_ptr<SshfsMount> m_first;
    std::unique_ptr<SshfsMount> m_second;
};

std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The other machine writes the file while the transform reads it a second
// time, at a place the re-read has passed: only the size and times after
// the re-read can show it.
TEST_F(OneFileTwoMounts, AWriteBehindTheReReadIsNotLost)
{
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason;
    if (const std::string reason = mount(); !reason.empty())
        GTEST_SKIP() << reason;
    const std::size_t size = 4 * 1024 * 1024;
    const std::string local = m_shared.file("data.bin");
    const std::string plain = PatternBytes(size, 61);
    WriteFile(local, plain);
    const timespec anHourAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, local.c_str(), anHourAgo, 0), 0);
    const std::string path = m_first->dir() + "/data.bin";
    // The second open of the file is the re-read's; two reads into it, it
    // has passed the place written. Which read of the run that is, a run
    // of its own on the same file tells (twice: the file is as it was).
    const std::string dry = m_aux.file("dry");
    int heldRead = 0;
    for (int round = 0; round < 2; ++round) {
        Process run(StracedCliArgv({ "-P", path, "-e", "trace=openat,read" }, { path }, dry),
            { std::string(kFsPassword) + "\n", m_first->dir(), StracedEnvironment() });
        ASSERT_TRUE(run.wait(60s)) << run.describe();
        ASSERT_EQ(run.exitCode(), 0) << run.describe();
        const std::string text = ReadFile(dry);
        const auto second = text.find("openat(", text.find("openat(") + 1);
        ASSERT_NE(second, std::string::npos) << "no re-read in the trace: " << text;
        heldRead = static_cast<int>(Count(text.substr(0, second), "read(")) + 2;
    }
    ASSERT_TRUE(ReadFile(local) == plain);
    ASSERT_EQ(::utimensat(AT_FDCWD, local.c_str(), anHourAgo, 0), 0);

    HeldCli cli({ "-P", path, "-e", "trace=read", "-e",
                    std::string("inject=read:delay_exit=") + kHeld + ":when=" + std::to_string(heldRead) },
        { path }, { std::string(kFsPassword) + "\n", m_first->dir(), StracedEnvironment() });
    ASSERT_GT(cli.pid(), 0) << "cannot find the process strace started";
    ASSERT_TRUE(WaitUntil([&] { return !cli.running() || cli.inCall(SYS_read); }, 60s));
    ASSERT_TRUE(cli.running()) << "the transform ended before its re-read: " << cli.describe();
    const std::string extra = "written by the other machine during the re-read\n";
    WriteFile(m_aux.file("extra"), extra);
    Process writer({ "dd", "if=" + m_aux.file("extra"), "of=" + m_second->dir() + "/data.bin", "bs=1",
        "seek=1000", "conv=notrunc", "status=none" });
    ASSERT_TRUE(writer.wait(30s)) << writer.describe();
    ASSERT_EQ(writer.exitCode(), 0) << writer.describe();
    ASSERT_TRUE(cli.release()) << cli.describe();

    const std::string written = std::string(plain).replace(1000, extra.size(), extra);
    const std::string now = ReadFile(local);
    if (cli.exitCode() == 0) {
        EXPECT_TRUE(now == ExpectedTransform(written, kFsPassword))
            << "success was reported, but the file is not the coded form of what it held ("
            << (now == ExpectedTransform(plain, kFsPassword) ? "the other machine's write is lost"
                                                             : std::to_string(now.size()) + " bytes")
            << ")";
    } else {
        EXPECT_TRUE(now == written) << "the other machine's bytes are not in the file; " << cli.describe();
        EXPECT_EQ(cli.err(),
            "brindlewick-cli: " + path + ": A sharing violation occurred while accessing an unnamed file.\n");
    }
    EXPECT_EQ(Joined(Entries(m_shared.path())), "[data.bin]");
    std::cout << "the write during the re-read: " << cli.describe() << "\n";
}

// Two machines scramble one file at once with different passwords: at most
// one may say success, unless the file holds both scrambles. The second
// reads more slowly, so that the first replaces the file while the second
// reads it, reads it again or looks at it for the last time. (Two runs
// whose last looks both come before either replaces are not told apart:
// no lock reaches the other machine; the README says so.)
TEST_F(OneFileTwoMounts, TwoTransformsAtOnceAreNotBothSuccessfulForOneScramble)
{
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason << " (it keeps the two runs apart in time)";
    if (const std::string reason = mount(); !reason.empty())
        GTEST_SKIP() << reason;
    const std::string passwords[2] = { "first machine", "second machine" };
    constexpr int kTwoRounds = 8;
    int both = 0;
    for (int round = 0; round < kTwoRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "one" + std::to_string(round) + ".bin";
        const std::string local = m_shared.file(name);
        const std::string plain = PatternBytes(2 * 1024 * 1024 + 13, 100 + round);
        WriteFile(local, plain);
        const timespec anHourAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, local.c_str(), anHourAgo, 0), 0);
        auto start = [&](const SshfsMount &mount, const std::string &password, int delay) {
            const std::string path = mount.dir() + "/" + name;
            return std::make_unique<Process>(
                StracedCliArgv({ "-P", path, "-e", "trace=read", "-e",
                                   "inject=read:delay_exit=" + std::to_string(delay) },
                    { path }),
                Process::Options { password + "\n", mount.dir(), StracedEnvironment() });
        };
        // The second's first pass ends about when the first's run does,
        // a little before or after.
        const auto runA = start(*m_first, passwords[0], 10000);
        const auto runB = start(*m_second, passwords[1], 16000 + 2000 * (round % 5));
        ASSERT_TRUE(runA->wait(90s)) << runA->describe();
        ASSERT_TRUE(runB->wait(90s)) << runB->describe();
        const bool a = runA->exitCode() == 0;
        const bool b = runB->exitCode() == 0;
        const std::string now = ReadFile(local);
        const std::string codedA = ExpectedTransform(plain, passwords[0]);
        const std::string codedB = ExpectedTransform(plain, passwords[1]);
        const std::string codedBoth = ExpectedTransform(codedA, passwords[1]);
        if (a && b) {
            EXPECT_TRUE(now == codedBoth) << "both runs said success, but the file holds "
                                          << (now == codedA          ? "the first's scramble only"
                                                     : now == codedB ? "the second's scramble only"
                                                                     : "something else");
            ++both;
        } else if (a) {
            EXPECT_TRUE(now == codedA) << runB->describe();
        } else if (b) {
            EXPECT_TRUE(now == codedB) << runA->describe();
        } else {
            EXPECT_TRUE(now == plain);
        }
        std::cout << "round " << round << ": first " << runA->describe() << "; second " << runB->describe()
                  << "\n";
    }
    EXPECT_EQ(Joined(TempEntries(m_shared.path())), "[]");
    std::cout << "both said success in " << both << " of " << kTwoRounds << " rounds\n";
}

// Two machines start scrambling one file at the same moment, with the same
// pace: the lock beside the file, made with O_EXCL on the server, lets at
// most one of them through, unless the second starts after the first has
// finished and the file holds both scrambles. The refused one says why.
TEST_F(OneFileTwoMounts, TwoTransformsStartedTogetherAreNotBothSuccessfulForOneScramble)
{
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason << " (it makes the two runs overlap)";
    if (const std::string reason = mount(); !reason.empty())
        GTEST_SKIP() << reason;
    const std::string passwords[2] = { "first machine", "second machine" };
    constexpr int kTogetherRounds = 6;
    int refused = 0;
    for (int round = 0; round < kTogetherRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "together" + std::to_string(round) + ".bin";
        const std::string local = m_shared.file(name);
        const std::string plain = PatternBytes(2 * 1024 * 1024 + 29, 150 + round);
        WriteFile(local, plain);
        const timespec anHourAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, local.c_str(), anHourAgo, 0), 0);
        auto start = [&](const SshfsMount &mount, const std::string &password) {
            const std::string path = mount.dir() + "/" + name;
            return std::make_unique<Process>(
                StracedCliArgv(
                    { "-P", path, "-e", "trace=read", "-e", "inject=read:delay_exit=15000" }, { path }),
                Process::Options { password + "\n", mount.dir(), StracedEnvironment() });
        };
        const auto runA = start(*m_first, passwords[0]);
        const auto runB = start(*m_second, passwords[1]);
        ASSERT_TRUE(runA->wait(90s)) << runA->describe();
        ASSERT_TRUE(runB->wait(90s)) << runB->describe();
        const bool a = runA->exitCode() == 0;
        const bool b = runB->exitCode() == 0;
        const std::string now = ReadFile(local);
        const std::string codedA = ExpectedTransform(plain, passwords[0]);
        const std::string codedB = ExpectedTransform(plain, passwords[1]);
        if (a && b) {
            EXPECT_TRUE(now == ExpectedTransform(codedA, passwords[1]))
                << "both runs said success, but the file holds "
                << (now == codedA          ? "the first's scramble only"
                           : now == codedB ? "the second's scramble only"
                                           : "something else");
        } else if (a || b) {
            EXPECT_TRUE(now == (a ? codedA : codedB));
            const Process &loser = a ? *runB : *runA;
            const std::string path = (a ? m_second : m_first)->dir() + "/" + name;
            // Refused by the other's lock, or, when the other let go of it
            // while this one read the file it had replaced, by the last look.
            const std::string refusal = "brindlewick-cli: " + path
                + ": A sharing violation occurred while accessing an unnamed file.";
            const std::string byLock = " (process ";
            const std::string err = loser.err();
            EXPECT_TRUE(err == refusal + "\n"
                || (err.rfind(refusal + byLock, 0) == 0
                    && err.find("holds its lock, " + (a ? m_second : m_first)->dir() + "/." + name
                           + ".brindlewick-lock")
                        != std::string::npos))
                << loser.describe();
            ++refused;
        } else {
            ADD_FAILURE() << "neither run went through: " << runA->describe() << "; " << runB->describe();
        }
        EXPECT_EQ(Joined(Entries(m_shared.path())).find(".brindlewick-lock"), std::string::npos)
            << Joined(Entries(m_shared.path()));
        std::cout << "round " << round << ": first " << runA->describe() << "; second " << runB->describe()
                  << "\n";
    }
    EXPECT_EQ(Joined(TempEntries(m_shared.path())), "[]");
    std::cout << "one run refused in " << refused << " of " << kTogetherRounds << " rounds\n";
}

} // namespace
