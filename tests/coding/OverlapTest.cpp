// A file large enough to be written on a second thread fails, cancels and
// ends as a file written on one thread does: the same messages for the
// same failed call, raised in the same order, nothing left behind, and the
// writing thread passes the ending signals on.
#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "files/posix/SignalCleanup.h"
#include "files/posix/WriterThread.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kPassword[] = "overlap";

// The first call of op numbered nth (1-based) fails with error.
struct Fault {
    IoOp op;
    int nth;
    int error;
};

struct Ran {
    TransformResult result = TransformResult::Refused;
    bool threw = false;
    FileCause cause = FileCause::Generic;
    int osError = 0;
    std::string message;
    int writes = 0;
};

class NullReporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal) override { ++refusals; }
    int refusals = 0;
};

class CancelAt : public TransformProgress {
public:
    explicit CancelAt(int call)
        : m_call(call)
    {
    }
    bool OnProgress(std::uint64_t, std::uint64_t) override { return ++m_calls != m_call; }

private:
    int m_call;
    int m_calls = 0;
};

// A memory-backed folder when there is one: the large file is written once
// per case.
std::string FastBase()
{
    if (access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

class OverlapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWriterThread(true);
        ws.SetUp();
        ws.SetPassword(kPassword);
        ws.DeriveKey();
    }
    void TearDown() override
    {
        ws.WipeSecrets();
        SetWriterThread(false);
    }

    // A file of zeros (sparse: cheap to make and to read) of size bytes.
    void makeZeros(std::size_t size)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }

    Ran run(const std::vector<Fault> &faults, int cancelAt = 0)
    {
        RecordingIo io;
        std::vector<int> seen(faults.size(), 0);
        std::mutex lock;
        // Reads of the source, every other call on the temporary file.
        const std::string temp = dir.folder() + kTempFileName;
        io.fault = [&](const IoCall &call) {
            const std::lock_guard<std::mutex> guard(lock);
            for (std::size_t i = 0; i < faults.size(); ++i) {
                if (faults[i].op == call.op && call.path == (call.op == IoOp::Read ? path : temp)
                    && ++seen[i] == faults[i].nth)
                    return IoFault { faults[i].error };
            }
            return IoFault {};
        };
        Ran ran;
        NullReporter reporter;
        CancelAt progress(cancelAt);
        {
            ScopedSysIo scoped(io);
            try {
                ran.result = TransformFile(path, dir.folder(), ws.m_key, reporter, &progress);
            } catch (const FileException &e) {
                ran.threw = true;
                ran.cause = e.cause();
                ran.osError = e.osError();
                ran.message = e.message();
            }
        }
        for (const IoCall &call : io.calls)
            ran.writes += call.op == IoOp::Write && !IsLockPath(call.path); // the lock's own write aside
        return ran;
    }

    // Whether the path still holds size zero bytes and nothing else is left.
    void expectUntouched(std::size_t size)
    {
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "f" });
        const std::string now = ReadFile(path);
        EXPECT_EQ(now.size(), size);
        EXPECT_EQ(now.find_first_not_of('\0'), std::string::npos) << "the source was changed";
    }

    KeyWorkspace ws {};
    TempFolder dir { FastBase() };
    std::string path = dir.file("f");
};

// Past two chunks of write-back (8 MiB each), under the second thread's size.
const std::size_t kSmall = 17 * 1024 * 1024 + 100;
const std::size_t kLarge = kOverlapMinimum + 3 * kTransformBufferSize + 100;

struct FaultCase {
    const char *name;
    std::vector<Fault> faults;
};

void PrintTo(const FaultCase &row, std::ostream *os)
{
    *os << row.name;
}

class OverlapFaultTest : public OverlapTest, public ::testing::WithParamInterface<FaultCase> { };

