// Every file call of a small transform, failed one at a time through the
// SysIo seam, and the order of the calls that make the replace safe.
#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "files/posix/ExclusiveFile.h"
#include "tests/support/Processes.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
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

// An ACL in its extended-attribute form: owner rw, user 65534 r, owning
// group r, mask r, others nothing.
std::string sampleAcl()
{
    return AclXattr({ { 0x01, 6 }, { 0x02, 4, 65534 }, { 0x04, 4 }, { 0x10, 4 }, { 0x20, 0 } });
}

enum class SceneKind {
    CleanFolder,
    LeftoverNetTempDat,
    WorkFolderOnAnotherFilesystem, // the rename crosses filesystems
    ExchangeRefused, // as on FUSE: the names cannot be swapped, only renamed
};

// One folder with a source of three buffers, an ACL and a user attribute
// and, if asked, a leftover NetTemp.dat, so that every kind of call of the
// transform is made.
struct Scene {
    explicit Scene(SceneKind kind)
        : kind(kind)
    {
        WriteFile(source, plain);
        ::chmod(source.c_str(), 0640);
        if (kind == SceneKind::LeftoverNetTempDat)
            WriteFile(temp, "left by an earlier run");
        if (kind == SceneKind::WorkFolderOnAnotherFilesystem)
            work = std::make_unique<TempFolder>("/dev/shm");
        attributes = ::setxattr(source.c_str(), "user.comment", "kept", 4, 0) == 0
            && ::setxattr(source.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    }
    std::string folder() const { return work ? work->folder() : dir.folder(); }
    // The fault the filesystem itself gives this call, if any.
    IoFault refusal(const IoCall &call) const
    {
        return kind == SceneKind::ExchangeRefused && call.op == IoOp::Exchange ? IoFault { EINVAL }
                                                                               : IoFault {};
    }
    // Why this scene cannot be made here, or "".
    std::string missing() const
    {
        if (!attributes)
            return "the filesystem of $TMPDIR takes no ACL or user attribute";
        struct stat a {
        }, b {};
        if (work
            && (::stat(dir.path().c_str(), &a) != 0 || ::stat(work->path().c_str(), &b) != 0
                || a.st_dev == b.st_dev))
            return "/dev/shm is not another filesystem than $TMPDIR";
        return {};
    }
    // The names in both folders other than the source and the leftover.
    std::vector<std::string> strays() const
    {
        std::vector<std::string> found;
        for (const std::string &name : NamesIn(dir.path()))
            if (dir.file(name) != source && dir.file(name) != temp)
                found.push_back(name);
        if (work)
            for (const std::string &name : NamesIn(work->path()))
                found.push_back(work->file(name));
        return found;
    }

    SceneKind kind;
    TempFolder dir;
    std::unique_ptr<TempFolder> work;
    std::string source = dir.file("data.bin");
    std::string temp = dir.file("NetTemp.dat");
    std::string plain = PatternBytes(2 * kTransformBufferSize + 100, 3);
    std::string acl = sampleAcl();
    bool attributes = false;
};

std::string attributeOf(const std::string &path, const char *name)
{
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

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
    return transformAt(scene.source, scene.folder(), io);
}

// What failing one call must lead to.
struct Expected {
    enum Kind {
        Refused,
        FileError,
        Replaced,
        ReplacedButReported, // a failure after the rename: the file is new, the run failed
    } kind;
    int error = EIO; // what the call fails with
    const char *refusal = nullptr; // Refused
    FileCause cause {}; // FileError
    std::string names = {}; // FileError: the file %1 names, "" for an unnamed file
};

bool isTempPath(const std::string &path)
{
    const auto slash = path.rfind('/');
    return path.compare(slash + 1, 11, "NetTemp.dat") == 0;
}

// The error each kind of call fails with once both files are open, and the
// cause the user must see for it: the test's own table, not the product's.
Expected fileErrorFor(const IoCall &call, const std::string &source)
{
    const auto error = [](int e, FileCause cause, std::string names = {}) {
        return Expected { Expected::FileError, e, nullptr, cause, std::move(names) };
    };
    const Expected replaced { Expected::Replaced, EIO };
    switch (call.op) {
    case IoOp::Read:
    case IoOp::Pread:
    case IoOp::Fstat:
    case IoOp::GetLease:
    case IoOp::ListXattr:
    case IoOp::GetXattr:
    case IoOp::RemoveXattr:
    case IoOp::Fchmod:
    case IoOp::Open: // the second temporary file, beside the source
    case IoOp::Flock:
        return error(EIO, FileCause::HardIO);
    case IoOp::Write:
        return error(ENOSPC, FileCause::DiskFull, call.path);
    case IoOp::Fsync:
        return error(EIO, FileCause::HardIO, isTempPath(call.path) ? call.path : "");
    case IoOp::SetXattr:
        // An ACL that cannot be copied narrows the file instead.
        if (call.attribute == "system.posix_acl_access")
            return Expected { Expected::Replaced, EIO };
        return error(EIO, FileCause::HardIO);
    case IoOp::Access:
        return error(EACCES, FileCause::AccessDenied);
    case IoOp::Rename:
    case IoOp::Exchange:
        return error(EACCES, FileCause::AccessDenied);
    case IoOp::GetLock:
        return error(ENOLCK, FileCause::LockViolation);
    case IoOp::Lstat:
        // The folder's sticky bit is a best-effort early look.
        if (call.path != source && !isTempPath(call.path))
            return replaced;
        return error(ENOENT, FileCause::FileNotFound);
    case IoOp::Fchown: // the owner is copied where the system allows it
        return { Expected::Replaced, EPERM };
    case IoOp::GetInodeFlags: // a best-effort early look; the access checks follow
        return replaced;
    default:
        ADD_FAILURE() << "no expectation for " << IoOpName(call.op) << " " << call.path;
        return replaced;
    }
}

// Follows a run call by call and says what failing the current call must
// lead to. It looks only at the calls before, so it can decide at the
// moment of the call, in the same run.
class Phases {
public:
    explicit Phases(std::string source)
        : m_source(std::move(source))
    {
    }

