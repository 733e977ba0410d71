#include "settings/Profile.h"
#include "files/SysIo.h"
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

std::set<std::string> FolderEntries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// ---- reading ---------------------------------------------------------------

struct ReadCase {
    const char *name;
    std::optional<std::string> contents; // nothing: no file
    std::string section;
    std::string key;
    std::string expected;
};

class ProfileReadTest : public ::testing::TestWithParam<ReadCase> { };

TEST_P(ProfileReadTest, ReadsTheValueFromTheFile)
{
    const ReadCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    if (c.contents)
        WriteFile(path, *c.contents);
    EXPECT_EQ(ReadProfileString(path, c.section, c.key), c.expected);
}

const std::string kLong(5000, 'v');

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadTest,
    ::testing::Values(
        ReadCase { "Exact", "[Settings]\nPath=/home/ann/a.txt\n", "Settings", "Path", "/home/ann/a.txt" },
        ReadCase { "SectionAndKeyInOtherCase", "[sETTINGS]\npATH=/a\n", "Settings", "Path", "/a" },
        ReadCase { "NamesAndValueTrimmed", "  [ Settings ]  \n \t Path \t=  /a b \t \n", "Settings", "Path",
            "/a b" },
        ReadCase { "FirstKeyWins", "[Settings]\nPath=/first\nPATH=/second\n", "Settings", "Path", "/first" },
        ReadCase { "FirstSectionWins", "[Settings]\nPath=/first\n[settings]\nPath=/second\n", "Settings",
            "Path", "/first" },
        ReadCase { "OnlyTheFirstSectionIsSearched", "[Settings]\nCucc=n\n[Settings]\nPath=/second\n",
            "Settings", "Path", "" },
        ReadCase { "KeyInAnotherSection", "[Other]\nPath=/a\n[Settings]\nCucc=n\n", "Settings", "Path", "" },
        ReadCase { "KeyBeforeAnySection", "Path=/a\n[Settings]\nCucc=n\n", "Settings", "Path", "" },
        ReadCase { "MissingFile", std::nullopt, "Settings", "Path", "" },
        ReadCase { "EmptyFile", "", "Settings", "Path", "" },
        ReadCase { "MissingSection", "[Other]\nPath=/a\n", "Settings", "Path", "" },
        ReadCase { "MissingKey", "[Settings]\nCucc=n\n", "Settings", "Path", "" },
        ReadCase { "KeyIsNotAPrefix", "[Settings]\nPathname=/a\n", "Settings", "Path", "" },
        ReadCase { "EmptyValue", "[Settings]\nPath=\n", "Settings", "Path", "" },
        ReadCase { "CommentedOut", "[Settings]\n;Path=/a\n# Path=/b\n", "Settings", "Path", "" },
        ReadCase { "CrLfLines", "[Settings]\r\nPath=/a\r\nCucc=n\r\n", "Settings", "Path", "/a" },
        ReadCase { "NoFinalLineFeed", "[Settings]\nPath=/a", "Settings", "Path", "/a" },
        ReadCase { "EqualsAndSemicolonInValue", "[Settings]\nPath=/a=b;c\n", "Settings", "Path", "/a=b;c" },
        ReadCase {
            "BytesAsTheyAre", "[Settings]\nPath=/d\xe9j\xe0\xff\n", "Settings", "Path", "/d\xe9j\xe0\xff" },
        ReadCase { "DoubleQuotesTakenOff", "[Settings]\nPath=\"/home/me/a.txt\"\n", "Settings", "Path",
            "/home/me/a.txt" },
        ReadCase { "SingleQuotesTakenOff", "[Settings]\nPath = '/a b' \n", "Settings", "Path", "/a b" },
        ReadCase { "OnlyAMatchingPairIsTakenOff", "[Settings]\nPath=\"/a'\n", "Settings", "Path", "\"/a'" },
        ReadCase {
            "AQuoteInsideStays", "[Settings]\nPath=/it's \"here\"\n", "Settings", "Path", "/it's \"here\"" },
        ReadCase {
            "ByteOrderMarkIsReadPast", "\xEF\xBB\xBF[Settings]\r\nPath=/a\r\n", "Settings", "Path", "/a" },
        ReadCase { "ByteOrderMarkOnlyAtTheTop", "[Other]\n\xEF\xBB\xBF[Settings]\nPath=/a\n", "Settings",
            "Path", "" },
        ReadCase { "TextAfterSectionName", "[Settings] ; main\nPath=/a\n", "Settings", "Path", "/a" },
        ReadCase { "Exactly4095", "[Settings]\nPath=" + kLong.substr(0, 4095) + "\n", "Settings", "Path",
            kLong.substr(0, 4095) },
        ReadCase { "LongerThan4095", "[Settings]\nPath=" + kLong + "\n", "Settings", "Path",
            kLong.substr(0, 4095) }),
    [](const auto &info) { return std::string(info.param.name); });

