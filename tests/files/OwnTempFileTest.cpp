// The temporary file is ours alone: whatever stands at "NetTemp.dat" is
// never opened, truncated or removed, and only our own name is removed.
#include "files/posix/OwnTempFile.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Taken {
    const char *name;
    // Writes what should stand at the path `at` before the temporary file is created. `dir` is
    // there for cases that also need a "victim" file beside it. The lambdas in the table capture
    // nothing, so they convert to this plain function pointer.
    void (*make)(const std::string &at, const TempFolder &dir); // nullptr: the name is free
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages.
// Without it, a struct with no printer is shown as raw bytes.
void PrintTo(const Taken &t, std::ostream *os)
{
    *os << t.name;
}

// What stands at the name, as a string that changes if anything touched it.
std::string describe(const std::string &path)
{
    struct stat st { };
    // lstat() describes a symbolic link itself. With stat(), a dangling link would read as
    // "absent", and a link replaced by its target's file could go unnoticed.
    if (::lstat(path.c_str(), &st) != 0)
        return "absent";
    // Each part catches a different kind of damage: the inode a replaced file, the mode a changed
    // type or permission, the size a truncation or write. The link count catches a removed hard
    // link: with "victim" linked at the name, losing that name takes the count from 2 to 1.
    std::string text = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " "
        + std::to_string(st.st_size) + " " + std::to_string(st.st_nlink);
    // Contents are read from regular files alone. Opening the fifo of the last case for reading
    // would block, since nobody holds its writing end.
    if (S_ISREG(st.st_mode)) {
        text += ' ';
        text += ReadFile(path);
    }
    return text;
}

class OwnTempFileTest : public ::testing::TestWithParam<Taken> { };

