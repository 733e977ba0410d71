#include "tests/support/Processes.h"

#include "tests/support/TestFiles.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

extern char **environ;

namespace {

std::string errorText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

// Writes all of text to fd from a child, where nothing may throw.
void writeAll(int fd, const char *text, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0) {
            text += n;
            size -= static_cast<std::size_t>(n);
        }
    }
}

} // namespace

bool IsRoot()
{
    return geteuid() == 0;
}

std::string FindProgram(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin:/usr/sbin:/sbin";
    std::size_t start = 0;
    // The bound is <= so that a trailing colon still yields its empty last entry: for "/a:" the
    // second round starts at 3, the size, and tries ".".
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir
            = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// argv[0] goes to execve as it stands, with no PATH search, so it has to be a path such as
// FindProgram returns. A program that cannot be executed does not throw here; it shows as exit
// status 127 in wait().
Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const std::string &e : environment) {
        // The name keeps its '=', so LANG=C replaces LANG=... but leaves LANGUAGE=... alone.
        // Erasing first also lets the later of two entries for one name win.
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string &s) { return s.compare(0, name.size(), name) == 0; });
        envStrings.push_back(e);
    }
    std::vector<char *> env;
    for (const std::string &e : envStrings)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    int pipeFds[2];
    // Both ends close on exec; the copy that dup2 makes on standard output does not, so the
    // program keeps only that one.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(errorText("pipe", errno));
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error(errorText("fork", errno));
    if (m_pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        execve(args[0], args.data(), env.data());
        const char message[] = "exec failed\n";
        writeAll(STDERR_FILENO, message, sizeof message - 1);
        // _exit skips the exit handlers and stdio buffers copied from the test, which would
        // otherwise run or be printed twice.
        _exit(127);
    }
    ::close(pipeFds[1]);
    // With the parent's write end closed, end of output comes when the last process holding the
    // pipe closes it.
    m_out = pipeFds[0];
}

Child::~Child()
{
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        // Reaps the killed process so that no zombie stays behind.
        wait();
    }
    if (m_out >= 0)
        ::close(m_out);
}

// Reads more only while m_pending holds no newline. An unfinished last line is returned as it is,
// and an empty line looks the same as the end of output.
std::string Child::readLine()
{
    for (;;) {
        const auto newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return line;
        }
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::string rest = std::move(m_pending);
            m_pending.clear();
            return rest;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// Begins with what readLine took from the pipe beyond its last line, then blocks until end of
// output or a read error.
std::string Child::readAll()
{
    std::string all = std::move(m_pending);
    m_pending.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

// After reaping, the pid may belong to another process, so nothing is sent then.
void Child::kill(int signal)
{
    if (!m_reaped)
        ::kill(m_pid, signal);
}

// The status is kept, so later calls return it without waiting again.
int Child::wait()
{
    if (!m_reaped) {
        while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) { }
        m_reaped = true;
    }
    return m_status;
}

RunResult RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    Child child(argv, environment);
    RunResult result;
    // Reading comes before waiting: a program that fills the pipe blocks until someone reads, and
    // would never end.
    result.output = child.readAll();
    result.status = child.wait();
    return result;
}

