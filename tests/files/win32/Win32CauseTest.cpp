#include "files/FileError.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

struct Win32Case {
    const char *name;
    DWORD error;
    FileOperation operation;
    FileCause cause;
};

void PrintTo(const Win32Case &c, std::ostream *os)
{
    *os << c.name;
}

class Win32CauseTest : public ::testing::TestWithParam<Win32Case> { };

TEST_P(Win32CauseTest, MapsToItsCause)
{
    const Win32Case &c = GetParam();
    EXPECT_EQ(FileCauseFromSystemError(static_cast<int>(c.error), c.operation), c.cause);
}

using Op = FileOperation;
using Cause = FileCause;

INSTANTIATE_TEST_SUITE_P(Table, Win32CauseTest,
    ::testing::Values(Win32Case { "FileNotFound", ERROR_FILE_NOT_FOUND, Op::Open, Cause::FileNotFound },
        Win32Case { "PathNotFound", ERROR_PATH_NOT_FOUND, Op::Open, Cause::BadPath },
        Win32Case { "InvalidName", ERROR_INVALID_NAME, Op::Create, Cause::BadPath },
        Win32Case { "TooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, Op::Open, Cause::TooManyOpenFiles },
        Win32Case { "AccessDenied", ERROR_ACCESS_DENIED, Op::Rename, Cause::AccessDenied },
        Win32Case { "WriteProtected", ERROR_WRITE_PROTECT, Op::Write, Cause::AccessDenied },
        Win32Case { "AlreadyExists", ERROR_FILE_EXISTS, Op::Create, Cause::AccessDenied },
        Win32Case { "InvalidHandle", ERROR_INVALID_HANDLE, Op::Read, Cause::InvalidFile },
        Win32Case { "CurrentDirectory", ERROR_CURRENT_DIRECTORY, Op::Rename, Cause::RemoveCurrentDir },
        Win32Case { "DiskFullCreatingAName", ERROR_DISK_FULL, Op::Create, Cause::DirectoryFull },
        Win32Case { "DiskFullWriting", ERROR_DISK_FULL, Op::Write, Cause::DiskFull },
        Win32Case { "HandleDiskFullFlushing", ERROR_HANDLE_DISK_FULL, Op::Flush, Cause::DiskFull },
        Win32Case { "NegativeSeek", ERROR_NEGATIVE_SEEK, Op::Read, Cause::BadSeek },
        Win32Case { "Crc", ERROR_CRC, Op::Read, Cause::HardIO },
        Win32Case { "SharingViolation", ERROR_SHARING_VIOLATION, Op::Open, Cause::SharingViolation },
        Win32Case { "LockViolation", ERROR_LOCK_VIOLATION, Op::Read, Cause::LockViolation },
        Win32Case { "HandleEof", ERROR_HANDLE_EOF, Op::Read, Cause::EndOfFile },
        Win32Case { "FileTooLarge", ERROR_FILE_TOO_LARGE, Op::Length, Cause::EndOfFile },
        Win32Case { "NotEnoughMemoryIsUnknown", ERROR_NOT_ENOUGH_MEMORY, Op::Read, Cause::Generic },
        Win32Case { "ZeroIsUnknown", 0, Op::Read, Cause::Generic }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Win32CauseTest, TheSystemsWordsEndWithoutLineBreak)
{
    const std::string text = SystemErrorText(ERROR_SHARING_VIOLATION);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

} // namespace
