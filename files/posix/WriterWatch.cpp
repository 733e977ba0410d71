#include "files/posix/WriterWatch.h"

#include "files/FileError.h"
#include "files/PageBuffer.h"
#include "files/posix/FullIo.h"
#include "files/posix/SysIo.h"
#include "files/posix/UniqueFd.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>

#include <cerrno>
#include <mutex>

namespace {

// Makes sure the lease signal cannot end the process: ignored, unless
// someone has already installed a handler for it.
void disarmLeaseSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction now { };
        if (sigaction(WriterWatch::leaseSignal(), nullptr, &now) != 0)
            return;
        const bool handled = (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL;
        if (handled)
            return;
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(WriterWatch::leaseSignal(), &ignore, nullptr);
    });
}

// Filesystems on which others than this machine's processes may write the
// file, unseen by a lease: network filesystems and FUSE (sshfs, and local
// ones through their drivers, which cost only a second read).
bool sharedWithOthers(int fd, bool &inMemory)
{
    struct statfs st { };
    if (SysIo::current().fstatfs(fd, &st) != 0)
        return true; // cannot tell: look
    inMemory = st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC;
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x65735546: // FUSE
    case 0x6969: // NFS
    case 0x517b: // SMB
    case 0xff534d42: // CIFS
    case 0xfe534d42: // SMB2
    case 0x00c36400: // Ceph
    case 0x01021997: // 9P
    case 0x6b414653: // AFS
    case 0x5346414f: // OpenAFS
    case 0x73757245: // Coda
    case 0x564c: // NCP
    case 0x7461636f: // OCFS2
    case 0x01161970: // GFS2
        return true;
    default:
        return false;
    }
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

[[noreturn]] void writtenMeanwhile()
{
    throw FileException(FileCause::SharingViolation, {}, 0);
}

} // namespace

int WriterWatch::leaseSignal()
{
    // Clear of the few that glibc and debuggers take at the low end.
    return SIGRTMAX - 2;
}

bool WriterWatch::start(int &error)
{
    disarmLeaseSignal();
    SysIo &io = SysIo::current();
    // Without our own signal a break would send SIGIO, which ends a process
    // by default: then no lease.
    if (io.setLeaseSignal(m_fd, leaseSignal()) != 0)
        return true;
    if (io.setLease(m_fd, F_RDLCK) == 0) {
        m_leased = true;
        m_compare = sharedWithOthers(m_fd, m_inMemory);
        return true;
    }
    if (errno == EAGAIN) {
        error = EAGAIN;
        return false;
    }
    return true; // not allowed here: the times will tell
}

void WriterWatch::check()
{
    if (!stillLeased())
        letGo();
}

bool WriterWatch::stillLeased()
{
    if (!m_leased)
        return true;
    const int type = SysIo::current().getLease(m_fd);
    if (type < 0)
        ThrowFileError(errno, FileOperation::Read);
    return type == F_RDLCK;
}

void WriterWatch::letGo()
{
    // Broken: the other program's open waits until we let go.
    if (m_leased) {
        m_leased = false;
        SysIo::current().setLease(m_fd, F_UNLCK);
    }
    writtenMeanwhile();
}

void WriterWatch::noteRead(const unsigned char *data, std::size_t size)
{
    if (m_compare)
        m_read.add(data, size);
}

void WriterWatch::checkUnchanged(const struct stat &atStart)
{
    check();
    compareStat(atStart);
    if (!m_compare)
        return;
    compareContents(atStart);
    compareStat(atStart);
}

UniqueFd WriterWatch::lookUpAgain(const struct stat &atStart)
{
    if (!m_compare)
        return UniqueFd();
    // Another machine's write that landed during the re-read, behind it,
    // or a file it put at the name meanwhile, shows only here: looked up
    // and opened again, since sshfs refreshes what it caches of a file
    // only on an open.
    SysIo &io = SysIo::current();
    UniqueFd fd(io.open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!fd)
        ThrowFileError(errno, FileOperation::Open);
    struct stat named { };
    if (io.fstat(fd.get(), &named) != 0) {
        const int error = errno;
        fd.reset();
        ThrowFileError(error, FileOperation::Length);
    }
    if (named.st_dev != atStart.st_dev || named.st_ino != atStart.st_ino
        || !SameContentsStat(named, atStart)) {
        fd.reset();
        writtenMeanwhile();
    }
    return fd;
}

void WriterWatch::compareStat(const struct stat &atStart)
{
    struct stat now { };
    if (SysIo::current().fstat(m_fd, &now) != 0)
        ThrowFileError(errno, FileOperation::Length);
    if (!SameContentsStat(now, atStart))
        writtenMeanwhile();
}

bool SameContentsStat(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// A new open makes a network filesystem drop what it has cached of the
// file (sshfs, NFS close-to-open), so another machine's write shows here.
void WriterWatch::compareContents(const struct stat &atStart)
{
    SysIo &io = SysIo::current();
    UniqueFd fd(io.open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!fd)
        ThrowFileError(errno, FileOperation::Open);
    // The descriptor is closed before the error is thrown, as the order
    // tests expect; UniqueFd closes it should the buffer's allocation throw.
    const auto closeAndFail = [&](int error) {
        fd.reset();
        if (error == 0)
            writtenMeanwhile();
        ThrowFileError(error, FileOperation::Read);
    };
    struct stat named { };
    if (io.fstat(fd.get(), &named) != 0)
        closeAndFail(errno);
    if (named.st_dev != atStart.st_dev || named.st_ino != atStart.st_ino)
        closeAndFail(0);
    Digest now;
    const PageBuffer buffer(kFileBufferSize);
    for (;;) {
        const ssize_t n = io.read(fd.get(), buffer.data(), kFileBufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            closeAndFail(errno);
        if (n == 0)
            break;
        now.add(buffer.data(), static_cast<std::size_t>(n));
    }
    fd.reset();
    if (now.value() != m_read.value())
        writtenMeanwhile();
}

void WriterWatch::Digest::add(const unsigned char *data, std::size_t size)
{
    m_length += size;
    std::size_t i = 0;
    // Whole words while none is begun: the same words as byte by byte, at
    // a fraction of the cost in the transform's loop.
    if (m_pendingBytes == 0) {
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            for (unsigned b = 0; b < 8; ++b)
                word |= static_cast<std::uint64_t>(data[i + b]) << (8 * b);
            mix(word);
        }
    }
    for (; i < size; ++i) {
        m_pending |= static_cast<std::uint64_t>(data[i]) << (8 * m_pendingBytes);
        if (++m_pendingBytes == 8) {
            mix(m_pending);
            m_pending = 0;
            m_pendingBytes = 0;
        }
    }
}

std::uint64_t WriterWatch::Digest::value() const
{
    Digest last = *this;
    last.mix(m_pending);
    last.mix(m_length);
    return last.m_state;
}

void WriterWatch::Digest::mix(std::uint64_t word)
{
    m_state = (m_state ^ word) * 0xff51afd7ed558ccdu;
    m_state ^= m_state >> 32;
}
