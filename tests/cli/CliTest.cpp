#include "tests/support/Processes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "f0", "f1", ...: built by insert, since GCC 12 at -O3 warns falsely
// (-Wrestrict) about "f" + std::to_string(i).
std::string NumberedName(int i)
{
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'f');
    return name;
}

const std::string kCannotOpen = "Cannot open source file! Try to browse it again!";
const std::string kCannotCreate = "Cannot create temp file! Maybe there's not enough free space!";
const std::string kTryHelp = "Try 'brindlewick-cli --help' for more information.";

struct Outcome {
    int exitStatus = -1; // -1 when ended by a signal
    int signal = 0; // the one it ended by
    std::string out;
    std::string err;
};

std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<char *> Argv(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs the program in folder with input on a pipe as standard input, and
// standard output and error in files of outputs; under wrapper (a program
// and its arguments) when there is one. It has no terminal, as under cron,
// also when the tests are run at one: standard input is then the
// password's source. With closedErr, standard error is a pipe whose reader
// has gone, and SIGPIPE has its default action.
Outcome RunCli(std::vector<std::string> args, const std::string &input, const std::string &folder,
    rlim_t fileSizeLimit = RLIM_INFINITY, const std::vector<std::string> &wrapper = {},
    bool closedErr = false)
{
    TempFolder outputs;
    const std::string outPath = outputs.file("out");
    const std::string errPath = outputs.file("err");
    args.insert(args.begin(), BRINDLEWICK_CLI);
    args.insert(args.begin(), wrapper.begin(), wrapper.end());
    std::vector<char *> argv = Argv(args);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(pipeFds[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || chdir(folder.c_str()) != 0)
            _exit(127);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (closedErr) {
            int errPipe[2];
            if (pipe(errPipe) != 0 || close(errPipe[0]) != 0 || dup2(errPipe[1], 2) < 0)
                _exit(127);
            close(errPipe[1]);
            // As in a shell: this test ignores it for its own writes.
            signal(SIGPIPE, SIG_DFL);
        }
        if (fileSizeLimit != RLIM_INFINITY) {
            // SIGXFSZ keeps its default, as under ulimit -f in a shell: the
            // program itself must turn it into the write's EFBIG.
            const rlimit limit { fileSizeLimit, fileSizeLimit };
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[0]);
    // The program may end without reading its input.
    signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(pipeFds[1], input.data() + done, input.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(pipeFds[1]);
    int status = 0;
    waitpid(pid, &status, 0);

    Outcome outcome;
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    return outcome;
}

// A file laid out before the run and checked after it.
struct FileRow {
    std::string name;
    std::size_t size;
    bool transformed; // else it must be byte for byte as before
};

struct CliCase {
    std::string name;
    std::vector<std::string> args; // "{dir}" stands for the test folder
    std::string input;
    std::string password; // the one the transformed files must be coded with
    int exitStatus;
    std::vector<std::string> errLines; // "{dir}" stands for the test folder
    std::vector<FileRow> files;
    std::string out = {}; // standard output
    bool outIsStart = false; // out is only how standard output starts
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

std::string ErrText(const std::vector<std::string> &lines, const std::string &dir)
{
    std::string text;
    for (const std::string &line : lines)
        text += Replace(line, "{dir}", dir) + "\n";
    return text;
}

void PrintTo(const CliCase &row, std::ostream *os)
{
    *os << row.name;
}

class CliRunTest : public ::testing::TestWithParam<CliCase> { };

TEST_P(CliRunTest, FilesErrorsAndExitStatus)
{
    const CliCase &row = GetParam();
    TempFolder dir;
    std::vector<std::string> plains;
    for (std::size_t i = 0; i < row.files.size(); ++i) {
        plains.push_back(PatternBytes(row.files[i].size, static_cast<unsigned>(i + 3)));
        WriteFile(dir.file(row.files[i].name), plains.back());
    }
    // Password files a row may name.
    WriteFile(dir.file("key"), "from a file\r\nsecond line\n");
    WriteFile(dir.file("empty"), "");
    std::vector<std::string> args;
    for (const std::string &arg : row.args)
        args.push_back(Replace(arg, "{dir}", dir.path()));

    const Outcome outcome = RunCli(args, row.input, dir.path(), row.fileSizeLimit);

    EXPECT_EQ(outcome.exitStatus, row.exitStatus);
    EXPECT_EQ(outcome.err, ErrText(row.errLines, dir.path()));
    if (row.outIsStart) {
        EXPECT_EQ(outcome.out.substr(0, row.out.size()), row.out) << outcome.out;
    } else {
        EXPECT_EQ(outcome.out, row.out);
    }
    for (std::size_t i = 0; i < row.files.size(); ++i) {
        const FileRow &file = row.files[i];
        const std::string expected
            = file.transformed ? ExpectedTransform(plains[i], row.password) : plains[i];
        EXPECT_TRUE(ReadFile(dir.file(file.name)) == expected) << file.name;
    }
    // Whatever happened, no temporary file is left behind.
    for (const std::string &name : NamesIn(dir.path())) {
        bool given = name == "key" || name == "empty";
        for (const FileRow &file : row.files)
            given = given || file.name == name;
        EXPECT_TRUE(given) << name << " was left behind";
    }
}

const std::string kTooLong = "brindlewick-cli: the password is longer than 63 bytes; nothing was changed";
const std::string k63Bytes = std::string(61, 'p') + "\xc3\xa9"; // ends in a two-byte character
const std::string kHasNul = "brindlewick-cli: the password holds a NUL byte; nothing was changed";
using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Runs, CliRunTest,
    ::testing::Values(
        CliCase { "OneFile", { "{dir}/a" }, "secret\n", "secret", 0, {}, { { "a", 100, true } } },
        CliCase { "SeveralFilesByFullAndBareName", { "{dir}/a", "b", "{dir}/c" }, "secret\n", "secret", 0, {},
            { { "a", 0, true }, { "b", 64, true }, { "c", 300000, true } } },
        CliCase { "MissingOneAmongThemTheOthersStillDone", { "a", "missing", "b" }, "secret\n", "secret", 1,
            { "brindlewick-cli: missing: " + kCannotOpen + " (No such file or directory)" },
            { { "a", 65, true }, { "b", 1, true } } },
        CliCase { "FailedWriteReportedAndTheNextFileStillDone", { "{dir}/big", "small" }, "secret\n",
            "secret", 1,
            { "brindlewick-cli: {dir}/big: An attempt was made to access {dir}/NetTemp.dat past its end. "
              "(File too large)" },
            { { "big", 5000, false }, { "small", 100, true } }, {}, false, 1024 },
        CliCase { "FileNamedLikeTheTempFileIsTransformed", { "NetTemp.dat" }, "secret\n", "secret", 0, {},
            { { "NetTemp.dat", 10, true } } },
        CliCase { "AFolderIsToldFromAMissingFile", { "." }, "secret\n", "secret", 1,
            { "brindlewick-cli: .: " + kCannotOpen + " (Is a directory)" }, {} },
        CliCase { "SameFileNamedTwiceIsDoneOnce", { "a", "./a", "{dir}/a", "b" }, "secret\n", "secret", 1,
            { "brindlewick-cli: ./a: the same file as a, skipped",
                "brindlewick-cli: {dir}/a: the same file as a, skipped" },
            { { "a", 100, true }, { "b", 10, true } } },
        CliCase { "NoArgumentIsAUsageError", {}, "secret\n", "secret", 2,
            { "brindlewick-cli: missing file operand", kTryHelp }, { { "a", 10, false } } },
        CliCase { "PasswordWithoutLineBreak", { "a" }, "secret", "secret", 0, {}, { { "a", 100, true } } },
        CliCase {
            "PasswordLineEndingInCrLf", { "a" }, "secret\r\n", "secret", 0, {}, { { "a", 100, true } } },
        CliCase { "OnlyTheFirstLineIsThePassword", { "a" }, "first\nsecond\n", "first", 0, {},
            { { "a", 100, true } } },
        CliCase { "EmptyLineIsTheEmptyPassword", { "a" }, "\n", "", 0, {}, { { "a", 100, true } } },
        CliCase { "PasswordOf63BytesEndingInATwoByteCharacter", { "a" }, k63Bytes + "\n", k63Bytes, 0, {},
            { { "a", 200, true } } },
        CliCase {
            "PasswordOf63BytesAndCrLf", { "a" }, k63Bytes + "\r\n", k63Bytes, 0, {}, { { "a", 200, true } } },
        CliCase { "PasswordOf64BytesIsRefused", { "a", "b" }, k63Bytes + "x\n", "", 1, { kTooLong },
            { { "a", 200, false }, { "b", 10, false } } },
        CliCase { "PasswordWithItsLastCharacterOverTheLimitIsRefused", { "a" },
            std::string(62, 'p') + "\xc3\xa9\n", "", 1, { kTooLong }, { { "a", 200, false } } },
        // A key file's line is taken whole or not at all: a NUL would end it
        // early, and one at the start would give the empty password's key.
        CliCase { "PasswordWithANulByteIsRefused", { "a", "b" }, "key\0file\n"s, "", 1, { kHasNul },
            { { "a", 200, false }, { "b", 10, false } } },
        CliCase { "PasswordStartingWithANulByteIsRefused", { "a" }, "\0secret\n"s, "", 1, { kHasNul },
            { { "a", 200, false } } },
        CliCase { "PasswordEndingInANulByteBeforeCrLfIsRefused", { "a" }, "secret\0\r\n"s, "", 1, { kHasNul },
            { { "a", 200, false } } },
        CliCase { "EmptyInputGivesNoPassword", { "a" }, "", "", 1, { "brindlewick-cli: no password given" },
            { { "a", 10, false } } },
        CliCase { "HelpChangesNothing", { "a", "--help" }, "secret\n", "secret", 0, {},
            { { "a", 10, false } }, "Usage: brindlewick-cli [OPTION]... FILE...\n", true },
        CliCase { "Version", { "--version" }, "", "", 0, {}, {}, "brindlewick-cli 1.0.0.1\n" },
        CliCase { "UnknownLongOptionIsAUsageError", { "a", "--frobnicate" }, "secret\n", "secret", 2,
            { "brindlewick-cli: unrecognized option '--frobnicate'", kTryHelp }, { { "a", 10, false } } },
        CliCase { "UnknownShortOptionIsAUsageError", { "-x", "a" }, "secret\n", "secret", 2,
            { "brindlewick-cli: invalid option -- 'x'", kTryHelp }, { { "a", 10, false } } },
        CliCase { "DoubleDashEndsTheOptions", { "--", "-x", "--help" }, "secret\n", "secret", 0, {},
            { { "-x", 100, true }, { "--help", 100, true } } },
        CliCase { "BatchOfOneIsAsBefore", { "--batch", "1", "a", "b" }, "secret\n", "secret", 0, {},
            { { "a", 100, true }, { "b", 70000, true } } },
        CliCase { "BatchWithItsValueJoined", { "--batch=2", "a", "b", "c" }, "secret\n", "secret", 0, {},
            { { "a", 100, true }, { "b", 0, true }, { "c", 3000000, true } } },
        CliCase { "BatchOfNoneIsAUsageError", { "--batch=0", "a" }, "secret\n", "secret", 2,
            { "brindlewick-cli: invalid batch size '0'", kTryHelp }, { { "a", 10, false } } },
        CliCase { "BatchOverAMillionIsAUsageError", { "--batch=1000001", "a" }, "secret\n", "secret", 2,
            { "brindlewick-cli: invalid batch size '1000001'", kTryHelp }, { { "a", 10, false } } },
        // Only the open-files limit bounds a batch.
        CliCase { "BatchOverThirtyTwoIsTaken", { "--batch=500", "a", "b" }, "secret\n", "secret", 0, {},
            { { "a", 10, true }, { "b", 20, true } } },
        CliCase { "VerboseNamesEachFileAsItIsDone", { "-v", "a", "missing", "b" }, "secret\n", "secret", 1,
            { "brindlewick-cli: a: done",
                "brindlewick-cli: missing: " + kCannotOpen + " (No such file or directory)",
                "brindlewick-cli: b: done" },
            { { "a", 10, true }, { "b", 20, true } } },
        CliCase { "VerboseInItsLongForm", { "--verbose", "--batch=1", "a", "b" }, "secret\n", "secret", 0,
            { "brindlewick-cli: a: done", "brindlewick-cli: b: done" },
            { { "a", 10, true }, { "b", 20, true } } },
        // -q: errors only; of -q and -v the last one counts.
        CliCase { "QuietStillTellsAFailedFile", { "-q", "a", "missing", "b" }, "secret\n", "secret", 1,
            { "brindlewick-cli: missing: " + kCannotOpen + " (No such file or directory)" },
            { { "a", 10, true }, { "b", 20, true } } },
        CliCase { "QuietStillTellsAUsageError", { "--quiet", "--batch=0", "a" }, "secret\n", "secret", 2,
            { "brindlewick-cli: invalid batch size '0'", kTryHelp }, { { "a", 10, false } } },
        CliCase { "QuietStillTellsAMissingPassword", { "-q", "a" }, "", "", 1,
            { "brindlewick-cli: no password given" }, { { "a", 10, false } } },
        CliCase { "VerboseAfterQuietNamesEachFile", { "-q", "--verbose", "--batch=1", "a" }, "secret\n",
            "secret", 0, { "brindlewick-cli: a: done" }, { { "a", 10, true } } },
        CliCase { "QuietAfterVerboseNamesNone", { "-v", "--quiet", "a", "b" }, "secret\n", "secret", 0, {},
            { { "a", 10, true }, { "b", 20, true } } },
        CliCase { "BatchThatIsNoNumberIsAUsageError", { "--batch", "x1", "a" }, "secret\n", "secret", 2,
            { "brindlewick-cli: invalid batch size 'x1'", kTryHelp }, { { "a", 10, false } } },
        CliCase { "BatchWithoutItsValueIsAUsageError", { "a", "--batch" }, "secret\n", "secret", 2,
            { "brindlewick-cli: option '--batch' requires an argument", kTryHelp }, { { "a", 10, false } } },
        CliCase { "MessagesKeepTheOrderOfTheFilesAcrossABatch", { "big", "a", "b", "a", "missing", "c" },
            "secret\n", "secret", 1,
            { "brindlewick-cli: big: An attempt was made to access NetTemp.dat past its end. (File too "
              "large)",
                "brindlewick-cli: a: the same file as a, skipped",
                "brindlewick-cli: missing: " + kCannotOpen + " (No such file or directory)" },
            { { "a", 100, true }, { "big", 5000, false }, { "b", 1000, true }, { "c", 10, true } }, {}, false,
            1024 },
        // Named sources: read without a terminal here, standard input
        // holding another password; at a terminal in CliNamedSourceTest.
        CliCase { "PasswordFileIsUsedAndNotStandardInput", { "--password-file={dir}/key", "a", "b" },
            "from stdin\n", "from a file", 0, {}, { { "a", 100, true }, { "b", 70000, true } } },
        CliCase { "PasswordFileAsTheNextArgument", { "a", "--password-file", "key" }, "from stdin\n",
            "from a file", 0, {}, { { "a", 100, true } } },
        CliCase { "PasswordFileDashIsStandardInput", { "--password-file=-", "a" }, "secret\nnext\n", "secret",
            0, {}, { { "a", 100, true } } },
        CliCase { "PasswordFdZeroIsStandardInput", { "--password-fd", "0", "a" }, "secret\n", "secret", 0, {},
            { { "a", 100, true } } },
        CliCase { "EmptyPasswordFileGivesNoPassword", { "--password-file=empty", "a" }, "secret\n", "", 1,
            { "brindlewick-cli: no password given from 'empty'" }, { { "a", 10, false } } },
        CliCase { "MissingPasswordFileIsTold", { "--password-file=nokey", "a" }, "secret\n", "", 1,
            { "brindlewick-cli: cannot read the password from 'nokey': No such file or directory" },
            { { "a", 10, false } } },
        CliCase { "PasswordFileThatIsAFolderIsTold", { "--password-file={dir}", "a" }, "secret\n", "", 1,
            { "brindlewick-cli: cannot read the password from '{dir}': Is a directory" },
            { { "a", 10, false } } },
        // A line that never ends is refused once it is too long.
        CliCase { "PasswordFileWithoutEndIsTooLong", { "--password-file=/dev/zero", "a" }, "secret\n", "", 1,
            { kTooLong }, { { "a", 10, false } } },
        CliCase { "ClosedPasswordFdIsTold", { "--password-fd=987", "a" }, "secret\n", "", 1,
            { "brindlewick-cli: cannot read the password from descriptor 987: Bad file descriptor" },
            { { "a", 10, false } } },
        CliCase { "PasswordFdThatIsNoNumberIsAUsageError", { "--password-fd=3x", "a" }, "secret\n", "", 2,
            { "brindlewick-cli: invalid file descriptor '3x'", kTryHelp }, { { "a", 10, false } } },
        CliCase { "NegativePasswordFdIsAUsageError", { "--password-fd=-1", "a" }, "secret\n", "", 2,
            { "brindlewick-cli: invalid file descriptor '-1'", kTryHelp }, { { "a", 10, false } } },
        CliCase { "PasswordFdWithoutItsValueIsAUsageError", { "a", "--password-fd" }, "secret\n", "", 2,
            { "brindlewick-cli: option '--password-fd' requires an argument", kTryHelp },
            { { "a", 10, false } } },
        CliCase { "EmptyPasswordFileNameIsAUsageError", { "--password-file=", "a" }, "secret\n", "", 2,
            { "brindlewick-cli: option '--password-file' requires a file name", kTryHelp },
            { { "a", 10, false } } },
        CliCase { "TwoPasswordSourcesAreAUsageError", { "--password-file=-", "--password-fd=0", "a" },
            "secret\n", "", 2, { "brindlewick-cli: the password's source is named twice", kTryHelp },
            { { "a", 10, false } } },
        CliCase { "ControlCharactersInANameStayOnOneLine", { "no\nsuch\x1b[2J" }, "secret\n", "secret", 1,
            { "brindlewick-cli: no?such?[2J: " + kCannotOpen + " (No such file or directory)" }, {} }),
    [](const auto &info) { return info.param.name; });

TEST(CliTest, TransformingTwiceRestoresTheFile)
{
    TempFolder dir;
    const std::string plain = PatternBytes(1000);
    WriteFile(dir.file("f"), plain);
    ASSERT_EQ(RunCli({ "f" }, "pw\n", dir.path()).exitStatus, 0);
    ASSERT_FALSE(ReadFile(dir.file("f")) == plain);
    ASSERT_EQ(RunCli({ "f" }, "pw\n", dir.path()).exitStatus, 0);
    EXPECT_TRUE(ReadFile(dir.file("f")) == plain);
}

TEST(CliTest, HardLinkToAFileNamedBeforeIsTheSameFile)
{
    TempFolder dir;
    const std::string plain = PatternBytes(1000);
    WriteFile(dir.file("f"), plain);
    ASSERT_EQ(link(dir.file("f").c_str(), dir.file("g").c_str()), 0);
    const Outcome outcome = RunCli({ "f", "g" }, "pw\n", dir.path());
    EXPECT_EQ(outcome.exitStatus, 1);
    // Either name would keep the plain contents: both are left alone.
    EXPECT_EQ(outcome.err,
        "brindlewick-cli: f: The file has more than one name (a hard link), and the other names would keep "
        "its old contents. Nothing was changed. (it has 2 names)\n"
        "brindlewick-cli: g: the same file as f, skipped\n");
    EXPECT_TRUE(ReadFile(dir.file("f")) == plain);
    std::vector<std::string> names = NamesIn(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "f", "g" }));
}

// Lengths are 32-bit: a file of 4 GiB or more (sparse here) is refused
// before anything is written, and the message says how large it is.
TEST(CliTest, AFileOf4GiBOrMoreIsRefusedWithItsSize)
{
    for (const long long size : { 4294967296LL, 6442450944LL + 7 }) {
        SCOPED_TRACE(size);
        TempFolder dir;
        const std::string head = PatternBytes(1000, 4);
        WriteFile(dir.file("big"), head);
        if (truncate(dir.file("big").c_str(), size) != 0)
            GTEST_SKIP() << "cannot make a sparse file of " << size
                         << " bytes here: " << std::strerror(errno);
        const Outcome outcome = RunCli({ "big" }, "pw\n", dir.path());
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.err,
            "brindlewick-cli: big: An attempt was made to access an unnamed file past its end. (the file is "
                + std::to_string(size) + " bytes; at most 4294967295 can be scrambled)\n");
        struct stat st { };
        ASSERT_EQ(stat(dir.file("big").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, size);
        std::string now(head.size(), '\0');
        const int fd = open(dir.file("big").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(read(fd, now.data(), now.size()), static_cast<ssize_t>(now.size()));
        close(fd);
        EXPECT_TRUE(now == head);
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "big" });
    }
}