TEST_P(OwnTempFileTest, MakesANewNameAndLeavesWhatStoodThere)
{
    TempFolder dir;
    const std::string base = dir.file("NetTemp.dat");
    if (GetParam().make)
        GetParam().make(base, dir);
    // Both descriptions are taken before create() runs, so they show the state it must leave
    // behind. Where a case makes no "victim", its description is "absent", and that must still
    // hold at the end.
    const std::string before = describe(base);
    const std::string victim = describe(dir.file("victim"));

    int error = 0;
    OwnTempFile temp = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
    ASSERT_TRUE(temp.isOpen()) << std::strerror(error);
    if (GetParam().make) {
        // rfind() with position 0 can match nowhere but at the start, so this is a prefix test.
        // The 7 further characters are a dot and a six-character suffix.
        EXPECT_EQ(temp.path().rfind(base + ".", 0), 0u) << temp.path();
        EXPECT_EQ(temp.path().size(), base.size() + 7);
    } else {
        EXPECT_EQ(temp.path(), base);
    }
    struct stat st { };
    ASSERT_EQ(::lstat(temp.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky. The file must be readable and writable by its owner and by nobody else from the
    // moment it exists.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // Four bytes go through the descriptor so that a file opened through a link by mistake would
    // show them: "victim" would then differ in size and text in the last check.
    ASSERT_EQ(::write(temp.fd(), "ours", 4), 4);

    temp.discard();
    EXPECT_FALSE(GetParam().make ? Exists(temp.path()) : Exists(base));
    EXPECT_EQ(describe(base), GetParam().make ? before : "absent");
    EXPECT_EQ(describe(dir.file("victim")), victim);
}

INSTANTIATE_TEST_SUITE_P(AtTheName, OwnTempFileTest,
    ::testing::Values(Taken { "Nothing", nullptr },
        Taken { "Leftover", [](const std::string &at, const TempFolder &) { WriteFile(at, "leftover"); } },
        Taken { "Symlink",
            [](const std::string &at, const TempFolder &dir) {
                WriteFile(dir.file("victim"), "victim");
                ASSERT_EQ(::symlink(dir.file("victim").c_str(), at.c_str()), 0);
            } },
        Taken { "DanglingSymlink",
            [](const std::string &at, const TempFolder &dir) {
                // "victim" is deliberately not created. An open with O_CREAT but without O_EXCL
                // would follow the link and make it, turning its description from "absent" into a
                // file's.
                ASSERT_EQ(::symlink(dir.file("victim").c_str(), at.c_str()), 0);
            } },
        Taken { "HardLink",
            [](const std::string &at, const TempFolder &dir) {
                WriteFile(dir.file("victim"), "victim");
                ASSERT_EQ(::link(dir.file("victim").c_str(), at.c_str()), 0);
            } },
        Taken { "Folder",
            [](const std::string &at, const TempFolder &) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); } },
        Taken { "Fifo",
            [](const std::string &at, const TempFolder &) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OwnTempFileNamesTest, EachRunGetsANameOfItsOwn)
{
    TempFolder dir;
    int error = 0;
    OwnTempFile first = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
    // The first object is still alive and holds the bare name, so this one and the third need
    // suffixed names.
    OwnTempFile second = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
    OwnTempFile third = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
    ASSERT_TRUE(first.isOpen() && second.isOpen() && third.isOpen());
    EXPECT_NE(first.path(), second.path());
    EXPECT_NE(second.path(), third.path());
    EXPECT_NE(first.path(), third.path());
    // Exactly three names also shows that no attempt left a stray file behind.
    EXPECT_EQ(NamesIn(dir.path()).size(), 3u);
}

// Someone moved another file to our name: it is theirs now, and stays.
TEST(OwnTempFileNamesTest, ANameTakenOverMeanwhileIsNotRemoved)
{
    TempFolder dir;
    int error = 0;
    OwnTempFile temp = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
    ASSERT_TRUE(temp.isOpen());
    WriteFile(dir.file("other"), "other");
    // rename() puts another inode under the temporary name, while the object's descriptor stays on
    // its own file, which now has no name. Removal must therefore go by which file stands there
    // and not by the name alone.
    ASSERT_EQ(::rename(dir.file("other").c_str(), temp.path().c_str()), 0);
    // Copied before discard(), so the check below does not depend on what path() returns
    // afterwards.
    const std::string path = temp.path();
    temp.discard();
    EXPECT_EQ(ReadFile(path), "other");
}

TEST(OwnTempFileNamesTest, RenamedOverItsTargetItIsNotRemovedAfter)
{
    TempFolder dir;
    WriteFile(dir.file("target"), "old");
    int error = 0;
    {
        OwnTempFile temp = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
        ASSERT_TRUE(temp.isOpen());
        ASSERT_EQ(::write(temp.fd(), "new", 3), 3);
        // The result is 0 on success and otherwise an errno value, as the ENOENT expected from the
        // same method in the swap test shows. Leaving the block then runs the destructor, which
        // must not take the renamed file away.
        ASSERT_EQ(temp.renameOver(dir.file("target")), 0);
    }
    EXPECT_EQ(ReadFile(dir.file("target")), "new");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "target" });
}

