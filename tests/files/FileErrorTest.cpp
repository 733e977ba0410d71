/*
 * Pins the wording of file errors: a table pairs causes with their complete sentences, once with a
 * path filled in and once for an empty name. Each row goes through FileErrorMessage and then
 * through a FileException built from the same cause, so both must give the same text. The
 * exception must also hand back the cause, name and errno it was made with.
 */
#include "files/FileError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using Cause = FileCause;

// Both texts are written out whole instead of being filled from a pattern here, so a fault in the
// filling cannot hide in the expected value too.
struct MessageCase {
    const char *name;
    FileCause cause;
    const char *named; // with %1 = "/home/u/NetTemp.dat"
    const char *unnamed; // with %1 = "an unnamed file"
};

// GoogleTest finds this by the argument's type and prints the row's name on a failure; without it
// the struct would show as raw bytes.
void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileErrorMessageTest : public ::testing::TestWithParam<MessageCase> { };

TEST_P(FileErrorMessageTest, IsVerbatimWithTheNameFilledIn)
{
    const MessageCase &c = GetParam();
    EXPECT_EQ(FileErrorMessage(c.cause, "/home/u/NetTemp.dat"), c.named);
    // An empty name means the file has none; the words put in its place keep their small letter
    // even where they open the sentence.
    EXPECT_EQ(FileErrorMessage(c.cause, ""), c.unnamed);

    // The same EIO goes with every cause, so it must be carried through and not derived: the
    // DiskFull row still reports EIO.
    const FileException named(c.cause, "/home/u/NetTemp.dat", EIO);
    EXPECT_EQ(named.cause(), c.cause);
    EXPECT_EQ(named.fileName(), "/home/u/NetTemp.dat");
    EXPECT_EQ(named.osError(), EIO);
    EXPECT_EQ(named.message(), c.named);
    EXPECT_STREQ(named.what(), c.named);
    EXPECT_EQ(FileException(c.cause, "").message(), c.unnamed);
}

// Row names become test names, so they must be unique, and some differ from the enumerator:
// "Unknown" tests Generic. The comparison is exact, so the seek text must stay without a full
// stop.
INSTANTIATE_TEST_SUITE_P(Table, FileErrorMessageTest,
    ::testing::Values(MessageCase { "Unknown", Cause::Generic,
                          "An unknown error occurred while accessing /home/u/NetTemp.dat.",
                          "An unknown error occurred while accessing an unnamed file." },
        MessageCase { "FileNotFound", Cause::FileNotFound, "/home/u/NetTemp.dat was not found.",
            "an unnamed file was not found." },
        MessageCase { "InvalidPath", Cause::BadPath, "/home/u/NetTemp.dat contains an invalid path.",
            "an unnamed file contains an invalid path." },
        MessageCase { "TooManyOpenFiles", Cause::TooManyOpenFiles,
            "/home/u/NetTemp.dat could not be opened because there are too many open files.",
            "an unnamed file could not be opened because there are too many open files." },
        MessageCase { "AccessDenied", Cause::AccessDenied, "Access to /home/u/NetTemp.dat was denied.",
            "Access to an unnamed file was denied." },
        MessageCase { "InvalidFileHandle", Cause::InvalidFile,
            "An invalid file handle was associated with /home/u/NetTemp.dat.",
            "An invalid file handle was associated with an unnamed file." },
        MessageCase { "CurrentDirectory", Cause::RemoveCurrentDir,
            "/home/u/NetTemp.dat could not be removed because it is the current directory.",
            "an unnamed file could not be removed because it is the current directory." },
        MessageCase { "DirectoryFull", Cause::DirectoryFull,
            "/home/u/NetTemp.dat could not be created because the directory is full.",
            "an unnamed file could not be created because the directory is full." },
        MessageCase { "SeekFailed", Cause::BadSeek, "Seek failed on /home/u/NetTemp.dat",
            "Seek failed on an unnamed file" },
        MessageCase { "HardwareIoError", Cause::HardIO,
            "A hardware I/O error was reported while accessing /home/u/NetTemp.dat.",
            "A hardware I/O error was reported while accessing an unnamed file." },
        MessageCase { "SharingViolation", Cause::SharingViolation,
            "A sharing violation occurred while accessing /home/u/NetTemp.dat.",
            "A sharing violation occurred while accessing an unnamed file." },
        MessageCase { "LockingViolation", Cause::LockViolation,
            "A locking violation occurred while accessing /home/u/NetTemp.dat.",
            "A locking violation occurred while accessing an unnamed file." },
        MessageCase { "DiskFull", Cause::DiskFull, "Disk full while accessing /home/u/NetTemp.dat.",
            "Disk full while accessing an unnamed file." },
        MessageCase { "PastTheEnd", Cause::EndOfFile,
            "An attempt was made to access /home/u/NetTemp.dat past its end.",
            "An attempt was made to access an unnamed file past its end." }),
    [](const auto &info) { return std::string(info.param.name); });

// A replacement that reads $1 as a capture group, as regex ones do, would spoil this name as well.
TEST(FileErrorMessageTest, NameIsInsertedAsItIs)
{
    // A name that itself looks like the placeholder is not filled again.
    EXPECT_EQ(
        FileErrorMessage(FileCause::DiskFull, "/tmp/%1 and $1"), "Disk full while accessing /tmp/%1 and $1.");
}

} // namespace
