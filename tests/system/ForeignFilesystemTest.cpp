// brindlewick-cli on the filesystems of USB sticks and Windows disks, each
// a freshly made image on a loop device, mounted by the kernel's driver
// where this kernel has one and by the FUSE programs users have otherwise.
// FAT and exFAT have no Unix permissions (chmod is refused or ignored) and
// fold the case of names, so "NETTEMP.DAT" and "nettemp.dat" are the same
// file as "NetTemp.dat".
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Driver {
    const char *name;
    const char *kernelType; // the kernel filesystem it needs, or nullptr for FUSE
    std::vector<std::string> mkfs;
    std::vector<std::string> mount;
};

const Driver kDrivers[] = {
    { "FatKernel", "vfat", { "mkfs.vfat", "{image}" }, { "mount", "-t", "vfat", "{device}", "{dir}" } },
    { "FatFusefat", nullptr, { "mkfs.vfat", "{image}" }, { "fusefat", "-o", "rw+", "{device}", "{dir}" } },
    { "ExfatKernel", "exfat", { "mkfs.exfat", "{image}" }, { "mount", "-t", "exfat", "{device}", "{dir}" } },
    { "ExfatFuse", nullptr, { "mkfs.exfat", "{image}" }, { "mount.exfat-fuse", "{device}", "{dir}" } },
    { "NtfsKernel", "ntfs3", { "mkfs.ntfs", "-F", "-f", "-q", "{image}" },
        { "mount", "-t", "ntfs3", "{device}", "{dir}" } },
    { "Ntfs3g", nullptr, { "mkfs.ntfs", "-F", "-f", "-q", "{image}" }, { "ntfs-3g", "{device}", "{dir}" } },
    // As Windows sees the disk: names that differ only in case are one file.
    { "Ntfs3gIgnoringCase", nullptr, { "mkfs.ntfs", "-F", "-f", "-q", "{image}" },
        { "lowntfs-3g", "-o", "ignore_case", "{device}", "{dir}" } },
};

struct Layout {
    const char *name;
    const char *source; // the file transformed
    std::vector<std::pair<std::string, std::string>> others; // files beside it that must stay as they are
};

const Layout kLayouts[] = {
    { "RoundTrip", "data.bin", {} },
    { "SourceNamedNETTEMPDAT", "NETTEMP.DAT", {} },
    { "SourceNamedNetTempDat", "NetTemp.dat", {} },
    { "UsersOwnNettempDatBesideTheSource", "data.bin", { { "nettemp.dat", "the user's own notes\n" } } },
};

