#include "tests/support/RecordingIo.h"

#include <cerrno>
#include <mutex>

const char *IoOpName(IoOp op)
{
    switch (op) {
    case IoOp::Open:
        return "open";
    case IoOp::Close:
        return "close";
    case IoOp::Read:
        return "read";
    case IoOp::Write:
        return "write";
    case IoOp::Fsync:
        return "fsync";
    case IoOp::Ftruncate:
        return "ftruncate";
    case IoOp::SyncRange:
        return "syncRange";
    case IoOp::Fstat:
        return "fstat";
    case IoOp::Lstat:
        return "lstat";
    case IoOp::Flock:
        return "flock";
    case IoOp::GetLock:
        return "getLock";
    case IoOp::Fchmod:
        return "fchmod";
    case IoOp::Fchown:
        return "fchown";
    case IoOp::Unlink:
        return "unlink";
    case IoOp::Rename:
        return "rename";
    case IoOp::Exchange:
        return "exchange";
    case IoOp::Access:
        return "access";
    case IoOp::Pread:
        return "pread";
    case IoOp::SetLease:
        return "setLease";
    case IoOp::GetLease:
        return "getLease";
    case IoOp::SetLeaseSignal:
        return "setLeaseSignal";
    case IoOp::GetInodeFlags:
        return "getInodeFlags";
    case IoOp::Fstatfs:
        return "fstatfs";
    case IoOp::ListXattr:
        return "listXattr";
    case IoOp::GetXattr:
        return "getXattr";
    case IoOp::SetXattr:
        return "setXattr";
    case IoOp::Symlink:
        return "symlink";
    case IoOp::Readlink:
        return "readlink";
    case IoOp::RemoveXattr:
        return "removeXattr";
    }
    return "?";
}

// Holds one index only, so a second call replaces the first. With an error of 0 the chosen call
// simply runs.
void RecordingIo::failCall(int index, int error)
{
    m_failIndex = index;
    m_failError = error;
}

// Returns a copy, not a reference: another thread's call may make the vector reallocate. Callers
// that fill in more fields therefore have to change both the copy, which the hooks see, and the
// stored record.
IoCall RecordingIo::begin(IoOp op, const std::string &path, int fd)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    IoCall call;
    // Taken under the lock, so numbers match positions: with two calls recorded, the next gets
    // index 3 and sits at calls[2].
    call.index = static_cast<int>(calls.size()) + 1;
    call.op = op;
    call.path = path;
    call.fd = fd;
    calls.push_back(call);
    return call;
}

// change runs with the mutex held and the mutex is not recursive, so it must not call begin,
// pathOf or any file call of this object.
void RecordingIo::amend(int index, const std::function<void(IoCall &)> &change)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    change(calls[static_cast<std::size_t>(index - 1)]);
}

// Empty for a descriptor that was not opened through this object. Used as an argument to begin, it
// has released the mutex before begin takes it.
std::string RecordingIo::pathOf(int fd) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_fdPaths.find(fd);
    return it == m_fdPaths.end() ? std::string() : it->second;
}

// A call chosen with failCall takes precedence, and the fault function is not asked about it.
// m_failIndex starts at 0, which matches no call because indexes start at 1.
IoFault RecordingIo::faultFor(const IoCall &call) const
{
    if (call.index == m_failIndex)
        return IoFault { m_failError };
    return fault ? fault(call) : IoFault {};
}

// Runs the real call unless a fault replaces it; the hooks see the call
// and its result, and errno survives them.
template <typename Result, typename Call> Result RecordingIo::run(const IoCall &call, Call &&real)
{
    if (before)
        before(call);
    // Asked after the before hook, so that hook can still set up the fault for this very call.
    const IoFault f = faultFor(call);
    Result result;
    if (f.error != 0) {
        errno = f.error;
        result = -1;
    } else {
        // The fault is handed on because it can change a call without failing it, as write does.
        result = real(f);
    }
    // The after hook may make system calls of its own; the caller must still find the errno of
    // this call.
    const int saved = errno;
    if (after)
        after(call, static_cast<long>(result));
    errno = saved;
    return result;
}

