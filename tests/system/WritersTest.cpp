// Other programs write the file while brindlewick-cli transforms it, or hold
// it open for writing when it starts. Nothing anybody wrote may be lost, and
// success may be reported only when the whole final file is the coded form
// of the whole source.
#include "tests/support/Processes.h"
#include "tests/system/FsHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <ctime>

#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kSize = 4 * 1024 * 1024;
const std::string kExtra = "written by another program while the file was being scrambled\n";

// Where the file lies: the writer writes through writerFolder, the
// transform works in folder.
enum class Where {
    TestFolder, // $TMPDIR's filesystem, where the kernel grants leases
    Tmpfs,
    // No leases: the writer is another machine, at the server's folder, and
    // only the size and times the server reports can show its write.
    Sshfs,
    SshfsUncached, // dir_cache=no,attr_timeout=0: nothing kept by the client
};

const char *WhereName(Where where)
{
    switch (where) {
    case Where::TestFolder:
        return "TestFolder";
    case Where::Tmpfs:
        return "Tmpfs";
    case Where::Sshfs:
        return "Sshfs";
    case Where::SshfsUncached:
        return "SshfsUncached";
    }
    return "?";
}

class Place {
public:
    // "" when ready, else why the place cannot be had here.
    std::string prepare(Where where)
    {
        if (where == Where::TestFolder) {
            folder = writerFolder = m_root.path();
            return {};
        }
        if (!IsRoot())
            return "needs root to mount";
        const std::string mountPoint = m_root.file("mnt");
        ::mkdir(mountPoint.c_str(), 0755);
        m_tmpfs = std::make_unique<ScopedTmpfs>(mountPoint, "size=64m,mode=0755");
        if (!m_tmpfs->mounted())
            return m_tmpfs->error();
        folder = writerFolder = mountPoint;
        if (where == Where::Tmpfs)
            return {};
        m_server = std::make_unique<SshServer>();
        if (!m_server->error().empty())
            return m_server->error();
        m_sshfs = std::make_unique<SshfsMount>(
            *m_server, mountPoint, where == Where::SshfsUncached ? "dir_cache=no,attr_timeout=0" : "");
        if (!m_sshfs->error().empty())
            return m_sshfs->error();
        folder = m_sshfs->dir();
        return {};
    }

    std::string folder;
    std::string writerFolder;

private:
    TempFolder m_root;
    // Unmounted in reverse order: sshfs, the server, then the tmpfs below.
    std::unique_ptr<ScopedTmpfs> m_tmpfs;
    std::unique_ptr<SshServer> m_server;
    std::unique_ptr<SshfsMount> m_sshfs;
};

// A writer: its command (path is the file, aux a folder of its own) and
// what the file holds after it when nothing else touches the file.
struct Writer {
    const char *name;
    std::vector<std::string> (*command)(const std::string &path, const std::string &aux);
    std::string (*apply)(const std::string &plain);
};

std::string ExtraFile(const std::string &aux)
{
    const std::string path = aux + "/extra";
    WriteFile(path, kExtra);
    return path;
}