    // Call before at() and done() for every call.
    void enter(const IoCall &call)
    {
        if (m_phase == OpeningSource && call.op == IoOp::Open && (call.flags & O_CREAT)
            && !IsLockPath(call.path))
            m_phase = CreatingTemp;
    }

    Expected at(const IoCall &call) const
    {
        switch (m_phase) {
        case OpeningSource:
            // Without its own signal no lease is taken: the times still tell.
            // Not knowing the filesystem, the contents are compared as well.
            if (call.op == IoOp::SetLeaseSignal || call.op == IoOp::Fstatfs)
                return { Expected::Replaced, EIO };
            // The look at the folders' flags is a best-effort early one.
            if ((call.op == IoOp::Open && (call.flags & O_DIRECTORY))
                || ((call.op == IoOp::GetInodeFlags || call.op == IoOp::Close) && call.path != m_source))
                return { Expected::Replaced, EIO };
            // A lock that cannot be made leaves the file to the steps after.
            if (IsLockPath(call.path))
                return { Expected::Replaced, EIO };
            // Another program has the file open for writing.
            if (call.op == IoOp::SetLease)
                return { Expected::Refused, EAGAIN, kOpenSourceText };
            return { Expected::Refused, EIO, kOpenSourceText };
        case CreatingTemp:
            return { Expected::Refused, EIO, kCreateTempText };
        case Copying:
            return fileErrorFor(call, m_source);
        case Swapped:
            // The look at the lease after the swap: swapped back, the source kept.
            if (call.op == IoOp::GetLease)
                return Expected { Expected::FileError, EIO, nullptr, FileCause::HardIO };
            ADD_FAILURE() << "no expectation after the swap for " << IoOpName(call.op);
            break;
        case Done:
            // The renames may not last: the run fails, the file is new.
            if (call.op == IoOp::Fsync && !isTempPath(call.path))
                return Expected { Expected::ReplacedButReported, EIO, nullptr, FileCause::HardIO };
            break;
        }
        // The file is replaced by now: a later failure is not reported.
        return { Expected::Replaced, EIO };
    }