// A symbolic link is taken as the file it leads to, as the window takes it:
// that file is replaced and the link stays; named beside its file, it is
// the same file.
TEST(CliTest, ALinkIsTakenAsTheFileItLeadsToAndStays)
{
    TempFolder dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    const std::string plain = PatternBytes(1000);
    WriteFile(dir.file("sub/real"), plain);
    ASSERT_EQ(symlink("sub/real", dir.file("link").c_str()), 0);

    Outcome outcome = RunCli({ "link" }, "pw\n", dir.path());
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_TRUE(ReadFile(dir.file("sub/real")) == ExpectedTransform(plain, "pw"));
    struct stat st { };
    ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char target[64] {};
    ASSERT_GT(readlink(dir.file("link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "sub/real");
    EXPECT_EQ(NamesIn(dir.path()).size(), 2u);
    EXPECT_EQ(NamesIn(dir.file("sub")).size(), 1u);

    outcome = RunCli({ "sub/real", "link" }, "pw\n", dir.path());
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "brindlewick-cli: link: the same file as sub/real, skipped\n");
    EXPECT_TRUE(ReadFile(dir.file("sub/real")) == plain);
}

// Ended by a signal in the middle of a file: the file is as it was and the
// temporary file is gone, so its space is given back.
class CliSignalTest : public ::testing::TestWithParam<int> { };

TEST_P(CliSignalTest, RemovesTheTemporaryFileAndEndsByTheSignal)
{
    TempFolder dir;
    const std::string plain = PatternBytes(256 * 1024 * 1024, 8);
    WriteFile(dir.file("big"), plain);
    TempFolder outside;
    WriteFile(outside.file("password"), "pw\n");
    // A signal ignored here (a background job's SIGINT) would stay ignored
    // in the program, as it should: give it the default for this test.
    struct sigaction saved { };
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    sigaction(GetParam(), &standard, &saved);
    // exec: the shell becomes the program, so the signal goes to it.
    Child child({ "/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --password-file=\"$2\" big", dir.path(),
        BRINDLEWICK_CLI, outside.file("password") });
    sigaction(GetParam(), &saved, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Exists(dir.file("NetTemp.dat")) && std::chrono::steady_clock::now() < end)
        usleep(200);
    ASSERT_TRUE(Exists(dir.file("NetTemp.dat"))) << "the transform did not start";
    // The lock beside the file is there for the whole transform.
    ASSERT_TRUE(Exists(dir.file(".big.brindlewick-lock"))) << "no lock beside the file";
    child.kill(GetParam());
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "it ended before the signal came; status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "big" });
    EXPECT_TRUE(ReadFile(dir.file("big")) == plain);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
    [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// The program under strace, each write slowed; empty, with the reason,
// where strace cannot run.
std::vector<std::string> SlowWrites(std::string &whyNot);

// What a lock file of this machine says about a process, as the program
// writes it: host name, process id, its start time (in clock ticks after
// boot, /proc/PID/stat's 22nd field) and the boot id.
struct LockFields {
    std::string host;
    long pid;
    unsigned long long start;
    std::string boot;
};

std::string LockTextOf(const LockFields &f)
{
    return "brindlewick lock\nhost=" + f.host + "\npid=" + std::to_string(f.pid)
        + "\nstart=" + std::to_string(f.start) + "\nboot=" + f.boot + "\n";
}

LockFields ThisTestProcess()
{
    LockFields f;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    f.host = host;
    f.pid = getpid();
    const std::string stat = ReadFile("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        f.start = n == 22 ? std::stoull(field) : 0;
    f.boot = ReadFile("/proc/sys/kernel/random/boot_id");
    if (!f.boot.empty() && f.boot.back() == '\n')
        f.boot.pop_back();
    return f;
}

// The id of a process that has ended and been waited for.
long EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

struct LockCase {
    const char *name;
    // The lock found beside the file, made from this test process.
    std::string (*lock)(const LockFields &self);
    // The reason after the sharing violation, or "" when the lock is taken over.
    std::string (*reason)(const LockFields &self);
    // Made as a symbolic link that holds the text, as a run makes it where
    // it can; otherwise as a file, as where no link can be made.
    bool asLink = false;
};

void PrintTo(const LockCase &row, std::ostream *os)
{
    *os << row.name;
}

class CliLockTest : public ::testing::TestWithParam<LockCase> { };

// A live lock refuses the file and changes nothing; a dead run's lock of
// this machine is taken over and gone after the run; another machine's is
// named with its host and process.
TEST_P(CliLockTest, RefusedWhileLiveTakenOverWhenDead)
{
    const LockCase &row = GetParam();
    TempFolder dir;
    const std::string plain = PatternBytes(5000, 12);
    WriteFile(dir.file("f"), plain);
    const LockFields self = ThisTestProcess();
    const std::string lock = row.lock(self);
    if (row.asLink)
        ASSERT_EQ(symlink(lock.c_str(), dir.file(".f.brindlewick-lock").c_str()), 0) << std::strerror(errno);
    else
        WriteFile(dir.file(".f.brindlewick-lock"), lock);
    const Outcome outcome = RunCli({ "f" }, "pw\n", dir.path());
    std::vector<std::string> names = NamesIn(dir.path());
    std::sort(names.begin(), names.end());
    const std::string reason = row.reason(self);
    if (reason.empty()) {
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "pw"));
        EXPECT_EQ(names, std::vector<std::string> { "f" });
    } else {
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.err,
            "brindlewick-cli: f: A sharing violation occurred while accessing an unnamed file. (" + reason
                + ")\n");
        EXPECT_TRUE(ReadFile(dir.file("f")) == plain) << "the file changed under a live lock";
        EXPECT_EQ(ReadLock(dir.file(".f.brindlewick-lock")), lock);
        EXPECT_EQ(names, (std::vector<std::string> { ".f.brindlewick-lock", "f" }));
    }
}

INSTANTIATE_TEST_SUITE_P(Locks, CliLockTest,
    ::testing::Values(LockCase { "LiveHere", [](const LockFields &self) { return LockTextOf(self); },
                          [](const LockFields &self) {
                              return "process " + std::to_string(self.pid)
                                  + " on this machine holds its lock, .f.brindlewick-lock";
                          } },
        LockCase { "AnotherHost",
            [](const LockFields &self) {
                return LockTextOf({ "far-away.example", 4242, 99, self.boot });
            },
            [](const LockFields &) {
                return std::string(
                    "process 4242 on host far-away.example holds its lock, .f.brindlewick-lock; "
                    "remove it if that run has ended");
            } },
        LockCase { "NotALock", [](const LockFields &) { return std::string("half a lo"); },
            [](const LockFields &) {
                return std::string("another run holds its lock, .f.brindlewick-lock; remove it if no run is "
                                   "transforming the file");
            } },
        LockCase { "ProcessEndedHere",
            [](const LockFields &self) {
                return LockTextOf({ self.host, EndedProcess(), 1, self.boot });
            },
            [](const LockFields &) { return std::string(); } },
        LockCase { "IdTakenByAnotherProcess",
            [](const LockFields &self) {
                return LockTextOf({ self.host, self.pid, self.start + 1, self.boot });
            },
            [](const LockFields &) { return std::string(); } },
        LockCase { "MachineStartedAgain",
            [](const LockFields &self) {
                return LockTextOf(
                    { self.host, self.pid, self.start, "00000000-0000-0000-0000-000000000000" });
            },
            [](const LockFields &) { return std::string(); } },
        LockCase { "LiveHereAsLink", [](const LockFields &self) { return LockTextOf(self); },
            [](const LockFields &self) {
                return "process " + std::to_string(self.pid)
                    + " on this machine holds its lock, .f.brindlewick-lock";
            },
            true },
        LockCase { "AnotherHostAsLink",
            [](const LockFields &self) {
                return LockTextOf({ "far-away.example", 4242, 99, self.boot });
            },
            [](const LockFields &) {
                return std::string(
                    "process 4242 on host far-away.example holds its lock, .f.brindlewick-lock; "
                    "remove it if that run has ended");
            },
            true },
        LockCase { "ProcessEndedHereAsLink",
            [](const LockFields &self) {
                return LockTextOf({ self.host, EndedProcess(), 1, self.boot });
            },
            [](const LockFields &) { return std::string(); }, true }),
    [](const auto &info) { return std::string(info.param.name); });

// A file that another run on this machine holds is refused with the
// sharing violation and the holder, not only as a file that cannot be opened.
TEST(CliLockTest, FileHeldByAnotherRunHereNamesIt)
{
    std::string whyNot;
    const std::vector<std::string> slow = SlowWrites(whyNot);
    if (slow.empty())
        GTEST_SKIP() << whyNot;
    TempFolder dir;
    TempFolder outside;
    WriteFile(outside.file("password"), "pw\n");
    const std::string plain = PatternBytes(4 * 1024 * 1024, 13);
    WriteFile(dir.file("f"), plain);
    std::vector<std::string> argv = slow;
    argv.insert(argv.end(), { BRINDLEWICK_CLI, "--password-file=" + outside.file("password"), "f" });
    std::vector<std::string> command = { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path() };
    command.insert(command.end(), argv.begin(), argv.end());
    Child first(command);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Exists(dir.file("NetTemp.dat")) && std::chrono::steady_clock::now() < end)
        usleep(200);
    ASSERT_TRUE(Exists(dir.file("NetTemp.dat"))) << "the first run did not start";
    const std::string lock = ReadLock(dir.file(".f.brindlewick-lock"));
    const auto pidAt = lock.find("\npid=");
    ASSERT_NE(pidAt, std::string::npos) << lock;
    const std::string pid = lock.substr(pidAt + 5, lock.find('\n', pidAt + 1) - pidAt - 5);
    const Outcome second = RunCli({ "f" }, "other\n", dir.path());
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err,
        "brindlewick-cli: f: A sharing violation occurred while accessing an unnamed file. (process " + pid
            + " on this machine holds its lock, .f.brindlewick-lock)\n");
    const int status = first.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "pw"));
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "f" });
}