const Writer kWriters[] = {
    { "Appends",
        [](const std::string &path, const std::string &aux) {
            return std::vector<std::string> { "dd", "if=" + ExtraFile(aux), "of=" + path, "oflag=append",
                "conv=notrunc", "status=none" };
        },
        [](const std::string &plain) { return plain + kExtra; } },
    // Behind the reader: bytes it has read already; ahead: bytes still to come.
    { "EditsInPlaceBehindTheReader",
        [](const std::string &path, const std::string &aux) {
            return std::vector<std::string> { "dd", "if=" + ExtraFile(aux), "of=" + path, "bs=1", "seek=1000",
                "conv=notrunc", "status=none" };
        },
        [](const std::string &plain) { return std::string(plain).replace(1000, kExtra.size(), kExtra); } },
    { "EditsInPlaceAheadOfTheReader",
        [](const std::string &path, const std::string &aux) {
            return std::vector<std::string> { "dd", "if=" + ExtraFile(aux), "of=" + path, "bs=1",
                "seek=" + std::to_string(kSize - 1000), "conv=notrunc", "status=none" };
        },
        [](const std::string &plain) {
            return std::string(plain).replace(kSize - 1000, kExtra.size(), kExtra);
        } },
    // dd opens the file as a blocking writer, then truncates it.
    { "Truncates",
        [](const std::string &path, const std::string &) {
            return std::vector<std::string> { "dd", "if=/dev/null", "of=" + path, "bs=1",
                "seek=" + std::to_string(kSize / 2), "status=none" };
        },
        [](const std::string &plain) { return plain.substr(0, kSize / 2); } },
    // truncate(1) opens without blocking: while a lease is held its open fails
    // at once, and it says so; it must not change the file either way.
    { "TruncatesWithoutWaiting",
        [](const std::string &path, const std::string &) {
            return std::vector<std::string> { "truncate", "-s", std::to_string(kSize / 2), path };
        },
        [](const std::string &plain) { return plain.substr(0, kSize / 2); } },
};

struct WriterRow {
    Writer writer;
    Where where;
};

void PrintTo(const WriterRow &row, std::ostream *os)
{
    *os << row.writer.name << " on " << WhereName(row.where);
}

class WritersTest : public ::testing::TestWithParam<WriterRow> { };

// strace holds the transform in its second read of the source, the writer
// starts once the temporary file holds the first buffer, and the transform
// goes on once the writer is done or waits on the transform's lease.
TEST_P(WritersTest, NothingWrittenIsLost)
{
    const WriterRow &row = GetParam();
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason;
    Place place;
    if (const std::string reason = place.prepare(row.where); !reason.empty())
        GTEST_SKIP() << WhereName(row.where) << ": " << reason;
    TempFolder aux;
    const std::string path = place.folder + "/data.bin";
    const std::string writerPath = place.writerFolder + "/data.bin";
    const std::string plain = PatternBytes(kSize, 21);
    WriteFile(path, plain);
    // Last changed an hour ago, as a file that was there before. (Over sftp
    // times are whole seconds: an edit of the same size within the second
    // the transform opened the file cannot show in them.)
    const timespec anHourAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, writerPath.c_str(), anHourAgo, 0), 0);

    // Held in its second read of the source, with the first buffer written.
    HeldCli cli({ "-P", path, "-e", "trace=read,pread64,readv,preadv,preadv2", "-e",
                    std::string("inject=read,pread64,readv,preadv,preadv2:delay_exit=") + kHeld + ":when=2" },
        { path }, { std::string(kFsPassword) + "\n", place.folder, StracedEnvironment() });
    ASSERT_GT(cli.pid(), 0) << "cannot find the process strace started";
    ASSERT_TRUE(WaitUntil([&] {
        const std::string temp = NewTempEntry(place.writerFolder, {});
        return (!temp.empty() && SizeOf(place.writerFolder + "/" + temp) > 0) || !cli.running();
    }));
    ASSERT_TRUE(cli.running()) << "the transform ended before the writer started: " << cli.describe();

    // The transform goes on once the writer is done, or waits on its lease.
    Process writer(row.writer.command(writerPath, aux.path()));
    ASSERT_TRUE(WaitUntil([&] { return !writer.running() || LeaseBreaking(writerPath); }, 30s))
        << writer.describe();
    ASSERT_TRUE(cli.release()) << cli.describe();
    // A broken lease is to be given back at once: a writer kept waiting
    // for the kernel's lease-break time (45 s) fails here.
    ASSERT_TRUE(writer.wait(30s)) << "the writer was kept waiting; transform: " << cli.describe();
    if (std::string(row.writer.name) != "TruncatesWithoutWaiting") {
        EXPECT_EQ(writer.exitCode(), 0) << writer.describe();
    }

    // A writer that was refused and said so has written nothing.
    const std::string written = writer.exitCode() == 0 ? row.writer.apply(plain) : plain;
    const std::string now = ReadFile(writerPath);
    if (cli.exitCode() == 0) {
        EXPECT_TRUE(now == ExpectedTransform(written, kFsPassword))
            << "success was reported, but the file is not the coded form of the whole source ("
            << (now == ExpectedTransform(plain, kFsPassword)
                       ? "it is the coded old contents: the write is lost"
                       : std::to_string(now.size()) + " bytes")
            << ")";
    } else {
        EXPECT_TRUE(now == written) << "the writer's bytes are not in the file (" << now.size()
                                    << " bytes); transform: " << cli.describe();
        EXPECT_EQ(cli.err().rfind("brindlewick-cli: " + path + ": ", 0), 0u) << cli.describe();
    }
    std::cout << row.writer.name << " on " << WhereName(row.where) << ": " << cli.describe()
              << "; writer: " << writer.describe() << "\n";
    EXPECT_EQ(Joined(Entries(place.writerFolder)), "[data.bin]");
}

