// A transform of brindlewick-cli that ends early, on a tmpfs of its own so
// that its free space can be counted exactly: the disk runs full, or the
// program gets SIGINT, SIGTERM or SIGHUP in the middle. The source must be
// unchanged, no temporary file left, and the space given back.
#include "FsHarness.h"
#include "Processes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <string>

namespace {

struct EndCase {
    const char *name;
    int signal; // 0: the disk runs full
    const char *tmpfsOptions;
    std::size_t size;
};

// The 1 MiB tmpfs has 331,776 bytes left beside the 716,800-byte source, so a second copy runs out
// of space. The signal rows have 16 MiB for a 4 MiB source: both copies fit, and only the signal
// can end the run early.
const EndCase kCases[] = {
    // The source fits once, not twice.
    { "DiskFull", 0, "size=1m,mode=0755", 700 * 1024 },
    { "Sigint", SIGINT, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sigterm", SIGTERM, "size=16m,mode=0755", 4 * 1024 * 1024 },
    { "Sighup", SIGHUP, "size=16m,mode=0755", 4 * 1024 * 1024 },
};

long long FreeBytes(const std::string &folder)
{
    struct statvfs st { };
    if (::statvfs(folder.c_str(), &st) != 0)
        return -1;
    // Free blocks are counted in units of f_frsize; both factors are widened first so the product
    // cannot overflow a narrower type.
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
    // Counted with the source already written, so any difference at the end comes from the run
    // itself.
    const long long freeBefore = FreeBytes(dir);
    const std::string input = std::string(kFsPassword) + "\n";

    if (row.signal == 0) {
        Process cli(CliArgv({ source }), { input, dir, {} });
        ASSERT_TRUE(cli.wait(60s)) << cli.describe();
        EXPECT_EQ(cli.exitCode(), 1) << cli.describe();
        EXPECT_NE(cli.err().find("Disk full while accessing"), std::string::npos) << cli.describe();
    } else {
        // strace holds back each read of the source by 100,000 microseconds on its way out, which
        // leaves a wide gap for the signal to arrive in.
        Process cli(StracedCliArgv({ "-P", source, "-e", "trace=read,pread64", "-e",
                                       "inject=read,pread64:delay_exit=100000" },
                        { source }),
            { input, dir, StracedEnvironment() });
        // The signal must find a temporary file that already has contents. The wait also stops
        // when the program has ended, and the assertion below then tells that apart from success.
        ASSERT_TRUE(WaitUntil([&] {
            const std::string temp = NewTempEntry(dir, {});
            return (!temp.empty() && SizeOf(dir + "/" + temp) > 0) || !cli.running();
        }));
        ASSERT_TRUE(cli.running()) << "the transform ended before the signal: " << cli.describe();
        // cli.pid() is strace itself, so the signal goes to its child, the transform.
        const pid_t transform = ChildOf(cli.pid());
        ASSERT_GT(transform, 0) << "cannot find the process strace started";
        ASSERT_EQ(::kill(transform, row.signal), 0);
        ASSERT_TRUE(cli.wait(30s)) << "the transform did not end on " << strsignal(row.signal);
        EXPECT_NE(cli.exitCode(), 0) << cli.describe();
    }

    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(ReadFile(source) == plain) << "the source changed";
    EXPECT_EQ(Joined(Entries(dir)), "[data.bin]");
    // Exact equality is fair here because nothing else writes to this tmpfs.
    EXPECT_EQ(FreeBytes(dir), freeBefore) << "the space of the temporary file was not given back";
}

INSTANTIATE_TEST_SUITE_P(EndsEarly, InterruptTest, ::testing::ValuesIn(kCases),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