// What stands at the settings file's name reads as empty values, and a
// write leaves it alone.
enum class Unreadable { Folder, Fifo, ReadError };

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
    std::optional<ScopedSysIo> io;
    switch (GetParam()) {
    case Unreadable::Folder:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
    case Unreadable::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Unreadable::ReadError:
        WriteFile(path, contents);
        io.emplace(failingRead);
        break;
    }

    EXPECT_EQ(ReadProfileString(path, "Settings", "Path"), "");
    EXPECT_EQ(WriteProfileString(path, "Settings", "Path", "/b"), ProfileWrite::Unreadable);
    io.reset();
    if (GetParam() == Unreadable::ReadError) {
        EXPECT_EQ(ReadFile(path), contents);
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string> { "app.INI" });
}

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

// ---- writing ---------------------------------------------------------------

struct WriteCase {
    const char *name;
    std::optional<std::string> before; // nothing: no file
    std::string section;
    std::string key;
    std::string value;
    std::optional<std::string> after;
    ProfileWrite result;
};

class ProfileWriteTest : public ::testing::TestWithParam<WriteCase> { };

TEST_P(ProfileWriteTest, ChangesOnlyTheKeysLine)
{
    const WriteCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    if (c.before)
        WriteFile(path, *c.before);

    EXPECT_EQ(WriteProfileString(path, c.section, c.key, c.value), c.result);
    if (c.after) {
        ASSERT_TRUE(Exists(path));
        EXPECT_EQ(ReadFile(path), *c.after);
    } else {
        EXPECT_FALSE(Exists(path));
    }
    if (c.result == ProfileWrite::Written) {
        EXPECT_EQ(ReadProfileString(path, c.section, c.key), c.value);
    }
    // No new file is left beside it.
    EXPECT_EQ(FolderEntries(dir.path()).size(), c.after ? 1u : 0u);
}

