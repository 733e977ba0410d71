// Every file call of a small transform, failed one at a time through the
// SysIo seam, and the order of the calls that make the replace safe.
#include "ExclusiveFile.h"
#include "FileError.h"
#include "FileTransform.h"
#include "RecordingIo.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kOpenSourceText[] = "Cannot open source file! Try to browse it again!";
const char kCreateTempText[] = "Cannot create temp file! Maybe there's not enough free space!";
const char kPassword[] = "sweep";

int openFdCount()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

class Refusals : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override
    {
        said.push_back(TransformRefusalMessage(refusal));
    }
    std::vector<std::string> said;
};

// One folder with a source of three buffers and, if asked, a leftover
// NetTemp.dat, so that every kind of call of the transform is made.
struct Scene {
    explicit Scene(bool leftover)
    {
        WriteFile(source, plain);
        if (leftover)
            WriteFile(temp, "left by an earlier run");
    }
    TempFolder dir;
    std::string source = dir.file("data.bin");
    std::string temp = dir.file("NetTemp.dat");
    std::string plain = PatternBytes(2 * kTransformBufferSize + 100, 3);
};

struct Result {
    std::optional<TransformResult> result; // empty when it threw
    std::vector<std::string> refusals;
    std::optional<FileException> error;
};

Result transformAt(const std::string &source, const std::string &folder, RecordingIo &io)
{
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(kPassword);
    ws.DeriveKey();
    Refusals reporter;
    Result r;
    ScopedSysIo scoped(io);
    try {
        r.result = TransformFile(source, folder, ws.m_key, reporter);
    } catch (const FileException &e) {
        r.error = e;
    }
    r.refusals = reporter.said;
    return r;
}

Result transform(const Scene &scene, RecordingIo &io)
{
    return transformAt(scene.source, scene.dir.folder(), io);
}

// What failing one call must lead to.
struct Expected {
    enum Kind { Refused, FileError, Replaced } kind;
    int error = EIO; // what the call fails with
    const char *refusal = nullptr; // Refused
    FileCause cause {}; // FileError
    bool namesTemp = false; // FileError
};

// The error each kind of call fails with once both files are open, and the
// cause the user must see for it: the test's own table, not the product's.
Expected fileErrorFor(const IoCall &call, const std::string &temp)
{
    switch (call.op) {
    case IoOp::Read:
    case IoOp::Fstat:
        return { Expected::FileError, EIO, nullptr, FileCause::HardIO, false };
    case IoOp::Write:
        return { Expected::FileError, ENOSPC, nullptr, FileCause::DiskFull, true };
    case IoOp::Fsync:
        return { Expected::FileError, EIO, nullptr, FileCause::HardIO, call.path == temp };
    case IoOp::Fchmod:
        return { Expected::FileError, EPERM, nullptr, FileCause::AccessDenied, false };
    case IoOp::Access:
        return { Expected::FileError, EACCES, nullptr, FileCause::AccessDenied, false };
    case IoOp::GetLock:
        return { Expected::FileError, ENOLCK, nullptr, FileCause::LockViolation, false };
    case IoOp::Lstat:
        return { Expected::FileError, ENOENT, nullptr, FileCause::FileNotFound, false };
    case IoOp::Rename:
        return { Expected::FileError, EXDEV, nullptr, FileCause::Generic, false };
    case IoOp::Fchown: // the owner is copied where the system allows it
        return { Expected::Replaced, EPERM };
    default:
        ADD_FAILURE() << "no expectation for " << IoOpName(call.op) << " " << call.path;
        return { Expected::Replaced };
    }
}

// Follows a run call by call and says what failing the current call must
// lead to. It looks only at the calls before, so it can decide at the
// moment of the call, in the same run.
class Phases {
public:
    explicit Phases(std::string temp)
        : m_temp(std::move(temp))
    {
    }

    // Call before at() and done() for every call.
    void enter(const IoCall &call)
    {
        if (m_phase == OpeningSource && call.path == m_temp)
            m_phase = CreatingTemp;
    }

    Expected at(const IoCall &call) const
    {
        switch (m_phase) {
        case OpeningSource:
            return { Expected::Refused, EIO, kOpenSourceText };
        case CreatingTemp:
            // Whether someone else holds a leftover is a best-effort look.
            if (isProbe(call))
                return { Expected::Replaced, EIO };
            return { Expected::Refused, EIO, kCreateTempText };
        case Copying:
            return fileErrorFor(call, m_temp);
        case Done:
            break;
        }
        // The file is replaced by now: a later failure is not reported.
        return { Expected::Replaced, EIO };
    }

