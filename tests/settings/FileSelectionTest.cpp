#include "settings/FileSelection.h"
#include "coding/FileTransform.h"
#include "files/posix/ExclusiveFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets or unsets an environment variable for its lifetime.
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; string
    // literals do.
    ScopedEnv(const char *name, const std::optional<std::string> &value)
        : m_name(name)
    {
        // The old value is copied before set() runs, since setenv may invalidate the pointer
        // getenv returned. A variable that was absent leaves m_old empty and is unset again at the
        // end.
        if (const char *old = std::getenv(name))
            m_old = old;
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void set(const std::optional<std::string> &value)
    {
        // An empty string sets the variable to nothing, while nullopt removes it; the tests for
        // the settings path need both states.
        if (value)
            setenv(m_name, value->c_str(), 1);
        else
            unsetenv(m_name);
    }

    const char *m_name;
    std::optional<std::string> m_old;
};

// A child process that holds the file with flock until the object goes.
class OtherProcessHolding {
public:
    // Returns only after the child has reported whether it has the lock, so a test needs no sleep
    // before relying on holding().
    explicit OtherProcessHolding(const std::string &path)
    {
        // One pipe carries the child's answer to the parent; the other, m_release, carries nothing
        // and only signals by being closed.
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_release) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // The child opens the file itself: a flock lock belongs to the open file description,
            // and this one exists in the child alone.
            const int fd = open(path.c_str(), O_RDONLY);
            const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            char ignored;
            // The child drops its own copy of the write end; otherwise its read would never see
            // the end of the pipe and it would never exit.
            close(m_release[1]);
            (void)!read(m_release[0], &ignored, 1); // until the parent closes its end
            // Leaving ends the lock, and _exit keeps the child from running the parent's test code
            // and exit handlers.
            _exit(0);
        }
        // Without this the read below would block for good if the child died before answering.
        close(ready[1]);
        char ok = 'n';
        m_holding = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
        close(m_release[0]);
    }
    ~OtherProcessHolding()
    {
        // Closing the last write end wakes the child. Waiting for it means the lock is gone when
        // the destructor returns, and no zombie stays behind.
        close(m_release[1]);
        // After a failed pipe or fork m_pid is -1, which waitpid would take as any child.
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child twice.
    OtherProcessHolding(const OtherProcessHolding &) = delete;
    OtherProcessHolding &operator=(const OtherProcessHolding &) = delete;

    bool holding() const { return m_holding; }

private:
    int m_release[2] = { -1, -1 };
    pid_t m_pid = -1;
    bool m_holding = false;
};

// A configuration folder of our own, named by XDG_CONFIG_HOME.
class ConfigFolderTest : public ::testing::Test {
protected:
    // Only names the folder and does not create it, so tests can also cover a first run without
    // one.
    ConfigFolderTest()
        : m_config(m_dir.file("config"))
        , m_env("XDG_CONFIG_HOME", m_config)
    {
    }

    std::string settingsFile() const { return m_config + "/" + ApplicationName() + ".INI"; }

    // May be called once in a test, since the mkdir fails if the folder is there. A failed
    // assertion leaves only this helper, not the calling test.
    void writeSettings(const std::string &contents)
    {
        ASSERT_EQ(mkdir(m_config.c_str(), 0700), 0);
        WriteFile(settingsFile(), contents);
    }

    // The order matters: each member is built from the one before it, and on the way out the
    // environment is restored before the folder goes.
    TempFolder m_dir;
    std::string m_config;
    ScopedEnv m_env;
};

// ---- folder derivation -----------------------------------------------------

struct FolderCase {
    const char *name;
    std::string path;
    std::string storedName;
    std::string folder;
    std::string tempFile; // where the transform makes "NetTemp.dat"
};

class FolderDerivationTest : public ConfigFolderTest, public ::testing::WithParamInterface<FolderCase> { };

