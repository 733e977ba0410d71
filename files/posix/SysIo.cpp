/*
 * Forwards file operations to the Linux calls behind them, with no retry, so that short counts, -1
 * and errno reach the caller as they came. Callers get the object from current(), which hands out
 * one shared standard instance unless a ScopedSysIo has put another in its place. fstat and lstat
 * take a longer way: both go through freshStat, which asks statx and fills the struct stat from
 * its answer.
 */
#include "files/posix/SysIo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

// Borrowed, not owned; null means that current() gives the standard instance.
SysIo *SysIo::s_override = nullptr;

SysIo::~SysIo() = default;

int SysIo::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}
int SysIo::close(int fd)
{
    // Linux gives the descriptor up even when close fails with EINTR, so a caller must not close
    // the same number again.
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
    // Writes back data pages only, not the metadata needed to find them after a crash; fsync is
    // still needed for that.
    return ::sync_file_range(fd, offset, count, flags);
}

int SysIo::fsync(int fd)
{
    return ::fsync(fd);
}
namespace {

// stat through statx with AT_STATX_FORCE_SYNC: a network or FUSE
// filesystem asks its server instead of answering from what it cached, so
// that another machine's change shows. Local filesystems ignore the flag.
int freshStat(int dirFd, const char *path, int flags, struct stat *st)
{
    struct statx x { };
    if (::statx(dirFd, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &x) != 0)
        return -1;
    *st = {};
    // statx gives the device as two halves; joined again, it can be compared with another st_dev,
    // as SourceLock::release does to know its own lock.
    st->st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st->st_ino = x.stx_ino;
    st->st_mode = x.stx_mode;
    st->st_nlink = x.stx_nlink;
    st->st_uid = x.stx_uid;
    st->st_gid = x.stx_gid;
    st->st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    st->st_size = static_cast<off_t>(x.stx_size);
    st->st_blksize = static_cast<blksize_t>(x.stx_blksize);
    st->st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    st->st_atim = { static_cast<time_t>(x.stx_atime.tv_sec), static_cast<long>(x.stx_atime.tv_nsec) };
    st->st_mtim = { static_cast<time_t>(x.stx_mtime.tv_sec), static_cast<long>(x.stx_mtime.tv_nsec) };
    st->st_ctim = { static_cast<time_t>(x.stx_ctime.tv_sec), static_cast<long>(x.stx_ctime.tv_nsec) };
    return 0;
}

} // namespace

int SysIo::fstat(int fd, struct stat *st)
{
    // With AT_EMPTY_PATH the empty path means fd itself; without the flag statx would fail with
    // ENOENT.
    return freshStat(fd, "", AT_EMPTY_PATH, st);
}
int SysIo::lstat(const char *path, struct stat *st)
{
    return freshStat(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, st);
}
int SysIo::flock(int fd, int operation)
{
    return ::flock(fd, operation);
}
int SysIo::symlink(const char *target, const char *path)
{
    return ::symlink(target, path);
}
ssize_t SysIo::readlink(const char *path, char *into, std::size_t size)
{
    // No terminating zero is added and a longer target is cut without an error, so a result equal
    // to size may be a cut one.
    return ::readlink(path, into, size);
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
int SysIo::ftruncate(int fd, off_t length)
{
    return ::ftruncate(fd, length);
}
int SysIo::unlink(const char *path)
{
    return ::unlink(path);
}
int SysIo::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}
int SysIo::exchange(const char *from, const char *to)
{
    // Swaps the two names in one step; both must exist, and a filesystem without support fails
    // with EINVAL.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}
int SysIo::access(const char *path, int mode)
{
    // AT_EACCESS checks with the effective ids, which open uses too; plain access() would take the
    // real ones.
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

ssize_t SysIo::pread(int fd, void *buffer, std::size_t count, off_t offset)
{
    return ::pread(fd, buffer, count, offset);
}
int SysIo::setLease(int fd, int type)
{
    return ::fcntl(fd, F_SETLEASE, type);
}
int SysIo::getLease(int fd)
{
    return ::fcntl(fd, F_GETLEASE);
}
int SysIo::setLeaseSignal(int fd, int signal)
{
    return ::fcntl(fd, F_SETSIG, signal);
}
int SysIo::fstatfs(int fd, struct statfs *st)
{
    return ::fstatfs(fd, st);
}
int SysIo::getInodeFlags(int fd, int *flags)
{
    // The kernel reads and writes an int here, whatever the ioctl's name says.
    return ::ioctl(fd, FS_IOC_GETFLAGS, flags);
}
ssize_t SysIo::listXattr(int fd, char *names, std::size_t size)
{
    return ::flistxattr(fd, names, size);
}
ssize_t SysIo::getXattr(int fd, const char *name, void *value, std::size_t size)
{
    return ::fgetxattr(fd, name, value, size);
}
int SysIo::setXattr(int fd, const char *name, const void *value, std::size_t size)
{
    // Flags of 0 create the attribute or replace the one there.
    return ::fsetxattr(fd, name, value, size, 0);
}
int SysIo::removeXattr(int fd, const char *name)
{
    return ::fremovexattr(fd, name);
}

SysIo &SysIo::current()
{
    static SysIo standard;
    return s_override ? *s_override : standard;
}

// The override before is kept, so scopes nest: they must end in reverse order, and io must outlive
// its scope.
ScopedSysIo::ScopedSysIo(SysIo &io)
    : m_previous(SysIo::s_override)
{
    SysIo::s_override = &io;
}

ScopedSysIo::~ScopedSysIo()
{
    SysIo::s_override = m_previous;
}
