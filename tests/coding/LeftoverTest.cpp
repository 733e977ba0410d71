// A temporary file that cannot be removed again: the removal fails through
// the file seam (an unlink that answers EPERM, as a folder made
// append-only meanwhile or a network server would), since no real folder
// lets a file be made and then refuses only its removal on demand. What
// stays is named in what the user is told, and holds no copy of the
// contents that were being written.
#include "coding/FileTransform.h"
#include "coding/KeyWorkspace.h"
#include "files/FileError.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kPassword[] = "leftover";

class Reporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override { refusals.push_back(refusal); }
    void ReportLeftover(const Leftover &leftover) override { leftovers.push_back(leftover); }
    std::vector<TransformRefusal> refusals;
    std::vector<Leftover> leftovers;
};

std::string Describe(const std::vector<Leftover> &leftovers)
{
    std::string text;
    for (const Leftover &leftover : leftovers)
        text += LeftoverText(leftover) + "\n";
    return text;
}

class StopAfterFirst : public TransformProgress {
public:
    bool OnProgress(std::uint64_t, std::uint64_t) override { return false; }
};

struct Scene {
    TempFolder dir;
    std::string source = dir.file("data.bin");
    std::string temp = dir.file("NetTemp.dat");
    std::string plain = PatternBytes(300 * 1024 + 11, 9); // more than one buffer
};

struct LeftoverCase {
    const char *name;
    // The failure that sends the transform back, beside the failed removal.
    std::function<IoFault(const IoCall &, const Scene &)> failure;
    bool cancel = false;
    FileCause cause {}; // what the message is about
    bool namesTemp = false; // the message's %1 is the temporary file
};

void PrintTo(const LeftoverCase &c, std::ostream *os)
{
    *os << c.name;
}

// Fails the nth call of op on path.
IoFault nth(const IoCall &call, IoOp op, const std::string &path, int n, int error, int &seen)
{
    return call.op == op && call.path == path && ++seen == n ? IoFault { error } : IoFault {};
}

const LeftoverCase kCases[] = {
    { .name = "WriteFails",
        .failure = [seen = 0](const IoCall &call,
                       const Scene &s) mutable { return nth(call, IoOp::Write, s.temp, 2, EIO, seen); },
        .cause = FileCause::HardIO,
        .namesTemp = true },
    { .name = "FlushFails",
        .failure = [seen = 0](const IoCall &call,
                       const Scene &s) mutable { return nth(call, IoOp::Fsync, s.temp, 1, EIO, seen); },
        .cause = FileCause::HardIO,
        .namesTemp = true },
    { .name = "SwapFails",
        .failure =
            [](const IoCall &call, const Scene &) {
                return call.op == IoOp::Exchange || call.op == IoOp::Rename ? IoFault { EACCES } : IoFault {};
            },
        .cause = FileCause::AccessDenied },
    // Cancelled: nothing to report but what is left.
    { .name = "Cancelled",
        .failure = [](const IoCall &, const Scene &) { return IoFault {}; },
        .cancel = true },
};

class LeftoverTest : public ::testing::TestWithParam<LeftoverCase> { };

