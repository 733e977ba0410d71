// A lock beside a file for the length of its transform, honoured by every
// run of either program, on this machine or another that shares the folder.
//
// The lock is ".NAME.brindlewick-lock" beside NAME (NAME's bytes as they
// are): a small file created with O_EXCL, or, in memory (tmpfs), a
// symbolic link whose target is its text. Either is made only where the
// name is free, which a network filesystem (sshfs, NFS) decides on the
// server, so that of two runs only one makes it; either kind is honoured.
// The text holds the run's host name, process id, the process's start time
// and the machine's boot id, as one "key=value" line each. On tmpfs the
// link is one call and no page to fill and free (measured: 10,000 small
// files 7 % faster); on a disk the file is cheaper, since its few bytes
// are gone before they are ever written, where the link's text, too long
// for the inode, is a block written through the journal (a quarter
// slower). While it is
// live, another run on the file is refused with a sharing violation whose
// reason names the holder. One left by a run that died on this machine
// (its process gone, or another process under its id, or the machine
// restarted since) is taken over; one from another machine is only named,
// since nothing here can tell whether that run still goes on.
//
// A folder where no lock can be made (read-only, full, a name too odd for
// the filesystem) is left to the steps after, which fail with their own
// messages where the file cannot be replaced anyway. The lock is removed
// when the object goes, while its name still names the file we made: an
// ending signal is taken in ordinary code, which lets the object go, and a
// process ended by exit() meanwhile removes it all the same (RemovedAtExit).
#pragma once

#include "files/posix/RemovedAtExit.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// Who holds a lock: what the lock file says.
struct LockHolder {
    std::string host;
    long pid = 0;
    unsigned long long start = 0; // the process's start, in clock ticks after boot
    std::string boot; // the machine's boot id
};

// The text of a lock file for holder, and back; false for a text that is
// not one (empty, cut short, another program's).
std::string LockText(const LockHolder &holder);
bool ParseLockText(const std::string &text, LockHolder &holder);

// This process, as its lock names it.
LockHolder ThisRun();

enum class LockState {
    Live, // a run on this machine that still goes on, or one that cannot be judged
    Dead, // a run on this machine that has ended: taken over
    Elsewhere, // a run on another machine: refused and named
};

// How a lock of holder stands for self. pidStarted(pid) gives the start
// time of the process with that id now, 0 when there is none, and -1 when
// it cannot be told (the process is there, its start unknown).
LockState JudgeLock(const LockHolder &holder, const LockHolder &self, long long (*pidStarted)(long pid));
// The start time of process pid from /proc, 0 when there is no such process
// and -1 when it exists but its start cannot be read.
long long ProcessStartTime(long pid);

// The lock's path for the file at path: in its folder, the name with a dot
// before and ".brindlewick-lock" after; a name too long for that keeps its
// first bytes (whole characters) and a digest of the rest.
std::string LockPathFor(const std::string &path);

class SourceLock {
public:
    SourceLock() = default;
    ~SourceLock();
    SourceLock(SourceLock &&other) noexcept;
    SourceLock &operator=(SourceLock &&other) noexcept;
    SourceLock(const SourceLock &) = delete;
    SourceLock &operator=(const SourceLock &) = delete;

    // Takes the lock for the file at path. Throws FileException (sharing
    // violation, its reason naming the holder and the lock) while another
    // run's lock is live; returns an object that holds none where the lock
    // cannot be made at all.
    // asLink: made as a symbolic link, where the folder is in memory.
    static SourceLock take(const std::string &path, bool asLink = false);

    bool held() const noexcept { return m_held; }
    const std::string &path() const noexcept { return m_path; }

    // Removes the lock if its name still names the file we made.
    void release() noexcept;

private:
    // Held: the lock made at path, which made describes.
    SourceLock(const std::string &path, const struct stat &made);

    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_held = false;
    RemovedAtExit m_atExit;
};

// When the file cannot be opened because another holds it: the sharing
// violation for the live lock of another run beside it, thrown; nothing
// when there is none.
void ThrowIfLockedByAnother(const std::string &path);
