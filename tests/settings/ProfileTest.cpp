/*
 * Runs the settings reader and writer against real files in a scratch folder and checks what is
 * left on disk as well as what is returned. Failures that a real disk rarely gives come from SysIo
 * subclasses: each overrides a few calls, passes the rest on, and is put in force by a ScopedSysIo
 * for as long as that object lives. The files are therefore set up before the ScopedSysIo is made,
 * and mostly inspected after it is gone. Many tests end by listing the folder, since a temporary
 * file left behind would show only there.
 */
#include "settings/Profile.h"
#include "files/posix/SysIo.h"
#include "tests/support/Processes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

namespace {

// Lists one level only, hidden files included, so a leftover under whatever name breaks a
// comparison with the expected set.
std::set<std::string> FolderEntries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What stands at the settings file's name reads as empty values, and a
// write leaves it alone.
enum class Unreadable { Folder, Fifo, ReadError };

// Only read fails; opening still works, so the error arrives when the file is already open.
class FailingReadIo : public SysIo {
public:
    ssize_t read(int, void *, std::size_t) override
    {
        errno = EIO;
        return -1;
    }
};

class ProfileUnreadableTest : public ::testing::TestWithParam<Unreadable> { };

TEST_P(ProfileUnreadableTest, ReadsEmptyAndIsNotWrittenOver)
{
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    const std::string contents = "[Settings]\nPath=/a\n";
    FailingReadIo failingRead;
    // Left empty in the Folder and Fifo cases, where the object on disk is itself the obstacle.
    // ReadError fills it only after the file has been written.
    std::optional<ScopedSysIo> io;
    switch (GetParam()) {
    case Unreadable::Folder:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
    case Unreadable::Fifo:
        // Opening a FIFO for reading in blocking mode waits for a writer, and there is none here:
        // code that did so would hang the test instead of failing it.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Unreadable::ReadError:
        WriteFile(path, contents);
        io.emplace(failingRead);
        break;
    }

    EXPECT_EQ(ReadProfileString(path, "Settings", "Path"), "");
    EXPECT_EQ(WriteProfileString(path, "Settings", "Path", "/b"), ProfileWrite::Unreadable);
    // Ends the failing reads before the contents are compared.
    io.reset();
    // Only this case has contents to compare. A folder has none, and reading the FIFO could wait
    // for ever.
    if (GetParam() == Unreadable::ReadError) {
        EXPECT_EQ(ReadFile(path), contents);
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string> { "app.INI" });
}

// The lambda gives each case its name in the test list. GoogleTest wants these names unique and
// made of letters, digits or underscores, so a new enum value needs its own case here.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileUnreadableTest,
    ::testing::Values(Unreadable::Folder, Unreadable::Fifo, Unreadable::ReadError), [](const auto &info) {
        switch (info.param) {
        case Unreadable::Folder:
            return "Folder";
        case Unreadable::Fifo:
            return "Fifo";
        case Unreadable::ReadError:
            return "ReadError";
        }
        return "";
    });

TEST(ProfileFileTest, NewFileIsPrivateAndARewriteKeepsTheMode)
{
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    // Under mask 022 a file created with 0666 would get 0644, so the 0600 expected below must come
    // from the writer and not from a strict mask of the caller. The mask belongs to the whole
    // process, hence it is put back.
    const mode_t oldMask = umask(022);
    ASSERT_EQ(WriteProfileString(path, "Settings", "Path", "/a"), ProfileWrite::Written);
    umask(oldMask);
    EXPECT_EQ(ModeOf(path), 0600u);

    // 0640 differs from the 0600 of a new file, so a rewrite that failed to carry the old mode
    // over would be noticed.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(WriteProfileString(path, "Settings", "Path", "/b"), ProfileWrite::Written);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(ReadFile(path), "[Settings]\nPath=/b\n");
}

// A new file is renamed into place: a second name of the old file (a hard
// link, or a reader that still has it open) keeps the old contents whole.
TEST(ProfileFileTest, TheOldFileIsReplacedNotWrittenInto)
{
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    const std::string before = "[Settings]\nPath=/old\n";
    WriteFile(path, before);
    // Both names lead to one inode. Writing into it would change what other-name shows, while a
    // rename gives app.INI a new inode and leaves the old one to other-name.
    ASSERT_EQ(link(path.c_str(), dir.file("other-name").c_str()), 0);

    ASSERT_EQ(WriteProfileString(path, "Settings", "Path", "/new"), ProfileWrite::Written);
    EXPECT_EQ(ReadFile(path), "[Settings]\nPath=/new\n");
    EXPECT_EQ(ReadFile(dir.file("other-name")), before);
}