const std::string kRest = "; written by hand\n\n[Window]\nx=1\n";

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteTest,
    ::testing::Values(WriteCase { "CreatesTheFile", std::nullopt, "Settings", "Path", "/a",
                          "[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheSectionAtTheEnd", kRest, "Settings", "Path", "/a",
            kRest + "\n[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheSectionAfterALastLineWithoutLineFeed", "[Window]\nx=1", "Settings", "Path", "/a",
            "[Window]\nx=1\n\n[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheSectionAfterABlankLine", "[Window]\nx=1\n\n", "Settings", "Path", "/a",
            "[Window]\nx=1\n\n[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheKeyAtTheEndOfItsSection", "[Settings]\nCucc=a\n" + kRest, "Settings", "Path",
            "/a", "[Settings]\nCucc=a\nPath=/a\n" + kRest, ProfileWrite::Written },
        WriteCase { "AddsTheKeyToAnEmptySection", "[Settings]\n[Window]\n", "Settings", "Path", "/a",
            "[Settings]\nPath=/a\n[Window]\n", ProfileWrite::Written },
        WriteCase { "AddsTheKeyAfterALastLineWithoutLineFeed", "[Settings]\nCucc=a", "Settings", "Path", "/a",
            "[Settings]\nCucc=a\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheKeyToTheFirstOfTwoSections", "[Settings]\nCucc=a\n[SETTINGS]\nPath=/old\n",
            "Settings", "Path", "/a", "[Settings]\nCucc=a\nPath=/a\n[SETTINGS]\nPath=/old\n",
            ProfileWrite::Written },
        WriteCase { "ReplacesTheValueWhereItStands",
            "[Other]\nPath=/other\n\n[settings]\n  path = /old  \nCucc=a\n" + kRest, "Settings", "Path",
            "/new", "[Other]\nPath=/other\n\n[settings]\n  path = /new\nCucc=a\n" + kRest,
            ProfileWrite::Written },
        WriteCase { "ReplacesTheFirstOfTwoKeys", "[Settings]\nPath=/1\nPATH=/2\n", "Settings", "Path", "/new",
            "[Settings]\nPath=/new\nPATH=/2\n", ProfileWrite::Written },
        WriteCase { "KeepsCrLfLines", "[Settings]\r\nPath=/old\r\nCucc=a\r\n", "Settings", "Path", "/new",
            "[Settings]\r\nPath=/new\r\nCucc=a\r\n", ProfileWrite::Written },
        WriteCase { "KeepsAByteOrderMarkAndTheSectionAfterIt", "\xEF\xBB\xBF[Settings]\nPath=/old\n",
            "Settings", "Path", "/new", "\xEF\xBB\xBF[Settings]\nPath=/new\n", ProfileWrite::Written },
        WriteCase { "AFileOfOnlyAByteOrderMarkGetsTheSectionAfterIt", "\xEF\xBB\xBF", "Settings", "Path",
            "/a", "\xEF\xBB\xBF[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "WritesAnEmptyValue", "[Settings]\nPath=/old\n", "Settings", "Path", "",
            "[Settings]\nPath=\n", ProfileWrite::Written },
        WriteCase { "WritesALongValueWhole", std::nullopt, "Settings", "Path", kLong.substr(0, 4095),
            "[Settings]\nPath=" + kLong.substr(0, 4095) + "\n", ProfileWrite::Written },
        WriteCase { "AQuotedValueGetsOneMorePair", "[Settings]\nPath=/old\n", "Settings", "Path", "\"/a\"",
            "[Settings]\nPath=\"\"/a\"\"\n", ProfileWrite::Written },
        WriteCase { "ValueWithLineFeedNotWritten", "[Settings]\nPath=/old\n", "Settings", "Path",
            "/a\nCucc=x", "[Settings]\nPath=/old\n", ProfileWrite::Refused },
        WriteCase { "ValueWithCarriageReturnNotWritten", "[Settings]\nPath=/old\n", "Settings", "Path",
            "/a\r", "[Settings]\nPath=/old\n", ProfileWrite::Refused },
        WriteCase { "ValueWithLineBreakCreatesNoFile", std::nullopt, "Settings", "Path", "/a\n[Other]",
            std::nullopt, ProfileWrite::Refused },
        WriteCase { "SectionWithBracketNotWritten", "[Settings]\n", "Set]tings", "Path", "/a", "[Settings]\n",
            ProfileWrite::Refused },
        WriteCase { "KeyWithEqualsSignNotWritten", "[Settings]\n", "Settings", "Pa=th", "/a", "[Settings]\n",
            ProfileWrite::Refused }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileFileTest, NewFileIsPrivateAndARewriteKeepsTheMode)
{
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    const mode_t oldMask = umask(022);
    ASSERT_EQ(WriteProfileString(path, "Settings", "Path", "/a"), ProfileWrite::Written);
    umask(oldMask);
    EXPECT_EQ(ModeOf(path), 0600u);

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
    ASSERT_EQ(symlink("../dotfiles/app.INI", link.c_str()), 0);
    // Root writing a file of another user's keeps that user as its owner.
    const uid_t owner = IsRoot() ? 65534 : geteuid();
    const gid_t group = IsRoot() ? 65534 : getegid();
    ASSERT_EQ(chown(target.c_str(), owner, group), 0);

    ASSERT_EQ(WriteProfileString(link, "Settings", "Path", "/new"), ProfileWrite::Written);

    struct stat st { };
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char buffer[256] {};
    ASSERT_GT(readlink(link.c_str(), buffer, sizeof buffer - 1), 0);
    EXPECT_STREQ(buffer, "../dotfiles/app.INI");
    EXPECT_EQ(ReadFile(target), "; mine\n[Settings]\nPath=/new\n");
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(FolderEntries(dir.file("config")), std::set<std::string> { "app.INI" });
    EXPECT_EQ(FolderEntries(dir.file("dotfiles")), std::set<std::string> { "app.INI" });
    EXPECT_EQ(ReadProfileString(link, "Settings", "Path"), "/new");
}

TEST(ProfileFileTest, ALinkThatLeadsNowhereStaysAndNothingIsCreated)
{
    TempFolder dir;
    const std::string link = dir.file("app.INI");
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
        if (m_at == FailAt::CreateNew && (flags & O_CREAT))
            return fail(ENOSPC);
        const int fd = SysIo::open(path, flags, mode);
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
        const int result = SysIo::close(fd);
        return m_at == FailAt::Close && fd == m_newFd ? fail(EIO) : result;
    }
    int rename(const char *from, const char *to) override
    {
        return m_at == FailAt::Rename ? fail(EXDEV) : SysIo::rename(from, to);
    }

private:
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
    const std::string before = "; mine\n[Settings]\nPath=/old/path/to/file\nCucc=file\n";
    WriteFile(path, before);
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
    if (c.ours)
        return;
    EXPECT_EQ(io.bytesRead, 0u) << "a file too large was read";
    struct stat after { };
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "holes were filled";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string> { "brindlewick.INI" });
    char start[64] = {};
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pread(fd, start, head.size(), 0), static_cast<ssize_t>(head.size()));
    close(fd);
    EXPECT_EQ(std::string(start), head);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProfileSizeTest,
    ::testing::Values(SizeCase { "AtTheBound", static_cast<off_t>(kProfileFileMax), true },
        SizeCase { "OneBytePast", static_cast<off_t>(kProfileFileMax) + 1, false },
        SizeCase { "SparseThreeGiB", off_t { 3 } << 30, false }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