// After a swap of names the temporary name holds the target's old file:
// that is what goes when the object does, the new file keeps the target's
// name; swapped back, the object's own file goes again; released, nothing.
TEST(OwnTempFileNamesTest, SwappedWithItsTargetItRemovesWhatItsNameHolds)
{
    const struct {
        const char *name;
        bool swapBack;
        bool release;
        const char *target; // what "target" holds at the end
        std::vector<std::string> names;
    } rows[] = {
        { "Swapped", false, false, "new", { "target" } },
        { "SwappedBack", true, false, "old", { "target" } },
        { "Released", false, true, "new", { "NetTemp.dat", "target" } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder dir;
        if (!NamesCanBeSwapped(dir.path()))
            GTEST_SKIP() << "the filesystem of $TMPDIR cannot swap names";
        WriteFile(dir.file("target"), "old");
        struct stat old { };
        // The device and inode identify the file that stands at "target" before the swap;
        // exchangeWith() is given both.
        ASSERT_EQ(::stat(dir.file("target").c_str(), &old), 0);
        int error = 0;
        {
            OwnTempFile temp = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
            ASSERT_TRUE(temp.isOpen());
            ASSERT_EQ(::write(temp.fd(), "new", 3), 3);
            ASSERT_EQ(temp.exchangeWith(dir.file("target"), old.st_dev, old.st_ino), 0);
            EXPECT_EQ(ReadFile(temp.path()), "old");
            // After the swap the temporary name leads to the old file. Renaming it over "target"
            // would put "old" back and lose "new", so the call has to refuse.
            EXPECT_EQ(temp.renameOver(dir.file("target")), ENOENT) << "the name is not its file's now";
            if (row.swapBack) {
                ASSERT_EQ(temp.exchangeBack(dir.file("target")), 0);
            }
            if (row.release) {
                temp.release();
            }
        }
        EXPECT_EQ(ReadFile(dir.file("target")), row.target);
        std::vector<std::string> names = NamesIn(dir.path());
        // A directory lists its names in no particular order. Sorted by byte value, "NetTemp.dat"
        // comes before "target", as the rows spell it.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, row.names);
    }
}

// sshfs answers a create with O_EXCL over an existing name with EPERM.
TEST(OwnTempFileNamesTest, PermissionRefusedOverATakenNameMeansTaken)
{
    // The same EPERM is read in two ways. With a leftover at the name it counts as taken, and a
    // suffixed name is tried. With nothing there it is a real refusal, and create() must fail and
    // report it.
    for (const bool leftover : { true, false }) {
        SCOPED_TRACE(leftover ? "leftover" : "nothing there");
        TempFolder dir;
        if (leftover)
            WriteFile(dir.file("NetTemp.dat"), "leftover");
        RecordingIo io;
        // The fault hits creating opens of the bare name alone. A suffixed path does not end in
        // "/NetTemp.dat", so it goes through, and the leftover case can succeed.
        io.fault = [](const IoCall &call) {
            return call.op == IoOp::Open && (call.flags & O_CREAT) && call.path.ends_with("/NetTemp.dat")
                ? IoFault { EPERM }
                : IoFault {};
        };
        ScopedSysIo scoped(io);
        int error = 0;
        OwnTempFile temp = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
        EXPECT_EQ(temp.isOpen(), leftover);
        if (!leftover) {
            EXPECT_EQ(error, EPERM);
        }
    }
}

TEST(OwnTempFileNamesTest, FolderThatTakesNoFileReportsWhy)
{
    TempFolder dir;
    int error = 0;
    // The folder is passed with its trailing slash because the file name is appended to it
    // directly. ENOENT does not mean a taken name, so it ends the search and reaches the caller.
    OwnTempFile temp = OwnTempFile::create(dir.file("missing") + "/", "NetTemp.dat", error);
    EXPECT_FALSE(temp.isOpen());
    EXPECT_EQ(error, ENOENT);
}

} // namespace

