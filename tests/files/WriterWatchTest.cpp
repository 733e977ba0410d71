// The watch for other programs writing the source: refused while one has
// it open for writing, broken (and let go at once) when one opens it, and
// the size and times where no lease is allowed. Real processes, real files.
#include "files/posix/WriterWatch.h"
#include "files/FileError.h"
#include "tests/support/Processes.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

// No signal of our own for the lease, so no lease: the watch goes without.
IoFault refuseLeaseSignal(const IoCall &call)
{
    return call.op == IoOp::SetLeaseSignal ? IoFault { EINVAL } : IoFault {};
}

class WriterWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(path, "contents before");
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fstat(fd, &atStart), 0);
    }
    void TearDown() override { ::close(fd); }

    // Whether check() throws a sharing violation.
    static bool seesWriter(WriterWatch &watch, bool unchanged, const struct stat &st)
    {
        try {
            unchanged ? watch.checkUnchanged(st) : watch.check();
        } catch (const FileException &e) {
            EXPECT_EQ(e.cause(), FileCause::SharingViolation);
            return true;
        }
        return false;
    }

    // Reads the file through fd as the transform would, telling the watch.
    void readAllFor(WriterWatch &watch)
    {
        unsigned char buffer[4096];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
            watch.noteRead(buffer, static_cast<std::size_t>(n));
    }

    TempFolder dir;
    std::string path = dir.file("watched");
    int fd = -1;
    struct stat atStart { };
};

TEST_F(WriterWatchTest, RefusedWhileAnotherProcessHasTheFileOpenForWriting)
{
    ChildLock writer(path, ChildLock::OpenForWriting);
    ASSERT_TRUE(writer.held()) << writer.error();
    WriterWatch watch(fd, path);
    int error = 0;
    EXPECT_FALSE(watch.start(error));
    EXPECT_EQ(error, EAGAIN);
}

TEST_F(WriterWatchTest, NothingHappensWhileNobodyWrites)
{
    WriterWatch watch(fd, path);
    int error = 0;
    ASSERT_TRUE(watch.start(error));
    EXPECT_TRUE(watch.leased());
    // Others may read it meanwhile.
    EXPECT_EQ(ReadFile(path), "contents before");
    EXPECT_FALSE(seesWriter(watch, true, atStart));
}

// The writer's open waits for the lease; check() notices the break, lets
// go, and the writer goes on at once instead of after the kernel's timeout
// (lease-break-time, 45 s by default). The break's signal reaches this
// process and must not end it.
TEST_F(WriterWatchTest, BrokenByAWriterWhichIsLetGoAtOnce)
{
    WriterWatch watch(fd, path);
    int error = 0;
    ASSERT_TRUE(watch.start(error));
    ASSERT_TRUE(watch.leased());
    Child writer({ "/bin/sh", "-c", "printf ' and after' >> \"$0\"", path });
    ASSERT_TRUE(WaitForLeaseBreak(path));
    const auto noticed = std::chrono::steady_clock::now();
    EXPECT_TRUE(seesWriter(watch, false, atStart));
    const int status = writer.wait();
    const auto waited = std::chrono::steady_clock::now() - noticed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(waited, std::chrono::seconds(10)) << "the writer was kept waiting for the lease";
    EXPECT_EQ(ReadFile(path), "contents before and after");
    EXPECT_FALSE(watch.leased());
}

TEST_F(WriterWatchTest, TruncatingBreaksItToo)
{
    WriterWatch watch(fd, path);
    int error = 0;
    ASSERT_TRUE(watch.start(error));
    // truncate(1) opens without blocking: refused while the lease is held,
    // it tries again, and gets through once we have let go.
    Child truncator({ "/bin/sh", "-c", "until truncate -s 3 \"$0\" 2>/dev/null; do sleep 0.01; done", path });
    ASSERT_TRUE(WaitForLeaseBreak(path));
    EXPECT_TRUE(seesWriter(watch, false, atStart));
    EXPECT_EQ(truncator.wait(), 0);
    EXPECT_EQ(ReadFile(path), "con");
}

