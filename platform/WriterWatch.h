// Notices another program writing the file that a transform reads, so
// that its writes are never lost behind our replace.
//
// start() takes a read lease (fcntl F_SETLEASE, F_RDLCK) on the open file.
// The kernel refuses it while any process has the file open for writing,
// and breaks it when one opens it for writing or truncates it; that opener
// then waits until we let go, which check() does as soon as it sees the
// break. Where no lease is allowed (a file of another owner without
// CAP_LEASE, network and FUSE filesystems), the watch relies on the size
// and the modification and change times alone, compared just before the
// replace.
//
// The break is learnt by polling (F_GETLEASE), not from its signal: the
// signal is set (F_SETSIG) to one real-time signal that is ignored unless
// the program has a handler for it, so a break can never end the process,
// in the window program or the command line alike. Ignoring SIGIO instead
// would take that signal from anything else in the process that uses it.
#pragma once

#include <sys/stat.h>

class WriterWatch {
public:
    // fd: open for reading; it stays the caller's.
    explicit WriterWatch(int fd)
        : m_fd(fd)
    {
    }

    // false, with error EAGAIN, when another process has the file open for
    // writing (or holds a lease that conflicts); true otherwise, leased or not.
    bool start(int &error);
    bool leased() const noexcept { return m_leased; }

    // Throws FileException (sharing violation) once the lease is broken,
    // after releasing it. Cheap: one fcntl. Between buffers.
    void check();

    // check(), and throws the same when size, modification or change time
    // (to the nanosecond) differ from atStart. Just before the replace.
    void checkUnchanged(const struct stat &atStart);

    // The signal a lease break is sent with.
    static int leaseSignal();

private:
    int m_fd;
    bool m_leased = false;
};