std::string Folded(const std::vector<std::string> &names)
{
    std::vector<std::string> folded;
    for (std::string name : names) {
        std::transform(
            name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        folded.push_back(name);
    }
    std::sort(folded.begin(), folded.end());
    return Joined(folded);
}

struct Row {
    Driver driver;
    Layout layout;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.driver.name << ", " << row.layout.name;
}

class ForeignFilesystemTest : public ::testing::TestWithParam<Row> { };

TEST_P(ForeignFilesystemTest, TransformsTwiceAndLeavesNothingElse)
{
    const Row &row = GetParam();
    if (row.driver.kernelType && !KernelHasFilesystem(row.driver.kernelType))
        GTEST_SKIP() << "this kernel has no " << row.driver.kernelType << " driver (see /proc/filesystems)";
    if (!row.driver.kernelType && ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/fuse is not available";
    LoopMount fs(64 * 1024 * 1024, row.driver.mkfs, row.driver.mount);
    if (!fs.error().empty())
        GTEST_SKIP() << row.driver.name << ": " << fs.error();

    const std::string source = fs.dir() + "/" + row.layout.source;
    const std::string plain = PatternBytes(300 * 1024 + 3, 41);
    WriteFile(source, plain);
    std::vector<std::string> names = { row.layout.source };
    for (const auto &[name, contents] : row.layout.others) {
        WriteFile(fs.dir() + "/" + name, contents);
        names.push_back(name);
    }
    const std::string expectedNames = Folded(names);
    const std::string input = std::string(kFsPassword) + "\n";

    for (const bool coded : { true, false }) {
        SCOPED_TRACE(coded ? "first run" : "second run");
        Process cli(CliArgv({ source }), { input, fs.dir(), {} });
        ASSERT_TRUE(cli.wait(60s)) << cli.describe();
        EXPECT_EQ(cli.exitCode(), 0) << cli.describe();
        EXPECT_EQ(
            CheckOutcome(source, coded ? plain : ExpectedTransform(plain, kFsPassword), kFsPassword, cli),
            "");
        for (const auto &[name, contents] : row.layout.others) {
            const std::string path = fs.dir() + "/" + name;
            EXPECT_TRUE(Exists(path) && ReadFile(path) == contents)
                << name << " was removed or written through";
        }
        EXPECT_EQ(Folded(Entries(fs.dir())), expectedNames);
        if (cli.exitCode() != 0)
            break;
    }
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows;
    for (const Driver &driver : kDrivers)
        for (const Layout &layout : kLayouts)
            rows.push_back({ driver, layout });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(LoopMounted, ForeignFilesystemTest, ::testing::ValuesIn(AllRows()),
    [](const auto &info) { return std::string(info.param.driver.name) + "_" + info.param.layout.name; });

// Many small files in one call on a FAT stick through fusefat, the FUSE
// driver that once cross-linked a file under a batch: the files go one at
// a time (each temporary file renamed before the next is made), every file
// is right and fsck finds the filesystem clean.
TEST(FuseFatBatchTest, OneAtATimeAndTheFilesystemStaysClean)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/fuse is not available";
    if (!Installed("fsck.vfat"))
        GTEST_SKIP() << "fsck.vfat (dosfstools) is not installed";
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason;
    LoopMount fs(64 * 1024 * 1024, { "mkfs.vfat", "-F", "32", "{image}" },
        { "fusefat", "-o", "rw+", "{device}", "{dir}" });
    if (!fs.error().empty())
        GTEST_SKIP() << "fusefat: " << fs.error();
    TempFolder aux;
    const std::string folder = fs.dir() + "/d";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> names, plains, args;
    for (int i = 0; i < 20; ++i) {
        names.push_back("f" + std::to_string(100 + i) + ".bin");
        plains.push_back(PatternBytes(static_cast<std::size_t>(1 + (i * 7919) % (20 * 1024)), 200 + i));
        WriteFile(folder + "/" + names.back(), plains.back());
        args.push_back("d/" + names.back());
    }
    const std::string trace = aux.file("trace");
    Process cli(StracedCliArgv({ "-e", "trace=openat,rename,renameat2" }, args, trace),
        { std::string(kFsPassword) + "\n", fs.dir(), StracedEnvironment() });
    ASSERT_TRUE(cli.wait(120s)) << cli.describe();
    EXPECT_EQ(cli.exitCode(), 0) << cli.describe();
    // No temporary file is made while another waits for its rename.
    int waiting = 0, most = 0;
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("NetTemp.dat") == std::string::npos || line.find(" = -1") != std::string::npos)
            continue;
        if (line.find("openat(") != std::string::npos && line.find("O_EXCL") != std::string::npos)
            most = std::max(most, ++waiting);
        else if (line.find("rename") != std::string::npos)
            --waiting;
    }
    EXPECT_EQ(most, 1) << "temporary files waited together on a FUSE filesystem";
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(ReadFile(folder + "/" + names[i]) == ExpectedTransform(plains[i], kFsPassword))
            << names[i];
    EXPECT_EQ(Joined(Entries(folder)), Joined(names));
    fs.unmount();
    const CommandResult fsck = RunCommand({ "fsck.vfat", "-n", fs.device() }, 60s);
    EXPECT_TRUE(fsck.ok) << fsck.output;
    EXPECT_EQ(fsck.output.find("shared"), std::string::npos) << fsck.output;
}

} // namespace