// The program on a pseudo-terminal, as typed by a user; under wrapper when
// there is one.
class TerminalSession {
public:
    TerminalSession(const std::string &folder, std::vector<std::string> args,
        const std::vector<std::string> &wrapper = {})
    {
        args.insert(args.begin(), BRINDLEWICK_CLI);
        args.insert(args.begin(), wrapper.begin(), wrapper.end());
        std::vector<char *> argv = Argv(args);
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid < 0)
            throw std::runtime_error("forkpty failed");
        if (m_pid == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~TerminalSession()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_master);
    }

    // Reads what the program shows until text has appeared (true) or it has
    // closed the terminal or ten seconds have passed (false).
    bool waitFor(const std::string &text) { return waitFrom(0, text) != std::string::npos; }

    // waitFor, for text shown after what the last waitForNext found: the
    // next of several prompts.
    bool waitForNext(const std::string &text)
    {
        const std::size_t at = waitFrom(m_seen, text);
        if (at == std::string::npos)
            return false;
        m_seen = at + text.size();
        return true;
    }

    void type(const std::string &keys)
    {
        ASSERT_EQ(write(m_master, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    bool echoOn() const
    {
        termios settings {};
        return tcgetattr(m_master, &settings) == 0 && (settings.c_lflag & ECHO);
    }

    // The wait status once the program has ended.
    int finish()
    {
        waitFor("\x01never shown");
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

    const std::string &shown() const { return m_shown; }

private:
    // Where text is in what is shown from from on, once it is there; npos
    // when the program closed the terminal or ten seconds passed first.
    std::size_t waitFrom(std::size_t from, const std::string &text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::size_t at = m_shown.find(text, from);
            if (at != std::string::npos)
                return at;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd fd { m_master, POLLIN, 0 };
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return std::string::npos;
            char buffer[256];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return std::string::npos; // EIO: the program has closed the terminal
            m_shown.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_shown;
    std::size_t m_seen = 0; // what waitForNext has passed
};

struct TypedCase {
    std::string name;
    std::string first;
    std::optional<std::string> repeat; // none: no second prompt is expected
    int exitStatus;
    std::string message; // "" for none
};

void PrintTo(const TypedCase &row, std::ostream *os)
{
    *os << row.name;
}

class CliTypedTest : public ::testing::TestWithParam<TypedCase> { };

// Typed twice, without echo: the file changes only when both agree.
TEST_P(CliTypedTest, PasswordIsTypedTwiceWithoutEcho)
{
    const TypedCase &row = GetParam();
    TempFolder dir;
    const std::string plain = PatternBytes(500);
    WriteFile(dir.file("f"), plain);
    TerminalSession session(dir.path(), { "f" });
    ASSERT_TRUE(session.waitFor("Password: ")) << session.shown();
    EXPECT_FALSE(session.echoOn());
    session.type(row.first + "\n");
    if (row.repeat) {
        ASSERT_TRUE(session.waitFor("Repeat password: ")) << session.shown();
        EXPECT_FALSE(session.echoOn());
        session.type(*row.repeat + "\n");
    }
    const int status = session.finish();

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), row.exitStatus) << session.shown();
    EXPECT_EQ(session.shown().find("typed"), std::string::npos) << session.shown();
    if (!row.repeat) {
        EXPECT_EQ(session.shown().find("Repeat"), std::string::npos) << session.shown();
    }
    if (!row.message.empty()) {
        EXPECT_NE(session.shown().find(row.message), std::string::npos) << session.shown();
    }
    EXPECT_TRUE(session.echoOn());
    const bool transformed = row.exitStatus == 0;
    EXPECT_TRUE(ReadFile(dir.file("f")) == (transformed ? ExpectedTransform(plain, row.first) : plain));
}

INSTANTIATE_TEST_SUITE_P(Typed, CliTypedTest,
    ::testing::Values(TypedCase { "BothTheSame", "typed secret", "typed secret", 0, "" },
        TypedCase { "RepeatDiffers", "typed secret", "typed secreT", 1,
            "brindlewick-cli: the two passwords differ; nothing was changed" },
        TypedCase { "RepeatIsLonger", "typed secret", "typed secret" + std::string(60, 'x'), 1,
            "brindlewick-cli: the two passwords differ; nothing was changed" },
        TypedCase {
            "TooLongIsRefusedBeforeTheRepeat", "typed" + std::string(59, 'x'), std::nullopt, 1, kTooLong },
        TypedCase { "NulIsRefusedBeforeTheRepeat", "typed\0secret"s, std::nullopt, 1, kHasNul }),
    [](const auto &info) { return info.param.name; });

// A list of files on standard input while the user is at a terminal, the
// terminal being the program's controlling one: the password is asked
// there, and neither a line of the list nor its end becomes the password.
struct ListCase {
    std::string name;
    std::string script; // sh -c: $0 is the program, "$@" the files
    bool askedPerFile; // one run of the program per file, else one for all
};

void PrintTo(const ListCase &row, std::ostream *os)
{
    *os << row.name;
}

class CliListAtATerminalTest : public ::testing::TestWithParam<ListCase> { };

TEST_P(CliListAtATerminalTest, PasswordIsAskedAtTheTerminalNotTakenFromTheList)
{
    const ListCase &row = GetParam();
    TempFolder dir;
    std::vector<std::string> names, plains;
    for (int i = 1; i <= 4; ++i) {
        names.push_back(NumberedName(i) + ".txt");
        plains.push_back(PatternBytes(300, static_cast<unsigned>(i)));
        WriteFile(dir.file(names.back()), plains.back());
    }
    std::vector<std::string> passwords;
    for (int i = 1; i <= (row.askedPerFile ? 4 : 1); ++i)
        passwords.push_back("typed " + std::to_string(i));
    // The files follow the program's name, which the wrapper puts first.
    TerminalSession session(dir.path(), names, { "/bin/sh", "-c", row.script });
    for (const std::string &password : passwords) {
        ASSERT_TRUE(session.waitForNext("Password: ")) << session.shown();
        session.type(password + "\n");
        ASSERT_TRUE(session.waitForNext("Repeat password: ")) << session.shown();
        session.type(password + "\n");
    }
    const int status = session.finish();

    ASSERT_TRUE(WIFEXITED(status)) << session.shown();
    EXPECT_EQ(WEXITSTATUS(status), 0) << session.shown();
    std::string statuses;
    for (std::size_t at = session.shown().find("status "); at != std::string::npos;
         at = session.shown().find("status ", at + 1))
        statuses += session.shown()[at + 7];
    EXPECT_EQ(statuses, std::string(passwords.size(), '0')) << session.shown();
    EXPECT_EQ(session.shown().find("typed"), std::string::npos) << session.shown();
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(
            ReadFile(dir.file(names[i])) == ExpectedTransform(plains[i], passwords[row.askedPerFile ? i : 0]))
            << names[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CliListAtATerminalTest,
    ::testing::Values(
        ListCase { "WhileReadLoop",
            "printf '%s\\n' \"$@\" | while read -r f; do \"$0\" \"$f\"; echo \"status $?\"; done", true },
        ListCase { "Xargs", "printf '%s\\0' \"$@\" | xargs -0 \"$0\"; echo \"status $?\"", false },
        ListCase { "XargsOneFileARun",
            "printf '%s\\0' \"$@\" | xargs -0 -n 1 sh -c '\"$0\" \"$1\"; echo \"status $?\"' \"$0\"", true }),
    [](const auto &info) { return info.param.name; });

// A source named at a terminal: nothing is asked, and the key is the one
// the same password typed at the prompt gives.
struct NamedCase {
    std::string name;
    std::string script; // sh -c: $0 is the program, $1 the password file, then the arguments
    std::vector<std::string> args;
};

void PrintTo(const NamedCase &row, std::ostream *os)
{
    *os << row.name;
}

class CliNamedSourceTest : public ::testing::TestWithParam<NamedCase> { };

TEST_P(CliNamedSourceTest, AsksNothingAndGivesThePromptsKey)
{
    const NamedCase &row = GetParam();
    TempFolder dir;
    TempFolder outside;
    const std::string password = "typed secret";
    WriteFile(outside.file("key"), password + "\nnot this line\n");
    const std::string plain = PatternBytes(5000, 6);
    WriteFile(dir.file("prompted"), plain);
    WriteFile(dir.file("named"), plain);
    {
        TerminalSession prompted(dir.path(), { "prompted" });
        ASSERT_TRUE(prompted.waitFor("Password: ")) << prompted.shown();
        prompted.type(password + "\n");
        ASSERT_TRUE(prompted.waitFor("Repeat password: ")) << prompted.shown();
        prompted.type(password + "\n");
        ASSERT_EQ(prompted.finish(), 0) << prompted.shown();
    }
    std::vector<std::string> args { outside.file("key") };
    for (const std::string &arg : row.args)
        args.push_back(Replace(arg, "{key}", outside.file("key")));

    TerminalSession session(dir.path(), args, { "/bin/sh", "-c", row.script });
    const int status = session.finish();

    ASSERT_TRUE(WIFEXITED(status)) << session.shown();
    EXPECT_EQ(WEXITSTATUS(status), 0) << session.shown();
    EXPECT_EQ(session.shown(), "");
    EXPECT_TRUE(ReadFile(dir.file("named")) == ReadFile(dir.file("prompted")));
    EXPECT_TRUE(ReadFile(dir.file("named")) == ExpectedTransform(plain, password));
}

INSTANTIATE_TEST_SUITE_P(Sources, CliNamedSourceTest,
    ::testing::Values(
        NamedCase { "PasswordFile", "shift; exec \"$0\" \"$@\"", { "--password-file={key}", "named" } },
        NamedCase { "PasswordFileAsTheNextArgument", "shift; exec \"$0\" \"$@\"",
            { "named", "--password-file", "{key}" } },
        NamedCase { "PasswordFileDashRedirected", "k=$1; shift; exec \"$0\" \"$@\" <\"$k\"",
            { "--password-file=-", "named" } },
        NamedCase { "PasswordFdRedirected", "k=$1; shift; exec \"$0\" \"$@\" 5<\"$k\"",
            { "--password-fd=5", "named" } },
        NamedCase {
            "PasswordFdOfAPipe", "k=$1; shift; cat \"$k\" | \"$0\" \"$@\"", { "--password-fd=0", "named" } }),
    [](const auto &info) { return info.param.name; });

// The terminal itself named as the source: the line is read with echo off
// and without a prompt, and echo is back at the end.
TEST(CliTerminalTest, TerminalNamedAsTheSourceReadsOneLineWithoutEcho)
{
    TempFolder dir;
    const std::string plain = PatternBytes(500);
    WriteFile(dir.file("f"), plain);
    TerminalSession session(dir.path(), { "--password-fd=0", "f" });
    // Echo goes off once the program is about to read.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (session.echoOn() && std::chrono::steady_clock::now() < end)
        usleep(1000);
    ASSERT_FALSE(session.echoOn()) << session.shown();
    session.type("typed secret\n");
    const int status = session.finish();

    ASSERT_TRUE(WIFEXITED(status)) << session.shown();
    EXPECT_EQ(WEXITSTATUS(status), 0) << session.shown();
    EXPECT_EQ(session.shown().find("assword"), std::string::npos) << session.shown();
    EXPECT_EQ(session.shown().find("typed"), std::string::npos) << session.shown();
    EXPECT_TRUE(session.echoOn());
    EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "typed secret"));
}

// Started in the background at a terminal (a job of its own): it cannot be
// answered there, so it asks nothing, leaves the terminal's settings alone
// and changes nothing, whatever its standard input.
TEST(CliTerminalTest, BackgroundJobAsksNothingAndChangesNothing)
{
    TempFolder dir;
    TempFolder outside;
    WriteFile(outside.file("key"), "from a file\n");
    const std::string plain = PatternBytes(500);
    WriteFile(dir.file("f"), plain);
    TerminalSession session(dir.path(), { outside.file("key"), "f" },
        { "/bin/sh", "-c", "set -m; k=$1; shift; \"$0\" \"$@\" <\"$k\" & wait $!; echo \"status $?\"" });
    ASSERT_TRUE(session.waitFor("status ")) << session.shown();
    EXPECT_TRUE(session.echoOn());
    const int status = session.finish();

    ASSERT_TRUE(WIFEXITED(status)) << session.shown();
    EXPECT_EQ(session.shown(),
        "brindlewick-cli: cannot ask for the password in the background; run it in the foreground, or name "
        "the password's source with --password-file or --password-fd\r\nstatus 1\r\n");
    EXPECT_TRUE(ReadFile(dir.file("f")) == plain);
}

// A terminal that cannot be opened, though there is one (here /dev is
// hidden in a mount namespace of the program's own): standard input may be
// a loop's list, so nothing is read or changed, and the message names the
// options that say where the password is; with one of them it works.
TEST(CliTerminalTest, TerminalThatCannotBeOpenedRefusesAndNamesTheOptions)
{
    if (!IsRoot())
        GTEST_SKIP() << "hiding /dev in a mount namespace needs root";
    const std::string unshare = FindProgram("unshare");
    if (unshare.empty())
        GTEST_SKIP() << "unshare is not installed";
    if (RunProgram({ unshare, "--propagation", "private", "-m", "mount", "-t", "tmpfs", "none", "/dev" })
            .status
        != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    TempFolder dir;
    TempFolder outside;
    WriteFile(outside.file("key"), "from a file\n");
    const std::string plain = PatternBytes(500);
    WriteFile(dir.file("f"), plain);
    const std::vector<std::string> hidden = { unshare, "--propagation", "private", "-m", "/bin/sh", "-c",
        "mount -t tmpfs none /dev && exec \"$0\" \"$@\"" };
    {
        TerminalSession session(dir.path(), { "f" }, hidden);
        ASSERT_TRUE(session.waitFor("--password-fd\r\n")) << session.shown();
        EXPECT_EQ(session.finish(), 1 << 8) << session.shown();
        EXPECT_EQ(session.shown(),
            "brindlewick-cli: cannot open the terminal to ask for the password (No such file or directory); "
            "name its source with --password-file or --password-fd\r\n");
        EXPECT_TRUE(ReadFile(dir.file("f")) == plain);
    }
    TerminalSession session(dir.path(), { "--password-file=" + outside.file("key"), "f" }, hidden);
    EXPECT_EQ(session.finish(), 0) << session.shown();
    EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "from a file"));
}