// Only the lengths count; the name is never matched against the path. "/home/ann/notes.txt" has 19
// characters, so the name "ann" leaves the first 16, "/home/ann/notes.". An empty name leaves the
// whole path, and a name longer than the path leaves nothing.
TEST_P(FolderDerivationTest, FolderComesFromTheTwoLengths)
{
    const FolderCase &c = GetParam();
    EXPECT_EQ(DeriveFolder(c.path, c.storedName), c.folder);
    EXPECT_EQ(TempFilePath(DeriveFolder(c.path, c.storedName)), c.tempFile);

    // The same rule must hold through SetSelection, which keeps path and name exactly as given,
    // even where they do not fit together.
    FileSelection selection;
    selection.SetSelection(c.path, c.storedName);
    EXPECT_EQ(selection.m_strPath, c.path);
    EXPECT_EQ(selection.m_strName, c.storedName);
    EXPECT_EQ(selection.m_strFolder, c.folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderDerivationTest,
    ::testing::Values(FolderCase { "OrdinaryPath", "/home/ann/notes.txt", "notes.txt", "/home/ann/",
                          "/home/ann/NetTemp.dat" },
        FolderCase { "FileInTheRoot", "/notes.txt", "notes.txt", "/", "/NetTemp.dat" },
        FolderCase { "NameMissing", "/home/ann/notes.txt", "", "/home/ann/notes.txt",
            "/home/ann/notes.txtNetTemp.dat" },
        FolderCase { "NameLongerThanPath", "/a/b", "a-much-longer-name", "", "NetTemp.dat" },
        FolderCase { "NameIsThePath", "notes.txt", "notes.txt", "", "NetTemp.dat" },
        FolderCase { "NameNotTheLastComponent", "/home/ann/notes.txt", "ann", "/home/ann/notes.",
            "/home/ann/notes.NetTemp.dat" },
        FolderCase { "NothingChosen", "", "", "", "NetTemp.dat" }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- start-up check --------------------------------------------------------

enum class Remembered {
    NoSettingsFile,
    StillOpens,
    StillOpensWithoutName,
    Deleted,
    HeldByThisProcess,
    HeldByAnotherProcess,
    IsAFolder,
    NoPathKey,
};

// Each row pairs a state of the remembered file with the expected fate of its path. The name is
// not part of the row, because it survives whenever the settings hold one.
struct LoadCase {
    const char *name;
    Remembered remembered;
    bool kept; // whether the path survives the check
};

class LoadSelectionTest : public ConfigFolderTest, public ::testing::WithParamInterface<LoadCase> { };

TEST_P(LoadSelectionTest, KeepsThePathOnlyWhenTheFileOpens)
{
    const LoadCase &c = GetParam();
    ASSERT_EQ(mkdir(m_dir.file("docs").c_str(), 0700), 0);
    const std::string path = m_dir.file("docs/notes.txt");
    const std::string folder = m_dir.file("docs/");
    // A folder takes the file's place under the same path; for Deleted the parent folder exists
    // but the path leads nowhere.
    if (c.remembered == Remembered::IsAFolder)
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    else if (c.remembered != Remembered::Deleted)
        WriteFile(path, "plain text");

    // Serves both as the value written under Cucc and as the expected m_strName, so it is cleared
    // in the cases that write no such key.
    std::string name = "notes.txt";
    std::string settings;
    switch (c.remembered) {
    case Remembered::NoSettingsFile:
        name.clear();
        break;
    case Remembered::StillOpensWithoutName:
        name.clear();
        settings = "[Settings]\nPath=" + path + "\n";
        break;
    // The name is still loaded here, although without a path both path and folder stay empty.
    case Remembered::NoPathKey:
        settings = "[Settings]\nCucc=" + name + "\n";
        break;
    default:
        // Written unevenly on purpose of the check: section and keys in another case, spaces
        // around the equals sign, a carriage return, a comment and a foreign section. The path
        // must come out without the spaces or the carriage return.
        settings = "; kept as it is\n[settings]\npath = " + path + "\r\nCUCC=" + name + "\n[Other]\nx=1\n";
        break;
    }
    if (c.remembered != Remembered::NoSettingsFile)
        writeSettings(settings);

    // Declared out here so that a lock taken below lasts through LoadSelection and until the test
    // ends.
    std::optional<ExclusiveFile> heldHere;
    std::optional<OtherProcessHolding> heldElsewhere;
    // A lock held by this very process must count as well, so the check cannot rest on process
    // identity.
    if (c.remembered == Remembered::HeldByThisProcess) {
        int error = 0;
        heldHere.emplace(ExclusiveFile::openForReading(path, error));
        ASSERT_TRUE(heldHere->isOpen());
    } else if (c.remembered == Remembered::HeldByAnotherProcess) {
        heldElsewhere.emplace(path);
        ASSERT_TRUE(heldElsewhere->holding());
    }

    FileSelection selection;
    // The settings path is fixed at construction, before anything is loaded.
    EXPECT_EQ(selection.m_settingsFile, settingsFile());
    selection.LoadSelection();

    EXPECT_EQ(selection.m_strPath, c.kept ? path : "");
    EXPECT_EQ(selection.m_strName, name);
    // With no name to cut off, the derived folder is the whole path. A dropped path empties the
    // folder too, while the name stays.
    EXPECT_EQ(selection.m_strFolder, c.kept ? (name.empty() ? path : folder) : "");

    // The check writes nothing, and a dropped path is tried again next time.
    if (c.remembered == Remembered::NoSettingsFile) {
        EXPECT_FALSE(Exists(m_config));
    } else {
        EXPECT_EQ(ReadFile(settingsFile()), settings);
    }
    // Its test handle is closed again.
    if (c.kept) {
        // Opening would fail if the selection still held the file, as the HeldByThisProcess row
        // shows. Rows with a lock of their own are not kept and do not get here.
        int error = 0;
        EXPECT_TRUE(ExclusiveFile::openForReading(path, error).isOpen()) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadSelectionTest,
    ::testing::Values(LoadCase { "FirstRunWithoutSettingsFile", Remembered::NoSettingsFile, false },
        LoadCase { "FileStillOpens", Remembered::StillOpens, true },
        LoadCase { "NameMissing", Remembered::StillOpensWithoutName, true },
        LoadCase { "FileDeleted", Remembered::Deleted, false },
        LoadCase { "HeldByThisProcess", Remembered::HeldByThisProcess, false },
        LoadCase { "HeldByAnotherProcess", Remembered::HeldByAnotherProcess, false },
        LoadCase { "PathIsAFolder", Remembered::IsAFolder, false },
        LoadCase { "PathKeyMissing", Remembered::NoPathKey, false }),
    [](const auto &info) { return std::string(info.param.name); });

// A remembered link is taken as the file it leads to, as a chosen one is;
// the settings file is not written at start.
TEST_F(ConfigFolderTest, ARememberedLinkIsTakenAsTheFileItLeadsTo)
{
    ASSERT_EQ(mkdir(m_dir.file("docs").c_str(), 0700), 0);
    const std::string target = m_dir.file("docs/real.txt");
    WriteFile(target, "plain text");
    // The relative target is resolved from the link's own folder, so it leads to docs/real.txt in
    // the test folder.
    ASSERT_EQ(symlink("docs/real.txt", m_dir.file("shortcut.txt").c_str()), 0);
    const std::string settings = "[Settings]\nPath=" + m_dir.file("shortcut.txt") + "\nCucc=shortcut.txt\n";
    writeSettings(settings);

    FileSelection selection;
    selection.LoadSelection();
    // Path, name and folder all follow the target. Keeping the name "shortcut.txt" would cut the
    // wrong length off the resolved path.
    EXPECT_EQ(selection.m_strPath, target);
    EXPECT_EQ(selection.m_strName, "real.txt");
    EXPECT_EQ(selection.m_strFolder, m_dir.file("docs/"));
    EXPECT_EQ(ReadFile(settingsFile()), settings);
}

// ---- saving ----------------------------------------------------------------

TEST_F(ConfigFolderTest, FirstChoiceCreatesAPrivateFolderAndFile)
{
    // The configuration folder itself may be missing too.
    const ScopedEnv env("XDG_CONFIG_HOME", m_config + "/nested");
    // Constructed after the variable is changed, because the object settles its settings path at
    // construction.
    FileSelection selection;
    selection.SetSelection("/home/ann/notes.txt", "notes.txt");

    const std::string file = m_config + "/nested/" + ApplicationName() + ".INI";
    EXPECT_EQ(ReadFile(file), "[Settings]\nPath=/home/ann/notes.txt\nCucc=notes.txt\n");
    // Both missing folder levels have to be created, each closed to other users, and the new file
    // likewise.
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(m_config), 0700u);
    EXPECT_EQ(ModeOf(m_config + "/nested"), 0700u);
}

TEST_F(ConfigFolderTest, ChoiceRewritesItsKeysAndKeepsEverythingElse)
{
    // Cucc stands before Path here, the reverse of the order in a new file, so the result shows
    // whether each key is replaced in its own place.
    writeSettings("; mine\n[Settings]\nCucc=old.txt\nPath=/old/old.txt\n\n[Window]\nx=1\n");
    ASSERT_EQ(chmod(settingsFile().c_str(), 0644), 0);

    FileSelection selection;
    selection.SetSelection("/home/ann/notes.txt", "notes.txt");
    EXPECT_EQ(ReadFile(settingsFile()),
        "; mine\n[Settings]\nCucc=notes.txt\nPath=/home/ann/notes.txt\n\n[Window]\nx=1\n");
    // An existing file keeps the mode its user gave it; 0600 is for a newly created one.
    EXPECT_EQ(ModeOf(settingsFile()), 0644u);
}

TEST_F(ConfigFolderTest, ChosenFileIsPreselectedAtTheNextStart)
{
    ASSERT_EQ(mkdir(m_dir.file("my docs").c_str(), 0700), 0);
    // The bytes E9 and E0 are not valid UTF-8 here, so the path must travel through the settings
    // file as plain bytes, without conversion. The space checks that values are not cut at blanks.
    const std::string path = m_dir.file("my docs/d\xe9j\xe0 vu.txt");
    WriteFile(path, "text");
    {
        // The first object is gone before the next one starts, which leaves the settings file as
        // the only link between them.
        FileSelection first;
        first.LoadSelection();
        first.SetSelection(path, "d\xe9j\xe0 vu.txt");
    }
    FileSelection next;
    next.LoadSelection();
    EXPECT_EQ(next.m_strPath, path);
    EXPECT_EQ(next.m_strName, "d\xe9j\xe0 vu.txt");
    EXPECT_EQ(next.m_strFolder, m_dir.file("my docs/"));
}

// A line break in a chosen path would add entries to the file: nothing is
// written, neither "Path" nor "Cucc", and the choice holds for this run.
struct LineBreakCase {
    const char *name;
    std::string path;
    std::string fileName;
};

class LineBreakTest : public ConfigFolderTest, public ::testing::WithParamInterface<LineBreakCase> { };

TEST_P(LineBreakTest, SettingsFileUnchanged)
{
    const LineBreakCase &c = GetParam();
    // Valid entries from an earlier choice, so that both a partial write and a cleared key would
    // show.
    const std::string before = "[Settings]\nPath=/home/ann/other.txt\nCucc=other.txt\n";
    writeSettings(before);

    FileSelection selection;
    selection.SetSelection(c.path, c.fileName);
    EXPECT_EQ(selection.m_strPath, c.path);
    EXPECT_EQ(selection.m_strName, c.fileName);
    EXPECT_EQ(selection.m_strFolder, DeriveFolder(c.path, c.fileName));
    EXPECT_EQ(ReadFile(settingsFile()), before);
}

// In the last row only the folder has the line break. The name alone could be written, but then
// Cucc would no longer belong to the old Path, so neither key may change.
INSTANTIATE_TEST_SUITE_P(Cases, LineBreakTest,
    ::testing::Values(LineBreakCase { "LineFeedInName", "/tmp/a\n[x]\ny=1", "a\n[x]\ny=1" },
        LineBreakCase { "CarriageReturnInName", "/tmp/a\r.txt", "a\r.txt" },
        LineBreakCase { "LineFeedInFolderOnly", "/tmp/a\nb/notes.txt", "notes.txt" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConfigFolderTest, FailedWriteIsNotReportedAndTheChoiceHolds)
{
    // A file where the configuration folder should be.
    WriteFile(m_config, "not a folder");
    // With a plain file at m_config no settings file can be created below it. SetSelection must
    // still return normally and fill its members.
    FileSelection selection;
    selection.SetSelection("/home/ann/notes.txt", "notes.txt");
    EXPECT_EQ(selection.m_strPath, "/home/ann/notes.txt");
    EXPECT_EQ(selection.m_strFolder, "/home/ann/");
    EXPECT_EQ(ReadFile(m_config), "not a folder");
}

// A settings file its user may not write (no write bit, in a folder that
// would still allow the rename) is not replaced; the choice holds for the
// run. Root may write anything, so the case runs as user nobody.
TEST_F(ConfigFolderTest, ASettingsFileTheUserMayNotWriteStaysAsItIs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the case as user nobody";
    const uid_t nobody = 65534;
    const std::string before = "[Settings]\nPath=/home/ann/old.txt\nCucc=old.txt\n";
    // User nobody has to pass through the test folder to reach the settings folder inside it.
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0755), 0);
    writeSettings(before);
    // Owning the folder, nobody could create and rename files in it, so only the missing write bit
    // on the settings file stands against a replacement.
    ASSERT_EQ(chown(m_config.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(settingsFile().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(settingsFile().c_str(), 0444), 0);

    // Privileges are given up in a child, since the test process could not get them back for the
    // remaining tests.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Groups are dropped before the user ID, because after that change the process may no longer
    // alter them.
    if (pid == 0) {
        // A real user: the kernel's own permission checks apply.
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0
            || setresuid(nobody, nobody, nobody) != 0)
            _exit(2);
        FileSelection selection;
        selection.SetSelection("/home/ann/notes.txt", "notes.txt");
        const bool holds
            = selection.m_strPath == "/home/ann/notes.txt" && selection.m_strFolder == "/home/ann/";
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as the exit status.
        _exit(holds ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody, 3: the choice did not hold";
    EXPECT_EQ(ReadFile(settingsFile()), before);
    EXPECT_EQ(ModeOf(settingsFile()), 0444u);
}

// A sparse settings file of 3 GiB (whose first lines name a file that
// opens) is not the program's: the defaults hold, a choice writes nothing
// and holds for the run, and standard error says so once.
TEST_F(ConfigFolderTest, ASettingsFileTooLargeIsLeftAloneAndSaidOnce)
{
    const std::string remembered = m_dir.file("old.txt");
    WriteFile(remembered, "old");
    writeSettings("[Settings]\nPath=" + remembered + "\nCucc=old.txt\n");
    const off_t size = off_t { 3 } << 30;
    ASSERT_EQ(truncate(settingsFile().c_str(), size), 0);
    struct stat before { };
    ASSERT_EQ(stat(settingsFile().c_str(), &before), 0);

    ::testing::internal::CaptureStderr();
    FileSelection selection;
    selection.LoadSelection();
    const std::string loaded = selection.m_strPath;
    selection.SetSelection("/home/ann/notes.txt", "notes.txt");
    selection.SetSelection("/home/ann/other.txt", "other.txt");
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(loaded, "") << "the file was read";
    EXPECT_EQ(selection.m_strPath, "/home/ann/other.txt");
    EXPECT_EQ(selection.m_strFolder, "/home/ann/");
    struct stat after { };
    ASSERT_EQ(stat(settingsFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    const std::string line = settingsFile() + " is larger than 1 MiB";
    const std::size_t at = said.find(line);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "said more than once: " << said;
}

// ---- names -----------------------------------------------------------------

TEST(ApplicationNameTest, IsTheExecutablesNameWithoutFolder)
{
    // Ties the test to the name of its own binary: renaming the executable breaks this
    // expectation.
    EXPECT_EQ(ApplicationName(), "settings_tests");
}

struct PathCase {
    const char *name;
    std::optional<std::string> xdg; // relative to the test folder unless absolute or empty
    std::string expectedFolder; // relative to the test folder
};

class SettingsFilePathTest : public ::testing::TestWithParam<PathCase> { };

TEST_P(SettingsFilePathTest, ConfigurationFolderFromTheEnvironment)
{
    const PathCase &c = GetParam();
    TempFolder dir;
    std::optional<std::string> xdg = c.xdg;
    // A leading plus sign stands for the test folder, whose path is not known when the rows are
    // built: "+/xdg" becomes that path followed by "/xdg". The value "xdg" has none and stays
    // relative.
    if (xdg && !xdg->empty() && xdg->front() == '+')
        xdg = dir.path() + xdg->substr(1);
    // HOME is replaced too, because the rows without a usable XDG_CONFIG_HOME fall back to .config
    // below it.
    const ScopedEnv home("HOME", dir.file("home"));
    const ScopedEnv env("XDG_CONFIG_HOME", xdg);

    EXPECT_EQ(SettingsFilePath(), dir.path() + c.expectedFolder + ApplicationName() + ".INI");
    // Only a write creates the folder.
    EXPECT_FALSE(Exists(dir.file("home/.config")));
}

// Only an absolute XDG_CONFIG_HOME is used; empty, unset and relative values all give the folder
// under HOME. A trailing slash must not be doubled.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFilePathTest,
    ::testing::Values(PathCase { "XdgConfigHome", "+/xdg", "/xdg/" },
        PathCase { "XdgConfigHomeWithSlash", "+/xdg/", "/xdg/" },
        PathCase { "XdgConfigHomeEmpty", "", "/home/.config/" },
        PathCase { "XdgConfigHomeUnset", std::nullopt, "/home/.config/" },
        PathCase { "XdgConfigHomeRelative", "xdg", "/home/.config/" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
