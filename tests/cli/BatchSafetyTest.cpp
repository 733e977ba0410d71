// Batches only on the local filesystems the command line knows: the
// decision as a table of statfs types, and on the folders this machine has.
#include "cli/FlushTogether.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

struct TypeRow {
    const char *name;
    unsigned long type;
    bool batches;
};

void PrintTo(const TypeRow &row, std::ostream *os)
{
    *os << row.name;
}

class BatchSafetyTest : public ::testing::TestWithParam<TypeRow> { };

TEST_P(BatchSafetyTest, KnownLocalFilesystemsOnly)
{
    EXPECT_EQ(BatchesKnownSafe(GetParam().type), GetParam().batches);
}

// The types as the kernel gives them (linux/magic.h), written out here.
INSTANTIATE_TEST_SUITE_P(Types, BatchSafetyTest,
    ::testing::Values(TypeRow { "Ext4", 0xef53, true }, TypeRow { "Xfs", 0x58465342, true },
        TypeRow { "Btrfs", 0x9123683e, true }, TypeRow { "Tmpfs", 0x01021994, true },
        TypeRow { "Ramfs", 0x858458f6, true }, TypeRow { "F2fs", 0xf2f52010, true },
        TypeRow { "KernelVfat", 0x4d44, true }, TypeRow { "KernelExfat", 0x2011bab0, true },
        TypeRow { "Overlay", 0x794c7630, true }, TypeRow { "Fuse", 0x65735546, false },
        TypeRow { "FuseBlk", 0x65735546, false }, TypeRow { "Nfs", 0x6969, false },
        TypeRow { "Cifs", 0xff534d42, false }, TypeRow { "Smb2", 0xfe534d42, false },
        TypeRow { "NineP", 0x01021997, false }, TypeRow { "Ceph", 0x00c36400, false },
        TypeRow { "Unknown", 0x12345678, false }, TypeRow { "Zero", 0, false },
        // Where f_type is a signed 32-bit word, btrfs's comes sign-extended.
        TypeRow { "BtrfsSignExtended", 0xffffffff9123683eul, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BatchSafetyAtTest, FollowsTheFilesystemOfTheFolder)
{
    TempFolder dir;
    WriteFile(dir.file("f"), "x");
    struct statfs st { };
    ASSERT_EQ(statfs(dir.path().c_str(), &st), 0);
    EXPECT_EQ(BatchesKnownSafeAt(dir.file("f")), BatchesKnownSafe(static_cast<unsigned long>(st.f_type)));
    EXPECT_FALSE(BatchesKnownSafeAt(dir.file("missing/f")));
    if (statfs("/dev/shm", &st) == 0 && st.f_type == 0x01021994) {
        EXPECT_TRUE(BatchesKnownSafeAt("/dev/shm"));
    }
}

// The flush helpers are kept from one batch to the next: every round still
// gives each descriptor its own fsync's error, in their order, and is over
// when it returns (a pipe: EINVAL; no descriptor: EBADF).
TEST(FlushTogetherTest, EveryRoundGivesEachDescriptorItsErrorInOrder)
{
    TempFolder dir;
    std::vector<int> files;
    for (int i = 0; i < 24; ++i) {
        // Appended, not "f" + ...: GCC 12 at -O3 misreads that (-Wrestrict).
        std::string name = "f";
        name += std::to_string(i);
        WriteFile(dir.file(name), "x");
        files.push_back(::open(dir.file(name).c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_GE(files.back(), 0);
    }
    struct statfs st { };
    ASSERT_EQ(::fstatfs(files[0], &st), 0);
    if (st.f_type == 0x01021994 || st.f_type == 0x858458f6)
        GTEST_SKIP() << "$TMPDIR is in memory, where the flush takes no helpers";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    for (std::size_t round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t count = 2 + round % 23;
        std::vector<int> fds;
        std::vector<int> expected;
        for (std::size_t i = 0; i < count; ++i) {
            fds.push_back(files[(i + round) % files.size()]);
            expected.push_back(0);
        }
        fds[1 + round % (count - 1)] = pipeFds[0];
        expected[1 + round % (count - 1)] = EINVAL;
        if (count > 3) {
            fds[count - 1] = -1;
            expected[count - 1] = EBADF;
        }
        EXPECT_EQ(FlushTogether(fds), expected);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    for (const int fd : files)
        ::close(fd);
}

} // namespace