    void done(const IoCall &call, long result)
    {
        if (call.op == IoOp::Open && call.path == m_temp && result >= 0)
            ((call.flags & O_CREAT) ? m_tempFd : m_probeFd) = static_cast<int>(result);
        if (call.op == IoOp::Close && call.fd == m_probeFd)
            m_probeFd = -1;
        // The last step of claiming the temporary file.
        if (m_phase == CreatingTemp && call.op == IoOp::GetLock && call.fd == m_tempFd)
            m_phase = Copying;
        if (call.op == IoOp::Rename)
            m_phase = Done;
    }

private:
    bool isProbe(const IoCall &call) const
    {
        if (call.op == IoOp::Open)
            return call.path == m_temp && !(call.flags & O_CREAT);
        return call.fd >= 0 && call.fd == m_probeFd;
    }

    enum { OpeningSource, CreatingTemp, Copying, Done } m_phase = OpeningSource;
    std::string m_temp;
    int m_probeFd = -1;
    int m_tempFd = -1;
};

class IoSweepTest : public ::testing::TestWithParam<bool> { };

TEST_P(IoSweepTest, FailingAnyCallBeforeTheReplaceReportsItsCauseAndKeepsTheSource)
{
    const bool leftover = GetParam();
    std::size_t total = 0;
    {
        Scene scene(leftover);
        RecordingIo io;
        ASSERT_EQ(transform(scene, io).result, TransformResult::Replaced);
        total = io.calls.size();
    }
    ASSERT_GT(total, 20u);
    int replacedAfterFailure = 0;

    for (std::size_t n = 1; n <= total; ++n) {
        Scene scene(leftover);
        const std::string coded = ExpectedTransform(scene.plain, kPassword);
        const std::string leftoverBefore = leftover ? ReadFile(scene.temp) : std::string();
        Phases phases(scene.temp);
        std::optional<Expected> expected;
        std::string failed;
        RecordingIo io;
        io.fault = [&](const IoCall &call) {
            if (call.index != static_cast<int>(n))
                return IoFault {};
            phases.enter(call);
            expected = phases.at(call);
            failed = std::string(IoOpName(call.op)) + " " + call.path;
            return IoFault { expected->error };
        };
        io.after = [&](const IoCall &call, long result) {
            if (call.index != static_cast<int>(n))
                phases.enter(call);
            phases.done(call, result);
        };
        const int fdsBefore = openFdCount();
        const Result r = transform(scene, io);
        ASSERT_TRUE(expected.has_value()) << "call " << n << " was never made";
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(total) + " failed: " + failed);
        EXPECT_EQ(openFdCount(), fdsBefore) << "a file was left open";

        switch (expected->kind) {
        case Expected::Refused:
            EXPECT_FALSE(r.error.has_value()) << r.error->message();
            EXPECT_EQ(r.result, TransformResult::Refused);
            ASSERT_EQ(r.refusals.size(), 1u);
            EXPECT_EQ(r.refusals[0], expected->refusal);
            EXPECT_TRUE(ReadFile(scene.source) == scene.plain) << "the source changed";
            if (expected->refusal == std::string(kOpenSourceText)) {
                // Nothing at all is touched.
                if (leftover)
                    EXPECT_EQ(ReadFile(scene.temp), leftoverBefore);
                else
                    EXPECT_FALSE(Exists(scene.temp));
            }
            break;
        case Expected::FileError:
            ASSERT_TRUE(r.error.has_value()) << "no file error reported";
            EXPECT_TRUE(r.refusals.empty());
            EXPECT_EQ(r.error->cause(), expected->cause);
            EXPECT_EQ(
                r.error->message(), FileErrorMessage(expected->cause, expected->namesTemp ? scene.temp : ""));
            EXPECT_TRUE(ReadFile(scene.source) == scene.plain) << "the source changed";
            break;
        case Expected::Replaced:
            EXPECT_FALSE(r.error.has_value()) << r.error->message();
            EXPECT_EQ(r.result, TransformResult::Replaced);
            EXPECT_TRUE(ReadFile(scene.source) == coded);
            EXPECT_FALSE(Exists(scene.temp));
            ++replacedAfterFailure;
            break;
        }
    }
    // The folder flush and the closes come after the rename.
    EXPECT_GE(replacedAfterFailure, 3);
}