    // Whether a failure of this call may leave a temporary file behind: only
    // the removal of the first one after a move across filesystems, or of
    // the old file under the temporary name after a swap.
    bool mayLeaveTemp(const IoCall &call) const
    {
        return m_phase == Done && (call.op == IoOp::Lstat || call.op == IoOp::Unlink);
    }

    void done(const IoCall &call, long result)
    {
        if (call.op == IoOp::Open && (call.flags & O_CREAT) && result >= 0 && m_tempFd < 0
            && !IsLockPath(call.path))
            m_tempFd = static_cast<int>(result);
        // The last step of claiming the temporary file.
        if (m_phase == CreatingTemp && call.op == IoOp::GetLock && call.fd == m_tempFd)
            m_phase = Copying;
        if (call.op == IoOp::Rename && result == 0)
            m_phase = Done;
        if (call.op == IoOp::Exchange && result == 0)
            m_phase = Swapped;
        if (m_phase == Swapped && call.op == IoOp::GetLease && result >= 0)
            m_phase = Done;
    }

private:
    enum { OpeningSource, CreatingTemp, Copying, Swapped, Done } m_phase = OpeningSource;
    std::string m_source;
    int m_tempFd = -1;
};

class IoSweepTest : public ::testing::TestWithParam<SceneKind> { };

TEST_P(IoSweepTest, FailingAnyCallBeforeTheReplaceReportsItsCauseAndKeepsTheSource)
{
    const SceneKind kind = GetParam();
    std::size_t total = 0;
    {
        Scene scene(kind);
        if (const std::string reason = scene.missing(); !reason.empty())
            GTEST_SKIP() << reason;
        RecordingIo io;
        io.fault = [&](const IoCall &call) { return scene.refusal(call); };
        ASSERT_EQ(transform(scene, io).result, TransformResult::Replaced);
        total = io.calls.size();
        EXPECT_EQ(attributeOf(scene.source, "user.comment"), "kept");
        EXPECT_EQ(attributeOf(scene.source, "system.posix_acl_access"), scene.acl);
        EXPECT_TRUE(scene.strays().empty());
    }
    ASSERT_GT(total, 20u);
    int replacedAfterFailure = 0;
    int flushReported = 0;

    for (std::size_t n = 1; n <= total; ++n) {
        Scene scene(kind);
        const std::string coded = ExpectedTransform(scene.plain, kPassword);
        const std::string leftoverBefore = kind == SceneKind::LeftoverNetTempDat ? ReadFile(scene.temp) : "";
        Phases phases(scene.source);
        std::optional<Expected> expected;
        std::string failed;
        bool mayLeaveTemp = false;
        RecordingIo io;
        io.fault = [&](const IoCall &call) {
            if (call.index != static_cast<int>(n))
                return scene.refusal(call);
            phases.enter(call);
            // Refused anyway: the rename follows.
            expected
                = scene.refusal(call).error != 0 ? Expected { Expected::Replaced, EINVAL } : phases.at(call);
            mayLeaveTemp = phases.mayLeaveTemp(call);
            failed = std::string(IoOpName(call.op)) + " " + call.path + " " + call.attribute;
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
        if (!mayLeaveTemp) {
            for (const std::string &stray : scene.strays())
                ADD_FAILURE() << stray << " was left behind";
        }
        if (kind == SceneKind::LeftoverNetTempDat) {
            EXPECT_EQ(ReadFile(scene.temp), leftoverBefore) << "the leftover was touched";
        } else if (expected->kind != Expected::Replaced) {
            EXPECT_FALSE(Exists(scene.temp));
        }

        switch (expected->kind) {
        case Expected::Refused:
            EXPECT_FALSE(r.error.has_value()) << r.error->message();
            EXPECT_EQ(r.result, TransformResult::Refused);
            ASSERT_EQ(r.refusals.size(), 1u);
            EXPECT_EQ(r.refusals[0], expected->refusal);
            EXPECT_TRUE(ReadFile(scene.source) == scene.plain) << "the source changed";
            break;
        case Expected::FileError:
            ASSERT_TRUE(r.error.has_value()) << "no file error reported";
            EXPECT_TRUE(r.refusals.empty());
            EXPECT_EQ(r.error->cause(), expected->cause);
            EXPECT_EQ(r.error->message(), FileErrorMessage(expected->cause, expected->names));
            EXPECT_TRUE(ReadFile(scene.source) == scene.plain) << "the source changed";
            break;
        case Expected::ReplacedButReported:
            ASSERT_TRUE(r.error.has_value()) << "a failed folder flush was not reported";
            EXPECT_EQ(r.error->cause(), expected->cause);
            EXPECT_EQ(r.error->message(), FileErrorMessage(expected->cause, ""));
            EXPECT_NE(r.error->reason().find("was replaced"), std::string::npos) << r.error->reason();
            EXPECT_TRUE(ReadFile(scene.source) == coded) << "the file was not replaced";
            ++flushReported;
            break;
        case Expected::Replaced: {
            EXPECT_FALSE(r.error.has_value()) << r.error->message();
            EXPECT_EQ(r.result, TransformResult::Replaced);
            EXPECT_TRUE(ReadFile(scene.source) == coded);
            EXPECT_EQ(attributeOf(scene.source, "user.comment"), "kept");
            // The ACL is kept or, where it could not be copied, the owning
            // group gets what it had under it (r), not the mask's more.
            const std::string acl = attributeOf(scene.source, "system.posix_acl_access");
            if (acl != scene.acl) {
                EXPECT_EQ(acl, "<none>");
                EXPECT_EQ(ModeOf(scene.source) & ~0640u, 0u) << std::oct << ModeOf(scene.source);
            }
            ++replacedAfterFailure;
            break;
        }
        }
    }
    // The closes come after the rename, and the folder flush.
    EXPECT_GE(replacedAfterFailure, 3);
    EXPECT_GE(flushReported, 1);
}

TEST_P(IoSweepTest, InterruptedAndShortCallsAreRetried)
{
    for (const IoFault fault : { IoFault { EINTR }, IoFault { .shortWrite = true } }) {
        Scene scene(GetParam());
        if (const std::string reason = scene.missing(); !reason.empty())
            GTEST_SKIP() << reason;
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

INSTANTIATE_TEST_SUITE_P(Scenes, IoSweepTest,
    ::testing::Values(SceneKind::CleanFolder, SceneKind::LeftoverNetTempDat,
        SceneKind::WorkFolderOnAnotherFilesystem, SceneKind::ExchangeRefused),
    [](const auto &info) {
        switch (info.param) {
        case SceneKind::CleanFolder:
            return "CleanFolder";
        case SceneKind::LeftoverNetTempDat:
            return "LeftoverNetTempDat";
        case SceneKind::ExchangeRefused:
            return "ExchangeRefused";
        case SceneKind::WorkFolderOnAnotherFilesystem:
            break;
        }
        return "WorkFolderOnAnotherFilesystem";
    });

// The order that makes the replace safe: the data is on disk before the
// name moves, the source is held until the name has moved, and the folder
// is flushed after.
TEST(ReplaceOrderTest, FlushThenRenameWhileHeldThenFolderFlushThenClose)
{
    Scene scene(SceneKind::ExchangeRefused);
    RecordingIo io;
    io.fault = [&](const IoCall &call) { return scene.refusal(call); };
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
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                  [](const IoCall &c) { return c.op == IoOp::Unlink && !IsLockPath(c.path); }),
        0);
    // The lock beside the source is made before the temporary file and
    // removed only after the source is let go.
    const int makeLock = find(
        [](const IoCall &c) { return (c.op == IoOp::Symlink || c.op == IoOp::Open) && IsLockPath(c.path); });
    const int makeTemp = find([&](const IoCall &c) { return c.op == IoOp::Open && c.path == scene.temp; });
    const int removeLock = find([](const IoCall &c) { return c.op == IoOp::Unlink && IsLockPath(c.path); });
    ASSERT_GE(makeLock, 0);
    EXPECT_LT(makeLock, makeTemp);
    EXPECT_LT(closeSource, removeLock);
    EXPECT_LT(closeTemp, removeLock);
}

// Where the names can be swapped: the data is on disk before the swap, the
// source is held through it and through the look at the lease after it,
// and only then is the old file, now under the temporary name, removed.
TEST(ReplaceOrderTest, FlushThenSwapWhileHeldThenLeaseThenOldRemovedThenFolderFlush)
{
    Scene scene(SceneKind::CleanFolder);
    if (!NamesCanBeSwapped(scene.dir.path()))
        GTEST_SKIP() << "the filesystem of $TMPDIR cannot swap names (renameat2 RENAME_EXCHANGE)";
    RecordingIo io;
    bool heldAtSwap = false;
    io.before = [&](const IoCall &call) {
        if (call.op != IoOp::Exchange)
            return;
        const int fd = ::open(scene.source.c_str(), O_RDONLY | O_CLOEXEC);
        heldAtSwap = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
    };
    ASSERT_EQ(transform(scene, io).result, TransformResult::Replaced);
    EXPECT_TRUE(heldAtSwap);
    EXPECT_TRUE(ReadFile(scene.source) == ExpectedTransform(scene.plain, kPassword));
    EXPECT_EQ(NamesIn(scene.dir.path()), std::vector<std::string> { "data.bin" });

    const auto &calls = io.calls;
    std::string trace;
    for (const IoCall &c : calls)
        trace += std::string(IoOpName(c.op)) + " " + c.path + "\n";
    SCOPED_TRACE(trace);
    auto find = [&](int from, auto predicate) {
        const auto it = std::find_if(calls.begin() + from, calls.end(), predicate);
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    };
    const int flushTemp
        = find(0, [&](const IoCall &c) { return c.op == IoOp::Fsync && c.path == scene.temp; });
    const int swap = find(0, [&](const IoCall &c) {
        return c.op == IoOp::Exchange && c.path == scene.temp && c.to == scene.source;
    });
    ASSERT_GE(swap, 0);
    const int leaseAfter = find(swap, [](const IoCall &c) { return c.op == IoOp::GetLease; });
    const int removeOld
        = find(swap, [&](const IoCall &c) { return c.op == IoOp::Unlink && c.path == scene.temp; });
    const int flushFolder
        = find(0, [&](const IoCall &c) { return c.op == IoOp::Fsync && c.path == scene.dir.path(); });
    const int closeSource
        = find(0, [&](const IoCall &c) { return c.op == IoOp::Close && c.path == scene.source; });
    EXPECT_LT(flushTemp, swap);
    EXPECT_LT(swap, leaseAfter);
    EXPECT_LT(leaseAfter, removeOld);
    EXPECT_LT(removeOld, flushFolder);
    EXPECT_LT(flushFolder, closeSource);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const IoCall &c) { return c.op == IoOp::Exchange; }), 1);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const IoCall &c) { return c.op == IoOp::Rename; }), 0);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                  [](const IoCall &c) { return c.op == IoOp::Unlink && !IsLockPath(c.path); }),
        1);
}

