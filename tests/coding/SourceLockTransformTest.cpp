// The lock beside the file, as both programs' transform takes it: there
// for the whole transform, naming this process, and gone on every way out
// (replaced, failed, cancelled); another run's live lock refuses the file
// before anything is made. The failure is a real errno injected through
// the file seam at the temporary file's flush.
#include "coding/FileTransform.h"
#include "coding/KeyWorkspace.h"
#include "files/FileError.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kPassword[] = "locked";

struct NullReporter : TransformReporter {
    void ReportRefusal(TransformRefusal) override { ADD_FAILURE() << "refused"; }
};

enum class Ending { Replaced, Failed, Cancelled };

struct EndingRow {
    const char *name;
    Ending ending;
};

void PrintTo(const EndingRow &row, std::ostream *os)
{
    *os << row.name;
}

// Looks at the lock after every buffer and stops after the first when asked.
class LockWatch : public TransformProgress {
public:
    LockWatch(std::string lock, bool cancel)
        : m_lock(std::move(lock))
        , m_cancel(cancel)
    {
    }
    bool OnProgress(std::uint64_t, std::uint64_t) override
    {
        ++calls;
        if (!Exists(m_lock))
            missing = true;
        else
            text = ReadLock(m_lock);
        return !m_cancel;
    }
    int calls = 0;
    bool missing = false;
    std::string text;

private:
    std::string m_lock;
    bool m_cancel;
};

class SourceLockEndingTest : public ::testing::TestWithParam<EndingRow> { };

TEST_P(SourceLockEndingTest, HeldThroughTheTransformAndGoneAfter)
{
    const EndingRow &row = GetParam();
    TempFolder dir;
    const std::string source = dir.file("data.bin");
    const std::string plain = PatternBytes(3 * kTransformBufferSize + 5, 4);
    WriteFile(source, plain);
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(kPassword);
    ws.DeriveKey();
    NullReporter reporter;
    LockWatch watch(dir.file(".data.bin.brindlewick-lock"), row.ending == Ending::Cancelled);
    RecordingIo io;
    io.fault = [&](const IoCall &call) {
        return row.ending == Ending::Failed && call.op == IoOp::Fsync && call.path == dir.file("NetTemp.dat")
            ? IoFault { EIO }
            : IoFault {};
    };
    std::optional<TransformResult> result;
    std::optional<FileException> error;
    {
        ScopedSysIo scoped(io);
        try {
            result = TransformFile(source, dir.folder(), ws.m_key, reporter, &watch);
        } catch (const FileException &e) {
            error = e;
        }
    }
    ASSERT_GE(watch.calls, 1);
    EXPECT_FALSE(watch.missing) << "no lock beside the file while it was transformed";
    EXPECT_NE(watch.text.find("\npid=" + std::to_string(getpid()) + "\n"), std::string::npos)
        << "the lock does not name this process: " << watch.text;
    switch (row.ending) {
    case Ending::Replaced:
        EXPECT_EQ(result, TransformResult::Replaced);
        EXPECT_TRUE(ReadFile(source) == ExpectedTransform(plain, kPassword));
        break;
    case Ending::Failed:
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->cause(), FileCause::HardIO);
        EXPECT_TRUE(ReadFile(source) == plain);
        break;
    case Ending::Cancelled:
        EXPECT_EQ(result, TransformResult::Cancelled);
        EXPECT_TRUE(ReadFile(source) == plain);
        break;
    }
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string> { "data.bin" });
}

INSTANTIATE_TEST_SUITE_P(Endings, SourceLockEndingTest,
    ::testing::Values(EndingRow { "Replaced", Ending::Replaced }, EndingRow { "Failed", Ending::Failed },
        EndingRow { "Cancelled", Ending::Cancelled }),
    [](const auto &info) { return std::string(info.param.name); });

// Another run's live lock (this test process's own, as another program on
// the machine would hold it): the window's transform is refused with the
// sharing violation before anything is made, and the lock stays as it was.
TEST(SourceLockRefusalTest, ALiveLockRefusesBeforeAnythingIsMade)
{
    TempFolder dir;
    const std::string source = dir.file("data.bin");
    const std::string plain = PatternBytes(1000, 5);
    WriteFile(source, plain);
    const std::string lock = dir.file(".data.bin.brindlewick-lock");
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // No start time: a live process that cannot be judged further.
    const std::string text = "brindlewick lock\nhost=" + std::string(host)
        + "\npid=" + std::to_string(getppid()) + "\nstart=0\nboot=\n";
    WriteFile(lock, text);
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(kPassword);
    ws.DeriveKey();
    NullReporter reporter;
    RecordingIo io;
    std::optional<FileException> error;
    {
        ScopedSysIo scoped(io);
        try {
            TransformFile(source, dir.folder(), ws.m_key, reporter);
        } catch (const FileException &e) {
            error = e;
        }
    }
    ASSERT_TRUE(error.has_value()) << "the file was transformed under another run's lock";
    EXPECT_EQ(error->message(), "A sharing violation occurred while accessing an unnamed file.");
    EXPECT_EQ(
        error->reason(), "process " + std::to_string(getppid()) + " on this machine holds its lock, " + lock);
    EXPECT_TRUE(ReadFile(source) == plain);
    EXPECT_EQ(ReadFile(lock), text);
    std::vector<std::string> names = NamesIn(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { ".data.bin.brindlewick-lock", "data.bin" }));
    for (const IoCall &call : io.calls)
        EXPECT_FALSE(
            call.op == IoOp::Write || (call.op == IoOp::Open && call.path == dir.file("NetTemp.dat")))
            << IoOpName(call.op) << " " << call.path;
}

} // namespace
