// A process ended by exit() with its temporary file or lock still held (as
// Qt ends it when its display goes away) removes the names it made, and
// only those: each case runs in a child that calls exit() with the objects
// alive, and the folder is looked at after.
#include "files/posix/OwnTempFile.h"
#include "files/posix/SourceLock.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kExitStatus = 1;
const std::string kLock = ".data.brindlewick-lock";

OwnTempFile MakeTemp(const std::string &folder, const std::string &contents = "new")
{
    int error = 0;
    OwnTempFile temp = OwnTempFile::create(folder, "NetTemp.dat", error);
    if (!temp.isOpen() || ::write(temp.fd(), contents.data(), contents.size()) != ssize_t(contents.size()))
        std::_Exit(90);
    return temp;
}

// Another program's file put at name while we hold it.
void PutAnothersFileAt(const TempFolder &dir, const std::string &name)
{
    WriteFile(dir.file("another"), "another's");
    if (::rename(dir.file("another").c_str(), dir.file(name).c_str()) != 0)
        std::_Exit(91);
}

struct ExitRow {
    const char *name;
    bool needsSwap;
    // Runs in the child, with "data" holding "old", and ends it by exit().
    void (*inChild)(const TempFolder &dir);
    std::vector<std::string> left; // the names in the folder after
    std::map<std::string, std::string> contents; // of some of them
};

void PrintTo(const ExitRow &row, std::ostream *os)
{
    *os << row.name;
}

class RemovedAtExitTest : public ::testing::TestWithParam<ExitRow> { };

TEST_P(RemovedAtExitTest, RemovesOnlyTheNamesStillOurs)
{
    const ExitRow &row = GetParam();
    TempFolder dir;
    if (row.needsSwap && !NamesCanBeSwapped(dir.path()))
        GTEST_SKIP() << "the filesystem of " << dir.path() << " cannot swap two names";
    WriteFile(dir.file("data"), "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        row.inChild(dir); // never returns
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    ASSERT_EQ(WEXITSTATUS(status), kExitStatus);
    // A folder's names too, after its own.
    std::vector<std::string> names;
    for (const std::string &name : NamesIn(dir.path())) {
        names.push_back(name);
        struct stat st { };
        if (::lstat(dir.file(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const std::string &inner : NamesIn(dir.file(name)))
                names.push_back(name + "/" + inner);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = row.left;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const auto &[name, text] : row.contents)
        EXPECT_EQ(ReadFile(dir.file(name)), text) << name;
}

INSTANTIATE_TEST_SUITE_P(Held, RemovedAtExitTest,
    ::testing::Values(ExitRow { "TemporaryFile", false,
                          [](const TempFolder &dir) {
                              OwnTempFile temp = MakeTemp(dir.folder());
                              std::exit(kExitStatus);
                          },
                          { "data" }, { { "data", "old" } } },
        ExitRow { "Lock", false,
            [](const TempFolder &dir) {
                SourceLock lock = SourceLock::take(dir.file("data"));
                if (!lock.held())
                    std::_Exit(92);
                std::exit(kExitStatus);
            },
            { "data" }, {} },
        ExitRow { "LockAsLink", false,
            [](const TempFolder &dir) {
                SourceLock lock = SourceLock::take(dir.file("data"), true);
                if (!lock.held())
                    std::_Exit(92);
                std::exit(kExitStatus);
            },
            { "data" }, {} },
        ExitRow { "TransformUnderWay", false,
            [](const TempFolder &dir) {
                SourceLock lock = SourceLock::take(dir.file("data"));
                OwnTempFile temp = MakeTemp(dir.folder());
                std::exit(kExitStatus);
            },
            { "data" }, { { "data", "old" } } },
        // The name is no longer ours: whatever stands there stays.
        ExitRow { "TemporaryNameTakenMeanwhile", false,
            [](const TempFolder &dir) {
                OwnTempFile temp = MakeTemp(dir.folder());
                PutAnothersFileAt(dir, "NetTemp.dat");
                std::exit(kExitStatus);
            },
            { "data", "NetTemp.dat" }, { { "NetTemp.dat", "another's" } } },
        ExitRow { "LockNameTakenMeanwhile", false,
            [](const TempFolder &dir) {
                SourceLock lock = SourceLock::take(dir.file("data"));
                PutAnothersFileAt(dir, kLock);
                std::exit(kExitStatus);
            },
            { "data", kLock }, { { kLock, "another's" } } },
        // The swap done, the old file is under the temporary name: it goes,
        // as after a replace that finished.
        ExitRow { "AfterTheSwap", true,
            [](const TempFolder &dir) {
                OwnTempFile temp = MakeTemp(dir.folder());
                struct stat old { };
                if (::lstat(dir.file("data").c_str(), &old) != 0
                    || temp.exchangeWith(dir.file("data"), old.st_dev, old.st_ino) != 0)
                    std::_Exit(93);
                std::exit(kExitStatus);
            },
            { "data" }, { { "data", "new" } } },
        ExitRow { "SwappedBack", true,
            [](const TempFolder &dir) {
                OwnTempFile temp = MakeTemp(dir.folder());
                struct stat old { };
                if (::lstat(dir.file("data").c_str(), &old) != 0
                    || temp.exchangeWith(dir.file("data"), old.st_dev, old.st_ino) != 0
                    || temp.exchangeBack(dir.file("data")) != 0)
                    std::_Exit(93);
                std::exit(kExitStatus);
            },
            { "data" }, { { "data", "old" } } },
        // Let go of in between (a batch's files): the one let go keeps its
        // name, the others before and after it still go.
        ExitRow { "OneOfManyLetGo", false,
            [](const TempFolder &dir) {
                // In folders of their own, so that the one let go has the bare name.
                if (::mkdir(dir.file("a").c_str(), 0700) != 0 || ::mkdir(dir.file("b").c_str(), 0700) != 0)
                    std::_Exit(94);
                OwnTempFile first = MakeTemp(dir.file("a/"), "first");
                OwnTempFile second = MakeTemp(dir.folder(), "second");
                OwnTempFile third = MakeTemp(dir.file("b/"), "third");
                second.release();
                std::exit(kExitStatus);
            },
            { "a", "b", "data", "NetTemp.dat" }, { { "NetTemp.dat", "second" } } },
        // Moved to another object, and the first one gone.
        ExitRow { "MovedOnce", false,
            [](const TempFolder &dir) {
                std::vector<OwnTempFile> temps;
                std::vector<SourceLock> locks;
                {
                    OwnTempFile temp = MakeTemp(dir.folder());
                    SourceLock lock = SourceLock::take(dir.file("data"));
                    temps.push_back(std::move(temp));
                    locks.push_back(std::move(lock));
                }
                std::exit(kExitStatus);
            },
            { "data" }, {} },
        // A child of the holder that ends through exit() leaves the
        // holder's names alone; the holder then ends without cleanup.
        ExitRow { "ChildOfTheHolder", false,
            [](const TempFolder &dir) {
                SourceLock lock = SourceLock::take(dir.file("data"));
                OwnTempFile temp = MakeTemp(dir.folder());
                const pid_t grandchild = fork();
                if (grandchild == 0)
                    std::exit(0);
                int status = 0;
                if (grandchild < 0 || waitpid(grandchild, &status, 0) != grandchild)
                    std::_Exit(95);
                std::_Exit(kExitStatus);
            },
            { "data", "NetTemp.dat", kLock }, { { "NetTemp.dat", "new" } } }),
    [](const ::testing::TestParamInfo<ExitRow> &info) { return std::string(info.param.name); });

} // namespace