TEST_P(IoSweepTest, InterruptedAndShortCallsAreRetried)
{
    const bool leftover = GetParam();
    for (const IoFault fault : { IoFault { EINTR }, IoFault { .shortWrite = true } }) {
        Scene scene(leftover);
        RecordingIo io;
        int faults = 0;
        int dataCalls = 0;
        io.fault = [&](const IoCall &call) {
            const bool data = call.op == IoOp::Write || (fault.error == EINTR && call.op == IoOp::Read);
            // Every other data call, so that each one hit is retried and goes on.
            if (data && ++dataCalls % 2 == 1) {
                ++faults;
                return fault;
            }
            return IoFault {};
        };
        const Result r = transform(scene, io);
        ASSERT_FALSE(r.error.has_value()) << r.error->message();
        EXPECT_EQ(r.result, TransformResult::Replaced);
        EXPECT_GT(faults, 2);
        EXPECT_TRUE(ReadFile(scene.source) == ExpectedTransform(scene.plain, kPassword));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, IoSweepTest, ::testing::Values(false, true),
    [](const auto &info) { return info.param ? "LeftoverNetTempDat" : "CleanFolder"; });

// The order that makes the replace safe: the data is on disk before the
// name moves, the source is held until the name has moved, and the folder
// is flushed after.
TEST(ReplaceOrderTest, FlushThenRenameWhileHeldThenFolderFlushThenClose)
{
    Scene scene(false);
    RecordingIo io;
    bool heldAtRename = false;
    io.before = [&](const IoCall &call) {
        if (call.op != IoOp::Rename)
            return;
        // Another opener must still be kept out of the source.
        const int fd = ::open(scene.source.c_str(), O_RDONLY | O_CLOEXEC);
        heldAtRename = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
    };
    ASSERT_EQ(transform(scene, io).result, TransformResult::Replaced);
    EXPECT_TRUE(heldAtRename);

    const auto &calls = io.calls;
    auto find = [&](auto predicate) {
        const auto it = std::find_if(calls.begin(), calls.end(), predicate);
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    };
    const std::string folder = scene.dir.path();
    const int lastWrite = [&] {
        int last = -1;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].op == IoOp::Write)
                last = static_cast<int>(i);
        return last;
    }();
    const int chmodTemp = find([&](const IoCall &c) { return c.op == IoOp::Fchmod && c.path == scene.temp; });
    const int flushTemp = find([&](const IoCall &c) { return c.op == IoOp::Fsync && c.path == scene.temp; });
    const int rename = find([&](const IoCall &c) {
        return c.op == IoOp::Rename && c.path == scene.temp && c.to == scene.source;
    });
    const int flushFolder = find([&](const IoCall &c) { return c.op == IoOp::Fsync && c.path == folder; });
    const int closeSource
        = find([&](const IoCall &c) { return c.op == IoOp::Close && c.path == scene.source; });
    const int closeTemp = find([&](const IoCall &c) { return c.op == IoOp::Close && c.path == scene.temp; });
    std::string trace;
    for (const IoCall &c : calls)
        trace += std::string(IoOpName(c.op)) + " " + c.path + "\n";
    SCOPED_TRACE(trace);

    ASSERT_GE(lastWrite, 0);
    ASSERT_GE(rename, 0);
    EXPECT_LT(lastWrite, chmodTemp);
    EXPECT_LT(chmodTemp, flushTemp);
    EXPECT_LT(flushTemp, rename);
    EXPECT_LT(rename, flushFolder);
    EXPECT_LT(flushFolder, closeSource);
    EXPECT_LT(flushFolder, closeTemp);
    // Exactly one flush of the data and one rename: no retries, no second name.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                  [&](const IoCall &c) { return c.op == IoOp::Fsync && c.path == scene.temp; }),
        1);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const IoCall &c) { return c.op == IoOp::Rename; }), 1);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const IoCall &c) { return c.op == IoOp::Unlink; }), 0);
}