// The transform fails (or is cancelled) and the temporary file cannot be
// removed: the failure names it, and it is empty.
TEST_P(LeftoverTest, ATemporaryFileThatCannotBeRemovedIsEmptiedAndNamed)
{
    const LeftoverCase &row = GetParam();
    Scene s;
    WriteFile(s.source, s.plain);
    auto failure = row.failure;
    RecordingIo io;
    io.fault = [&](const IoCall &call) {
        if (call.op == IoOp::Unlink && call.path == s.temp)
            return IoFault { EPERM };
        return failure(call, s);
    };
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(kPassword);
    ws.DeriveKey();
    Reporter reporter;
    StopAfterFirst stop;
    std::optional<FileException> error;
    {
        const ScopedSysIo scoped(io);
        try {
            TransformFile(s.source, s.dir.folder(), ws.m_key, reporter, row.cancel ? &stop : nullptr);
        } catch (const FileException &e) {
            error = e;
        }
    }

    ASSERT_TRUE(error.has_value()) << "the leftover was not told";
    const std::string told = " The temporary file " + s.temp + " could not be removed; it was left empty.";
    if (row.cancel) {
        ASSERT_GE(error->message().size(), told.size());
        EXPECT_EQ(error->message().substr(error->message().size() - told.size()), told);
    } else {
        EXPECT_EQ(error->cause(), row.cause);
        EXPECT_EQ(error->message(), FileErrorMessage(row.cause, row.namesTemp ? s.temp : "") + told);
    }
    EXPECT_TRUE(reporter.refusals.empty());
    EXPECT_TRUE(reporter.leftovers.empty()) << Describe(reporter.leftovers);
    EXPECT_TRUE(ReadFile(s.source) == s.plain) << "the source changed";
    ASSERT_TRUE(Exists(s.temp));
    EXPECT_EQ(ReadFile(s.temp).size(), 0u) << "a copy of the contents stayed behind";
    EXPECT_EQ(NamesIn(s.dir.path()).size(), 2u);
}

// After a swap of names the temporary name holds the old file. When that
// name cannot be removed, the file is replaced all the same, and the old
// file stays whole under it (emptying it before the folder's flush could
// lose both versions in a crash): it is named, as a warning, or in the
// failure of the folder's flush that follows.
TEST(LeftoverAfterTheSwapTest, TheOldFileIsNamedAndKeptWhole)
{
    for (const bool flushFails : { false, true }) {
        SCOPED_TRACE(flushFails ? "the folder's flush fails" : "the folder's flush succeeds");
        Scene s;
        WriteFile(s.source, s.plain);
        RecordingIo io;
        io.fault = [&](const IoCall &call) {
            if (call.op == IoOp::Unlink && call.path == s.temp)
                return IoFault { EPERM };
            if (flushFails && call.op == IoOp::Fsync && call.path != s.temp)
                return IoFault { EIO };
            return IoFault {};
        };
        bool swapped = false;
        io.after
            = [&](const IoCall &call, long result) { swapped |= call.op == IoOp::Exchange && result == 0; };
        KeyWorkspace ws;
        ws.SetUp();
        ws.SetPassword(kPassword);
        ws.DeriveKey();
        Reporter reporter;
        std::optional<FileException> error;
        TransformResult result {};
        {
            const ScopedSysIo scoped(io);
            try {
                result = TransformFile(s.source, s.dir.folder(), ws.m_key, reporter);
            } catch (const FileException &e) {
                error = e;
            }
        }
        if (!swapped)
            GTEST_SKIP() << "the filesystem of $TMPDIR cannot swap two names (renameat2 RENAME_EXCHANGE)";

        const Leftover old { s.temp, true };
        if (flushFails) {
            ASSERT_TRUE(error.has_value()) << "the failed flush was not told";
            EXPECT_EQ(error->cause(), FileCause::HardIO);
            EXPECT_EQ(error->message(), FileErrorMessage(FileCause::HardIO, "") + " " + LeftoverText(old));
            EXPECT_NE(error->reason().find("was replaced"), std::string::npos) << error->reason();
            EXPECT_TRUE(reporter.leftovers.empty()) << "told twice: " << Describe(reporter.leftovers);
        } else {
            ASSERT_FALSE(error.has_value()) << error->message();
            EXPECT_EQ(result, TransformResult::Replaced);
            EXPECT_EQ(Describe(reporter.leftovers), LeftoverText(old) + "\n");
        }
        EXPECT_EQ(LeftoverText(old),
            "The file was replaced, but its old contents stay in " + s.temp
                + ", which could not be removed.");
        EXPECT_TRUE(ReadFile(s.source) == ExpectedTransform(s.plain, kPassword))
            << "the file was not replaced";
        ASSERT_TRUE(Exists(s.temp));
        EXPECT_TRUE(ReadFile(s.temp) == s.plain) << "the old contents were not kept whole";
        EXPECT_EQ(NamesIn(s.dir.path()).size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LeftoverTest, ::testing::ValuesIn(kCases), [](const auto &info) { return info.param.name; });

} // namespace
