// Another user who may write a file (an ACL entry for him, group write in a
// team folder) scrambles it: the new file could not belong to its owner, or
// not keep its group, so the run is refused before the first byte and the
// file stays as it was: owner, group, mode, ACL, contents and inode. Real
// users by number (setpriv), on the test folder's own filesystem.
#include "tests/support/Processes.h"
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

constexpr uid_t kOwner = 4242;
constexpr gid_t kTeam = 4243;
constexpr uid_t kMember = 4244; // of the team
constexpr gid_t kOtherGroup = 4250; // the owner is not in it

struct Row {
    const char *name;
    mode_t folderMode;
    gid_t fileGroup;
    mode_t fileMode;
    const char *acl; // for setfacl -m, or nullptr
    uid_t runAs;
    gid_t runGroup;
    bool refused;
    const char *reason; // in the command line's message
};

const Row kRows[] = {
    { "AclEntryForAnotherUser", 0777, kTeam, 0600, "u:nobody:rw", 65534, 65534, true,
        "belongs to user 4242" },
    { "GroupWritableInATeamFolder", 02775, kTeam, 0660, nullptr, kMember, kTeam, true,
        "belongs to user 4242" },
    // The owner herself, but the file's group is one she is not in.
    { "GroupWithAccessTheOwnerIsNotIn", 0755, kOtherGroup, 0640, nullptr, kOwner, kTeam, true,
        "group 4250 has access" },
    { "AclOnAFileOfAGroupTheOwnerIsNotIn", 0755, kOtherGroup, 0600, "u:nobody:r", kOwner, kTeam, true,
        "group 4250 has access" },
    // Nothing to lose: a group without any access.
    { "GroupWithoutAccessTheOwnerIsNotIn", 0755, kOtherGroup, 0600, nullptr, kOwner, kTeam, false, "" },
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

struct Look {
    struct stat st { };
    std::string acl;
    std::string contents;
    bool operator==(const Look &o) const
    {
        return st.st_ino == o.st.st_ino && st.st_uid == o.st.st_uid && st.st_gid == o.st.st_gid
            && st.st_mode == o.st.st_mode && acl == o.acl && contents == o.contents;
    }
};

Look LookAt(const std::string &path)
{
    Look look;
    ::lstat(path.c_str(), &look.st);
    look.acl = RunCommand({ "getfacl", "-n", "-p", path }).output;
    look.contents = ReadFile(path);
    return look;
}

std::string Describe(const Look &l)
{
    char text[128];
    std::snprintf(text, sizeof text, "inode %lu, %u:%u, mode %o, ", static_cast<unsigned long>(l.st.st_ino),
        l.st.st_uid, l.st.st_gid, l.st.st_mode & 07777);
    return text + l.acl;
}

class OwnersTest : public ::testing::TestWithParam<Row> {
protected:
    TempFolder m_root;
};

TEST_P(OwnersTest, AnotherUsersRunCannotTakeTheFile)
{
    const Row &row = GetParam();
    if (!IsRoot())
        GTEST_SKIP() << "needs root to act as several users";
    for (const char *program : { "setpriv", "setfacl", "getfacl" }) {
        if (!Installed(program))
            GTEST_SKIP() << program << " is not installed (packages util-linux, acl)";
    }
    ::chmod(m_root.path().c_str(), 0755);
    const std::string bin = m_root.file("bin");
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(CliPath(), bin + "/brindlewick-cli");
    ::chmod(bin.c_str(), 0755);
    ::chmod((bin + "/brindlewick-cli").c_str(), 0755);

    const std::string work = m_root.file("team");
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(::chown(work.c_str(), kOwner, kTeam), 0);
    ASSERT_EQ(::chmod(work.c_str(), row.folderMode), 0);
    const std::string path = work + "/data.bin";
    const std::string plain = PatternBytes(200 * 1024 + 3, 91);
    WriteFile(path, plain);
    ASSERT_EQ(::chown(path.c_str(), kOwner, row.fileGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), row.fileMode), 0);
    if (row.acl) {
        if (const CommandResult set = RunCommand({ "setfacl", "-m", row.acl, path }); !set.ok)
            GTEST_SKIP() << "this filesystem refuses ACLs: " << set.output;
    }
    const Look before = LookAt(path);

    Process cli(
        { "setpriv", "--reuid=" + std::to_string(row.runAs), "--regid=" + std::to_string(row.runGroup),
            "--clear-groups", bin + "/brindlewick-cli", path },
        { std::string(kFsPassword) + "\n", work, {} });
    ASSERT_TRUE(cli.wait(60s)) << cli.describe();
    EXPECT_EQ(Joined(Entries(work)), "[data.bin]");
    if (!row.refused) {
        EXPECT_EQ(cli.exitCode(), 0) << cli.describe();
        EXPECT_TRUE(ReadFile(path) == ExpectedTransform(plain, kFsPassword));
        return;
    }
    EXPECT_EQ(cli.exitCode(), 1) << cli.describe();
    EXPECT_EQ(
        cli.err().rfind("brindlewick-cli: " + path + ": Access to an unnamed file was denied. (", 0), 0u)
        << cli.describe();
    EXPECT_NE(cli.err().find(row.reason), std::string::npos) << cli.describe();
    const Look after = LookAt(path);
    EXPECT_TRUE(after == before) << "before: " << Describe(before) << "\nafter: " << Describe(after);
}

INSTANTIATE_TEST_SUITE_P(Users, OwnersTest, ::testing::ValuesIn(kRows),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
