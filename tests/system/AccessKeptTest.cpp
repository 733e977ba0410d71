// A private file shared with one other user by an ACL, or tagged with user
// extended attributes, keeps them through a transform by its owner, on a
// loop-mounted ext4 image and on a tmpfs. Who may read and write the file is
// asked of the kernel as each user (setpriv), before and after. Where the
// ACL cannot be copied, access may narrow but never widen.
#include "tests/support/Processes.h"
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace {

// Users by number, so that none need exist in /etc/passwd.
struct User {
    const char *role;
    uid_t uid;
    gid_t gid;
};
const User kOwner { "owner", 4242, 4243 };
const User kProbes[] = {
    kOwner,
    { "nobody", 65534, 65534 }, // the one the ACL lets read
    { "group member", 4244, 4243 },
    { "other", 4245, 4245 },
};

std::vector<std::string> AsUser(const User &user, std::vector<std::string> argv)
{
    argv.insert(argv.begin(),
        { "setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
            "--clear-groups" });
    return argv;
}

// "owner:rw nobody:r- ...", as the kernel judges each user.
std::string WhoMay(const std::string &path)
{
    std::string text;
    for (const User &user : kProbes) {
        text += std::string(text.empty() ? "" : " ") + user.role + ":";
        text += RunCommand(AsUser(user, { Which("test"), "-r", path })).ok ? "r" : "-";
        text += RunCommand(AsUser(user, { Which("test"), "-w", path })).ok ? "w" : "-";
    }
    return text;
}

// Whether after grants anything that before did not.
bool Wider(const std::string &after, const std::string &before)
{
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if ((after[i] == 'r' || after[i] == 'w') && before[i] == '-')
            return true;
    }
    return after.size() != before.size();
}

enum class Where { Ext4, Tmpfs };
enum class Kind {
    Acl, // setfacl -m u:nobody:r on a 0600 file
    Xattrs, // user.comment and user.xdg.tags
    AclRefused, // the ACL cannot be set on the new file
};

struct Row {
    const char *name;
    Where where;
    Kind kind;
};

