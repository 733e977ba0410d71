// The file layer's small helpers that the rest builds on: the parts of a
// path, the file a link leads to, the owning descriptor, and the whole
// reads and writes, through the seam where a call has to fail or fall short.
#include "files/PathParts.h"
#include "files/posix/ExclusiveFile.h"
#include "files/posix/FullIo.h"
#include "files/posix/UniqueFd.h"
#include "files/posix/WriterWatch.h"
#include "settings/Profile.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// The folder is something that can be opened, so it is "." for a bare name; the prefix is the text
// before the name, so it is empty there and otherwise keeps its separator.
struct PathRow {
    const char *name;
    std::string path;
    std::string folder; // FolderOf
    std::string prefix; // FolderPrefix
    std::string base; // BaseNameOf
};

void PrintTo(const PathRow &r, std::ostream *os)
{
    *os << r.name;
}

class PathPartsTest : public ::testing::TestWithParam<PathRow> { };

TEST_P(PathPartsTest, SplitsAtTheLastSeparator)
{
    const PathRow &r = GetParam();
    EXPECT_EQ(FolderOf(r.path), r.folder);
    EXPECT_EQ(FolderPrefix(r.path), r.prefix);
    EXPECT_EQ(BaseNameOf(r.path), r.base);
    // Prefix and base name must join to the path byte for byte. The folder cannot serve for this:
    // "." and "notes.txt" would not give back "notes.txt".
    EXPECT_EQ(FolderPrefix(r.path) + BaseNameOf(r.path), r.path);
}

// In the strings with \x escapes the next character must not be a hex digit, or the compiler takes
// it into the escape; here a separator, a dot or another escape ends each one.
INSTANTIATE_TEST_SUITE_P(Paths, PathPartsTest,
    ::testing::Values(PathRow { "BareName", "notes.txt", ".", "", "notes.txt" },
        PathRow { "InTheRoot", "/notes.txt", "/", "/", "notes.txt" },
        PathRow { "Absolute", "/home/ann/notes.txt", "/home/ann", "/home/ann/", "notes.txt" },
        PathRow { "Relative", "docs/notes.txt", "docs", "docs/", "notes.txt" },
        PathRow { "DotFolder", "./notes.txt", ".", "./", "notes.txt" },
        PathRow { "TrailingSeparator", "/home/ann/", "/home/ann", "/home/ann/", "" },
        PathRow { "NotUtf8", "/d\xff\xfe/n\xe9.txt", "/d\xff\xfe", "/d\xff\xfe/", "n\xe9.txt" },
        PathRow { "Empty", "", ".", "", "" }),
    [](const auto &info) { return std::string(info.param.name); });

// What the kernel means by a path, as the one resolver gives it for every
// path that comes in: from a real folder with links, a name that is not
// UTF-8, a link that leads nowhere and a file not there yet. Each path is
// tried as given (relative to the folder the test runs in) and made
// absolute by hand, which must not change what it means.
struct ResolveRow {
    const char *name;
    std::string given; // relative to the test's folder
    std::string expected; // relative to that folder's real path
};

void PrintTo(const ResolveRow &r, std::ostream *os)
{
    *os << r.name;
}

