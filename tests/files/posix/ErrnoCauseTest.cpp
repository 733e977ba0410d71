#include "files/posix/ErrnoCause.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct ErrnoCase {
    const char *name;
    int error;
    FileOperation operation;
    FileCause cause;
};

void PrintTo(const ErrnoCase &c, std::ostream *os)
{
    *os << c.name;
}

class ErrnoCauseTest : public ::testing::TestWithParam<ErrnoCase> { };

TEST_P(ErrnoCauseTest, MapsToItsCause)
{
    const ErrnoCase &c = GetParam();
    EXPECT_EQ(FileCauseFromErrno(c.error, c.operation), c.cause);
}

using Op = FileOperation;
using Cause = FileCause;

INSTANTIATE_TEST_SUITE_P(Table, ErrnoCauseTest,
    ::testing::Values(ErrnoCase { "ENOENT", ENOENT, Op::Open, Cause::FileNotFound },
        ErrnoCase { "ENOTDIR", ENOTDIR, Op::Open, Cause::BadPath },
        ErrnoCase { "ENAMETOOLONG", ENAMETOOLONG, Op::Create, Cause::BadPath },
        ErrnoCase { "EINVAL", EINVAL, Op::Read, Cause::BadPath },
        ErrnoCase { "EMFILE", EMFILE, Op::Open, Cause::TooManyOpenFiles },
        ErrnoCase { "ENFILE", ENFILE, Op::Create, Cause::TooManyOpenFiles },
        ErrnoCase { "EACCES", EACCES, Op::ReplaceCheck, Cause::AccessDenied },
        ErrnoCase { "EPERM", EPERM, Op::Rename, Cause::AccessDenied },
        ErrnoCase { "EROFS", EROFS, Op::Create, Cause::AccessDenied },
        ErrnoCase { "EEXIST", EEXIST, Op::Create, Cause::AccessDenied },
        ErrnoCase { "EISDIR", EISDIR, Op::Open, Cause::AccessDenied },
        ErrnoCase { "ELOOPRefusedLink", ELOOP, Op::Open, Cause::AccessDenied },
        ErrnoCase { "ETXTBSY", ETXTBSY, Op::Create, Cause::AccessDenied },
        ErrnoCase { "EBADF", EBADF, Op::Write, Cause::InvalidFile },
        ErrnoCase { "EBUSY", EBUSY, Op::Rename, Cause::RemoveCurrentDir },
        ErrnoCase { "ENOSPCCreatingAName", ENOSPC, Op::Create, Cause::DirectoryFull },
        ErrnoCase { "ENOSPCRenaming", ENOSPC, Op::Rename, Cause::DirectoryFull },
        ErrnoCase { "EDQUOTCreatingAName", EDQUOT, Op::Create, Cause::DirectoryFull },
        ErrnoCase { "ENOSPCWriting", ENOSPC, Op::Write, Cause::DiskFull },
        ErrnoCase { "ENOSPCFlushing", ENOSPC, Op::Flush, Cause::DiskFull },
        ErrnoCase { "EDQUOTWriting", EDQUOT, Op::Write, Cause::DiskFull },
        ErrnoCase { "EDQUOTFlushing", EDQUOT, Op::Flush, Cause::DiskFull },
        ErrnoCase { "ESPIPE", ESPIPE, Op::Read, Cause::BadSeek },
        ErrnoCase { "EIOReading", EIO, Op::Read, Cause::HardIO },
        ErrnoCase { "EIOFlushing", EIO, Op::Flush, Cause::HardIO },
        ErrnoCase { "EWOULDBLOCKHeldLock", EWOULDBLOCK, Op::Open, Cause::SharingViolation },
        ErrnoCase { "EAGAIN", EAGAIN, Op::Open, Cause::SharingViolation },
        ErrnoCase { "ENOLCK", ENOLCK, Op::Open, Cause::LockViolation },
        ErrnoCase { "EDEADLK", EDEADLK, Op::Open, Cause::LockViolation },
        ErrnoCase { "EFBIG", EFBIG, Op::Write, Cause::EndOfFile },
        ErrnoCase { "EOVERFLOW", EOVERFLOW, Op::Length, Cause::EndOfFile },
        ErrnoCase { "EXDEVIsUnknown", EXDEV, Op::Rename, Cause::Generic },
        ErrnoCase { "ENOMEMIsUnknown", ENOMEM, Op::Read, Cause::Generic },
        ErrnoCase { "ZeroIsUnknown", 0, Op::Read, Cause::Generic }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