// Returns only after the child has reported, so the lock is already in place for the test's next
// step. The child takes it itself because fcntl record locks are not inherited across fork.
ChildLock::ChildLock(const std::string &path, Kind kind)
{
    int ready[2];
    int release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
        throw std::runtime_error(errorText("pipe", errno));
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error(errorText("fork", errno));
    if (m_pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // fcntl grants a write lock only on a descriptor open for writing and a read lock only on
        // one open for reading.
        const int flags = kind == RecordLock ? O_RDWR : kind == OpenForWriting ? O_WRONLY : O_RDONLY;
        const int fd = ::open(path.c_str(), flags);
        int error = fd < 0 ? errno : 0;
        if (error == 0 && kind == Flock && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            error = errno;
        if (error == 0 && (kind == RecordLock || kind == ReadRecordLock)) {
            // The zeroed l_start and l_len, with SEEK_SET, cover the file from its start to its
            // end, however far it grows.
            struct flock lock { };
            lock.l_type = kind == RecordLock ? F_WRLCK : F_RDLCK;
            lock.l_whence = SEEK_SET;
            if (fcntl(fd, F_SETLK, &lock) != 0)
                error = errno;
        }
        writeAll(ready[1], reinterpret_cast<const char *>(&error), sizeof error);
        char byte;
        // Nothing is written to this pipe: the read returns at end of file, and exiting then drops
        // the lock.
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) { }
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    // Stays EPIPE if the child dies before reporting, since read then returns 0 and leaves error
    // untouched.
    int error = EPIPE;
    ssize_t n;
    while ((n = ::read(ready[0], &error, sizeof error)) < 0 && errno == EINTR) { }
    ::close(ready[0]);
    m_held = n == sizeof error && error == 0;
    if (!m_held)
        m_error = errorText("child lock on " + path, error);
}

ChildLock::~ChildLock()
{
    ::close(m_release);
    int status;
    // Once the child is reaped its descriptors are closed, so the lock is gone when the destructor
    // returns.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
}

ScopedTmpfs::ScopedTmpfs(const std::string &folder, const std::string &options)
    : m_folder(folder)
{
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        m_mounted = true;
    else
        m_error = errorText("mount -t tmpfs -o " + options + " " + folder, errno);
}

ScopedTmpfs::~ScopedTmpfs()
{
    // MNT_DETACH takes the mount out of the tree even while something in it is still in use.
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

namespace {

// Changes only the given bits of the current flags, so that others survive. Returns 0 or the
// errno.
int changeFlags(const std::string &path, int add, int remove)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; O_NOFOLLOW makes a symbolic link an error.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    int flags = 0;
    int error = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errno;
    } else {
        flags = (flags | add) & ~remove;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

} // namespace

ScopedFileFlags::ScopedFileFlags(const std::string &path, int flags)
    : m_path(path)
    , m_flags(flags)
{
    const int error = changeFlags(path, flags, 0);
    m_set = error == 0;
    if (!m_set)
        m_error = errorText("setting inode flags (chattr) on " + path, error);
}

ScopedFileFlags::~ScopedFileFlags()
{
    if (m_set)
        changeFlags(m_path, 0, m_flags);
}

namespace {

// The file's " major:minor:inode " as /proc/locks shows it; "" if there is none.
std::string LockId(const std::string &path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%lu ", major(st.st_dev), minor(st.st_dev),
        static_cast<unsigned long>(st.st_ino));
    return id;
}

// Other tests running at the same time break leases of their own: only a
// line for this file's device and inode counts.
bool LeaseOfIdBreaking(const std::string &id)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("LEASE") != std::string::npos && line.find("BREAK") != std::string::npos
            && line.find(id) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

bool InSyscall(pid_t pid, long number)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string &task : NamesIn(tasks)) {
        std::ifstream syscall(tasks + "/" + task + "/syscall");
        long now = -1;
        if (syscall >> now && now == number)
            return true;
    }
    return false;
}

bool EveryThreadInSyscall(pid_t pid, long number)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::vector<std::string> threads = NamesIn(tasks);
    return !threads.empty() && std::all_of(threads.begin(), threads.end(), [&](const std::string &task) {
        std::ifstream syscall(tasks + "/" + task + "/syscall");
        long now = -1;
        return syscall >> now && now == number;
    });
}

bool LeaseBreaking(const std::string &path)
{
    const std::string id = LockId(path);
    return !id.empty() && LeaseOfIdBreaking(id);
}

bool WaitForLeaseBreak(const std::string &path)
{
    const std::string id = LockId(path);
    if (id.empty())
        return false;
    for (int i = 0; i < 1000; ++i) {
        if (LeaseOfIdBreaking(id))
            return true;
        usleep(10000);
    }
    return false;
}
