// The operating system's file calls, behind one seam.
//
// Every file call of the core goes through SysIo::current(). The default
// forwards to POSIX; tests install their own (ScopedSysIo) to inject real
// error codes at a chosen call, to slow a transform down or to record the
// order of calls. Each call returns what the POSIX call returns and leaves
// its error in errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

struct flock;
struct statfs;

class SysIo {
public:
    virtual ~SysIo();

    virtual int open(const char *path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void *buffer, std::size_t count);
    virtual ssize_t write(int fd, const void *buffer, std::size_t count);
    virtual int fsync(int fd);
    virtual int ftruncate(int fd, off_t length);
    // sync_file_range(fd, offset, count, flags): starts or waits for the
    // write-back of part of a file.
    virtual int syncRange(int fd, off_t offset, off_t count, unsigned flags);
    virtual int fstat(int fd, struct stat *st);
    virtual int lstat(const char *path, struct stat *st);
    virtual int flock(int fd, int operation);
    // fcntl(fd, F_GETLK, lock): the record lock another process holds, if any.
    virtual int getLock(int fd, struct flock *lock);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int unlink(const char *path);
    // symlink(target, path): a new name at path that holds target, made in
    // one step; readlink(path, into, size): what it holds, not terminated.
    virtual int symlink(const char *target, const char *path);
    virtual ssize_t readlink(const char *path, char *into, std::size_t size);
    virtual int rename(const char *from, const char *to);
    // renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE): swaps the
    // two names in one step.
    virtual int exchange(const char *from, const char *to);
    // faccessat(AT_FDCWD, path, mode, AT_EACCESS): judged for the effective ids.
    virtual int access(const char *path, int mode);
    virtual ssize_t pread(int fd, void *buffer, std::size_t count, off_t offset);
    // fcntl(fd, F_SETLEASE, type), fcntl(fd, F_GETLEASE) and
    // fcntl(fd, F_SETSIG, signal): a lease and the signal that tells of its break.
    virtual int setLease(int fd, int type);
    virtual int getLease(int fd);
    virtual int setLeaseSignal(int fd, int signal);
    virtual int fstatfs(int fd, struct statfs *st);
    // ioctl(fd, FS_IOC_GETFLAGS): the inode flags (immutable, append-only, ...).
    virtual int getInodeFlags(int fd, int *flags);
    // flistxattr, fgetxattr, fsetxattr (flags 0) and fremovexattr.
    virtual ssize_t listXattr(int fd, char *names, std::size_t size);
    virtual ssize_t getXattr(int fd, const char *name, void *value, std::size_t size);
    virtual int setXattr(int fd, const char *name, const void *value, std::size_t size);
    virtual int removeXattr(int fd, const char *name);

    // The one in force for this process.
    static SysIo &current();

private:
    friend class ScopedSysIo;
    static SysIo *s_override;
};

// Puts another SysIo in force for its lifetime (tests only).
class ScopedSysIo {
public:
    explicit ScopedSysIo(SysIo &io);
    ~ScopedSysIo();
    ScopedSysIo(const ScopedSysIo &) = delete;
    ScopedSysIo &operator=(const ScopedSysIo &) = delete;

private:
    SysIo *m_previous;
};
