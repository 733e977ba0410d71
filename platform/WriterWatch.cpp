#include "WriterWatch.h"

#include "FileError.h"
#include "SysIo.h"

#include <fcntl.h>
#include <signal.h>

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
    if (!m_leased)
        return;
    SysIo &io = SysIo::current();
    const int type = io.getLease(m_fd);
    if (type < 0)
        ThrowFileError(errno, FileOperation::Read);
    if (type == F_RDLCK)
        return;
    // Broken: the other program's open waits until we let go.
    m_leased = false;
    io.setLease(m_fd, F_UNLCK);
    writtenMeanwhile();
}

void WriterWatch::checkUnchanged(const struct stat &atStart)
{
    check();
    struct stat now { };
    if (SysIo::current().fstat(m_fd, &now) != 0)
        ThrowFileError(errno, FileOperation::Length);
    if (now.st_size != atStart.st_size || !sameTime(now.st_mtim, atStart.st_mtim)
        || !sameTime(now.st_ctim, atStart.st_ctim))
        writtenMeanwhile();
}
