#include "files/posix/SourceLock.h"

#include "files/FileError.h"
#include "files/PathParts.h"
#include "files/posix/FullIo.h"
#include "files/posix/OwnTempFile.h"
#include "files/posix/SysIo.h"
#include "files/posix/UniqueFd.h"
#include "l10n/Translate.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr const char kLockSuffix[] = ".brindlewick-lock";
constexpr const char kFirstLine[] = "brindlewick lock";
// Longest name most filesystems take (NAME_MAX): bytes.
constexpr std::size_t kMostNameBytes = 255;
// A lock file is a few short lines; anything longer is not ours.
constexpr std::size_t kMostLockBytes = 1024;
// Tries at making the lock while dead runs' locks are taken over.
constexpr int kAttempts = 4;
// How long an empty lock is given to say who holds it: 20 looks 25 ms apart.
constexpr int kEmptyWaits = 20;
constexpr long kEmptyWait = 25 * 1000 * 1000; // nanoseconds

// The first line of a small file of our own, with the newline removed.
std::string firstLineOf(const char *path)
{
    std::string text;
    if (FILE *file = std::fopen(path, "re")) {
        char line[256];
        if (std::fgets(line, sizeof line, file))
            text = line;
        std::fclose(file);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

bool exists(const std::string &path)
{
    struct stat st { };
    return SysIo::current().lstat(path.c_str(), &st) == 0;
}

// The text of the lock at path, or "" when it cannot be read (gone, not a
// plain file, too long); missing is set when nothing is there.
std::string readLock(const std::string &path, bool &missing)
{
    SysIo &io = SysIo::current();
    missing = false;
    const UniqueFd fd(io.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!fd && errno == ELOOP) {
        // A lock made as a symbolic link holds its text as the link's target.
        char text[kMostLockBytes + 1];
        const ssize_t got = io.readlink(path.c_str(), text, sizeof text);
        if (got < 0) {
            missing = errno == ENOENT;
            return {};
        }
        return static_cast<std::size_t>(got) > kMostLockBytes ? std::string() : std::string(text, got);
    }
    if (!fd) {
        missing = errno == ENOENT;
        return {};
    }
    std::string text;
    if (ReadToEnd(fd.get(), text, kMostLockBytes + 1) != 0 || text.size() > kMostLockBytes)
        return {};
    return text;
}

[[noreturn]] void refuse(const std::string &lockPath, const LockHolder *holder, bool here)
{
    std::string reason;
    if (!holder)
        reason = Fill(
            Tr("another run holds its lock, %1; remove it if no run is transforming the file"), { lockPath });
    else if (here)
        reason = Fill(
            Tr("process %1 on this machine holds its lock, %2"), { std::to_string(holder->pid), lockPath });
    else
        reason = Fill(Tr("process %1 on host %2 holds its lock, %3; remove it if that run has ended"),
            { std::to_string(holder->pid), holder->host, lockPath });
    ThrowRefusal(FileCause::SharingViolation, EWOULDBLOCK, reason);
}

// Refuses for the lock text found at lockPath, or returns when it is a
// dead run's, which may be taken over.
void refuseUnlessDead(const std::string &lockPath, const std::string &text)
{
    LockHolder holder;
    if (!ParseLockText(text, holder))
        refuse(lockPath, nullptr, true);
    switch (JudgeLock(holder, ThisRun(), ProcessStartTime)) {
    case LockState::Dead:
        return;
    case LockState::Live:
        refuse(lockPath, &holder, true);
    case LockState::Elsewhere:
        refuse(lockPath, &holder, false);
    }
    refuse(lockPath, nullptr, true);
}

// Moves a dead run's lock out of the way. It is first renamed to a name of
// our own, so that of two runs taking it over at once only one gets it,
// and removed only if it still says what was judged: one made meanwhile by
// a live run is put back and refused. Returns false when another run got
// there first (the caller tries again).
bool takeOver(const std::string &lockPath, const std::string &judged)
{
    SysIo &io = SysIo::current();
    const std::string aside = lockPath + UniqueSuffix();
    if (io.rename(lockPath.c_str(), aside.c_str()) != 0)
        return false;
    bool missing = false;
    const std::string text = readLock(aside, missing);
    if (text == judged && !text.empty()) {
        io.unlink(aside.c_str());
        return true;
    }
    io.rename(aside.c_str(), lockPath.c_str());
    refuseUnlessDead(lockPath, text);
    return false;
}

} // namespace

std::string LockText(const LockHolder &holder)
{
    return std::string(kFirstLine) + "\nhost=" + holder.host + "\npid=" + std::to_string(holder.pid)
        + "\nstart=" + std::to_string(holder.start) + "\nboot=" + holder.boot + "\n";
}

bool ParseLockText(const std::string &text, LockHolder &holder)
{
    holder = {};
    bool sawHost = false, sawPid = false;
    std::size_t at = 0;
    for (int line = 0; at < text.size(); ++line) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false; // cut short
        const std::string row = text.substr(at, end - at);
        at = end + 1;
        if (line == 0) {
            if (row != kFirstLine)
                return false;
            continue;
        }
        const std::size_t equals = row.find('=');
        if (equals == std::string::npos)
            return false;
        const std::string key = row.substr(0, equals), value = row.substr(equals + 1);
        char *stop = nullptr;
        if (key == "host") {
            holder.host = value;
            sawHost = true;
        } else if (key == "pid") {
            errno = 0;
            holder.pid = std::strtol(value.c_str(), &stop, 10);
            sawPid = errno == 0 && !value.empty() && *stop == '\0' && holder.pid > 0;
        } else if (key == "start") {
            errno = 0;
            holder.start = std::strtoull(value.c_str(), &stop, 10);
            if (errno != 0 || value.empty() || *stop != '\0')
                return false;
        } else if (key == "boot") {
            holder.boot = value;
        }
    }
    return sawHost && sawPid;
}

