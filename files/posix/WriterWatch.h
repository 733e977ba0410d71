// Notices another program writing the file that a transform reads, so
// that its writes are never lost behind our replace.
//
// start() takes a read lease (fcntl F_SETLEASE, F_RDLCK) on the open file.
// The kernel refuses it while any process has the file open for writing,
// and breaks it when one opens it for writing or truncates it; that opener
// then waits until we let go, which check() does as soon as it sees the
// break. A lease sees only the openers of this machine: on a network or
// FUSE filesystem, where another machine (or the FUSE server's side) may
// write, and where no lease is allowed at all (a file of another owner
// without CAP_LEASE, NFS), the size and the modification
// and change times are compared just before the replace and, since a
// network filesystem may show cached or whole-second times, the file is
// read once more through a new open and its contents compared with what
// the transform read (by a 64-bit digest); after that, the size and times
// are compared again, through the held file and through one more open of
// the path, so that a write behind the re-read or a file another machine
// put at the name shows too.
//
// The break is learnt by polling (F_GETLEASE), not from its signal: the
// signal is set (F_SETSIG) to one real-time signal that is ignored unless
// the program has a handler for it, so a break can never end the process,
// in the window program or the command line alike. Ignoring SIGIO instead
// would take that signal from anything else in the process that uses it.
#pragma once

#include "files/posix/UniqueFd.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Whether size, modification and change time (to the nanosecond) agree.
bool SameContentsStat(const struct stat &a, const struct stat &b);

class WriterWatch {
public:
    // fd: open for reading, at path; it stays the caller's.
    WriterWatch(int fd, const std::string &path)
        : m_fd(fd)
        , m_path(path)
    {
    }

    // false, with error EAGAIN, when another process has the file open for
    // writing (or holds a lease that conflicts); true otherwise, leased or not.
    bool start(int &error);
    bool leased() const noexcept { return m_leased; }
    // Whether the file lives in memory (tmpfs, ramfs), as start() found
    // when it was leased; false when it was not asked.
    bool inMemory() const noexcept { return m_inMemory; }

    // Throws FileException (sharing violation) once the lease is broken,
    // after releasing it. Cheap: one fcntl. Between buffers.
    void check();

    // check() in two halves, for a look after the replace: whether the
    // lease still holds (true too when there is none), keeping a broken one
    // until the caller has undone what it did; and the letting go, which
    // throws the sharing violation.
    bool stillLeased();
    [[noreturn]] void letGo();

    // Told every block the transform reads, in order; nothing to do while
    // leased.
    void noteRead(const unsigned char *data, std::size_t size);

    // check(), and throws the same when size, modification or change time
    // (to the nanosecond) differ from atStart or, without a lease, when the
    // file now holds other bytes than those noted, or when size and times
    // differ after that re-read. Just before the replace.
    void checkUnchanged(const struct stat &atStart);

    // Where the contents are compared: the path looked up and opened once
    // more, and its size and times compared with atStart (the sharing
    // violation when they differ), as the very last call before the rename;
    // the descriptor is kept open until after it, so that nothing, not even
    // a close, comes in between. Elsewhere nothing (-1).
    UniqueFd lookUpAgain(const struct stat &atStart);

    // The signal a lease break is sent with.
    static int leaseSignal();

    // A 64-bit digest of a byte stream, the same however it is cut up.
    class Digest {
    public:
        void add(const unsigned char *data, std::size_t size);
        std::uint64_t value() const;

    private:
        void mix(std::uint64_t word);
        std::uint64_t m_state = 0x9e3779b97f4a7c15u;
        std::uint64_t m_pending = 0;
        unsigned m_pendingBytes = 0;
        std::uint64_t m_length = 0;
    };

private:
    void compareContents(const struct stat &atStart);
    void compareStat(const struct stat &atStart);

    int m_fd;
    std::string m_path;
    bool m_leased = false;
    bool m_compare = true; // the contents are compared before the replace
    bool m_inMemory = false;
    Digest m_read;
};
