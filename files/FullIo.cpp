#include "files/FullIo.h"

#include "files/FileError.h"
#include "files/SysIo.h"

#include <cerrno>

namespace {

template <typename Read> void readAll(unsigned char *buffer, std::size_t count, Read &&read)
{
    std::size_t got = 0;
    while (got < count) {
        // A short read continues behind the bytes already stored: with count 10 and a first read
        // of 4, the next call asks for 6 bytes at buffer + 4.
        const ssize_t n = read(buffer + got, count - got, got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError(errno, FileOperation::Read);
        }
        if (n == 0)
            throw FileException(FileCause::EndOfFile, {}, 0);
        got += static_cast<std::size_t>(n);
    }
}

} // namespace

void ReadFully(int fd, unsigned char *buffer, std::size_t count)
{
    readAll(buffer, count, [fd](unsigned char *to, std::size_t left, std::size_t) {
        return SysIo::current().read(fd, to, left);
    });
}

void ReadFullyAt(int fd, unsigned char *buffer, std::size_t count, off_t offset)
{
    readAll(buffer, count, [fd, offset](unsigned char *to, std::size_t left, std::size_t got) {
        // pread does not advance the position, so the offset must grow with got: from offset 100,
        // after 4 bytes, the next read starts at 104.
        return SysIo::current().pread(fd, to, left, offset + static_cast<off_t>(got));
    });
}

void WriteFully(int fd, const unsigned char *buffer, std::size_t count, const std::string &name)
{
    SysIo &io = SysIo::current();
    std::size_t put = 0;
    while (put < count) {
        const ssize_t n = io.write(fd, buffer + put, count - put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError(errno, FileOperation::Write, name);
        }
        if (n == 0) // nothing stored and no error: the disk took no more
            throw FileException(FileCause::DiskFull, name, ENOSPC);
        put += static_cast<std::size_t>(n);
    }
}
