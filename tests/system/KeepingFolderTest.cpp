// brindlewick-cli on a file in a folder that keeps every name made in it:
// append-only (chattr +a) or immutable (chattr +i), on a loop-mounted ext4
// image, where the kernel honours both. The file is refused with the
// folder's reason before anything is made in it, so that neither a copy of
// its contents nor an empty temporary file stays behind.
#include "tests/support/Processes.h"
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct KeepingCase {
    const char *name;
    int flags; // what chattr sets on the folder
    const char *reason; // what the message says of the folder
};

const KeepingCase kCases[] = {
    { "AppendOnly", FS_APPEND_FL, "is append-only" },
    { "Immutable", FS_IMMUTABLE_FL, "is immutable" },
};

void PrintTo(const KeepingCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeepingFolderTest : public ::testing::TestWithParam<KeepingCase> { };

TEST_P(KeepingFolderTest, RefusedBeforeAnythingIsMadeInIt)
{
    const KeepingCase &c = GetParam();
    if (const std::string reason = LoopMissing(); !reason.empty())
        GTEST_SKIP() << reason;
    LoopMount fs(32 * 1024 * 1024, { "mkfs.ext4", "-q", "-F", "{image}" },
        { "mount", "-t", "ext4", "{device}", "{dir}" });
    if (!fs.error().empty())
        GTEST_SKIP() << "ext4: " << fs.error();

    const std::string folder = fs.dir() + "/kept";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string source = folder + "/data.bin";
    // Large enough that a copy left behind could not go unseen.
    const std::string plain = PatternBytes(2 * 1024 * 1024 + 5, 23);
    WriteFile(source, plain);
    struct stat before { };
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    const ScopedFileFlags flags(folder, c.flags);
    ASSERT_TRUE(flags.set()) << flags.error();

    Process cli(CliArgv({ source }), { std::string(kFsPassword) + "\n", folder, {} });
    ASSERT_TRUE(cli.wait(60s)) << cli.describe();
    // A refusal: the run fails, the file is named with the folder's reason.
    EXPECT_EQ(cli.exitCode(), 1) << cli.describe();
    EXPECT_EQ(cli.err(),
        "brindlewick-cli: " + source
            + ": The file's folder lets no file in it be removed or renamed (it is append-only or "
              "immutable), so the file cannot be replaced. Nothing was changed. ("
            + folder + " " + c.reason + ")\n");
    EXPECT_TRUE(ReadFile(source) == plain) << "the file changed";
    struct stat after { };
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(Joined(Entries(folder)), "[data.bin]") << "something was left in the folder";
}

INSTANTIATE_TEST_SUITE_P(
    Ext4, KeepingFolderTest, ::testing::ValuesIn(kCases), [](const auto &info) { return info.param.name; });

} // namespace