TEST(ReplaceOrderTest, FailedFlushIsFinal)
{
    Scene scene(false);
    RecordingIo io;
    int flushes = 0;
    io.fault = [&](const IoCall &call) {
        if (call.op == IoOp::Fsync && call.path == scene.temp) {
            ++flushes;
            return IoFault { EIO };
        }
        return IoFault {};
    };
    const Result r = transform(scene, io);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->cause(), FileCause::HardIO);
    EXPECT_EQ(flushes, 1) << "a failed fsync must not be retried";
    EXPECT_EQ(
        std::count_if(io.calls.begin(), io.calls.end(), [](const IoCall &c) { return c.op == IoOp::Rename; }),
        0);
}

} // namespace

namespace {

// A source large enough for several write-back chunks (plus a part chunk).
struct LargeScene {
    LargeScene() { WriteFile(source, plain); }
    TempFolder dir;
    std::string source = dir.file("large.bin");
    std::string temp = dir.file("NetTemp.dat");
    std::string plain = PatternBytes(3 * 8 * 1024 * 1024 + 1000, 5);
};

Result transformLarge(const LargeScene &scene, RecordingIo &io)
{
    return transformAt(scene.source, scene.dir.folder(), io);
}

// Write-back runs during the loop, so that the final fsync has little left
// to do and a window answering between buffers does not hang at the end.
TEST(WritebackTest, StartsDuringTheLoopAndLeavesTheFinalFsync)
{
    LargeScene scene;
    RecordingIo io;
    const Result r = transformLarge(scene, io);
    ASSERT_EQ(r.result, TransformResult::Replaced);
    EXPECT_TRUE(ReadFile(scene.source) == ExpectedTransform(scene.plain, kPassword));

    const auto &calls = io.calls;
    const auto firstRange
        = std::find_if(calls.begin(), calls.end(), [](const IoCall &c) { return c.op == IoOp::SyncRange; });
    ASSERT_NE(firstRange, calls.end());
    EXPECT_EQ(firstRange->path, scene.temp);
    // Some data is still to be written after the first write-back starts.
    EXPECT_TRUE(std::any_of(firstRange, calls.end(), [](const IoCall &c) { return c.op == IoOp::Write; }));
    const auto finalFsync = std::find_if(calls.begin(), calls.end(),
        [&](const IoCall &c) { return c.op == IoOp::Fsync && c.path == scene.temp; });
    ASSERT_NE(finalFsync, calls.end());
    EXPECT_LT(firstRange - calls.begin(), finalFsync - calls.begin());
}

struct WritebackFailure {
    const char *name;
    int error;
    bool replaced; // a filesystem without ranged write-back is left to fsync
    FileCause cause;
};

void PrintTo(const WritebackFailure &f, std::ostream *os)
{
    *os << f.name;
}

class WritebackFailureTest : public ::testing::TestWithParam<WritebackFailure> { };

TEST_P(WritebackFailureTest, IsFinalOrFallsBackToFsync)
{
    const WritebackFailure &f = GetParam();
    LargeScene scene;
    RecordingIo io;
    int ranges = 0;
    io.fault = [&](const IoCall &call) {
        if (call.op == IoOp::SyncRange && ++ranges == 2)
            return IoFault { f.error };
        return IoFault {};
    };
    const Result r = transformLarge(scene, io);
    if (f.replaced) {
        ASSERT_EQ(r.result, TransformResult::Replaced);
        EXPECT_EQ(ranges, 2) << "no further ranged write-back after the filesystem refused it";
        EXPECT_TRUE(ReadFile(scene.source) == ExpectedTransform(scene.plain, kPassword));
        return;
    }
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->cause(), f.cause);
    EXPECT_EQ(r.error->fileName(), scene.temp);
    EXPECT_TRUE(ReadFile(scene.source) == scene.plain);
    EXPECT_EQ(
        std::count_if(io.calls.begin(), io.calls.end(), [](const IoCall &c) { return c.op == IoOp::Rename; }),
        0);
}

INSTANTIATE_TEST_SUITE_P(Errors, WritebackFailureTest,
    ::testing::Values(WritebackFailure { "HardwareError", EIO, false, FileCause::HardIO },
        WritebackFailure { "DiskFull", ENOSPC, false, FileCause::DiskFull },
        WritebackFailure { "NotSupported", EINVAL, true, FileCause::Generic },
        WritebackFailure { "NoSuchCall", ENOSYS, true, FileCause::Generic }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