// With no terminal at all (a new session that has none, as under cron),
// standard input's first line is still the password, and standard input is
// not read past it.
TEST(CliNoTerminalTest, StandardInputsFirstLineIsThePassword)
{
    TempFolder dir;
    const std::string plain = PatternBytes(500);
    WriteFile(dir.file("f"), plain);
    const Outcome outcome = RunCli({ "f" }, "secret\nleft for the next\n", dir.path(), RLIM_INFINITY,
        { "/bin/sh", "-c",
            "if (exec 3</dev/tty) 2>/dev/null; then echo has a terminal; fi; \"$0\" \"$@\" && cat" });

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "left for the next\n");
    EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "secret"));
}

// strace holding every write() for a while, so that a file of a few MiB
// takes well over half a second; empty with the reason when it cannot.
std::vector<std::string> SlowWrites(std::string &whyNot)
{
    const std::string strace = FindProgram("strace");
    if (strace.empty()) {
        whyNot = "strace is not installed";
        return {};
    }
    if (RunProgram({ strace, "-qq", "-o", "/dev/null", "/bin/true" }).status != 0) {
        whyNot = "strace cannot trace here (ptrace not permitted)";
        return {};
    }
    // LeakSanitizer cannot run under ptrace: the sanitizer build's leak
    // check is off for the traced program.
    // -f: large files are written on a second thread.
    return { strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
        "inject=write:delay_enter=25000", "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" };
}