int RecordingIo::open(const char *path, int flags, mode_t mode)
{
    IoCall call = begin(IoOp::Open, path);
    call.flags = flags;
    // The flags go into the stored record as well, since call is only a copy of it.
    amend(call.index, [&](IoCall &c) { c.flags = flags; });
    const int fd = run<int>(call, [&](const IoFault &) { return SysIo::open(path, flags, mode); });
    // A failed open, real or injected, leaves the table alone. A reused descriptor number gets its
    // new path here.
    if (fd >= 0) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_fdPaths[fd] = path;
    }
    return fd;
}

int RecordingIo::close(int fd)
{
    // The path is looked up now because the table entry is erased further down.
    const IoCall call = begin(IoOp::Close, pathOf(fd), fd);
    if (before)
        before(call);
    // A failed close still releases the descriptor on Linux: close it anyway.
    int result = SysIo::close(fd);
    // The fault only replaces the result: the caller sees a failure although the descriptor is
    // gone.
    if (const IoFault f = faultFor(call); f.error != 0) {
        errno = f.error;
        result = -1;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_fdPaths.erase(fd);
    }
    const int saved = errno;
    if (after)
        after(call, result);
    errno = saved;
    return result;
}

ssize_t RecordingIo::read(int fd, void *buffer, std::size_t count)
{
    return run<ssize_t>(
        begin(IoOp::Read, pathOf(fd), fd), [&](const IoFault &) { return SysIo::read(fd, buffer, count); });
}

ssize_t RecordingIo::write(int fd, const void *buffer, std::size_t count)
{
    // storeNothing wins over shortWrite. Half is rounded down, so 7 bytes become 3, and a single
    // byte is written whole, since half of it would be a write of nothing.
    return run<ssize_t>(begin(IoOp::Write, pathOf(fd), fd), [&](const IoFault &f) -> ssize_t {
        if (f.storeNothing)
            return 0;
        return SysIo::write(fd, buffer, f.shortWrite && count > 1 ? count / 2 : count);
    });
}

int RecordingIo::syncRange(int fd, off_t offset, off_t count, unsigned flags)
{
    // The range and flags are passed on but not recorded; the record's flags belong to open.
    return run<int>(begin(IoOp::SyncRange, pathOf(fd), fd),
        [&](const IoFault &) { return SysIo::syncRange(fd, offset, count, flags); });
}

int RecordingIo::fsync(int fd)
{
    return run<int>(begin(IoOp::Fsync, pathOf(fd), fd), [&](const IoFault &) { return SysIo::fsync(fd); });
}

int RecordingIo::ftruncate(int fd, off_t length)
{
    return run<int>(begin(IoOp::Ftruncate, pathOf(fd), fd),
        [&](const IoFault &) { return SysIo::ftruncate(fd, length); });
}

int RecordingIo::fstat(int fd, struct stat *st)
{
    return run<int>(
        begin(IoOp::Fstat, pathOf(fd), fd), [&](const IoFault &) { return SysIo::fstat(fd, st); });
}

int RecordingIo::lstat(const char *path, struct stat *st)
{
    // Calls by path leave fd at -1 in their record.
    return run<int>(begin(IoOp::Lstat, path), [&](const IoFault &) { return SysIo::lstat(path, st); });
}

int RecordingIo::flock(int fd, int operation)
{
    return run<int>(
        begin(IoOp::Flock, pathOf(fd), fd), [&](const IoFault &) { return SysIo::flock(fd, operation); });
}

int RecordingIo::getLock(int fd, struct flock *lock)
{
    return run<int>(
        begin(IoOp::GetLock, pathOf(fd), fd), [&](const IoFault &) { return SysIo::getLock(fd, lock); });
}

int RecordingIo::fchmod(int fd, mode_t mode)
{
    return run<int>(
        begin(IoOp::Fchmod, pathOf(fd), fd), [&](const IoFault &) { return SysIo::fchmod(fd, mode); });
}

int RecordingIo::fchown(int fd, uid_t owner, gid_t group)
{
    return run<int>(begin(IoOp::Fchown, pathOf(fd), fd),
        [&](const IoFault &) { return SysIo::fchown(fd, owner, group); });
}

int RecordingIo::unlink(const char *path)
{
    return run<int>(begin(IoOp::Unlink, path), [&](const IoFault &) { return SysIo::unlink(path); });
}

// Leaves m_fdPaths as it is: a descriptor opened before the rename is still recorded under its old
// path.
int RecordingIo::rename(const char *from, const char *to)
{
    IoCall call = begin(IoOp::Rename, from);
    call.to = to;
    amend(call.index, [&](IoCall &c) { c.to = to; });
    return run<int>(call, [&](const IoFault &) { return SysIo::rename(from, to); });
}

