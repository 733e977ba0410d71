#include "files/posix/ErrnoCause.h"

#include <cerrno>
#include <cstring>

// errno to cause. One table for every file call of the program:
//
//   ENOENT                                  file not found
//   ENOTDIR, ENAMETOOLONG, EINVAL           invalid path
//   EMFILE, ENFILE                          too many open files
//   EACCES, EPERM, EROFS, EEXIST, EISDIR,
//   ELOOP (a refused link), ETXTBSY         access denied
//   EBADF                                   invalid file handle
//   EBUSY                                   current directory
//   ENOSPC, EDQUOT when creating a name     directory full
//   ENOSPC, EDQUOT when writing or flushing disk full
//   ESPIPE                                  seek failed
//   EIO                                     hardware I/O error
//   EWOULDBLOCK (a lock held elsewhere)     sharing violation
//   ENOLCK, EDEADLK                         locking violation
//   EFBIG, EOVERFLOW                        past the end
//   anything else                           unknown
FileCause FileCauseFromErrno(int error, FileOperation operation)
{
    switch (error) {
    case ENOENT:
        return FileCause::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return FileCause::BadPath;
    case EMFILE:
    case ENFILE:
        return FileCause::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
        return FileCause::AccessDenied;
    case EBADF:
        return FileCause::InvalidFile;
    case EBUSY:
        return FileCause::RemoveCurrentDir;
    case ENOSPC:
    case EDQUOT:
        return operation == FileOperation::Create || operation == FileOperation::Rename
            ? FileCause::DirectoryFull
            : FileCause::DiskFull;
    case ESPIPE:
        return FileCause::BadSeek;
    case EIO:
        return FileCause::HardIO;
    case EWOULDBLOCK:
        return FileCause::SharingViolation;
    case ENOLCK:
    case EDEADLK:
        return FileCause::LockViolation;
    case EFBIG:
    case EOVERFLOW:
        return FileCause::EndOfFile;
    default:
        return FileCause::Generic;
    }
}

FileCause FileCauseFromSystemError(int error, FileOperation operation)
{
    return FileCauseFromErrno(error, operation);
}

std::string SystemErrorText(int error)
{
    return std::strerror(error);
}

const int kFileTooLargeError = EOVERFLOW;