// Builds a small tree of folders and links and makes it the current folder for the test. The
// current folder belongs to the whole process, so TearDown has to put it back.
class FinalTargetTest : public ::testing::TestWithParam<ResolveRow> {
protected:
    void SetUp() override
    {
        // Given a null buffer, realpath allocates the result, which is why it is freed below. The
        // temporary folder may itself be reached through a link, so expected paths are built on
        // this real one.
        char *real = realpath(m_dir.path().c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        m_real = real;
        free(real);
        // Parents come before their children, since mkdir makes one level at a time.
        for (const char *folder :
            { "work", "work/other", "work/other/sub", "work/n\xff\xfe", "work/n\xff\xfe/sub" })
            ASSERT_EQ(mkdir(m_dir.file(folder).c_str(), 0700), 0) << folder;
        // Two files share the name f.txt so that a purely textual ".." is caught:
        // "work/ln/../f.txt" would shorten to work/f.txt, while the kernel follows ln to
        // work/other/sub, goes up, and reaches work/other/f.txt.
        WriteFile(m_dir.file("work/f.txt"), "the wrong file");
        WriteFile(m_dir.file("work/other/f.txt"), "the file meant");
        WriteFile(m_dir.file("work/n\xff\xfe/m\xe9.txt"), "not UTF-8");
        // Target first, then link, as symlink takes them. A relative target counts from the link's
        // own folder, so "other/sub" at work/ln means work/other/sub. symlink does not check the
        // target, which lets "gone.txt" and the link to itself be made.
        const std::pair<const char *, const char *> links[] = {
            { "other/sub", "work/ln" },
            { "other/f.txt", "work/to-file" },
            { "to-file", "work/chain" },
            { "n\xff\xfe/sub", "work/l\xff" },
            { "gone.txt", "work/other/dangling" },
            { "loop", "work/loop" },
            { "nowhere/sub", "work/dangling-folder" },
        };
        for (const auto &[target, link] : links)
            ASSERT_EQ(symlink(target, m_dir.file(link).c_str()), 0) << link;
        // Must be opened before the chdir, as "." means another folder afterwards.
        m_cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(m_cwd, 0);
        ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed assertion, possibly before the folder
        // was opened; m_cwd is then still -1 and there is nothing to go back to.
        if (m_cwd >= 0) {
            EXPECT_EQ(fchdir(m_cwd), 0);
            close(m_cwd);
        }
    }

    TempFolder m_dir;
    std::string m_real;
    int m_cwd = -1;
};

// The same file for the kernel: what stat finds at the two paths, or where
// it finds nothing, what lstat finds (the same dangling link, or nothing).
::testing::AssertionResult SameForTheKernel(const std::string &given, const std::string &resolved)
{
    struct stat a {
    }, b {};
    const bool followed = stat(given.c_str(), &a) == 0;
    if (followed != (stat(resolved.c_str(), &b) == 0))
        return ::testing::AssertionFailure() << "stat finds only one of the two";
    if (!followed) {
        // lstat writes over a and b, so for a dangling link the comparison at the end is between
        // the links themselves. For "work/ln/new.txt" both calls fail and the two paths count as
        // the same missing file.
        const bool own = lstat(given.c_str(), &a) == 0;
        if (own != (lstat(resolved.c_str(), &b) == 0))
            return ::testing::AssertionFailure() << "lstat finds only one of the two";
        if (!own)
            return ::testing::AssertionSuccess();
    }
    // An inode number is unique only within its device, so both have to match.
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return ::testing::AssertionFailure() << "two files";
    return ::testing::AssertionSuccess();
}

TEST_P(FinalTargetTest, IsWhatTheKernelFinds)
{
    const ResolveRow &r = GetParam();
    // An expected path that starts at the root is taken as it stands; the others are put under the
    // real folder.
    const std::string expected = r.expected.front() == '/' ? r.expected : m_real + "/" + r.expected;
    // The absolute form uses the folder's path as given, not its real path, so links above the
    // test's folder have to be resolved too.
    for (const std::string &given : { r.given, m_dir.path() + "/" + r.given }) {
        const std::string resolved = FinalTarget(given);
        EXPECT_EQ(resolved, expected) << given;
        EXPECT_TRUE(SameForTheKernel(given, resolved)) << given;
        // A result must be a fixed point, so a path already resolved can be passed in again
        // without changing its meaning.
        EXPECT_EQ(FinalTarget(resolved), resolved) << "resolved again: " << given;
    }
}

// The chain row goes from work/chain to to-file to other/f.txt. The NotUtf8 row follows l\xff to
// n\xff\xfe/sub, goes up one folder and finds m\xe9.txt in n\xff\xfe.
INSTANTIATE_TEST_SUITE_P(Paths, FinalTargetTest,
    ::testing::Values(ResolveRow { "Relative", "work/f.txt", "work/f.txt" },
        ResolveRow { "DotDotAfterALink", "work/ln/../f.txt", "work/other/f.txt" },
        ResolveRow { "ALinkToTheFile", "work/to-file", "work/other/f.txt" },
        ResolveRow { "AChainOfLinks", "work/chain", "work/other/f.txt" },
        ResolveRow { "DotsAndDoubledSeparators", "work/./other//sub/../f.txt", "work/other/f.txt" },
        ResolveRow { "AFolderAfterALink", "work/ln/..", "work/other" },
        ResolveRow { "NotUtf8", "work/l\xff/../m\xe9.txt", "work/n\xff\xfe/m\xe9.txt" },
        // A link that leads nowhere (or round in a loop) is named by its own
        // path: there is no file to take in its place.
        ResolveRow { "DanglingLink", "work/ln/../dangling", "work/other/dangling" },
        ResolveRow { "LinkLoop", "work/loop", "work/loop" },
        // A file not there yet is where the kernel would create it.
        ResolveRow { "MissingFile", "work/ln/new.txt", "work/other/sub/new.txt" },
        ResolveRow { "MissingAfterDotDot", "work/ln/../new.txt", "work/other/new.txt" },
        ResolveRow { "MissingNotUtf8", "work/l\xff/n\xe9w.txt", "work/n\xff\xfe/sub/n\xe9w.txt" },
        // A folder that is not there: nothing to resolve, so the path stays
        // as given, only made absolute.
        ResolveRow { "MissingFolder", "work/none/../f.txt", "work/none/../f.txt" },
        ResolveRow {
            "FolderThroughADanglingLink", "work/dangling-folder/../f.txt", "work/dangling-folder/../f.txt" }),
    [](const auto &info) { return std::string(info.param.name); });

// Joining the folder "/" and a name with one more separator would give "//no such file here.txt".
// An empty path stays empty and is not turned into the current folder.
TEST(FinalTargetRootTest, ANameInTheRootHasOneSeparator)
{
    EXPECT_EQ(FinalTarget("/"), "/");
    EXPECT_EQ(FinalTarget("/no such file here.txt"), "/no such file here.txt");
    EXPECT_EQ(FinalTarget(""), "");
}

// Counts by descriptor number, and sees just the closes that went through the recorder; a plain
// ::close in a test is not counted.
int closesOf(const RecordingIo &io, int fd)
{
    return static_cast<int>(std::count_if(io.calls.begin(), io.calls.end(),
        [fd](const IoCall &c) { return c.op == IoOp::Close && c.fd == fd; }));
}

int openNull()
{
    // Opened directly, not through the seam. The check below is EXPECT because ASSERT can only be
    // used in a function that returns void.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

// Whether fd is still an open descriptor of this process.
bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// Ways for a UniqueFd to give up what it holds by closing it; each has to close exactly once.
enum class WayOut { EndOfScope, Exception, Reset, MoveAssignedOver };

class UniqueFdWayOutTest : public ::testing::TestWithParam<WayOut> { };

TEST_P(UniqueFdWayOutTest, ClosesOnceThroughTheSeam)
{
    RecordingIo recording;
    ScopedSysIo io(recording);
    const int fd = openNull();
    try {
        // Lives inside the try block, so its destructor has run by the checks at the end,
        // whichever way was taken.
        UniqueFd held(fd);
        switch (GetParam()) {
        case WayOut::EndOfScope:
            break;
        case WayOut::Exception:
            // Unwinding destroys held before the handler is entered; the handler is empty so that
            // the checks below still run.
            throw std::runtime_error("allocation failed");
        case WayOut::Reset:
            held.reset();
            EXPECT_FALSE(held);
            break;
        case WayOut::MoveAssignedOver:
            // Assigning an empty one must close the old descriptor now, and the destructor must
            // not close it a second time.
            held = UniqueFd();
            EXPECT_FALSE(held);
            break;
        }
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(isOpen(fd));
    EXPECT_EQ(closesOf(recording, fd), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, UniqueFdWayOutTest,
    ::testing::Values(WayOut::EndOfScope, WayOut::Exception, WayOut::Reset, WayOut::MoveAssignedOver),
    [](const auto &info) {
        switch (info.param) {
        case WayOut::EndOfScope:
            return "EndOfScope";
        case WayOut::Exception:
            return "Exception";
        case WayOut::Reset:
            return "Reset";
        case WayOut::MoveAssignedOver:
            return "MoveAssignedOver";
        }
        // Reached only by a value without a case; GoogleTest rejects an empty name, so such a
        // value does not pass unnoticed.
        return "";
    });

TEST(UniqueFdTest, AMoveOrAReleaseHandsTheDescriptorOnWithoutClosingIt)
{
    RecordingIo recording;
    ScopedSysIo io(recording);
    const int fd = openNull();
    int released = -1;
    {
        // Both objects end at this block's brace holding nothing: first was moved from and second
        // released. A close recorded for fd would mean one of them still thought it owned it.
        UniqueFd first(fd);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fd);
        released = second.release();
    }
    EXPECT_EQ(released, fd);
    EXPECT_TRUE(isOpen(fd));
    EXPECT_EQ(closesOf(recording, fd), 0);
    ::close(fd);
}

TEST(UniqueFdTest, CloseReportsTheErrnoAndResetKeepsTheCallersErrno)
{
    RecordingIo recording;
    ScopedSysIo io(recording);
    recording.fault = [](const IoCall &c) { return c.op == IoOp::Close ? IoFault { EIO } : IoFault {}; };
    UniqueFd failing(openNull());
    // close returns the errno as its value, with 0 for success, and lets go of the descriptor even
    // on failure. On Linux the number is free again after a failed close, so a second try could
    // hit another file.
    EXPECT_EQ(failing.close(), EIO);
    EXPECT_FALSE(failing);
    EXPECT_EQ(failing.close(), 0); // nothing held any more

    UniqueFd kept(openNull());
    errno = ENOSPC; // the error a caller is about to report
    // This close meets the EIO fault as well, so errno would be lost if reset did not save it and
    // put it back.
    kept.reset();
    EXPECT_EQ(errno, ENOSPC);
}

struct WriteRow {
    const char *name;
    IoFault fault; // on every write
    // Counted from the first write on; later writes go through unharmed.
    int faultCalls; // how many writes get it
    int expected; // WriteAll's result
    bool whole; // the file then holds all the bytes
};

void PrintTo(const WriteRow &r, std::ostream *os)
{
    *os << r.name;
}

class WriteAllTest : public ::testing::TestWithParam<WriteRow> { };

TEST_P(WriteAllTest, WritesEveryByteOrSaysWhyNot)
{
    const WriteRow &row = GetParam();
    TempFolder dir;
    const std::string path = dir.file("out");
    const std::string data = PatternBytes(100000, 5);
    RecordingIo recording;
    int faulted = 0;
    // The lambda holds faulted and row by reference, so both must outlive the writes below.
    recording.fault = [&](const IoCall &c) {
        if (c.op != IoOp::Write || faulted >= row.faultCalls)
            return IoFault {};
        ++faulted;
        return row.fault;
    };
    {
        // fd is declared after io and so is destroyed first: its close still goes through the
        // recorder, and the file is closed before it is read back.
        ScopedSysIo io(recording);
        UniqueFd fd(SysIo::current().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd);
        EXPECT_EQ(WriteAll(fd.get(), data.data(), data.size()), row.expected);
    }
    // After a failure the test asks only that bytes are missing, not how many were stored.
    if (row.whole)
        EXPECT_EQ(ReadFile(path), data);
    else
        EXPECT_LT(ReadFile(path).size(), data.size());
}

// Short and interrupted writes must be carried on from where they stopped, with 0 as the result.
// The StoresNothing fault has no errno of its own (0), yet WriteAll has to return ENOSPC instead
// of 0 or trying for ever.
INSTANTIATE_TEST_SUITE_P(Writes, WriteAllTest,
    ::testing::Values(WriteRow { "Plain", {}, 0, 0, true },
        WriteRow { "ShortWrites", IoFault { 0, false, true }, 5, 0, true },
        WriteRow { "Interrupted", IoFault { EINTR }, 2, 0, true },
        WriteRow { "StoresNothing", IoFault { 0, true, false }, 1, ENOSPC, false },
        WriteRow { "Fails", IoFault { EIO }, 1, EIO, false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadToEndTest, ReadsPastItsBufferAndAfterInterruptions)
{
    TempFolder dir;
    const std::string path = dir.file("in");
    // 49163 bytes: three pieces of 16384 and 11 over, so the end does not fall on a multiple of
    // that size.
    const std::string data = PatternBytes(3 * 16384 + 11, 6);
    WriteFile(path, data);
    RecordingIo recording;
    bool interrupted = false;
    recording.fault = [&](const IoCall &c) {
        if (c.op != IoOp::Read || interrupted)
            return IoFault {};
        interrupted = true;
        return IoFault { EINTR };
    };
    ScopedSysIo io(recording);
    UniqueFd fd(SysIo::current().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    ASSERT_TRUE(fd);
    // ReadToEnd appends, so what the string held before must still stand in front of the file's
    // bytes.
    std::string contents = "kept:";
    EXPECT_EQ(ReadToEnd(fd.get(), contents), 0);
    EXPECT_EQ(contents, "kept:" + data);
}

TEST(ReadToEndTest, GivesTheErrnoOfAFailedRead)
{
    TempFolder dir;
    const std::string path = dir.file("in");
    WriteFile(path, PatternBytes(40000, 7));
    RecordingIo recording;
    int reads = 0;
    // The count rises only for reads, since && stops at any other call. The first read succeeds
    // and the second fails, so an error after some bytes must still be returned.
    recording.fault
        = [&](const IoCall &c) { return c.op == IoOp::Read && ++reads == 2 ? IoFault { EIO } : IoFault {}; };
    ScopedSysIo io(recording);
    UniqueFd fd(SysIo::current().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    ASSERT_TRUE(fd);
    std::string contents;
    EXPECT_EQ(ReadToEnd(fd.get(), contents), EIO);
}

// An exception between a descriptor's open and its close (an allocation
// that fails) closes it too. The seam throws it in place of the call that
// follows the open.
enum class ThrowIn { SettingsRead, SettingsWrite, WriterReRead, ExclusiveOpen };

// Walking /proc/self/fd opens a descriptor that is listed too. Each count includes it, so two
// counts can be compared, but one alone is too high.
std::size_t openDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class ThrowInsideTest : public ::testing::TestWithParam<ThrowIn> { };

TEST_P(ThrowInsideTest, ClosesTheDescriptor)
{
    TempFolder dir;
    const std::string path = dir.file("app.INI");
    WriteFile(path, "[Settings]\nPath=/a\n");
    // Needed only by the WriterReRead case but opened for each, before the first count, and closed
    // after the second, so it does not upset the comparison.
    const int watched = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(watched, 0);
    struct stat atStart { };
    ASSERT_EQ(fstat(watched, &atStart), 0);
    const std::size_t before = openDescriptors();

    const ThrowIn where = GetParam();
    // Picks the call to throw at: the write when settings are saved, the fstat in the exclusive
    // open, and a read in the other two.
    const IoOp op = where == ThrowIn::SettingsWrite ? IoOp::Write
        : where == ThrowIn::ExclusiveOpen           ? IoOp::Fstat
                                                    : IoOp::Read;
    RecordingIo recording;
    bool thrown = false;
    // Throws once, before the chosen call, so that calls made while cleaning up are not hit as
    // well.
    recording.before = [&](const IoCall &c) {
        if (!thrown && c.op == op) {
            thrown = true;
            throw std::bad_alloc();
        }
    };
    // Our filesystem looks shared: the watch reads the file once more.
    recording.fault = [](const IoCall &c) { return c.op == IoOp::Fstatfs ? IoFault { EIO } : IoFault {}; };
    {
        ScopedSysIo io(recording);
        switch (where) {
        case ThrowIn::SettingsRead:
            EXPECT_THROW(ReadProfileString(path, "Settings", "Path"), std::bad_alloc);
            break;
        case ThrowIn::SettingsWrite:
            EXPECT_THROW(WriteProfileString(path, "Settings", "Path", "/b"), std::bad_alloc);
            break;
        // The braces keep watch and error inside this case, as a jump to a later label may not
        // pass their initialisation. They also end the watch before descriptors are counted again.
        case ThrowIn::WriterReRead: {
            WriterWatch watch(watched, path);
            int error = 0;
            ASSERT_TRUE(watch.start(error)) << error;
            EXPECT_THROW(watch.checkUnchanged(atStart), std::bad_alloc);
            break;
        }
        case ThrowIn::ExclusiveOpen: {
            int error = 0;
            EXPECT_THROW(ExclusiveFile::openForReading(path, error), std::bad_alloc);
            break;
        }
        }
    }
    EXPECT_TRUE(thrown);
    // Taken after the block above, when the objects made in it are gone; one more than before
    // means the exception left a descriptor open.
    EXPECT_EQ(openDescriptors(), before);
    ::close(watched);
}

INSTANTIATE_TEST_SUITE_P(Places, ThrowInsideTest,
    ::testing::Values(
        ThrowIn::SettingsRead, ThrowIn::SettingsWrite, ThrowIn::WriterReRead, ThrowIn::ExclusiveOpen),
    [](const auto &info) {
        switch (info.param) {
        case ThrowIn::SettingsRead:
            return "SettingsRead";
        case ThrowIn::SettingsWrite:
            return "SettingsWrite";
        case ThrowIn::WriterReRead:
            return "WriterReRead";
        case ThrowIn::ExclusiveOpen:
            return "ExclusiveOpen";
        }
        return "";
    });

} // namespace