// A writer's open that meets the swap breaks the lease (an open without
// waiting still breaks it): the names are swapped back before the lease is
// let go, and the coded copy is removed. Should the swap back fail, the
// old file keeps the temporary name instead of being removed.
struct SwapBackRow {
    const char *name;
    bool swapBackFails;
};

void PrintTo(const SwapBackRow &row, std::ostream *os)
{
    *os << row.name;
}

class LeaseBrokenAtTheSwapTest : public ::testing::TestWithParam<SwapBackRow> { };

TEST_P(LeaseBrokenAtTheSwapTest, SwapsBackAndReportsTheSharingViolation)
{
    Scene scene(SceneKind::CleanFolder);
    if (!NamesCanBeSwapped(scene.dir.path()))
        GTEST_SKIP() << "the filesystem of $TMPDIR cannot swap names (renameat2 RENAME_EXCHANGE)";
    RecordingIo io;
    int exchanges = 0;
    bool leaseHeldAtSwapBack = false;
    io.before = [&](const IoCall &call) {
        if (call.op != IoOp::Exchange)
            return;
        if (++exchanges == 1) {
            const int fd = ::open(scene.source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_LT(fd, 0) << "a lease should have held the writer off";
            EXPECT_EQ(errno, EWOULDBLOCK);
            if (fd >= 0)
                ::close(fd);
        } else {
            // The old file, under the temporary name now, is still leased:
            // the writer is held off until it has its name back.
            leaseHeldAtSwapBack = WaitForLeaseBreak(scene.temp);
        }
    };
    io.fault = [&](const IoCall &call) {
        return GetParam().swapBackFails && call.op == IoOp::Exchange && exchanges == 2 ? IoFault { EIO }
                                                                                       : IoFault {};
    };
    const Result r = transform(scene, io);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->cause(), FileCause::SharingViolation);
    EXPECT_EQ(exchanges, 2);
    EXPECT_TRUE(leaseHeldAtSwapBack);
    if (!GetParam().swapBackFails) {
        EXPECT_TRUE(ReadFile(scene.source) == scene.plain) << "the source does not have its name back";
        EXPECT_EQ(NamesIn(scene.dir.path()), std::vector<std::string> { "data.bin" });
    } else {
        EXPECT_TRUE(ReadFile(scene.source) == ExpectedTransform(scene.plain, kPassword));
        EXPECT_TRUE(ReadFile(scene.temp) == scene.plain) << "the old file is gone";
    }
}

