// The new file gets the source's access, ACL and attributes, never more:
// on real filesystems where they can be copied, and through the seam where
// the filesystem refuses (a filesystem without them cannot be made here).
#include "files/posix/AccessCopy.h"
#include "files/FileError.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char *kAcl = "system.posix_acl_access";

struct GroupBitsRow {
    const char *name;
    std::string value;
    mode_t bits;
};

void PrintTo(const GroupBitsRow &r, std::ostream *os)
{
    *os << r.name;
}

class AclGroupBitsTest : public ::testing::TestWithParam<GroupBitsRow> { };

TEST_P(AclGroupBitsTest, IsTheOwningGroupsEntryWithinTheMask)
{
    EXPECT_EQ(AclOwningGroupBits(GetParam().value), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(Acls, AclGroupBitsTest,
    ::testing::Values(
        // setfacl -m u:bob:r on a 0600 file: the mask (r) is not the group's.
        GroupBitsRow { "NamedUserOnAPrivateFile",
            AclXattr({ { 0x01, 6 }, { 0x02, 4, 1000 }, { 0x04, 0 }, { 0x10, 4 }, { 0x20, 0 } }), 0 },
        GroupBitsRow {
            "GroupWithinANarrowerMask", AclXattr({ { 0x01, 6 }, { 0x04, 6 }, { 0x10, 4 }, { 0x20, 0 } }), 4 },
        GroupBitsRow { "NoMask", AclXattr({ { 0x01, 6 }, { 0x04, 5 }, { 0x20, 0 } }), 5 },
        GroupBitsRow { "NoGroupEntry", AclXattr({ { 0x01, 6 }, { 0x20, 0 } }), 0 },
        GroupBitsRow { "WrongVersion", std::string("\x01\x00\x00\x00", 4), 0 },
        GroupBitsRow { "Truncated", AclXattr({ { 0x04, 7 } }).substr(0, 9), 0 }),
    [](const auto &info) { return std::string(info.param.name); });

std::string attribute(int fd, const char *name)
{
    char value[1024];
    const ssize_t n = ::fgetxattr(fd, name, value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

mode_t modeOf(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 07777;
}

// A private file shared with one user by an ACL, and a user attribute.
struct SharedFile {
    explicit SharedFile(const std::string &base)
        : dir(base)
    {
        WriteFile(dir.file("source"), "contents");
        ::chmod(dir.file("source").c_str(), 0600);
        from = ::open(dir.file("source").c_str(), O_RDONLY | O_CLOEXEC);
        to = ::open(dir.file("new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (::fsetxattr(from, kAcl, acl.data(), acl.size(), 0) != 0)
            missing = "the filesystem at " + base + " takes no ACL: " + std::strerror(errno);
        else if (::fsetxattr(from, "user.comment", "shared with 65534", 17, 0) != 0)
            missing = "the filesystem at " + base + " takes no user attribute: " + std::strerror(errno);
        ::fstat(from, &st);
    }
    ~SharedFile()
    {
        ::close(from);
        ::close(to);
    }
    TempFolder dir;
    std::string acl = AclXattr({ { 0x01, 6 }, { 0x02, 4, 65534 }, { 0x04, 0 }, { 0x10, 4 }, { 0x20, 0 } });
    int from = -1;
    int to = -1;
    struct stat st { };
    std::string missing;
};

class AccessCopyOnTest : public ::testing::TestWithParam<const char *> {
protected:
    std::string base() const
    {
        const char *tmpdir = std::getenv("TMPDIR");
        return GetParam() ? GetParam() : (tmpdir && *tmpdir ? tmpdir : "/tmp");
    }
};

TEST_P(AccessCopyOnTest, KeepsTheAclAndTheAttributes)
{
    SharedFile f(base());
    if (!f.missing.empty())
        GTEST_SKIP() << f.missing;
    ASSERT_EQ(f.st.st_mode & 07777, 0640u) << "the mask shows as the group bits";
    CopyAccess(f.from, f.to, f.st);
    EXPECT_EQ(attribute(f.to, kAcl), f.acl);
    EXPECT_EQ(attribute(f.to, "user.comment"), "shared with 65534");
    EXPECT_EQ(modeOf(f.to), 0640u);
}

// The fault the ACL's mask as group bits would make: the whole owning group
// could read a file only 65534 was given.
TEST_P(AccessCopyOnTest, AnAclThatCannotBeCopiedNarrowsInsteadOfWidening)
{
    SharedFile f(base());
    if (!f.missing.empty())
        GTEST_SKIP() << f.missing;
    RecordingIo io;
    io.fault = [](const IoCall &call) {
        return call.op == IoOp::SetXattr && call.attribute == kAcl ? IoFault { EOPNOTSUPP } : IoFault {};
    };
    {
        ScopedSysIo scoped(io);
        CopyAccess(f.from, f.to, f.st);
    }
    EXPECT_EQ(attribute(f.to, kAcl), "<none>");
    EXPECT_EQ(modeOf(f.to), 0600u);
    EXPECT_EQ(attribute(f.to, "user.comment"), "shared with 65534");
}

// A new file in a folder with a default ACL inherits it; the permission
// bits copied from a source without one must not open that up.
TEST_P(AccessCopyOnTest, AnAclInheritedFromTheFolderIsTakenOff)
{
    TempFolder dir(base());
    const std::string inherited
        = AclXattr({ { 0x01, 7 }, { 0x02, 6, 65534 }, { 0x04, 0 }, { 0x10, 7 }, { 0x20, 0 } });
    if (::setxattr(dir.path().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0)
        != 0)
        GTEST_SKIP() << "the filesystem at " << base() << " takes no default ACL: " << std::strerror(errno);
    TempFolder other(base());
    WriteFile(other.file("source"), "contents");
    ::chmod(other.file("source").c_str(), 0640);
    const int from = ::open(other.file("source").c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(dir.file("new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_NE(attribute(to, kAcl), "<none>") << "no ACL was inherited";
    struct stat st { };
    ASSERT_EQ(::fstat(from, &st), 0);
    CopyAccess(from, to, st);
    EXPECT_EQ(attribute(to, kAcl), "<none>");
    EXPECT_EQ(modeOf(to), 0640u);
    ::close(from);
    ::close(to);
}

INSTANTIATE_TEST_SUITE_P(Filesystems, AccessCopyOnTest, ::testing::Values(nullptr, "/dev/shm"),
    [](const auto &info) { return std::string(info.param ? "Tmpfs" : "Tmpdir"); });

// FAT, exFAT and NTFS drivers refuse chmod (or ignore it) and show every
// file with the mount's bits: fine while the new file is no more open than
// the source, refused otherwise.
TEST(AccessCopyTest, RefusedChmodIsFineOnlyWhenTheNewFileIsNoMoreOpen)
{
    const struct {
        mode_t source, made;
        bool accepted;
    } rows[] = { { 0755, 0755, true }, { 0644, 0600, true }, { 0600, 0644, false }, { 0600, 0606, false } };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.source) + " " + std::to_string(row.made));
        TempFolder dir;
        WriteFile(dir.file("source"), "x");
        ::chmod(dir.file("source").c_str(), row.source);
        const int from = ::open(dir.file("source").c_str(), O_RDONLY | O_CLOEXEC);
        const int to = ::open(dir.file("new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ::fchmod(to, row.made);
        struct stat st { };
        ASSERT_EQ(::fstat(from, &st), 0);
        RecordingIo io;
        io.fault = [](const IoCall &call) {
            return call.op == IoOp::Fchmod || call.op == IoOp::Fchown ? IoFault { EPERM } : IoFault {};
        };
        std::optional<FileCause> cause;
        {
            ScopedSysIo scoped(io);
            try {
                CopyAccess(from, to, st);
            } catch (const FileException &e) {
                cause = e.cause();
            }
        }
        if (row.accepted) {
            EXPECT_FALSE(cause.has_value());
        } else {
            EXPECT_EQ(cause, FileCause::AccessDenied);
        }
        ::close(from);
        ::close(to);
    }
}

// The owner, group and permission bits are given where the new file
// lacks them, and only there: a chown or chmod of a file that already has
// them changes nothing.
struct OwnerRow {
    const char *name;
    uid_t uid; // the source's; -1: the one it was made with
    gid_t gid;
    mode_t mode;
    bool chowned; // a chown is called for the new file
    bool chmodded; // and a chmod
};

void PrintTo(const OwnerRow &r, std::ostream *os)
{
    *os << r.name;
}

class OwnerGivenTest : public ::testing::TestWithParam<OwnerRow> { };

TEST_P(OwnerGivenTest, OnlyWhereTheNewFileLacksThem)
{
    const OwnerRow &row = GetParam();
    if ((row.uid != static_cast<uid_t>(-1) || row.gid != static_cast<gid_t>(-1)) && geteuid() != 0)
        GTEST_SKIP() << "giving a file another owner needs root";
    TempFolder dir;
    WriteFile(dir.file("source"), "x");
    ASSERT_EQ(::chown(dir.file("source").c_str(), row.uid, row.gid), 0);
    ::chmod(dir.file("source").c_str(), row.mode);
    const int from = ::open(dir.file("source").c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(dir.file("new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ::fchmod(to, 0600); // whatever the umask
    struct stat st { };
    ASSERT_EQ(::fstat(from, &st), 0);
    RecordingIo io;
    {
        ScopedSysIo scoped(io);
        CheckOwnerKept(from, to, st);
        CopyAccess(from, to, st);
    }
    int chowns = 0;
    int chmods = 0;
    for (const IoCall &call : io.calls) {
        chowns += call.op == IoOp::Fchown;
        chmods += call.op == IoOp::Fchmod;
    }
    EXPECT_EQ(chowns > 0, row.chowned) << chowns << " chown calls";
    EXPECT_EQ(chmods > 0, row.chmodded) << chmods << " chmod calls";
    struct stat made { };
    ASSERT_EQ(::fstat(to, &made), 0);
    EXPECT_EQ(made.st_uid, st.st_uid);
    EXPECT_EQ(made.st_gid, st.st_gid);
    EXPECT_EQ(made.st_mode & 07777, row.mode);
    ::close(from);
    ::close(to);
}

constexpr uid_t kMadeBy = static_cast<uid_t>(-1);
constexpr gid_t kMadeWith = static_cast<gid_t>(-1);

INSTANTIATE_TEST_SUITE_P(Owners, OwnerGivenTest,
    ::testing::Values(OwnerRow { "SameOwnerAndGroup", kMadeBy, kMadeWith, 0640, false, true },
        OwnerRow { "SameOwnerGroupAndBits", kMadeBy, kMadeWith, 0600, false, false },
        OwnerRow { "AnotherOwner", 65534, kMadeWith, 0640, true, true },
        OwnerRow { "AnotherGroup", kMadeBy, 65534, 0640, true, true },
        OwnerRow { "AnotherOwnerAndGroup", 65534, 65534, 0640, true, true },
        OwnerRow { "AnotherOwnerSameBits", 65534, 65534, 0600, true, false }),
    [](const auto &info) { return std::string(info.param.name); });

// What CheckOwnerKept saw holds only for the file it saw: another file at
// the same descriptor by the time of the copy does not keep the wrong owner.
TEST(OwnerSeenTest, AnotherFileAtTheDescriptorIsNotTakenAsSeen)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another owner at the descriptor needs root";
    TempFolder dir;
    WriteFile(dir.file("source"), "x");
    ::chmod(dir.file("source").c_str(), 0600);
    const int from = ::open(dir.file("source").c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(dir.file("new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    struct stat st { };
    ASSERT_EQ(::fstat(from, &st), 0);
    CheckOwnerKept(from, to, st);
    const int other = ::open(dir.file("other").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_EQ(::fchown(other, 65534, 65534), 0);
    ASSERT_EQ(::dup2(other, to), to);
    ::close(other);
    bool refused = false;
    try {
        CopyAccess(from, to, st);
    } catch (const FileException &e) {
        refused = e.cause() == FileCause::AccessDenied;
    }
    struct stat made { };
    ASSERT_EQ(::fstat(to, &made), 0);
    EXPECT_TRUE(refused || (made.st_uid == st.st_uid && made.st_gid == st.st_gid))
        << "owner " << made.st_uid << ":" << made.st_gid << " kept without a refusal";
    ::close(from);
    ::close(to);
}

// Attribute values of any size up to the kernel's limit are copied whole,
// one run's buffer or not, and one that grows between the two looks at it
// (ERANGE: larger than it was) is read again.
TEST(AttributeCopyTest, ValuesOfEverySizeAreCopiedWhole)
{
    TempFolder dir;
    WriteFile(dir.file("source"), "x");
    const int from = ::open(dir.file("source").c_str(), O_RDONLY | O_CLOEXEC);
    const std::string big(3000, 'b');
    const std::string bigger(20000, 'c');
    if (::fsetxattr(from, "user.a", "small", 5, 0) != 0
        || ::fsetxattr(from, "user.b", big.data(), big.size(), 0) != 0)
        GTEST_SKIP() << "the filesystem of $TMPDIR takes no user attribute: " << std::strerror(errno);
    const bool biggerTaken = ::fsetxattr(from, "user.c", bigger.data(), bigger.size(), 0) == 0;
    ::fsetxattr(from, "user.d", "", 0, 0);
    struct stat st { };
    ASSERT_EQ(::fstat(from, &st), 0);
    for (const bool growsMeanwhile : { false, true }) {
        SCOPED_TRACE(growsMeanwhile ? "grows meanwhile" : "as listed");
        const std::string name = growsMeanwhile ? "new2" : "new1";
        const int to = ::open(dir.file(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        RecordingIo io;
        bool failed = false;
        io.fault = [&](const IoCall &call) {
            if (growsMeanwhile && call.op == IoOp::GetXattr && call.attribute == "user.a" && !failed) {
                failed = true;
                return IoFault { ERANGE };
            }
            return IoFault {};
        };
        {
            ScopedSysIo scoped(io);
            CopyAccess(from, to, st);
        }
        EXPECT_EQ(attribute(to, "user.a"), "small");
        char value[32768];
        const ssize_t n = ::fgetxattr(to, "user.b", value, sizeof value);
        EXPECT_EQ(n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n)), big);
        if (biggerTaken) {
            const ssize_t m = ::fgetxattr(to, "user.c", value, sizeof value);
            EXPECT_EQ(m < 0 ? std::string() : std::string(value, static_cast<std::size_t>(m)), bigger);
        }
        EXPECT_EQ(attribute(to, "user.d"), "");
        ::close(to);
    }
    ::close(from);
}

} // namespace
