// A transform of brindlewick-cli that ends early, on a tmpfs of its own so
// that its free space can be counted exactly: the disk runs full, or the
// program gets SIGINT, SIGTERM or SIGHUP in the middle. The source must be
// unchanged, no temporary file left, and the space given back.
#include "tests/support/Processes.h"
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct EndCase {
    const char *name;
    int signal; // 0: the disk runs full
    const char *tmpfsOptions;
    std::size_t size;
};

const EndCase kCases[] = {
    // The source fits once, not twice.
    { "DiskFull", 0, "size=1m,mode=0755", 700 * 1024 },
    { "Sigint", SIGINT, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sigterm", SIGTERM, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sighup", SIGHUP, "size=16m,mode=0755", 4 * 1024 * 1024 },
    // Every other signal whose default ends the process (Ctrl+\, timers,
    // the user's own) ends it the same way.
    { "Sigquit", SIGQUIT, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sigusr1", SIGUSR1, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sigusr2", SIGUSR2, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sigalrm", SIGALRM, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sigvtalrm", SIGVTALRM, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sigprof", SIGPROF, "size=16m,mode=0755", 4 * 1024 * 1024 },
};

long long FreeBytes(const std::string &folder)
{
    struct statvfs st { };
    if (::statvfs(folder.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.f_bfree) * static_cast<long long>(st.f_frsize);
}

void PrintTo(const EndCase &row, std::ostream *os)
{
    *os << row.name;
}

class InterruptTest : public ::testing::TestWithParam<EndCase> { };

TEST_P(InterruptTest, SourceUnchangedNothingLeftSpaceGivenBack)
{
    const EndCase &row = GetParam();
    if (!IsRoot())
        GTEST_SKIP() << "needs root to mount a tmpfs of its own";
    // SIGQUIT's default dumps core: none in the folder looked at.
    const rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    if (row.signal != 0) {
        if (const std::string reason = StraceMissing(); !reason.empty())
            GTEST_SKIP() << reason << " (needed to catch the transform in the middle)";
    }
    TempFolder root;
    const std::string dir = root.file("mnt");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ScopedTmpfs tmpfs(dir, row.tmpfsOptions);
    if (!tmpfs.mounted())
        GTEST_SKIP() << tmpfs.error();
    const std::string source = dir + "/data.bin";
    const std::string plain = PatternBytes(row.size, 61);
    WriteFile(source, plain);
    const long long freeBefore = FreeBytes(dir);
    const std::string input = std::string(kFsPassword) + "\n";

    if (row.signal == 0) {
        Process cli(CliArgv({ source }), { input, dir, {} });
        ASSERT_TRUE(cli.wait(60s)) << cli.describe();
        EXPECT_EQ(cli.exitCode(), 1) << cli.describe();
        EXPECT_NE(cli.err().find("Disk full while accessing"), std::string::npos) << cli.describe();
    } else {
        // Held in the second read of the source, with the first buffer written.
        HeldCli cli({ "-P", source, "-e", "trace=read,pread64", "-e",
                        std::string("inject=read,pread64:delay_exit=") + kHeld + ":when=2" },
            { source }, { input, dir, StracedEnvironment() });
        ASSERT_GT(cli.pid(), 0) << "cannot find the process strace started";
        ASSERT_TRUE(WaitUntil([&] {
            const std::string temp = NewTempEntry(dir, {});
            return (!temp.empty() && SizeOf(dir + "/" + temp) > 0 && cli.inCall(SYS_read)) || !cli.running();
        }));
        ASSERT_TRUE(cli.running()) << "the transform ended before the signal: " << cli.describe();
        ASSERT_TRUE(cli.end(row.signal)) << "the transform did not end on " << strsignal(row.signal);
        EXPECT_FALSE(cli.succeeded()) << cli.describe();
        // It ends as the signal ends it, by the signal.
        EXPECT_TRUE(WIFSIGNALED(cli.status()) && WTERMSIG(cli.status()) == row.signal) << cli.describe();
    }

    EXPECT_TRUE(ReadFile(source) == plain) << "the source changed";
    EXPECT_EQ(Joined(Entries(dir)), "[data.bin]");
    EXPECT_EQ(FreeBytes(dir), freeBefore) << "the space of the temporary file was not given back";
}

INSTANTIATE_TEST_SUITE_P(EndsEarly, InterruptTest, ::testing::ValuesIn(kCases),
    [](const auto &info) { return std::string(info.param.name); });

// The signal comes while the names are being swapped (strace holds the
// call before it enters the kernel, or before it returns): the path holds
// the whole new file, and the old contents are not left behind under the
// temporary name, nor is their space.
struct SwapCase {
    const char *name;
    int signal;
    const char *delay;
};

const SwapCase kSwapCases[] = {
    { "SigtermBeforeTheSwap", SIGTERM, "delay_enter" },
    { "SigtermAfterTheSwap", SIGTERM, "delay_exit" },
    { "SigintAfterTheSwap", SIGINT, "delay_exit" },
};

void PrintTo(const SwapCase &row, std::ostream *os)
{
    *os << row.name;
}

class SignalAtTheSwapTest : public ::testing::TestWithParam<SwapCase> { };

TEST_P(SignalAtTheSwapTest, LeavesTheNewFileAndNothingOfTheOld)
{
    const SwapCase &row = GetParam();
    if (!IsRoot())
        GTEST_SKIP() << "needs root to mount a tmpfs of its own";
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason << " (needed to hold the swap)";
    TempFolder root;
    const std::string dir = root.file("mnt");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ScopedTmpfs tmpfs(dir, "size=16m,mode=0755");
    if (!tmpfs.mounted())
        GTEST_SKIP() << tmpfs.error();
    ASSERT_TRUE(NamesCanBeSwapped(dir)) << "tmpfs swaps names";
    const std::string source = dir + "/data.bin";
    const std::string plain = PatternBytes(2 * 1024 * 1024 + 9, 62);
    WriteFile(source, plain);
    const long long freeBefore = FreeBytes(dir);
    const std::string trace = root.file("trace");

    HeldCli cli({ "-e", "trace=renameat2", "-e", std::string("inject=renameat2:") + row.delay + "=" + kHeld },
        { source }, { std::string(kFsPassword) + "\n", dir, StracedEnvironment() }, trace);
    ASSERT_GT(cli.pid(), 0) << "cannot find the process strace started";
    // In the held call: the new file is flushed and nothing else is left to do first.
    ASSERT_TRUE(WaitUntil([&] { return !cli.running() || cli.inCall(SYS_renameat2); }));
    ASSERT_TRUE(cli.running()) << "the transform ended before the swap: " << cli.describe();
    ASSERT_TRUE(cli.end(row.signal)) << "the transform did not end on " << strsignal(row.signal);
    EXPECT_FALSE(cli.succeeded()) << cli.describe();

    EXPECT_TRUE(ReadFile(source) == ExpectedTransform(plain, kFsPassword))
        << "the path does not hold the new file ("
        << (ReadFile(source) == plain ? "the old one" : "something else") << ")";
    EXPECT_EQ(Joined(Entries(dir)), "[data.bin]");
    EXPECT_EQ(FreeBytes(dir), freeBefore) << "the old file's space was not given back";
}

INSTANTIATE_TEST_SUITE_P(Replace, SignalAtTheSwapTest, ::testing::ValuesIn(kSwapCases),
    [](const auto &info) { return std::string(info.param.name); });

// The signal comes while a batch of small files is being flushed (strace
// holds each fsync): the run ends with the signal before any file of the
// batch is replaced, and none of their temporary files is left.
TEST(SignalDuringABatchTest, EndsTheRunWithEveryFileAsItWas)
{
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason << " (needed to hold the flush)";
    TempFolder dir;
    TempFolder traces;
    std::vector<std::string> names;
    std::vector<std::string> plains;
    for (int i = 0; i < 6; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'f');
        plains.push_back(PatternBytes(4096 + static_cast<std::size_t>(i), static_cast<unsigned>(70 + i)));
        WriteFile(dir.file(name), plains.back());
        names.push_back(name);
    }
    HeldCli cli({ "-e", "trace=fsync", "-e", std::string("inject=fsync:delay_enter=") + kHeld }, names,
        { std::string(kFsPassword) + "\n", dir.path(), StracedEnvironment() }, traces.file("trace"));
    ASSERT_GT(cli.pid(), 0) << "cannot find the process strace started";
    // Every thread of it is in a held fsync: the batch is written and its
    // flush under way, and no helper is left running to take the signal
    // while strace still holds the program (HeldCli::end).
    ASSERT_TRUE(WaitUntil([&] { return !cli.running() || cli.allInCall(SYS_fsync); }));
    ASSERT_EQ(TempEntries(dir.path()).size(), names.size());
    ASSERT_TRUE(cli.running()) << "the run ended before its batch was flushed: " << cli.describe();
    ASSERT_TRUE(cli.end(SIGTERM)) << "the run did not end on SIGTERM";
    EXPECT_FALSE(cli.succeeded()) << cli.describe();
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(ReadFile(dir.file(names[i])) == plains[i]) << names[i] << " was replaced";
    EXPECT_EQ(Joined(TempEntries(dir.path())), "[]");
}

} // namespace

