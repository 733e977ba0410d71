// What the transform promises, the same on every system: run natively on
// Linux against the POSIX files and under Wine against the Win32 ones.
#include "coding/FileTransform.h"
#include "coding/KeyWorkspace.h"
#include "files/FileError.h"
#include "tests/support/PortableFiles.h"
#include "tests/support/WriterHold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char *kPassword = "contract";

struct Key {
    unsigned char bytes[KEY_SIZE];
    Key()
    {
        KeyWorkspace w { };
        w.SetUp();
        w.SetPassword(kPassword);
        w.DeriveKey();
        std::copy(w.m_key, w.m_key + KEY_SIZE, bytes);
        w.WipeSecrets();
    }
};

class RecordingReporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override { refusals.push_back(refusal); }
    std::vector<TransformRefusal> refusals;
};

// Runs the transform; the failure thrown, if any.
std::optional<FileCause> Transform(const std::string &path, const std::string &folder, RecordingReporter &reporter,
    TransformResult *result = nullptr)
{
    const Key key;
    try {
        const TransformResult r = TransformFile(path, folder, key.bytes, reporter);
        if (result)
            *result = r;
        return std::nullopt;
    } catch (const FileException &e) {
        return e.cause();
    }
}

struct SizeCase {
    const char *name;
    std::size_t size;
};

class TransformSizeTest : public ::testing::TestWithParam<SizeCase> { };

TEST_P(TransformSizeTest, CodesInPlaceAndTheSameCallRestores)
{
    ScratchFolder dir;
    const std::string path = dir.file("data.bin");
    const std::string plain = SomeBytes(GetParam().size);
    WriteBytes(path, plain);
    RecordingReporter reporter;
    TransformResult result {};
    ASSERT_EQ(Transform(path, dir.folder(), reporter, &result), std::nullopt);
    EXPECT_EQ(result, TransformResult::Replaced);
    EXPECT_EQ(ReadBytes(path), XoredWithKeys(plain, kPassword));
    ASSERT_EQ(Transform(path, dir.folder(), reporter), std::nullopt);
    EXPECT_EQ(ReadBytes(path), plain);
    EXPECT_TRUE(reporter.refusals.empty());
    EXPECT_EQ(dir.names(), std::vector<std::string> { "data.bin" });
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransformSizeTest,
    ::testing::Values(SizeCase { "Empty", 0 }, SizeCase { "OneByte", 1 }, SizeCase { "OneShortOfABlock", 63 },
        SizeCase { "OneBlock", 64 }, SizeCase { "OneBlockAndAByte", 65 }, SizeCase { "OneMebibyte", 1 << 20 }),
    [](const auto &info) { return std::string(info.param.name); });

// Text-mode I/O would turn CR LF into LF and stop at 0x1A.
TEST(TransformBinaryTest, CarriageReturnsAndControlZComeBackByteForByte)
{
    ScratchFolder dir;
    const std::string path = dir.file("text.txt");
    const std::string plain("a\r\n\x1a\r\n", 6);
    WriteBytes(path, plain);
    RecordingReporter reporter;
    ASSERT_EQ(Transform(path, dir.folder(), reporter), std::nullopt);
    EXPECT_EQ(ReadBytes(path), XoredWithKeys(plain, kPassword));
    ASSERT_EQ(Transform(path, dir.folder(), reporter), std::nullopt);
    EXPECT_EQ(ReadBytes(path), plain);
}