long long ProcessStartTime(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::string text;
    if (FILE *file = std::fopen(path, "re")) {
        char buffer[1024];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        text.assign(buffer, n);
    }
    if (text.empty())
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? -1 : 0;
    // After the command's name in parentheses: the state is field 3, the
    // start time field 22.
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos)
        return -1;
    const char *at = text.c_str() + paren + 1;
    char state = 0;
    if (std::sscanf(at, " %c", &state) != 1)
        return -1;
    if (state == 'Z' || state == 'X')
        return 0; // ended, not yet waited for
    for (int field = 3; field < 22; ++field) {
        at = std::strchr(at + 1, ' ');
        if (!at)
            return -1;
    }
    char *stop = nullptr;
    const unsigned long long start = std::strtoull(at + 1, &stop, 10);
    return stop == at + 1 ? -1 : static_cast<long long>(start);
}

LockHolder ThisRun()
{
    static const LockHolder self = [] {
        LockHolder me;
        me.host = hostName();
        me.pid = static_cast<long>(getpid());
        const long long start = ProcessStartTime(me.pid);
        me.start = start > 0 ? static_cast<unsigned long long>(start) : 0;
        me.boot = firstLineOf("/proc/sys/kernel/random/boot_id");
        return me;
    }();
    // A child of a fork is another process.
    if (self.pid != static_cast<long>(getpid())) {
        LockHolder child = self;
        child.pid = static_cast<long>(getpid());
        const long long start = ProcessStartTime(child.pid);
        child.start = start > 0 ? static_cast<unsigned long long>(start) : 0;
        return child;
    }
    return self;
}

LockState JudgeLock(const LockHolder &holder, const LockHolder &self, long long (*pidStarted)(long pid))
{
    if (holder.host != self.host)
        return LockState::Elsewhere;
    // The machine has started again since: every run of before has ended.
    if (!holder.boot.empty() && !self.boot.empty() && holder.boot != self.boot)
        return LockState::Dead;
    const long long started = pidStarted(holder.pid);
    if (started == 0)
        return LockState::Dead;
    if (started < 0 || holder.start == 0)
        return LockState::Live;
    // Another process has the id by now.
    return static_cast<unsigned long long>(started) == holder.start ? LockState::Live : LockState::Dead;
}