namespace {

// 400 small files, f0 to f399, in folder; their contents before the run.
std::vector<std::string> SmallFiles(const TempFolder &dir, std::vector<std::string> &names)
{
    std::vector<std::string> plains;
    for (int i = 0; i < 400; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'f');
        plains.push_back(PatternBytes(3000 + 7 * static_cast<std::size_t>(i % 11), static_cast<unsigned>(i)));
        WriteFile(dir.file(name), plains.back());
        names.push_back(name);
    }
    return plains;
}

// Whether a thread of pid is inside one of the calls.
bool InCall(pid_t pid, std::initializer_list<long> calls)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string &task : Entries(tasks)) {
        std::ifstream syscall(tasks + "/" + task + "/syscall");
        long number = -1;
        syscall >> number;
        for (const long call : calls) {
            if (number == call)
                return true;
        }
    }
    return false;
}

// Each open file of a batch holds two descriptors: room for 400 at once.
bool RoomForFourHundred()
{
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < 1024) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= 832;
}

} // namespace

// Interrupted while it renames f200 in a run over 400 small files (strace
// holds that rename): it ends by the signal, and the files it names on
// standard error as changed are exactly those that hold their transform;
// every other one holds its old contents, and no temporary file is left.
class InterruptedRunTest : public ::testing::TestWithParam<int> { };