// A source that is not to be transformed: what is expected, and that
// nothing changed and nothing was left.
struct RefusalCase {
    const char *name;
    // Makes the case in the folder; returns the path to transform.
    std::function<std::string(ScratchFolder &)> make;
    std::optional<TransformRefusal> refusal; // reported, nothing thrown
    std::optional<FileCause> cause; // thrown instead
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

std::map<std::string, std::string> Contents(const ScratchFolder &dir)
{
    std::map<std::string, std::string> contents;
    for (const std::string &name : dir.names()) {
        const std::filesystem::path path = AsPath(dir.file(name));
        if (std::filesystem::is_directory(path))
            contents[name] = "<folder>";
        else if (const auto size = std::filesystem::file_size(path); size > (1u << 20))
            contents[name] = "<" + std::to_string(size) + " bytes>"; // not read into memory
        else
            contents[name] = ReadBytes(dir.file(name));
    }
    return contents;
}

class TransformRefusalTest : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(TransformRefusalTest, ChangesNothingAndLeavesNothing)
{
    const RefusalCase &c = GetParam();
    ScratchFolder dir;
    const std::string path = c.make(dir);
    const auto before = Contents(dir);
    RecordingReporter reporter;
    TransformResult result {};
    const std::optional<FileCause> thrown = Transform(path, dir.folder(), reporter, &result);
    EXPECT_EQ(thrown, c.cause);
    if (c.refusal) {
        EXPECT_EQ(result, TransformResult::Refused);
        EXPECT_EQ(reporter.refusals, std::vector<TransformRefusal> { *c.refusal });
    } else {
        EXPECT_TRUE(reporter.refusals.empty());
    }
    EXPECT_EQ(Contents(dir), before);
}

std::string MakeFile(ScratchFolder &dir, const std::string &name = "data.bin")
{
    WriteBytes(dir.file(name), SomeBytes(100));
    return dir.file(name);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformRefusalTest,
    ::testing::Values(
        RefusalCase { "Missing", [](ScratchFolder &dir) { return dir.file("missing.bin"); },
            TransformRefusal::CannotOpenSource, std::nullopt },
        RefusalCase { "AFolder",
            [](ScratchFolder &dir) {
                std::filesystem::create_directory(AsPath(dir.file("sub")));
                return dir.file("sub");
            },
            TransformRefusal::CannotOpenSource, std::nullopt },
        RefusalCase { "ReadOnly",
            [](ScratchFolder &dir) {
                const std::string path = MakeFile(dir);
                std::filesystem::permissions(AsPath(path),
                    std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                        | std::filesystem::perms::others_write,
                    std::filesystem::perm_options::remove);
                return path;
            },
            std::nullopt, FileCause::AccessDenied },
        RefusalCase { "TwoNames",
            [](ScratchFolder &dir) {
                const std::string path = MakeFile(dir);
                std::filesystem::create_hard_link(AsPath(path), AsPath(dir.file("other name.bin")));
                return path;
            },
            std::nullopt, FileCause::OtherNames },
        RefusalCase { "LargerThanFourGibibytes",
            [](ScratchFolder &dir) {
                // Sparse where the filesystem can; a 32-bit length would
                // read it as one byte long.
                const std::string path = dir.file("large.bin");
                WriteBytes(path, "x");
                std::filesystem::resize_file(AsPath(path), (std::uintmax_t { 1 } << 32) + 1);
                return path;
            },
            std::nullopt, FileCause::EndOfFile }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TransformNameTest, ANameOutsideAsciiIsKeptAsItIs)
{
    ScratchFolder dir;
    const std::string name = "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 \xf0\x9f\x98\x80.txt";
    const std::string path = dir.file(name);
    const std::string plain = SomeBytes(300);
    WriteBytes(path, plain);
    RecordingReporter reporter;
    ASSERT_EQ(Transform(path, dir.folder(), reporter), std::nullopt);
    EXPECT_EQ(ReadBytes(path), XoredWithKeys(plain, kPassword));
    EXPECT_EQ(dir.names(), std::vector<std::string> { name });
}

TEST(TransformLeftoverTest, ALeftoverTemporaryFileIsNeitherUsedNorChanged)
{
    ScratchFolder dir;
    const std::string path = dir.file("data.bin");
    const std::string plain = SomeBytes(1000);
    WriteBytes(path, plain);
    WriteBytes(dir.file(kTempFileName), "an earlier run's");
    RecordingReporter reporter;
    ASSERT_EQ(Transform(path, dir.folder(), reporter), std::nullopt);
    EXPECT_EQ(ReadBytes(path), XoredWithKeys(plain, kPassword));
    EXPECT_EQ(ReadBytes(dir.file(kTempFileName)), "an earlier run's");
    EXPECT_EQ(dir.names(), (std::vector<std::string> { kTempFileName, "data.bin" }));
}

TEST(TransformWriterTest, AFileAnotherProgramHoldsForWritingIsRefusedUnchanged)
{
    ScratchFolder dir;
    const std::string path = MakeFile(dir);
    const std::string plain = ReadBytes(path);
    {
        const WriterHold writer(path);
        RecordingReporter reporter;
        TransformResult result {};
        EXPECT_EQ(Transform(path, dir.folder(), reporter, &result), std::nullopt);
        EXPECT_EQ(result, TransformResult::Refused);
        EXPECT_EQ(reporter.refusals, std::vector<TransformRefusal> { TransformRefusal::CannotOpenSource });
    }
    EXPECT_EQ(ReadBytes(path), plain);
    EXPECT_EQ(dir.names(), std::vector<std::string> { "data.bin" });
}

} // namespace
