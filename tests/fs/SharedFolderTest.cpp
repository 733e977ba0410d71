// One folder shared by two machines: two sshfs mounts of it through an sshd
// of the test's own on the loopback address. Locks and inode numbers there
// belong to each client, so only the names in the folder keep two
// transforms of two files at once apart: no file may get another's contents.
#include "FsHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

} // namespace