std::string LockPathFor(const std::string &path)
{
    std::string name = BaseNameOf(path);
    const std::size_t room = kMostNameBytes - 1 - (sizeof kLockSuffix - 1);
    if (name.size() > room) {
        // The same digest for the same name, so that every run finds it.
        std::uint64_t digest = 0xcbf29ce484222325u;
        for (const unsigned char c : name)
            digest = (digest ^ c) * 0x100000001b3u;
        char hex[18];
        std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(digest));
        std::size_t keep = room - (sizeof hex - 1);
        // Not in the middle of a UTF-8 character.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80)
            --keep;
        name = name.substr(0, keep) + hex;
    }
    return FolderPrefix(path) + "." + name + kLockSuffix;
}

SourceLock::SourceLock(const std::string &path, const struct stat &made)
    : m_path(path)
    , m_device(made.st_dev)
    , m_inode(made.st_ino)
    , m_held(true)
{
    m_atExit.hold(path, made.st_dev, made.st_ino, -1);
}

SourceLock::~SourceLock()
{
    release();
}

SourceLock::SourceLock(SourceLock &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_held(std::exchange(other.m_held, false))
    , m_atExit(std::move(other.m_atExit))
{
}

SourceLock &SourceLock::operator=(SourceLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_held = std::exchange(other.m_held, false);
        m_atExit = std::move(other.m_atExit);
    }
    return *this;
}

SourceLock SourceLock::take(const std::string &path, bool asLink)
{
    SysIo &io = SysIo::current();
    const std::string lockPath = LockPathFor(path);
    const std::string text = LockText(ThisRun());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int error = 0;
        // A link holds the text from the call that makes it; where links
        // cannot be made, a file, written after it is made.
        if (asLink && io.symlink(text.c_str(), lockPath.c_str()) == 0) {
            struct stat st { };
            if (io.lstat(lockPath.c_str(), &st) != 0) {
                // Ours, but with nothing to know it by when it is to go.
                io.unlink(lockPath.c_str());
                return {};
            }
            if (!S_ISLNK(st.st_mode))
                return {}; // put there by another meanwhile
            return SourceLock(lockPath, st);
        }
        error = asLink ? errno : 0;
        if (error != EEXIST) {
            UniqueFd fd(io.open(
                lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
            if (fd) {
                struct stat st { };
                const bool made = io.fstat(fd.get(), &st) == 0;
                bool written = made && WriteAll(fd.get(), text.data(), text.size()) == 0;
                // A network filesystem may tell a failed write only here.
                written = io.close(fd.release()) == 0 && written;
                if (!written) {
                    // A lock that says nothing would keep every run out. The
                    // name is still ours: no run takes over a lock that says
                    // nothing.
                    io.unlink(lockPath.c_str());
                    return {};
                }
                return SourceLock(lockPath, st);
            }
            error = errno;
        }
        // sshfs says EPERM for a name that is taken; a folder we may not
        // write may still hold another's lock.
        if (error != EEXIST && !exists(lockPath))
            return {};
        bool missing = false;
        std::string found = readLock(lockPath, missing);
        // Just made by another run, which writes it next: over a network
        // that takes a round trip or two.
        for (int wait = 0; wait < kEmptyWaits && found.empty() && !missing; ++wait) {
            const timespec pause { 0, kEmptyWait };
            nanosleep(&pause, nullptr);
            found = readLock(lockPath, missing);
        }
        if (missing)
            continue; // gone meanwhile
        refuseUnlessDead(lockPath, found);
        takeOver(lockPath, found);
    }
    refuse(lockPath, nullptr, true);
}

void SourceLock::release() noexcept
{
    if (m_held) {
        const int saved = errno;
        SysIo &io = SysIo::current();
        struct stat named { };
        if (io.lstat(m_path.c_str(), &named) == 0 && named.st_dev == m_device && named.st_ino == m_inode)
            io.unlink(m_path.c_str());
        errno = saved;
    }
    m_held = false;
    m_atExit.drop();
}

void ThrowIfLockedByAnother(const std::string &path)
{
    const std::string lockPath = LockPathFor(path);
    bool missing = false;
    const std::string found = readLock(lockPath, missing);
    if (missing)
        return;
    refuseUnlessDead(lockPath, found);
}