// A file f that takes well over half a second under strace.
class CliProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        slow = SlowWrites(whyNot);
        if (slow.empty())
            GTEST_SKIP() << whyNot;
        WriteFile(dir.file("f"), plain);
    }

    // Runs the program on file at a terminal with the password "pw"; true
    // when it ended with status 0.
    bool RunAtTerminal(const std::string &file) { return RunAtTerminal(std::vector<std::string> { file }); }
    bool RunAtTerminal(const std::vector<std::string> &args)
    {
        session = std::make_unique<TerminalSession>(dir.path(), args, slow);
        if (!session->waitFor("Password: "))
            return false;
        session->type("pw\n");
        if (!session->waitFor("Repeat password: "))
            return false;
        session->type("pw\n");
        const int status = session->finish();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::vector<std::string> slow;
    TempFolder dir;
    const std::string plain = PatternBytes(12 * 1024 * 1024); // 48 writes, 1.2 s or more
    std::unique_ptr<TerminalSession> session;
};

TEST_F(CliProgressTest, ShownAtATerminalAndClearedAtTheEnd)
{
    ASSERT_TRUE(RunAtTerminal("f")) << session->shown();
    const std::string shown = session->shown();
    const std::size_t first = shown.find("\rf: ");
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_TRUE(std::regex_search(shown.substr(first), std::regex("^\rf: +[0-9]+%  [0-9]+\\.[0-9] MiB")))
        << shown;
    // The last thing shown blanks the whole line and goes back to its start.
    std::smatch blank;
    ASSERT_TRUE(std::regex_search(shown, blank, std::regex("\r( +)\r$"))) << shown;
    EXPECT_GE(blank[1].length(), static_cast<long>(shown.find(" MiB", first) + 4 - first - 1)) << shown;
    EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "pw"));
}