// A settings file that is a symbolic link (a dotfile manager's): the link
// stays, and the file it leads to gets the new lines, its mode and its
// owner kept.
TEST(ProfileFileTest, ALinkStaysAndTheFileItLeadsToIsRewritten)
{
    TempFolder dir;
    ASSERT_EQ(mkdir(dir.file("dotfiles").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("config").c_str(), 0700), 0);
    const std::string target = dir.file("dotfiles/app.INI");
    const std::string link = dir.file("config/app.INI");
    WriteFile(target, "; mine\n[Settings]\nPath=/old\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A relative link is resolved from the folder it stands in, here config, and not from the
    // working directory.
    ASSERT_EQ(symlink("../dotfiles/app.INI", link.c_str()), 0);
    // Root writing a file of another user's keeps that user as its owner.
    const uid_t owner = IsRoot() ? 65534 : geteuid();
    const gid_t group = IsRoot() ? 65534 : getegid();
    // Root can give the file to another user. Anyone else passes their own ids, which chown
    // accepts, and the owner checks below then compare with those.
    ASSERT_EQ(chown(target.c_str(), owner, group), 0);

    ASSERT_EQ(WriteProfileString(link, "Settings", "Path", "/new"), ProfileWrite::Written);

    struct stat st { };
    // lstat describes the link itself; stat would follow it and could not tell whether the link
    // had been replaced by a plain file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // readlink adds no terminating zero. The buffer starts zeroed and its last byte is held back,
    // so the text ends properly.
    char buffer[256] {};
    ASSERT_GT(readlink(link.c_str(), buffer, sizeof buffer - 1), 0);
    EXPECT_STREQ(buffer, "../dotfiles/app.INI");
    EXPECT_EQ(ReadFile(target), "; mine\n[Settings]\nPath=/new\n");
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    // Both folders are listed because a temporary file could be left beside the link as well as
    // beside its target.
    EXPECT_EQ(FolderEntries(dir.file("config")), std::set<std::string> { "app.INI" });
    EXPECT_EQ(FolderEntries(dir.file("dotfiles")), std::set<std::string> { "app.INI" });
    EXPECT_EQ(ReadProfileString(link, "Settings", "Path"), "/new");
}

TEST(ProfileFileTest, ALinkThatLeadsNowhereStaysAndNothingIsCreated)
{
    TempFolder dir;
    const std::string link = dir.file("app.INI");
    // The folder "missing" does not exist either, so the listing below would also show it if the
    // writer made it.
    ASSERT_EQ(symlink("missing/app.INI", link.c_str()), 0);
    EXPECT_EQ(WriteProfileString(link, "Settings", "Path", "/new"), ProfileWrite::Failed);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string> { "app.INI" });
    struct stat st { };
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Writes at most a few bytes per call and is interrupted now and then, as a
// real write may be.
class ShortWriteIo : public SysIo {
public:
    ssize_t write(int fd, const void *buffer, std::size_t count) override
    {
        // Calls 3, 6, 9 and so on fail with EINTR having written nothing; the others take at most
        // 3 bytes. The 36 bytes expected below thus need at least 12 successful writes, with
        // interruptions between them.
        if (++m_calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return SysIo::write(fd, buffer, count < 3 ? count : 3);
    }

private:
    int m_calls = 0;
};

TEST(ProfileFileTest, ShortAndInterruptedWritesStillWriteEverything)
{
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    ShortWriteIo shortWrites;
    {
        ScopedSysIo io(shortWrites);
        ASSERT_EQ(WriteProfileString(path, "Settings", "Path", "/home/ann/notes.txt"), ProfileWrite::Written);
    }
    EXPECT_EQ(ReadFile(path), "[Settings]\nPath=/home/ann/notes.txt\n");
}

// A write that fails at one of its calls leaves the old file byte for byte
// and mode for mode, and no new file beside it.
enum class FailAt { CreateNew, Chmod, Write, Flush, Close, Rename };

class FailingWriteIo : public SysIo {
public:
    explicit FailingWriteIo(FailAt at)
        : m_at(at)
    {
    }

    int open(const char *path, int flags, mode_t mode) override
    {
        // O_CREAT tells the new file from the old one, which can still be opened for reading.
        if (m_at == FailAt::CreateNew && (flags & O_CREAT))
            return fail(ENOSPC);
        const int fd = SysIo::open(path, flags, mode);
        // Remembered so that the Flush and Close failures strike the new file only, and not
        // another descriptor.
        if (fd >= 0 && (flags & O_CREAT))
            m_newFd = fd;
        return fd;
    }
    int fchmod(int fd, mode_t mode) override
    {
        return m_at == FailAt::Chmod ? fail(EPERM) : SysIo::fchmod(fd, mode);
    }
    // Lets a few bytes through first, as a filling disk does.
    ssize_t write(int fd, const void *buffer, std::size_t count) override
    {
        if (m_at != FailAt::Write)
            return SysIo::write(fd, buffer, count);
        // The first call stores up to 5 bytes and every later one fails, so the new file is
        // already partly written when the error comes.
        if (m_written)
            return fail(ENOSPC);
        m_written = true;
        return SysIo::write(fd, buffer, count < 5 ? count : 5);
    }
    int fsync(int fd) override
    {
        return m_at == FailAt::Flush && fd == m_newFd ? fail(EIO) : SysIo::fsync(fd);
    }
    int close(int fd) override
    {
        // The descriptor is really closed before the error is reported, so the simulated failure
        // leaks none.
        const int result = SysIo::close(fd);
        return m_at == FailAt::Close && fd == m_newFd ? fail(EIO) : result;
    }
    int rename(const char *from, const char *to) override
    {
        return m_at == FailAt::Rename ? fail(EXDEV) : SysIo::rename(from, to);
    }

private:
    // Follows the convention of the system calls: the reason in errno, -1 as the result.
    static int fail(int error)
    {
        errno = error;
        return -1;
    }

    FailAt m_at;
    int m_newFd = -1;
    bool m_written = false;
};

class ProfileWriteFailureTest : public ::testing::TestWithParam<FailAt> { };

TEST_P(ProfileWriteFailureTest, LeavesTheOldFileAsItWas)
{
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    // The comment line and the second entry are there so that a partial or reformatted rewrite
    // cannot pass for the old file.
    const std::string before = "; mine\n[Settings]\nPath=/old/path/to/file\nCucc=file\n";
    WriteFile(path, before);
    // Not the 0600 of a new file, so a replacement that lost the mode would show.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    FailingWriteIo failing(GetParam());
    {
        ScopedSysIo io(failing);
        EXPECT_EQ(WriteProfileString(path, "Settings", "Path", "/new/path"), ProfileWrite::Failed);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string> { "app.INI" });
}

INSTANTIATE_TEST_SUITE_P(Calls, ProfileWriteFailureTest,
    ::testing::Values(
        FailAt::CreateNew, FailAt::Chmod, FailAt::Write, FailAt::Flush, FailAt::Close, FailAt::Rename),
    [](const auto &info) {
        switch (info.param) {
        case FailAt::CreateNew:
            return "CreateNew";
        case FailAt::Chmod:
            return "Chmod";
        case FailAt::Write:
            return "Write";
        case FailAt::Flush:
            return "Flush";
        case FailAt::Close:
            return "Close";
        case FailAt::Rename:
            return "Rename";
        }
        return "";
    });

// ---- a file too large to be ours -------------------------------------------

// Counts the bytes read, through the file seam.
class CountingIo : public SysIo {
public:
    ssize_t read(int fd, void *buffer, std::size_t count) override
    {
        const ssize_t n = SysIo::read(fd, buffer, count);
        // An error gives -1, which as a size_t would be a huge number, so only positive results
        // are added.
        if (n > 0)
            bytesRead += static_cast<std::size_t>(n);
        return n;
    }
    std::size_t bytesRead = 0;
};

struct SizeCase {
    const char *name;
    off_t size; // the file is its entries, then holes up to this size
    bool ours;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProfileSizeTest : public ::testing::TestWithParam<SizeCase> { };

// Past the bound the file is not read (not even its first entries), not
// written, and reads as missing; up to it, it is the settings file.
TEST_P(ProfileSizeTest, AFileLargerThanTheBoundIsNeitherReadNorWritten)
{
    const SizeCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("brindlewick.INI");
    const std::string head = "[Settings]\nPath=/home/ann/notes.txt\n";
    WriteFile(path, head);
    // Growing a file this way adds a hole that reads as zero bytes, so even the 3 GiB case takes
    // hardly any disk space while its entries stay at the front.
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    struct stat before { };
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    EXPECT_EQ(ProfileTooLarge(path), !c.ours);
    CountingIo io;
    {
        const ScopedSysIo scoped(io);
        EXPECT_EQ(ReadProfileString(path, "Settings", "Path"), c.ours ? "/home/ann/notes.txt" : "");
        EXPECT_EQ(WriteProfileString(path, "Settings", "Cucc", "notes.txt"),
            c.ours ? ProfileWrite::Written : ProfileWrite::TooLarge);
    }
    // A file within the bound has just been rewritten, so the checks for an untouched file apply
    // only to the others.
    if (c.ours)
        return;
    EXPECT_EQ(io.bytesRead, 0u) << "a file too large was read";
    struct stat after { };
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // Replacement by rename would give the name another inode, even if the contents were the same.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "holes were filled";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string> { "brindlewick.INI" });
    char start[64] = {};
    // Reads just the 36 bytes of the entries, not 3 GiB of zeros. They fit the zeroed 64-byte
    // buffer with room for the terminator.
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pread(fd, start, head.size(), 0), static_cast<ssize_t>(head.size()));
    close(fd);
    EXPECT_EQ(std::string(start), head);
}

// The first two sizes pin the bound to the byte. The third, 3221225472, is more than a signed
// 32-bit number holds; the braces make the shift happen in off_t and not in int.
INSTANTIATE_TEST_SUITE_P(Sizes, ProfileSizeTest,
    ::testing::Values(SizeCase { "AtTheBound", static_cast<off_t>(kProfileFileMax), true },
        SizeCase { "OneBytePast", static_cast<off_t>(kProfileFileMax) + 1, false },
        SizeCase { "SparseThreeGiB", off_t { 3 } << 30, false }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
