/*
 * Runs TransformFile on real files in temporary folders and checks what a caller can observe
 * afterwards: the bytes, the length, the mode and the names left in the folder. A password is
 * turned into a key through KeyWorkspace, the file is transformed under its own path, and the path
 * is read again and compared with expected bytes. RecordingReporter collects refusals, so a test
 * can tell a refusal from other outcomes. The cancel test passes a progress object as well and
 * builds its key itself, since the Transform helper takes no such object.
 */
#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

class RecordingReporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override { refusals.push_back(refusal); }
    std::vector<TransformRefusal> refusals;
};

// Runs the whole action as the window does: password, key, transform.
TransformResult Transform(const std::string &path, const std::string &folder, const std::string &password,
    RecordingReporter &reporter)
{
    // The key is read only after SetUp, SetPassword and DeriveKey have run in this order, and ws
    // outlives the call that uses its m_key.
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(password);
    ws.DeriveKey();
    return TransformFile(path, folder, ws.m_key, reporter);
}

class SizeTest : public ::testing::TestWithParam<std::size_t> { };

TEST_P(SizeTest, OutputIsInputXorKeyWithTheSameLength)
{
    TempFolder dir;
    const std::string path = dir.file("data.bin");
    const std::string plain = PatternBytes(GetParam());
    WriteFile(path, plain);

    RecordingReporter reporter;
    ASSERT_EQ(Transform(path, dir.folder(), "pass word", reporter), TransformResult::Replaced);
    EXPECT_TRUE(reporter.refusals.empty());
    const std::string coded = ReadFile(path);
    ASSERT_EQ(coded.size(), plain.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(coded == ExpectedTransform(plain, "pass word"));
    EXPECT_FALSE(Exists(dir.file("NetTemp.dat")));

    // XOR with the same key undoes itself, (x ^ k) ^ k = x, so a second run must restore the
    // input. With size 0 both runs must still report Replaced.
    ASSERT_EQ(Transform(path, dir.folder(), "pass word", reporter), TransformResult::Replaced);
    EXPECT_TRUE(ReadFile(path) == plain);
}

// Around the block size, and a few MiB that is not a multiple of the buffer.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeTest,
    ::testing::Values(0, 1, 63, 64, 65, 100, 128, kTransformBufferSize - 1, kTransformBufferSize + 65,
        3 * 1024 * 1024 + 37),
    [](const auto &info) { return "Bytes" + std::to_string(info.param); });

TEST(FileTransformTest, HundredBytesRestartTheKeyAtTheSecondBlock)
{
    TempFolder dir;
    const std::string path = dir.file("hundred");
    // The count constructor is needed: a literal of zero bytes would end at its first one.
    WriteFile(path, std::string(100, '\0'));
    RecordingReporter reporter;
    ASSERT_EQ(Transform(path, dir.folder(), "k", reporter), TransformResult::Replaced);
    const std::string coded = ReadFile(path);
    // Zeros come out as the key itself: bytes 64..99 are key bytes 0..35.
    EXPECT_EQ(coded.substr(64, 36), coded.substr(0, 36));
}

TEST(FileTransformTest, TwoPasswordsLeaveTheXorOfBothKeys)
{
    TempFolder dir;
    const std::string path = dir.file("pq");
    const std::string plain = PatternBytes(1000, 7);
    WriteFile(path, plain);
    RecordingReporter reporter;
    ASSERT_EQ(Transform(path, dir.folder(), "P", reporter), TransformResult::Replaced);
    ASSERT_EQ(Transform(path, dir.folder(), "Q", reporter), TransformResult::Replaced);
    // (x ^ M ^ P) ^ (M ^ Q) = x ^ P ^ Q on byte 0 of each block, x elsewhere.
    const std::string result = ReadFile(path);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        // 'P' ^ 'Q' is 0x50 ^ 0x51 = 1, so only the lowest bit of each block's first byte changes.
        // The cast is there because ^ promotes its operands to int.
        const char expected = k % KEY_SIZE == 0 ? static_cast<char>(plain[k] ^ 'P' ^ 'Q') : plain[k];
        ASSERT_EQ(result[k], expected) << k;
    }
}

TEST(FileTransformTest, PrivateFileStaysPrivate)
{
    TempFolder dir;
    const std::string path = dir.file("private");
    WriteFile(path, "secret");
    // Set explicitly so that the umask has no say in the starting mode.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    RecordingReporter reporter;
    ASSERT_EQ(Transform(path, dir.folder(), "pw", reporter), TransformResult::Replaced);
    struct stat st { };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so a stray one of
    // these would fail too.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Cancelled after the first buffer: the source is untouched and only our
// own temporary file is removed.
class CancelTest : public ::testing::TestWithParam<bool> { };

TEST_P(CancelTest, LeavesTheSourceAndRemovesOnlyOurTempFile)
{
    const bool someoneTakesTheName = GetParam();
    TempFolder dir;
    const std::string path = dir.file("data.bin");
    const std::string plain = PatternBytes(3 * kTransformBufferSize, 4);
    WriteFile(path, plain);

    struct CancelAtFirst : TransformProgress {
        std::string temp;
        bool take = false;
        int calls = 0;
        bool OnProgress(std::uint64_t done, std::uint64_t total) override
        {
            ++calls;
            EXPECT_EQ(done, kTransformBufferSize);
            EXPECT_EQ(total, 3 * kTransformBufferSize);
            if (take) {
                // Written under another name and renamed over the temporary one, so that the name
                // leads to a different file. Writing to the name directly would only change the
                // transform's own file.
                WriteFile(temp + ".other", "other");
                EXPECT_EQ(rename((temp + ".other").c_str(), temp.c_str()), 0);
            }
            // False asks for the cancel; the count of one call checked below shows that no further
            // buffer was reported.
            return false;
        }
    } progress;
    progress.temp = dir.file("NetTemp.dat");
    progress.take = someoneTakesTheName;

    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword("cancel");
    ws.DeriveKey();
    RecordingReporter reporter;
    EXPECT_EQ(TransformFile(path, dir.folder(), ws.m_key, reporter, &progress), TransformResult::Cancelled);
    EXPECT_EQ(progress.calls, 1);
    EXPECT_TRUE(reporter.refusals.empty());
    EXPECT_TRUE(ReadFile(path) == plain);
    // If the name was taken, the newcomer's file must survive the clean-up with its contents;
    // otherwise nothing may remain under that name.
    if (someoneTakesTheName)
        EXPECT_EQ(ReadFile(dir.file("NetTemp.dat")), "other");
    else
        EXPECT_FALSE(Exists(dir.file("NetTemp.dat")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelTest, ::testing::Values(false, true),
    [](const auto &info) { return info.param ? "NameTakenMeanwhile" : "OwnTempFile"; });

} // namespace