// A name longer than the terminal is cut at its start, so that the line
// never wraps and each carriage return goes back to its beginning. (The
// pseudo-terminal has no size set, which the program takes as 80 columns.)
TEST_F(CliProgressTest, LongNameIsCutToTheTerminalWidth)
{
    const std::string name = std::string(100, 'n') + ".bin";
    ASSERT_EQ(std::rename(dir.file("f").c_str(), dir.file(name).c_str()), 0);
    ASSERT_TRUE(RunAtTerminal(name)) << session->shown();
    std::vector<std::string> lines;
    std::stringstream shown(session->shown());
    for (std::string line; std::getline(shown, line, '\r');) {
        if (line.find(" MiB") != std::string::npos)
            lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty()) << session->shown();
    for (const std::string &line : lines) {
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_EQ(line.substr(0, 3), "...") << line;
        EXPECT_NE(line.find("nnnn.bin: "), std::string::npos) << line;
    }
}

// -q: the file is done at the terminal without a progress line.
TEST_F(CliProgressTest, NoneWhenQuiet)
{
    ASSERT_TRUE(RunAtTerminal(std::vector<std::string> { "-q", "f" })) << session->shown();
    const std::string shown = session->shown();
    EXPECT_EQ(shown.find(" MiB"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\rf: "), std::string::npos) << shown;
    EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "pw"));
}

TEST_F(CliProgressTest, NoneThroughAPipe)
{
    const Outcome outcome = RunCli({ "f" }, "pw\n", dir.path(), RLIM_INFINITY, slow);

    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "pw"));
}

