// Other processes and system state for tests: a child program with its
// output, a child that holds a lock, a small tmpfs, file attribute flags.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

bool IsRoot();

// The first directory on PATH that holds name, as a full path, or "".
std::string FindProgram(const std::string &name);

// A program started with its standard output on a pipe; standard error is
// the test's. Killed with SIGKILL and reaped if still running at the end.
class Child {
public:
    // environment: extra NAME=value entries on top of the test's own.
    explicit Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return m_pid; }
    // The next line without its newline; "" at end of output.
    std::string readLine();
    std::string readAll();
    void kill(int signal);
    // Waits for the end; the raw wait status.
    int wait();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
    bool m_reaped = false;
    int m_status = 0;
};

// The output and exit status of a program run to its end.
struct RunResult {
    int status = -1; // raw wait status
    std::string output;
};
RunResult RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});

// A child process that holds a lock on path until this object goes away.
class ChildLock {
public:
    enum Kind {
        Flock, // flock(LOCK_EX)
        RecordLock, // fcntl(F_SETLK), a write lock on the whole file
        ReadRecordLock, // fcntl(F_SETLK), a read lock, on a file opened for reading only
        OpenForWriting, // no lock: the file is just held open for writing
    };
    ChildLock(const std::string &path, Kind kind);
    ~ChildLock();
    ChildLock(const ChildLock &) = delete;
    ChildLock &operator=(const ChildLock &) = delete;

    // Whether the child got its lock; error says why not.
    bool held() const { return m_held; }
    const std::string &error() const { return m_error; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
    std::string m_error;
};

// Whether a thread of the process is in the system call (SYS_...), as
// /proc shows it: running it, or held in it by a tracer.
bool InSyscall(pid_t pid, long number);
// Whether every thread of the process is in it.
bool EveryThreadInSyscall(pid_t pid, long number);

// Whether /proc/locks shows the lease on the file at path being broken,
// that is another process's open for writing waiting for the lease's holder.
bool LeaseBreaking(const std::string &path);
// Waits (up to ten seconds) until LeaseBreaking(path). Whether it came.
bool WaitForLeaseBreak(const std::string &path);

// A tmpfs mounted on an existing folder, unmounted at the end. Needs root.
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::string &folder, const std::string &options);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs &) = delete;
    ScopedTmpfs &operator=(const ScopedTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &error() const { return m_error; }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_error;
};

// Sets inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL: what chattr +i / +a
// set) on a file and clears them at the end, so that it can be removed.
class ScopedFileFlags {
public:
    ScopedFileFlags(const std::string &path, int flags);
    ~ScopedFileFlags();
    ScopedFileFlags(const ScopedFileFlags &) = delete;
    ScopedFileFlags &operator=(const ScopedFileFlags &) = delete;

    bool set() const { return m_set; }
    const std::string &error() const { return m_error; }

private:
    std::string m_path;
    int m_flags;
    bool m_set = false;
    std::string m_error;
};