int RecordingIo::exchange(const char *from, const char *to)
{
    IoCall call = begin(IoOp::Exchange, from);
    call.to = to;
    calls.back().to = to;
    return run<int>(call, [&](const IoFault &) { return SysIo::exchange(from, to); });
}

int RecordingIo::access(const char *path, int mode)
{
    return run<int>(begin(IoOp::Access, path), [&](const IoFault &) { return SysIo::access(path, mode); });
}

ssize_t RecordingIo::pread(int fd, void *buffer, std::size_t count, off_t offset)
{
    // Only write heeds storeNothing and shortWrite, so a fault can fail this call but not shorten
    // it.
    return run<ssize_t>(begin(IoOp::Pread, pathOf(fd), fd),
        [&](const IoFault &) { return SysIo::pread(fd, buffer, count, offset); });
}

int RecordingIo::setLease(int fd, int type)
{
    IoCall call = begin(IoOp::SetLease, pathOf(fd), fd);
    call.arg = type;
    // The lease type is recorded so that a test can tell taking a lease from giving it up.
    amend(call.index, [&](IoCall &c) { c.arg = type; });
    return run<int>(call, [&](const IoFault &) { return SysIo::setLease(fd, type); });
}

int RecordingIo::getLease(int fd)
{
    // An injected error gives -1 in place of a lease type.
    return run<int>(
        begin(IoOp::GetLease, pathOf(fd), fd), [&](const IoFault &) { return SysIo::getLease(fd); });
}

int RecordingIo::setLeaseSignal(int fd, int signal)
{
    return run<int>(begin(IoOp::SetLeaseSignal, pathOf(fd), fd),
        [&](const IoFault &) { return SysIo::setLeaseSignal(fd, signal); });
}

int RecordingIo::getInodeFlags(int fd, int *flags)
{
    return run<int>(begin(IoOp::GetInodeFlags, pathOf(fd), fd),
        [&](const IoFault &) { return SysIo::getInodeFlags(fd, flags); });
}

int RecordingIo::fstatfs(int fd, struct statfs *st)
{
    return run<int>(
        begin(IoOp::Fstatfs, pathOf(fd), fd), [&](const IoFault &) { return SysIo::fstatfs(fd, st); });
}

ssize_t RecordingIo::listXattr(int fd, char *names, std::size_t size)
{
    return run<ssize_t>(begin(IoOp::ListXattr, pathOf(fd), fd),
        [&](const IoFault &) { return SysIo::listXattr(fd, names, size); });
}

// Like begin, for calls that name one extended attribute. The name is set in the copy and in the
// stored record, so hooks and faults can pick a call by attribute.
IoCall RecordingIo::beginAttribute(IoOp op, int fd, const char *name)
{
    IoCall call = begin(op, pathOf(fd), fd);
    call.attribute = name;
    amend(call.index, [&](IoCall &c) { c.attribute = name; });
    return call;
}

ssize_t RecordingIo::getXattr(int fd, const char *name, void *value, std::size_t size)
{
    return run<ssize_t>(beginAttribute(IoOp::GetXattr, fd, name),
        [&](const IoFault &) { return SysIo::getXattr(fd, name, value, size); });
}

int RecordingIo::setXattr(int fd, const char *name, const void *value, std::size_t size)
{
    // The value and its size are not recorded; a hook sees only the name, path and descriptor.
    return run<int>(beginAttribute(IoOp::SetXattr, fd, name),
        [&](const IoFault &) { return SysIo::setXattr(fd, name, value, size); });
}

int RecordingIo::removeXattr(int fd, const char *name)
{
    return run<int>(beginAttribute(IoOp::RemoveXattr, fd, name),
        [&](const IoFault &) { return SysIo::removeXattr(fd, name); });
}

int RecordingIo::symlink(const char *target, const char *path)
{
    return run<int>(
        begin(IoOp::Symlink, path), [&](const IoFault &) { return SysIo::symlink(target, path); });
}

ssize_t RecordingIo::readlink(const char *path, char *into, std::size_t size)
{
    return run<ssize_t>(
        begin(IoOp::Readlink, path), [&](const IoFault &) { return SysIo::readlink(path, into, size); });
}
