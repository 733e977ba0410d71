// What the file layer finds at a name, and whether a name is absolute, on
// every system: names outside ASCII as the program keeps them, which a
// std::filesystem::path built from the same string reads in another
// encoding on Windows.
#include "files/PathParts.h"

#include "tests/support/PortableFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

#ifdef _WIN32
// Lets one table carry the expectations for both kinds of system; the tests pick the separator or
// the column with it at run time.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

TEST(PathKindTest, TellsFilesFoldersAndNothingByTheNamesBytes)
{
    ScratchFolder scratch;
    // The name is spelled as UTF-8 bytes by escapes, so it does not depend on the encoding the
    // compiler assumes for the source.
    const std::string file = scratch.file("f\xC3\xBCnf \xE2\x98\x83.txt"); // "fünf ☃.txt"
    const std::string folder = scratch.file("Ordner \xC3\xA4");
    WriteBytes(file, "x");
    std::filesystem::create_directory(AsPath(folder));
    const struct {
        std::string path;
        PathKind kind;
    } cases[] = {
        { file, PathKind::File },
        { folder, PathKind::Folder },
        { scratch.file("not there"), PathKind::Nothing },
        { scratch.file("not there") + (kWindows ? "\\" : "/") + "below", PathKind::Nothing },
        { "", PathKind::Nothing },
    };
    for (const auto &c : cases)
        EXPECT_EQ(KindAt(c.path), c.kind) << c.path;
}

TEST(PathKindTest, FollowsALinkToWhatItLeadsTo)
{
    ScratchFolder scratch;
    WriteBytes(scratch.file("target"), "x");
    std::error_code refused;
    // The overload with an error_code reports a refusal without throwing. Windows may deny
    // symbolic links to ordinary users, and the test is then skipped.
    std::filesystem::create_symlink(AsPath(scratch.file("target")), AsPath(scratch.file("link")), refused);
    std::filesystem::create_symlink(AsPath(scratch.file("gone")), AsPath(scratch.file("dangling")), refused);
    if (refused)
        GTEST_SKIP() << "no symbolic link can be made here: " << refused.message();
    EXPECT_EQ(KindAt(scratch.file("link")), PathKind::File);
    // A link whose target is missing counts as nothing, although the link itself exists.
    EXPECT_EQ(KindAt(scratch.file("dangling")), PathKind::Nothing);
}

TEST(PathKindTest, AbsoluteNamesAreEachSystemsOwn)
{
    // "C:a" is relative even on Windows: it names a drive but starts from that drive's current
    // folder. "/tmp/a" has no drive, so it is not absolute there, while "//server/share/a" is
    // absolute on both, as a share on Windows and by its leading slash elsewhere.
    const struct {
        const char *path;
        bool posix;
        bool windows;
    } cases[] = {
        { "/tmp/a", true, false },
        { "C:\\a", false, true },
        { "c:/a", false, true },
        { "\\\\server\\share\\a", false, true },
        { "//server/share/a", true, true },
        { "C:a", false, false },
        { "a/b", false, false },
        { "a\\b", false, false },
        { "", false, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsAbsolutePath(c.path), kWindows ? c.windows : c.posix) << c.path;
}

} // namespace