INSTANTIATE_TEST_SUITE_P(Swaps, LeaseBrokenAtTheSwapTest,
    ::testing::Values(SwapBackRow { "SwappedBack", false }, SwapBackRow { "SwapBackFails", true }),
    [](const auto &info) { return std::string(info.param.name); });

// Nothing can change the source (leased) or the new file (ours, private)
// between their open and their copy: each one's status is asked once there,
// by the open that claims it, and the checks before the copy use that.
TEST(ReplaceOrderTest, EachFileIsLookedAtOnceBeforeItsCopy)
{
    Scene scene(SceneKind::CleanFolder);
    RecordingIo io;
    ASSERT_EQ(transform(scene, io).result, TransformResult::Replaced);
    std::string trace;
    for (const IoCall &c : io.calls)
        trace += std::string(IoOpName(c.op)) + " " + c.path + "\n";
    SCOPED_TRACE(trace);
    struct Row {
        const char *file;
        std::string path;
        IoOp firstUse; // the copy's first call on it
    };
    for (const Row &row :
        { Row { "source", scene.source, IoOp::Read }, Row { "new file", scene.temp, IoOp::Write } }) {
        const auto used = std::find_if(io.calls.begin(), io.calls.end(),
            [&](const IoCall &c) { return c.op == row.firstUse && c.path == row.path; });
        ASSERT_NE(used, io.calls.end()) << row.file;
        EXPECT_EQ(std::count_if(io.calls.begin(), used,
                      [&](const IoCall &c) { return c.op == IoOp::Fstat && c.path == row.path; }),
            1)
            << row.file;
    }
}

TEST(ReplaceOrderTest, FailedFlushIsFinal)
{
    Scene scene(SceneKind::CleanFolder);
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
