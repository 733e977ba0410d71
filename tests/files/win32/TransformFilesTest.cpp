// The Win32 transform files' own promises that the shared contract table
// cannot show.
#include "files/TransformFiles.h"

#include "tests/support/PortableFiles.h"
#include "tests/support/win32/SparseFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A length read into 32 signed bits, or through a 32-bit off_t, would come
// out negative or short past 2 GiB.
TEST(TransformFilesTest, AFileOverTwoGibibytesHasItsWholeLength)
{
    ScratchFolder dir;
    const std::string path = dir.file("large.bin");
    const std::uint64_t size = (std::uint64_t { 1 } << 31) + 65;
    if (!MakeSparseFile(path, size))
        GTEST_SKIP() << "the filesystem under the prefix cannot hold a sparse file over 2 GiB ("
                     << GetLastError() << ")";
    TransformFiles::Refusal refusal = TransformFiles::Refusal::None;
    int error = 0;
    const std::unique_ptr<TransformFiles> files
        = TransformFiles::open(path, dir.folder(), "NetTemp.dat", refusal, error);
    ASSERT_TRUE(files) << "refused: " << error;
    EXPECT_EQ(files->length(), size);
    EXPECT_EQ(files->discard(), 0);
    EXPECT_EQ(dir.names(), std::vector<std::string> { "large.bin" });
    EXPECT_EQ(std::filesystem::file_size(AsPath(path)), size);
}

} // namespace