std::vector<WriterRow> AllWriterRows()
{
    std::vector<WriterRow> rows;
    for (const Where where : { Where::TestFolder, Where::Tmpfs, Where::Sshfs, Where::SshfsUncached })
        for (const Writer &writer : kWriters)
            rows.push_back({ writer, where });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(During, WritersTest, ::testing::ValuesIn(AllWriterRows()), [](const auto &info) {
    return std::string(info.param.writer.name) + "On" + WhereName(info.param.where);
});

// A program that opens the file for appending while the replace itself
// runs: strace holds the replacing call before it enters the kernel, the
// writer's open then waits on the lease of the old file, and the look at
// the lease after the replace must give it that file back under its name.
class ReplaceMeetsWriterTest : public ::testing::TestWithParam<Where> { };

TEST_P(ReplaceMeetsWriterTest, TheWriterWritesIntoTheFileThatHasTheName)
{
    if (const std::string reason = StraceMissing(); !reason.empty())
        GTEST_SKIP() << reason;
    Place place;
    if (const std::string reason = place.prepare(GetParam()); !reason.empty())
        GTEST_SKIP() << WhereName(GetParam()) << ": " << reason;
    if (!NamesCanBeSwapped(place.folder))
        GTEST_SKIP() << WhereName(GetParam()) << " cannot swap names: the rename's window stays (README)";
    TempFolder aux;
    const std::string path = place.folder + "/data.bin";
    const std::string plain = PatternBytes(300 * 1024 + 5, 23);
    WriteFile(path, plain);
    const std::string trace = aux.file("trace");

    HeldCli cli({ "-e", "trace=rename,renameat,renameat2", "-e",
                    std::string("inject=rename,renameat,renameat2:delay_enter=") + kHeld },
        { path }, { std::string(kFsPassword) + "\n", place.folder, StracedEnvironment() }, trace);
    ASSERT_GT(cli.pid(), 0) << "cannot find the process strace started";
    ASSERT_TRUE(
        WaitUntil([&] { return cli.inCall(SYS_renameat) || cli.inCall(SYS_renameat2) || !cli.running(); }));
    ASSERT_TRUE(cli.running()) << "the transform ended before the replace was held: " << cli.describe();
    Process writer(kWriters[0].command(path, aux.path()));
    ASSERT_TRUE(WaitForLeaseBreak(path))
        << "the writer did not wait on the lease; transform: " << cli.describe();
    ASSERT_TRUE(cli.release()) << cli.describe();
    ASSERT_TRUE(writer.wait(30s)) << "the writer was kept waiting; transform: " << cli.describe();
    EXPECT_EQ(writer.exitCode(), 0) << writer.describe();

    EXPECT_EQ(cli.exitCode(), 1) << cli.describe();
    EXPECT_EQ(cli.err(),
        "brindlewick-cli: " + path + ": A sharing violation occurred while accessing an unnamed file.\n")
        << cli.describe();
    const std::string now = ReadFile(path);
    EXPECT_TRUE(now == plain + kExtra)
        << "the writer's bytes are not in the file that has the name ("
        << (now == ExpectedTransform(plain, kFsPassword) ? "it holds the coded old contents"
                                                         : std::to_string(now.size()) + " bytes")
        << ")";
    EXPECT_EQ(Joined(Entries(place.folder)), "[data.bin]");
}

INSTANTIATE_TEST_SUITE_P(Local, ReplaceMeetsWriterTest, ::testing::Values(Where::TestFolder, Where::Tmpfs),
    [](const auto &info) { return std::string(WhereName(info.param)); });

// A program that has the file open for writing before the transform starts
// (a log, a download) must keep its file: the transform refuses it, and
// what the program writes afterwards lands in the file.
struct HolderRow {
    const char *name;
    const char *redirect; // how the shell opens descriptor 3
    std::string (*apply)(const std::string &plain);
};

const HolderRow kHolders[] = {
    { "ForAppending", "3>>", [](const std::string &plain) { return plain + kExtra; } },
    { "ForReadingAndWriting", "3<>",
        [](const std::string &plain) { return kExtra + plain.substr(kExtra.size()); } },
};

struct HeldRow {
    HolderRow holder;
    Where where;
};

void PrintTo(const HeldRow &row, std::ostream *os)
{
    *os << row.holder.name << " on " << WhereName(row.where);
}

class HeldOpenTest : public ::testing::TestWithParam<HeldRow> { };

TEST_P(HeldOpenTest, IsRefusedAndKeepsTheLaterWrites)
{
    const HeldRow &row = GetParam();
    Place place;
    if (const std::string reason = place.prepare(row.where); !reason.empty())
        GTEST_SKIP() << WhereName(row.where) << ": " << reason;
    TempFolder aux;
    const std::string path = place.folder + "/data.bin";
    const std::string writerPath = place.writerFolder + "/data.bin";
    const std::string plain = PatternBytes(300 * 1024, 22);
    WriteFile(path, plain);
    const std::string ready = aux.file("ready");
    const std::string go = aux.file("go");

    Process holder({ "sh", "-c",
        std::string("exec ") + row.holder.redirect
            + "\"$1\" && : > \"$2\" && while [ ! -e \"$3\" ]; do sleep 0.02; done && printf '%s' \"$4\" >&3",
        "sh", writerPath, ready, go, kExtra });
    ASSERT_TRUE(WaitUntil([&] { return Exists(ready) || !holder.running(); })) << holder.describe();
    ASSERT_TRUE(holder.running()) << holder.describe();

    Process cli(CliArgv({ path }), { std::string(kFsPassword) + "\n", place.folder, {} });
    ASSERT_TRUE(cli.wait(60s)) << cli.describe();
    WriteFile(go, "");
    ASSERT_TRUE(holder.wait(20s)) << holder.describe();
    EXPECT_EQ(holder.exitCode(), 0) << holder.describe();

    EXPECT_EQ(cli.exitCode(), 1) << cli.describe();
    EXPECT_EQ(
        cli.err().rfind("brindlewick-cli: " + path + ": Cannot open source file! Try to browse it again!", 0),
        0u)
        << cli.describe();
    const std::string written = row.holder.apply(plain);
    EXPECT_TRUE(ReadFile(writerPath) == written) << "the holder's bytes are not in the file";
    EXPECT_EQ(Joined(Entries(place.writerFolder)), "[data.bin]");
}

std::vector<HeldRow> AllHeldRows()
{
    std::vector<HeldRow> rows;
    // On sshfs the holder would be another machine, which no check here can see.
    for (const Where where : { Where::TestFolder, Where::Tmpfs })
        for (const HolderRow &holder : kHolders)
            rows.push_back({ holder, where });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheStart, HeldOpenTest, ::testing::ValuesIn(AllHeldRows()), [](const auto &info) {
        return std::string(info.param.holder.name) + "On" + WhereName(info.param.where);
    });

} // namespace