TEST_P(InterruptedRunTest, NamesExactlyTheFilesItChanged)
{
    const int signal = GetParam();
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason << " (needed to hold a rename)";
    TempFolder dir;
    std::vector<std::string> names;
    const std::vector<std::string> plains = SmallFiles(dir, names);
    const char *const renames = "rename,renameat,renameat2";
    // -P takes the name as the program gives it to the call, relative.
    Process cli(StracedCliArgv({ "-P", "f200", "-e", std::string("trace=") + renames, "-e",
                                   std::string("inject=") + renames + ":delay_enter=1500000" },
                    names),
        { std::string(kFsPassword) + "\n", dir.path(), StracedEnvironment() });
    const pid_t transform = ChildOf(cli.pid());
    ASSERT_GT(transform, 0) << "cannot find the process strace started";
    // f199 is done and a rename is under way: the one held, f200's.
    const std::string done199 = ExpectedTransform(plains[199], kFsPassword);
    ASSERT_TRUE(WaitUntil([&] {
        return !cli.running()
            || (InCall(transform, { SYS_rename, SYS_renameat, SYS_renameat2 })
                && ReadFile(dir.file("f199")) == done199);
    }));
    ASSERT_TRUE(cli.running()) << "the run ended before f200 was renamed: " << cli.describe();
    ASSERT_EQ(::kill(transform, signal), 0);
    ASSERT_TRUE(cli.wait(60s)) << "the run did not end on " << strsignal(signal);
    EXPECT_TRUE(WIFSIGNALED(cli.status()) && WTERMSIG(cli.status()) == signal) << cli.describe();

    std::vector<std::string> changed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string now = ReadFile(dir.file(names[i]));
        if (now == ExpectedTransform(plains[i], kFsPassword))
            changed.push_back(names[i]);
        else
            EXPECT_TRUE(now == plains[i]) << names[i] << " holds neither its old contents nor its transform";
    }
    EXPECT_GT(changed.size(), 0u);
    EXPECT_LT(changed.size(), names.size());
    std::string said = "brindlewick-cli: ended by SIG" + std::string(sigabbrev_np(signal)) + "; "
        + std::to_string(changed.size()) + " of 400 files were changed:\n";
    for (const std::string &name : changed)
        said += "brindlewick-cli: changed: " + name + "\n";
    // strace says how it resolved the name given to -P: not the program's.
    std::string err;
    std::stringstream lines(cli.err());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(Which("strace") + ": ", 0) != 0 && line.rfind("strace: ", 0) != 0)
            err += line + "\n";
    }
    EXPECT_EQ(err, said);
    EXPECT_EQ(Joined(TempEntries(dir.path())), "[]");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRunTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
    [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// A batch of all 400 files at once (--batch=500), interrupted while it is
// flushed (strace holds each thread's first fsync): every temporary file
// is removed, every file is as it was, and the run says it changed none.
TEST(SignalDuringABatchTest, OfFourHundredFilesLeavesNoTemporaryFile)
{
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason << " (needed to hold the flush)";
    if (!RoomForFourHundred())
        GTEST_SKIP() << "the open-files limit leaves no room for 400 files at once";
    TempFolder dir;
    std::vector<std::string> names;
    const std::vector<std::string> plains = SmallFiles(dir, names);
    std::vector<std::string> args = { "--batch=500" };
    args.insert(args.end(), names.begin(), names.end());
    Process cli(
        StracedCliArgv({ "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=1500000:when=1" }, args),
        { std::string(kFsPassword) + "\n", dir.path(), StracedEnvironment() });
    const pid_t transform = ChildOf(cli.pid());
    ASSERT_GT(transform, 0) << "cannot find the process strace started";
    ASSERT_TRUE(WaitUntil([&] { return !cli.running() || InCall(transform, { SYS_fsync }); }));
    ASSERT_TRUE(cli.running()) << "the run ended before its batch was flushed: " << cli.describe();
    ASSERT_EQ(TempEntries(dir.path()).size(), names.size()) << "not one batch of all the files";
    ASSERT_EQ(::kill(transform, SIGINT), 0);
    ASSERT_TRUE(cli.wait(60s)) << "the run did not end on SIGINT";
    EXPECT_TRUE(WIFSIGNALED(cli.status()) && WTERMSIG(cli.status()) == SIGINT) << cli.describe();
    EXPECT_EQ(cli.err(), "brindlewick-cli: ended by SIGINT; no file was changed\n");
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(ReadFile(dir.file(names[i])) == plains[i]) << names[i] << " was replaced";
    EXPECT_EQ(Joined(TempEntries(dir.path())), "[]");
}