namespace {

// The one naming loop, as both the transform's temporary file and the
// settings file's use it: which names it tries, and when it stops.
TEST(CreateUniquelyNamedTest, TriesTheStemThenSuffixesAndStopsAtAnotherFailure)
{
    const struct {
        const char *name;
        bool bareFirst;
        // In the last row the 0 after EACCES should not be reached. If the loop wrongly went on,
        // its third try would succeed and the row would fail on `made` and `tries`, without
        // indexing past the end.
        std::vector<int> failures; // errno of each try before one succeeds; 0 ends with a success
        bool made;
        std::size_t tries;
    } rows[] = {
        { "bare name free", true, { 0 }, true, 1 },
        { "bare name taken, then a suffix", true, { EEXIST, 0 }, true, 2 },
        { "suffix only", false, { 0 }, true, 1 },
        { "a failure other than a taken name stops", true, { EEXIST, EACCES, 0 }, false, 2 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder dir;
        const std::string stem = dir.file("stem");
        std::vector<std::string> tried;
        int error = 0;
        const std::string made = CreateUniquelyNamed(
            stem, row.bareFirst,
            [&](const std::string &path, int &createError) {
                tried.push_back(path);
                // The path has just been added, so size() - 1 is the index of the current try: the
                // first try reads failures[0], the second failures[1].
                createError = row.failures[tried.size() - 1];
                return createError == 0;
            },
            error);
        EXPECT_EQ(!made.empty(), row.made);
        ASSERT_EQ(tried.size(), row.tries);
        EXPECT_EQ(tried[0] == stem, row.bareFirst);
        // With bareFirst, entry 0 is the stem itself and carries no suffix, so the suffix checks
        // begin at entry 1.
        for (std::size_t i = row.bareFirst ? 1 : 0; i < tried.size(); ++i) {
            // ".xxxxxx" of [a-z0-9]
            ASSERT_EQ(tried[i].size(), stem.size() + 7) << tried[i];
            EXPECT_EQ(tried[i].compare(0, stem.size() + 1, stem + "."), 0) << tried[i];
            // Stepping back six characters from the end is valid because the length was asserted
            // just above.
            EXPECT_TRUE(std::all_of(tried[i].end() - 6, tried[i].end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            })) << tried[i];
        }
        if (row.made)
            EXPECT_EQ(made, tried.back());
        else
            EXPECT_EQ(error, EACCES);
    }
}

// A name that stays taken is given up after a bounded number of tries.
TEST(CreateUniquelyNamedTest, GivesUpAfterABoundedNumberOfTakenNames)
{
    TempFolder dir;
    int tries = 0;
    int error = 0;
    const std::string made = CreateUniquelyNamed(
        dir.file("stem"), true,
        [&](const std::string &, int &createError) {
            ++tries;
            createError = EEXIST;
            return false;
        },
        error);
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(error, EEXIST);
    // The bare name counts towards the limit, which leaves 99 suffixed tries after it.
    EXPECT_EQ(tries, 100);
}

// The bare name that a temporary file of this run holds is not tried
// again (a batch holds its folder's from its first file on); once that
// file has let it go, by any way, it is tried first again.
TEST(OwnTempFileNamesTest, ANameThisRunHoldsIsNotTriedAgainUntilLetGo)
{
    // Lists the paths of creating opens in the order they were made. Opens without O_CREAT are
    // left out, so the front entry is the first name tried for a new file.
    const auto opensOfNewFiles = [](const RecordingIo &io) {
        std::vector<std::string> paths;
        for (const IoCall &call : io.calls)
            if (call.op == IoOp::Open && (call.flags & O_CREAT))
                paths.push_back(call.path);
        return paths;
    };
    const struct {
        const char *name;
        void (*letGo)(OwnTempFile &temp, const TempFolder &dir);
        // False for "Released": the object gives up its claim but its file stays on disk. The bare
        // name is then tried first, found taken, and the new file ends up with a suffix.
        bool bareFree; // nothing stands at the bare name after it
    } rows[] = {
        { "Removed", [](OwnTempFile &temp, const TempFolder &) { temp.discard(); }, true },
        { "RenamedOver",
            [](OwnTempFile &temp, const TempFolder &dir) {
                ASSERT_EQ(temp.renameOver(dir.file("target")), 0);
            },
            true },
        { "Released", [](OwnTempFile &temp, const TempFolder &) { temp.release(); }, false },
        { "MovedFromAndGone",
            [](OwnTempFile &temp, const TempFolder &) {
                // The move hands the name over, and `moved` removes the file when the lambda ends.
                // `first` still exists in the caller by then, so the claim must have travelled
                // with the move.
                OwnTempFile moved = std::move(temp);
                ASSERT_TRUE(moved.isOpen());
            },
            true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder dir;
        WriteFile(dir.file("target"), "old");
        const std::string bare = dir.folder() + "NetTemp.dat";
        int error = 0;
        OwnTempFile first = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
        ASSERT_EQ(first.path(), bare);
        {
            RecordingIo io;
            ScopedSysIo scoped(io);
            OwnTempFile second = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
            ASSERT_TRUE(second.isOpen());
            const std::vector<std::string> tried = opensOfNewFiles(io);
            // One creating open, and not of the bare name, shows that the held name was skipped
            // without asking the filesystem. Trying it first would have recorded two.
            ASSERT_EQ(tried.size(), 1u) << "tried " << tried.front() << " first";
            EXPECT_NE(tried.front(), bare);
        }
        row.letGo(first, dir);
        // A fresh recorder, so that the list holds the third file's opens and none of the
        // second's. The inner block has ended by now, and with it the second file and its
        // recorder.
        RecordingIo io;
        ScopedSysIo scoped(io);
        OwnTempFile third = OwnTempFile::create(dir.folder(), "NetTemp.dat", error);
        ASSERT_TRUE(third.isOpen());
        const std::vector<std::string> tried = opensOfNewFiles(io);
        ASSERT_FALSE(tried.empty());
        EXPECT_EQ(tried.front(), bare);
        EXPECT_EQ(third.path() == bare, row.bareFree) << third.path();
    }
}

} // namespace