TEST(CliTerminalTest, InterruptAtThePromptRestoresEchoAndChangesNothing)
{
    TempFolder dir;
    const std::string plain = PatternBytes(500);
    WriteFile(dir.file("f"), plain);
    TerminalSession session(dir.path(), { "f" });
    ASSERT_TRUE(session.waitFor("Password: ")) << session.shown();
    ASSERT_FALSE(session.echoOn());
    session.type("\x03"); // Ctrl+C
    const int status = session.finish();

    ASSERT_TRUE(WIFSIGNALED(status)) << session.shown();
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(session.echoOn());
    EXPECT_TRUE(ReadFile(dir.file("f")) == plain);
}

} // namespace

namespace {

// The program's fsync and rename calls under strace -f, one letter each in
// the order they started: F for fsync, R for the replace (a rename, or the
// exchange of the two names where the filesystem has one). Empty with the reason
// when strace cannot run.
std::string FlushesAndRenames(const std::vector<std::string> &args, const std::string &folder,
    const std::string &inject, std::string &whyNot, Outcome &outcome)
{
    std::vector<std::string> slow = SlowWrites(whyNot);
    if (slow.empty())
        return {};
    TempFolder traces;
    const std::string trace = traces.file("trace");
    std::vector<std::string> wrapper
        = { slow[0], "-f", "-qq", "-o", trace, "-e", "trace=fsync,rename,renameat2" };
    if (!inject.empty()) {
        wrapper.push_back("-e");
        wrapper.push_back(inject);
    }
    wrapper.insert(wrapper.end(), { "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" });
    outcome = RunCli(args, "pw\n", folder, RLIM_INFINITY, wrapper);
    std::string order;
    std::stringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" fsync(") != std::string::npos)
            order += 'F';
        else if (line.find(" rename(") != std::string::npos || line.find(" renameat2(") != std::string::npos)
            order += 'R';
    }
    return order;
}

} // namespace

// Small files: their temporary files are flushed together, then each is
// renamed, and the folder is flushed once at the end; --batch 1 flushes
// each file and the folder before the next, as one file at a time always
// did.
TEST(CliBatchTest, FlushesTheBatchThenRenamesThenFlushesTheFolderOnce)
{
    const struct {
        std::vector<std::string> options;
        std::string order;
    } rows[] = {
        { {}, std::string(5, 'F') + std::string(5, 'R') + "F" },
        { { "--batch=2" },
            "FFRR"
            "FFRR"
            "FR"
            "F" },
        { { "--batch", "1" },
            "FRF"
            "FRF"
            "FRF"
            "FRF"
            "FRF" },
    };
    for (const auto &row : rows) {
        TempFolder dir;
        std::vector<std::string> args = row.options;
        std::vector<std::string> plains;
        for (int i = 0; i < 5; ++i) {
            const std::string name = NumberedName(i);
            plains.push_back(PatternBytes(4096 + static_cast<std::size_t>(i), static_cast<unsigned>(i)));
            WriteFile(dir.file(name), plains.back());
            args.push_back(name);
        }
        std::string whyNot;
        Outcome outcome;
        const std::string order = FlushesAndRenames(args, dir.path(), "", whyNot, outcome);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(order, row.order) << ::testing::PrintToString(row.options);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(ReadFile(dir.file(NumberedName(i))) == ExpectedTransform(plains[i], "pw")) << i;
        EXPECT_EQ(NamesIn(dir.path()).size(), 5u);
    }
}

// A failed flush of the folder after the renames is the failure of every
// file renamed in it: each is named, the run fails, and each file holds
// its new contents. The folder's fsync is the last one.
TEST(CliBatchTest, FailedFolderFlushFailsEveryFileRenamedInIt)
{
    const std::vector<std::string> rows[] = { {}, { "--batch=1" } };
    for (const auto &options : rows) {
        TempFolder dir;
        std::vector<std::string> args = options;
        std::vector<std::string> plains;
        const int files = options.empty() ? 3 : 1;
        for (int i = 0; i < files; ++i) {
            plains.push_back(PatternBytes(3000 + static_cast<std::size_t>(i), static_cast<unsigned>(20 + i)));
            WriteFile(dir.file(NumberedName(i)), plains.back());
            args.push_back(NumberedName(i));
        }
        std::string whyNot;
        const std::vector<std::string> slow = SlowWrites(whyNot);
        if (slow.empty())
            GTEST_SKIP() << whyNot;
        // Only the calls on the folder itself: its fsync fails, the files' do not.
        const Outcome outcome = RunCli(args, "pw\n", dir.path(), RLIM_INFINITY,
            { slow[0], "-f", "-qq", "-o", "/dev/null", "-P", dir.path(), "-e", "trace=fsync", "-e",
                "inject=fsync:error=EIO", "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" });
        EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
        std::stringstream err(outcome.err);
        for (int i = 0; i < files; ++i) {
            std::string line;
            std::getline(err, line);
            EXPECT_EQ(line.rfind("brindlewick-cli: " + NumberedName(i)
                              + ": A hardware I/O error was reported "
                                "while accessing an unnamed file. (the file was replaced",
                          0),
                0u)
                << outcome.err;
            EXPECT_NE(line.find("Input/output error"), std::string::npos) << line;
            EXPECT_TRUE(ReadFile(dir.file(NumberedName(i))) == ExpectedTransform(plains[i], "pw")) << i;
        }
        std::string rest;
        std::getline(err, rest, '\0');
        EXPECT_EQ(rest, "");
        EXPECT_EQ(NamesIn(dir.path()).size(), static_cast<std::size_t>(files));
    }
}

// A closed standard error (the reader of its pipe gone) is a failed write
// of the message, not the end of the run by SIGPIPE: every file that can be
// done is done, whole, and none is left half done or in a temporary file,
// but the run fails. A refused file among others is still the failure it
// is; with -v, the names of the files done cannot be written, and the run
// fails since it could not say what it did. In a batch and one at a time.
TEST(CliBatchTest, ClosedStandardErrorFailsTheRunWithEveryFileDone)
{
    const struct {
        const char *name;
        std::vector<std::string> options;
        int files;
        bool missingAmongThem;
    } rows[] = {
        { "a refused file, in a batch", {}, 4, true },
        { "a refused file, one at a time", { "--batch=1" }, 4, true },
        { "-v, in a batch", { "-v" }, 3, false },
        { "-v, one at a time", { "-v", "--batch=1" }, 3, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder dir;
        std::vector<std::string> args = row.options;
        std::vector<std::string> plains;
        for (int i = 0; i < row.files; ++i) {
            plains.push_back(PatternBytes(5000 + static_cast<std::size_t>(i), static_cast<unsigned>(60 + i)));
            WriteFile(dir.file(NumberedName(i)), plains.back());
            args.push_back(NumberedName(i));
            if (row.missingAmongThem && i == 1)
                args.push_back("missing"); // refused: said on standard error
        }
        const Outcome outcome = RunCli(args, "pw\n", dir.path(), RLIM_INFINITY, {}, true);
        EXPECT_EQ(outcome.signal, 0) << "ended by " << strsignal(outcome.signal);
        EXPECT_EQ(outcome.exitStatus, 1);
        for (int i = 0; i < row.files; ++i)
            EXPECT_TRUE(ReadFile(dir.file(NumberedName(i))) == ExpectedTransform(plains[i], "pw"))
                << NumberedName(i) << " is not its transform";
        EXPECT_EQ(NamesIn(dir.path()).size(), static_cast<std::size_t>(row.files));
    }
}

// After a swap of names the temporary name holds the old file. When it
// cannot be removed (strace fails every unlink with EPERM), each file is
// done all the same and standard error names, in the order of the files,
// where its old contents stay, whole. A warning: the exit status stays 0.
TEST(CliBatchTest, OldContentsLeftUnderTheTemporaryNameAreNamed)
{
    std::string whyNot;
    const std::vector<std::string> slow = SlowWrites(whyNot);
    if (slow.empty())
        GTEST_SKIP() << whyNot;
    const std::vector<std::string> rows[] = { {}, { "--batch=1" } };
    for (const auto &options : rows) {
        SCOPED_TRACE(options.empty() ? "in a batch" : "one at a time");
        TempFolder dir;
        std::vector<std::string> args = options;
        std::vector<std::string> plains;
        for (int i = 0; i < 2; ++i) {
            plains.push_back(PatternBytes(4000 + static_cast<std::size_t>(i), static_cast<unsigned>(70 + i)));
            WriteFile(dir.file(NumberedName(i)), plains.back());
            args.push_back(NumberedName(i));
        }
        const Outcome outcome = RunCli(args, "pw\n", dir.path(), RLIM_INFINITY,
            { slow[0], "-f", "-qq", "-o", "/dev/null", "-e", "trace=unlink,unlinkat", "-e",
                "inject=unlink,unlinkat:error=EPERM", "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" });
        if (outcome.err.empty() && NamesIn(dir.path()).size() == 2)
            GTEST_SKIP() << "the filesystem of $TMPDIR cannot swap two names: a rename leaves nothing";
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        std::stringstream err(outcome.err);
        const std::regex said(
            "brindlewick-cli: (f[0-9]+): The file was replaced, but its old contents stay in "
            "(.+), which could not be removed\\.");
        for (int i = 0; i < 2; ++i) {
            std::string line;
            std::getline(err, line);
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, said)) << outcome.err;
            EXPECT_EQ(match[1].str(), NumberedName(i));
            std::string leftover = match[2].str();
            if (leftover.front() != '/')
                leftover = dir.file(leftover);
            ASSERT_TRUE(Exists(leftover)) << leftover;
            EXPECT_TRUE(ReadFile(leftover) == plains[i]) << leftover << " does not hold the old contents";
            EXPECT_TRUE(ReadFile(dir.file(NumberedName(i))) == ExpectedTransform(plains[i], "pw"));
        }
        std::string rest;
        std::getline(err, rest, '\0');
        EXPECT_EQ(rest, "");
        // The two files, their old contents and, since no unlink succeeds,
        // their locks.
        std::vector<std::string> locks;
        for (const std::string &name : NamesIn(dir.path()))
            if (IsLockPath(name))
                locks.push_back(name);
        EXPECT_EQ(locks,
            (std::vector<std::string> {
                "." + NumberedName(0) + ".brindlewick-lock", "." + NumberedName(1) + ".brindlewick-lock" }));
        EXPECT_EQ(NamesIn(dir.path()).size(), 6u);
    }
}

