// Two runs of brindlewick-cli at once on two files of one folder. Run A is
// stalled by strace at each of its file calls in turn while run B does its
// whole transform; with and without a "NetTemp.dat" left by an earlier run.
// Every file must hold its own old or its own coded contents, each run's
// exit status must say which, and the leftover must be left alone.
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kLeftover = "left by an earlier run that was killed\n";

// One system call of run A that touches the folder: its name and which
// call of that name it is in the run (1-based), as strace counts them.
struct FileCall {
    std::string name;
    int nth = 0;
    std::string line;
};

// The calls of one traced run of A that name a file in the folder (strace
// -y shows the path behind every descriptor). Lines are "PID name(...".
std::vector<FileCall> FileCallsOf(const std::string &trace, const std::string &folder)
{
    std::vector<FileCall> calls;
    std::map<std::string, int> seen;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(' ', line.find(' ')); // after the pid
        const auto paren = line.find('(');
        if (start == std::string::npos || paren == std::string::npos || paren < start
            || line.find("resumed>") != std::string::npos)
            continue;
        const std::string name = line.substr(start, paren - start);
        const int nth = ++seen[name];
        if (line.find(folder + "/") != std::string::npos)
            calls.push_back({ name, nth, line.substr(start, 160) });
    }
    return calls;
}

struct Scene {
    explicit Scene(bool leftover)
    {
        WriteFile(a, plainA);
        WriteFile(b, plainB);
        if (leftover) {
            WriteFile(temp, kLeftover);
            struct stat st { };
            ::stat(temp.c_str(), &st);
            leftoverInode = st.st_ino;
        }
    }
    TempFolder dir;
    TempFolder aux; // traces, outside the folder the runs work in
    std::string a = dir.file("a.bin");
    std::string b = dir.file("b.bin");
    std::string temp = dir.file("NetTemp.dat");
    std::string plainA = PatternBytes(300 * 1024 + 5, 31);
    std::string plainB = PatternBytes(200 * 1024 + 9, 32);
    ino_t leftoverInode = 0;
};

class TwoRunsTest : public ::testing::TestWithParam<bool> { };

TEST_P(TwoRunsTest, EachFileHoldsItsOwnOldOrCodedContents)
{
    const bool leftover = GetParam();
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason;
    const std::string input = std::string(kFsPassword) + "\n";

    std::vector<FileCall> calls;
    {
        Scene scene(leftover);
        const std::string trace = scene.aux.file("trace");
        Process run(
            StracedCliArgv({ "-y" }, { scene.a }, trace), { input, scene.dir.path(), StracedEnvironment() });
        ASSERT_TRUE(run.wait(60s)) << run.describe();
        ASSERT_EQ(run.exitCode(), 0) << run.describe();
        calls = FileCallsOf(ReadFile(trace), scene.dir.path());
    }
    ASSERT_GT(calls.size(), 5u) << "the trace shows too few file calls";

    int bothSucceeded = 0;
    for (const FileCall &call : calls) {
        SCOPED_TRACE(
            "run A stalled at call " + std::to_string(call.nth) + " of " + call.name + ": " + call.line);
        Scene scene(leftover);
        const std::string trace = scene.aux.file("trace");
        Process runA(StracedCliArgv(
                         { "-e", "trace=" + call.name, "-e",
                             "inject=" + call.name + ":delay_enter=300000:when=" + std::to_string(call.nth) },
                         { scene.a }, trace),
            { input, scene.dir.path(), StracedEnvironment() });
        // B starts once A has entered the stalled call.
        WaitUntil([&] {
            std::istringstream lines(Exists(trace) ? ReadFile(trace) : std::string());
            int entered = 0;
            for (std::string line; std::getline(lines, line);) {
                const auto start = line.find_first_not_of(' ', line.find(' '));
                entered += start != std::string::npos
                    && line.compare(start, call.name.size() + 1, call.name + "(") == 0;
            }
            return entered >= call.nth || !runA.running();
        });
        Process runB(CliArgv({ scene.b }), { input, scene.dir.path(), {} });
        ASSERT_TRUE(runB.wait(60s)) << runB.describe();
        ASSERT_TRUE(runA.wait(60s)) << runA.describe();

        EXPECT_EQ(CheckOutcome(scene.a, scene.plainA, kFsPassword, runA), "");
        EXPECT_EQ(CheckOutcome(scene.b, scene.plainB, kFsPassword, runB), "");
        std::string expectedEntries = "[a.bin, b.bin]";
        if (leftover) {
            expectedEntries = "[NetTemp.dat, a.bin, b.bin]";
            struct stat st { };
            EXPECT_TRUE(::stat(scene.temp.c_str(), &st) == 0 && st.st_ino == scene.leftoverInode
                && ReadFile(scene.temp) == kLeftover)
                << "the leftover NetTemp.dat was replaced or written through";
        }
        EXPECT_EQ(Joined(Entries(scene.dir.path())), expectedEntries);
        // They share nothing but the folder, so neither has a reason to fail.
        EXPECT_EQ(runA.exitCode(), 0) << "A: " << runA.describe();
        EXPECT_EQ(runB.exitCode(), 0) << "B: " << runB.describe();
        bothSucceeded += runA.exitCode() == 0 && runB.exitCode() == 0;
    }
    std::cout << calls.size() << " rounds, both runs succeeded in " << bothSucceeded << "\n";
}

INSTANTIATE_TEST_SUITE_P(InOneFolder, TwoRunsTest, ::testing::Bool(),
    [](const auto &info) { return info.param ? "WithALeftoverNetTempDat" : "WithoutLeftover"; });

} // namespace
