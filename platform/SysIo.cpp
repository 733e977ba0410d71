/*
 * Passes file operations on to the matching system calls, leaving the result and errno as they
 * come back. Callers reach the object through current(), which returns the override while one is
 * set and otherwise a single forwarding instance. ScopedSysIo sets that override for its own
 * lifetime.
 */
#include "SysIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

SysIo *SysIo::s_override = nullptr;

SysIo::~SysIo() = default;

int SysIo::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}
int SysIo::close(int fd)
{
    return ::close(fd);
}
ssize_t SysIo::read(int fd, void *buffer, std::size_t count)
{
    return ::read(fd, buffer, count);
}
ssize_t SysIo::write(int fd, const void *buffer, std::size_t count)
{
    return ::write(fd, buffer, count);
}
int SysIo::syncRange(int fd, off_t offset, off_t count, unsigned flags)
{
    // Flushes file data only, not metadata such as a new length, so it does not replace fsync().
    return ::sync_file_range(fd, offset, count, flags);
}

int SysIo::fsync(int fd)
{
    return ::fsync(fd);
}
int SysIo::fstat(int fd, struct stat *st)
{
    return ::fstat(fd, st);
}
int SysIo::lstat(const char *path, struct stat *st)
{
    return ::lstat(path, st);
}
int SysIo::flock(int fd, int operation)
{
    return ::flock(fd, operation);
}
int SysIo::getLock(int fd, struct flock *lock)
{
    return ::fcntl(fd, F_GETLK, lock);
}
int SysIo::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}
int SysIo::fchown(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}
int SysIo::unlink(const char *path)
{
    return ::unlink(path);
}
int SysIo::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}
int SysIo::access(const char *path, int mode)
{
    // AT_EACCESS checks with the effective IDs, as open() does; plain access() would use the real
    // ones.
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

SysIo &SysIo::current()
{
    static SysIo standard;
    return s_override ? *s_override : standard;
}

ScopedSysIo::ScopedSysIo(SysIo &io)
    : m_previous(SysIo::s_override)
{
    // The pointer is shared by all threads and not locked, and io must outlive this scope.
    SysIo::s_override = &io;
}

ScopedSysIo::~ScopedSysIo()
{
    // Putting back the earlier override lets scopes nest, provided they end in reverse order.
    SysIo::s_override = m_previous;
}