// Where no lease is allowed (here: F_SETSIG refused through the seam, as
// no lease is taken then), a write is still seen before the replace by its
// size, its times or its contents.
TEST_F(WriterWatchTest, WithoutALeaseTheSizeAndTimesTell)
{
    struct Row {
        const char *name;
        void (*write)(const std::string &path);
    } rows[] = {
        { "append", [](const std::string &p) { WriteFile(p, "contents before and more"); } },
        { "same size", [](const std::string &p) { WriteFile(p, "CONTENTS BEFORE"); } },
        { "mode only", [](const std::string &p) { ::chmod(p.c_str(), 0600); } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(path, "contents before");
        ::chmod(path.c_str(), 0644);
        struct stat st { };
        ASSERT_EQ(::fstat(fd, &st), 0);
        RecordingIo io;
        io.fault = refuseLeaseSignal;
        ScopedSysIo scoped(io);
        WriterWatch watch(fd, path);
        int error = 0;
        ASSERT_TRUE(watch.start(error));
        EXPECT_FALSE(watch.leased());
        readAllFor(watch);
        EXPECT_FALSE(seesWriter(watch, true, st));
        row.write(path);
        EXPECT_TRUE(seesWriter(watch, true, st));
    }
}

// A network filesystem may show cached or whole-second times, which match
// those at the start after another machine's write: the contents tell.
TEST_F(WriterWatchTest, WithoutALeaseTheContentsTellWhenTheTimesDoNot)
{
    RecordingIo io;
    io.fault = refuseLeaseSignal;
    ScopedSysIo scoped(io);
    WriterWatch watch(fd, path);
    int error = 0;
    ASSERT_TRUE(watch.start(error));
    readAllFor(watch);
    WriteFile(path, "CONTENTS BEFORE");
    struct stat shown { };
    ASSERT_EQ(::fstat(fd, &shown), 0); // what a stale cache would show
    EXPECT_TRUE(seesWriter(watch, true, shown));
    WriteFile(path, "contents before");
    ASSERT_EQ(::fstat(fd, &shown), 0);
    EXPECT_FALSE(seesWriter(watch, true, shown)) << "the same bytes again";
}

// A lease the kernel does not allow (a file of another owner without
// CAP_LEASE, NFS, FUSE: EACCES, EINVAL) is no reason to refuse the file.
TEST_F(WriterWatchTest, LeaseNotAllowedIsWatchedWithoutOne)
{
    for (const int refusal : { EACCES, EINVAL, ENOSYS }) {
        RecordingIo io;
        io.fault = [&](const IoCall &call) {
            return call.op == IoOp::SetLease ? IoFault { refusal } : IoFault {};
        };
        ScopedSysIo scoped(io);
        WriterWatch watch(fd, path);
        int error = 0;
        EXPECT_TRUE(watch.start(error)) << refusal;
        EXPECT_FALSE(watch.leased());
    }
}

// The digest compares what the transform read, in its buffers, with one
// read of the whole file in others: it must not depend on the cuts.
TEST(WriterWatchDigestTest, SameHoweverTheBytesAreCutAndChangedByAnyByte)
{
    const std::string bytes = PatternBytes(3 * 4096 + 13, 5);
    const auto digest = [](const std::string &data, std::size_t piece) {
        WriterWatch::Digest d;
        for (std::size_t at = 0; at < data.size(); at += piece)
            d.add(
                reinterpret_cast<const unsigned char *>(data.data()) + at, std::min(piece, data.size() - at));
        return d.value();
    };
    const std::uint64_t whole = digest(bytes, bytes.size());
    for (const std::size_t piece : { 1, 3, 7, 8, 9, 16, 4096, 4101 })
        EXPECT_EQ(digest(bytes, piece), whole) << "cut every " << piece << " bytes";

    for (const std::size_t at : { std::size_t(0), std::size_t(7), std::size_t(8), bytes.size() - 1 }) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_NE(digest(changed, 4096), whole) << "byte " << at << " changed";
    }
    // A zero byte more, or one less at the end, changes the length alone.
    EXPECT_NE(digest(bytes + std::string(1, '\0'), 4096), whole);
    std::string zeros(16, '\0');
    EXPECT_NE(digest(zeros, 8), digest(zeros.substr(0, 15), 8));
}

} // namespace