// The same faults on a file of a few buffers (one thread) and on a large
// one (two) give the same failure; the source is as it was.
TEST_P(OverlapFaultTest, FailsAsOneThreadDoes)
{
    const FaultCase &row = GetParam();
    makeZeros(kSmall);
    const Ran small = run(row.faults);
    ASSERT_TRUE(small.threw) << "the fault did not fail the small file";
    expectUntouched(kSmall);

    makeZeros(kLarge);
    const Ran large = run(row.faults);
    ASSERT_TRUE(large.threw) << "the large file did not fail";
    EXPECT_EQ(large.cause, small.cause);
    EXPECT_EQ(large.osError, small.osError);
    EXPECT_EQ(large.message, small.message);
    expectUntouched(kLarge);
}

INSTANTIATE_TEST_SUITE_P(Faults, OverlapFaultTest,
    ::testing::Values(FaultCase { "SecondWriteFails", { { IoOp::Write, 2, ENOSPC } } },
        FaultCase { "ThirdReadFails", { { IoOp::Read, 3, EIO } } },
        // The read of buffer 3 runs while buffer 2 is written: the write's
        // failure still comes first, as when the read came after it.
        FaultCase {
            "WriteFailsWhileTheNextReadFailsToo", { { IoOp::Write, 2, EDQUOT }, { IoOp::Read, 3, EIO } } },
        FaultCase { "WriteBackFails", { { IoOp::SyncRange, 1, EIO } } },
        FaultCase { "FinalFlushFails", { { IoOp::Fsync, 1, EIO } } }),
    [](const auto &info) { return info.param.name; });

TEST_F(OverlapTest, CancelStopsBeforeTheNextWriteAndLeavesNothing)
{
    for (const std::size_t size : { kSmall, kLarge }) {
        makeZeros(size);
        const Ran ran = run({}, 2);
        EXPECT_FALSE(ran.threw) << ran.message;
        EXPECT_EQ(ran.result, TransformResult::Cancelled) << size;
        EXPECT_EQ(ran.writes, 2) << "a buffer was written after the cancel (" << size << " bytes)";
        expectUntouched(size);
    }
}

// Every write of a large file runs on one other thread; an ending signal
// aimed at that thread in the middle of a write (tgkill) is passed on to
// the thread that holds the signals, and neither ends the process nor
// breaks the write: the file comes out right, the signal waits to be taken.
TEST_F(OverlapTest, WritesOnAnotherThreadWhichPassesItsEndingSignalsOn)
{
    struct statfs st { };
    if (statfs(dir.path().c_str(), &st) != 0 || st.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs at /dev/shm: a large file is written on one thread elsewhere";
    makeZeros(kLarge);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HoldEndingSignals();
        const pid_t mainThread = gettid();
        RecordingIo io;
        std::mutex lock;
        std::set<pid_t> writers;
        io.before = [&](const IoCall &call) {
            if (call.op != IoOp::Write || IsLockPath(call.path))
                return;
            const std::lock_guard<std::mutex> guard(lock);
            if (writers.insert(gettid()).second)
                tgkill(getpid(), gettid(), SIGTERM);
        };
        NullReporter reporter;
        TransformResult result;
        {
            ScopedSysIo scoped(io);
            result = TransformFile(path, dir.folder(), ws.m_key, reporter);
        }
        if (result != TransformResult::Replaced)
            _exit(3);
        if (writers.size() != 1 || writers.count(mainThread) != 0)
            _exit(4);
        pollfd ready { EndingSignalDescriptor(), POLLIN, 0 };
        poll(&ready, 1, 10000);
        _exit(EndingSignalCame() == SIGTERM ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << strsignal(WTERMSIG(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not replaced; 4: not written on one other thread; 5: the "
                                         "signal did not come to the main thread";

    const std::string now = ReadFile(path);
    ASSERT_EQ(now.size(), kLarge);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < now.size(); ++i)
        wrong += static_cast<unsigned char>(now[i]) != ws.m_key[i % KEY_SIZE];
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "f" });
}

} // namespace
