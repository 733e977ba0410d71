// A SysIo for tests: records every file call of the core, in order, and can
// make a chosen call fail with a real errno, store fewer bytes than asked,
// or run a hook just before or after it.
#pragma once

#include "files/posix/SysIo.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum class IoOp {
    Open,
    Close,
    Read,
    Write,
    Fsync,
    Ftruncate,
    SyncRange,
    Fstat,
    Lstat,
    Flock,
    GetLock,
    Fchmod,
    Fchown,
    Unlink,
    Rename,
    Exchange,
    Access,
    Pread,
    SetLease,
    GetLease,
    SetLeaseSignal,
    GetInodeFlags,
    Fstatfs,
    ListXattr,
    GetXattr,
    SetXattr,
    RemoveXattr,
    Symlink,
    Readlink,
};

const char *IoOpName(IoOp op);

struct IoCall {
    int index = 0; // 1-based position in the run
    IoOp op {};
    std::string path; // the path given, or the one the fd was opened with
    int fd = -1;
    int flags = 0; // open flags
    std::string to; // rename or exchange target
    std::string attribute; // extended attribute's name
    int arg = 0; // lease type (SetLease)
};

// What a fault does to the call it picks.
struct IoFault {
    int error = 0; // fail the call with this errno (0: no fault)
    bool storeNothing = false; // a write that returns 0
    bool shortWrite = false; // a write that stores half of what was asked
};

class RecordingIo : public SysIo {
public:
    std::vector<IoCall> calls;

    // Asked before every call; a fault it returns replaces the call.
    std::function<IoFault(const IoCall &)> fault;
    std::function<void(const IoCall &)> before;
    std::function<void(const IoCall &, long result)> after;

    // Fails the call at index (1-based) with error, once.
    void failCall(int index, int error);

    int open(const char *path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void *buffer, std::size_t count) override;
    ssize_t write(int fd, const void *buffer, std::size_t count) override;
    int fsync(int fd) override;
    int ftruncate(int fd, off_t length) override;
    int syncRange(int fd, off_t offset, off_t count, unsigned flags) override;
    int fstat(int fd, struct stat *st) override;
    int lstat(const char *path, struct stat *st) override;
    int flock(int fd, int operation) override;
    int getLock(int fd, struct flock *lock) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int unlink(const char *path) override;
    int rename(const char *from, const char *to) override;
    int exchange(const char *from, const char *to) override;
    int access(const char *path, int mode) override;
    ssize_t pread(int fd, void *buffer, std::size_t count, off_t offset) override;
    int setLease(int fd, int type) override;
    int getLease(int fd) override;
    int setLeaseSignal(int fd, int signal) override;
    int getInodeFlags(int fd, int *flags) override;
    int fstatfs(int fd, struct statfs *st) override;
    ssize_t listXattr(int fd, char *names, std::size_t size) override;
    ssize_t getXattr(int fd, const char *name, void *value, std::size_t size) override;
    int setXattr(int fd, const char *name, const void *value, std::size_t size) override;
    int removeXattr(int fd, const char *name) override;
    int symlink(const char *target, const char *path) override;
    ssize_t readlink(const char *path, char *into, std::size_t size) override;

private:
    IoCall begin(IoOp op, const std::string &path, int fd = -1);
    IoCall beginAttribute(IoOp op, int fd, const char *name);
    std::string pathOf(int fd) const;
    // Changes the recorded call at index (1-based) under the lock.
    void amend(int index, const std::function<void(IoCall &)> &change);
    IoFault faultFor(const IoCall &call) const;
    template <typename Result, typename Call> Result run(const IoCall &call, Call &&real);

    // The transform may write on a second thread: calls and the fd table
    // are changed under this lock.
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_fdPaths;
    int m_failIndex = 0;
    int m_failError = 0;
};