// The same leftovers under -q: a warning, so nothing is said, in a batch
// or one at a time; the files are done and the old contents stay.
TEST(CliBatchTest, OldContentsLeftUnderTheTemporaryNameAreNotNamedWhenQuiet)
{
    std::string whyNot;
    if (SlowWrites(whyNot).empty())
        GTEST_SKIP() << whyNot;
    const std::string strace = FindProgram("strace");
    for (const std::string batch : { "--batch=32", "--batch=1" }) {
        SCOPED_TRACE(batch);
        TempFolder dir;
        const std::string plain = PatternBytes(4000, 71);
        WriteFile(dir.file("f"), plain);
        const Outcome outcome = RunCli({ "-q", batch, "f" }, "pw\n", dir.path(), RLIM_INFINITY,
            { strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=unlink,unlinkat", "-e",
                "inject=unlink,unlinkat:error=EPERM", "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" });
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(ReadFile(dir.file("f")) == ExpectedTransform(plain, "pw"));
        // The file, its lock and its old contents, unless this filesystem
        // cannot swap names (then nothing is left to warn about).
        if (NamesIn(dir.path()).size() == 2)
            GTEST_SKIP() << "the filesystem of $TMPDIR cannot swap two names: a rename leaves nothing";
        EXPECT_EQ(NamesIn(dir.path()).size(), 3u);
    }
}

// A file whose flush fails in a batch is told before any later file, is
// left as it was, and the rest of the batch is still done.
TEST(CliBatchTest, FailedFlushInABatchIsToldInTheOrderOfTheFiles)
{
    TempFolder dir;
    const std::string a = PatternBytes(5000, 1);
    const std::string c = PatternBytes(6000, 2);
    WriteFile(dir.file("a"), a);
    WriteFile(dir.file("c"), c);
    std::string whyNot;
    Outcome outcome;
    // The first fsync is a's temporary file's, before "missing" is tried.
    const std::string order = FlushesAndRenames(
        { "a", "missing", "c" }, dir.path(), "inject=fsync:error=EIO:when=1", whyNot, outcome);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    EXPECT_EQ(outcome.exitStatus, 1);
    std::stringstream err(outcome.err);
    std::string first, second, rest;
    std::getline(err, first);
    std::getline(err, second);
    std::getline(err, rest, '\0');
    EXPECT_EQ(first.rfind("brindlewick-cli: a: ", 0), 0u) << outcome.err;
    EXPECT_NE(first.find("(Input/output error)"), std::string::npos) << outcome.err;
    EXPECT_EQ(second, "brindlewick-cli: missing: " + kCannotOpen + " (No such file or directory)");
    EXPECT_EQ(rest, "");
    EXPECT_TRUE(ReadFile(dir.file("a")) == a);
    EXPECT_TRUE(ReadFile(dir.file("c")) == ExpectedTransform(c, "pw"));
    std::vector<std::string> names = NamesIn(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a", "c" }));
    EXPECT_EQ(order,
        "F"
        "FRF");
}

// Killed with SIGKILL at varied moments while it works through a batch of
// small files, every file holds its whole old or whole new contents.
TEST(CliBatchTest, KilledAtVariedMomentsEveryFileIsWholeOldOrNew)
{
    TempFolder dir;
    TempFolder outside;
    WriteFile(outside.file("password"), "pw\n");
    constexpr int kFiles = 300;
    std::vector<std::string> plains, codeds;
    std::vector<bool> coded(kFiles, false);
    // The files follow as "$@" once the program and the password are shifted off.
    std::vector<std::string> argv = { "/bin/sh", "-c",
        "cd \"$0\" && f=$1 && p=$2 && shift 2 && exec \"$f\" --password-file=\"$p\" -- \"$@\"", dir.path(),
        BRINDLEWICK_CLI, outside.file("password") };
    for (int i = 0; i < kFiles; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'f');
        plains.push_back(PatternBytes(4096 + 64 * static_cast<std::size_t>(i % 7), static_cast<unsigned>(i)));
        codeds.push_back(ExpectedTransform(plains.back(), "pw"));
        WriteFile(dir.file(name), plains.back());
        argv.push_back(name);
    }
    const auto start = std::chrono::steady_clock::now();
    {
        Child child(argv);
        ASSERT_TRUE(WIFEXITED(child.wait()));
    }
    const auto whole = std::chrono::steady_clock::now() - start;
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(ReadFile(dir.file(NumberedName(i))) == codeds[i]) << i;
        coded[i] = true;
    }

    int changedSome = 0;
    unsigned seed = 4321;
    for (int round = 0; round < 12; ++round) {
        seed = seed * 1103515245u + 12345u;
        const double fraction = ((seed >> 8) % 1000) / 1000.0 * 1.2;
        Child child(argv);
        std::this_thread::sleep_for(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(whole * fraction));
        child.kill(SIGKILL);
        child.wait();
        int changed = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string now = ReadFile(dir.file(NumberedName(i)));
            const bool isPlain = now == plains[i];
            const bool isCoded = now == codeds[i];
            ASSERT_TRUE(isPlain || isCoded) << "f" << i << " after a kill at " << int(fraction * 100)
                                            << "% of a run holds " << now.size() << " bytes of neither";
            changed += isCoded != coded[i];
            coded[i] = isCoded;
        }
        changedSome += changed > 0 && changed < kFiles;
        // A kill leaves its temporary files, as a crash would; they are not
        // the files', and the next run makes names of its own.
    }
    std::cout << "kills in the middle of the files: " << changedSome << " of 12\n";
}

// A low limit on open files: the batch shrinks to fit it instead of
// failing the files that no longer fit.
TEST(CliBatchTest, FitsALowLimitOfOpenFiles)
{
    const std::string prlimit = FindProgram("prlimit");
    if (prlimit.empty())
        GTEST_SKIP() << "prlimit is not installed";
    TempFolder dir;
    std::vector<std::string> args;
    std::vector<std::string> plains;
    for (int i = 0; i < 40; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'f');
        plains.push_back(PatternBytes(100, static_cast<unsigned>(i)));
        WriteFile(dir.file(name), plains.back());
        args.push_back(name);
    }
    const Outcome outcome = RunCli(args, "pw\n", dir.path(), RLIM_INFINITY, { prlimit, "--nofile=48", "--" });
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(
            ReadFile(dir.file(args[static_cast<std::size_t>(i)])) == ExpectedTransform(plains[i], "pw"))
            << i;
    EXPECT_EQ(NamesIn(dir.path()).size(), 40u);
}
