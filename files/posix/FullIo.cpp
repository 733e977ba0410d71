#include "files/posix/FullIo.h"

#include "files/FileError.h"
#include "files/posix/SysIo.h"

#include <cerrno>

namespace {

template <typename Read> void readAll(unsigned char *buffer, std::size_t count, Read &&read)
{
    std::size_t got = 0;
    while (got < count) {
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
        return SysIo::current().pread(fd, to, left, offset + static_cast<off_t>(got));
    });
}

int WriteAll(int fd, const void *data, std::size_t size)
{
    SysIo &io = SysIo::current();
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = io.write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0) // nothing stored and no error: the disk took no more
            return ENOSPC;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

void WriteFully(int fd, const unsigned char *buffer, std::size_t count, const std::string &name)
{
    if (const int error = WriteAll(fd, buffer, count); error != 0)
        ThrowFileError(error, FileOperation::Write, name);
}

int ReadToEnd(int fd, std::string &contents, std::size_t most)
{
    SysIo &io = SysIo::current();
    char buffer[16384];
    for (;;) {
        const ssize_t n = io.read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        contents.append(buffer, static_cast<std::size_t>(n));
        if (contents.size() > most)
            return EFBIG;
    }
}