const Row kRows[] = {
    { "AclOnExt4", Where::Ext4, Kind::Acl },
    { "AclOnTmpfs", Where::Tmpfs, Kind::Acl },
    { "XattrsOnExt4", Where::Ext4, Kind::Xattrs },
    { "XattrsOnTmpfs", Where::Tmpfs, Kind::Xattrs },
    { "AclRefusedOnExt4", Where::Ext4, Kind::AclRefused },
    { "AclRefusedOnTmpfs", Where::Tmpfs, Kind::AclRefused },
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

class AccessKeptTest : public ::testing::TestWithParam<Row> {
protected:
    // The program where every user can run it (the build folder may not be).
    std::string cliForAll()
    {
        const std::string bin = m_bin.file("bin");
        std::filesystem::create_directory(bin);
        std::filesystem::copy_file(CliPath(), bin + "/brindlewick-cli");
        ::chmod(m_bin.path().c_str(), 0755);
        ::chmod(bin.c_str(), 0755);
        ::chmod((bin + "/brindlewick-cli").c_str(), 0755);
        return bin + "/brindlewick-cli";
    }

    // "" once dir() is on the filesystem, else why not.
    std::string mount(Where where)
    {
        ::chmod(m_root.path().c_str(), 0755);
        if (where == Where::Ext4) {
            m_ext4 = std::make_unique<LoopMount>(32 * 1024 * 1024,
                std::vector<std::string> { "mkfs.ext4", "-q", "-F", "{image}" },
                std::vector<std::string> { "mount", "-t", "ext4", "{device}", "{dir}" });
            m_dir = m_ext4->dir();
            return m_ext4->error();
        }
        m_dir = m_root.file("mnt");
        ::mkdir(m_dir.c_str(), 0755);
        m_tmpfs = std::make_unique<ScopedTmpfs>(m_dir, "size=16m,mode=0755");
        return m_tmpfs->mounted() ? std::string() : m_tmpfs->error();
    }

    TempFolder m_root;
    TempFolder m_bin;
    std::unique_ptr<LoopMount> m_ext4;
    std::unique_ptr<ScopedTmpfs> m_tmpfs;
    std::string m_dir;
};

TEST_P(AccessKeptTest, TransformByTheOwner)
{
    const Row &row = GetParam();
    if (!IsRoot())
        GTEST_SKIP() << "needs root to mount and to act as several users";
    for (const char *program : { "setpriv", "setfacl", "getfacl", "setfattr", "getfattr" }) {
        if (!Installed(program))
            GTEST_SKIP() << program << " is not installed (packages util-linux, acl, attr)";
    }
    if (row.kind == Kind::AclRefused) {
        if (const std::string reason = StraceMissing(); !reason.empty())
            GTEST_SKIP() << reason << " (it stands in for a filesystem that refuses the ACL)";
    }
    if (const std::string reason = mount(row.where); !reason.empty())
        GTEST_SKIP() << reason;

    const std::string work = m_dir + "/work";
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(::chown(work.c_str(), kOwner.uid, kOwner.gid), 0);
    const std::string path = work + "/data.bin";
    const std::string plain = PatternBytes(300 * 1024 + 1, 81);
    WriteFile(path, plain);
    ASSERT_EQ(::chown(path.c_str(), kOwner.uid, kOwner.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (row.kind == Kind::Xattrs) {
        for (const auto &[name, value] : { std::pair { "user.comment", "kept through the transform" },
                 std::pair { "user.xdg.tags", "work,private" } }) {
            if (const CommandResult set = RunCommand({ "setfattr", "-n", name, "-v", value, path }); !set.ok)
                GTEST_SKIP() << "this filesystem refuses user extended attributes: " << set.output;
        }
    } else if (const CommandResult set = RunCommand({ "setfacl", "-m", "u:nobody:r", path }); !set.ok) {
        GTEST_SKIP() << "this filesystem refuses ACLs: " << set.output;
    }
    const mode_t modeBefore = ModeOf(path);
    const std::string aclBefore = RunCommand({ "getfacl", "-n", "-p", path }).output;
    const std::string xattrsBefore
        = RunCommand({ "getfattr", "-d", "-m", "^user\\.", "--absolute-names", path }).output;
    const std::string mayBefore = WhoMay(path);
    if (row.kind != Kind::Xattrs) {
        ASSERT_EQ(mayBefore, "owner:rw nobody:r- group member:-- other:--") << "the ACL does not work here";
    }

    std::vector<std::string> argv = AsUser(kOwner, { cliForAll(), path });
    std::vector<std::string> environment;
    if (row.kind == Kind::AclRefused) {
        // strace stands in for a filesystem that takes the data but not the
        // ACL: none here refuses ACLs on new files while keeping them on old ones.
        argv.insert(argv.begin(),
            { Which("strace"), "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsetxattr,setxattr,lsetxattr",
                "-e", "inject=fsetxattr,setxattr,lsetxattr:error=EOPNOTSUPP", "--" });
        environment = StracedEnvironment();
    }
    Process cli(argv, { std::string(kFsPassword) + "\n", work, environment });
    ASSERT_TRUE(cli.wait(60s)) << cli.describe();
    EXPECT_EQ(CheckOutcome(path, plain, kFsPassword, cli), "");
    EXPECT_EQ(Joined(Entries(work)), "[data.bin]");
    const std::string mayAfter = WhoMay(path);

    if (row.kind == Kind::AclRefused) {
        EXPECT_FALSE(Wider(mayAfter, mayBefore)) << "before: " << mayBefore << "; after: " << mayAfter;
        EXPECT_EQ(ModeOf(path) & ~modeBefore, 0u)
            << std::oct << "mode before " << modeBefore << ", after " << ModeOf(path);
        std::cout << "the ACL refused: " << cli.describe() << "; who may: " << mayAfter << "\n";
        return;
    }
    EXPECT_EQ(cli.exitCode(), 0) << cli.describe();
    EXPECT_EQ(ModeOf(path), modeBefore)
        << std::oct << "mode before " << modeBefore << ", after " << ModeOf(path);
    EXPECT_EQ(RunCommand({ "getfacl", "-n", "-p", path }).output, aclBefore);
    EXPECT_EQ(
        RunCommand({ "getfattr", "-d", "-m", "^user\\.", "--absolute-names", path }).output, xattrsBefore);
    EXPECT_EQ(mayAfter, mayBefore);
}

INSTANTIATE_TEST_SUITE_P(Kept, AccessKeptTest, ::testing::ValuesIn(kRows),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
