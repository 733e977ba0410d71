// A name this process made and still holds, removed should the process
// end through exit() before its owner lets it go: a library may call
// exit() from code the program runs in the middle of a transform (Qt does
// when its display goes away), and then no destructor of the stack runs.
//
// The removal checks, as the owner's own does, that the name still names
// the file it was made for (device and inode), so that a name someone else
// made meanwhile is never removed. Only the process that made the name
// removes it: a child of a fork that calls exit() leaves it alone. The
// names are kept in a list without limit, taken only at exit; a signal
// ends the program in its own code (SignalCleanup), never through this.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

class RemovedAtExit {
public:
    RemovedAtExit() noexcept;
    ~RemovedAtExit();
    RemovedAtExit(RemovedAtExit &&other) noexcept;
    RemovedAtExit &operator=(RemovedAtExit &&other) noexcept;
    RemovedAtExit(const RemovedAtExit &) = delete;
    RemovedAtExit &operator=(const RemovedAtExit &) = delete;

    // Holds path, which names the file (device, inode). fd: that file's
    // descriptor, emptied where its name cannot be removed, so that no copy
    // of the contents stays behind under it; -1 for none. Out of memory,
    // the name is left to its owner alone.
    void hold(const std::string &path, dev_t device, ino_t inode, int fd) noexcept;
    // The held name now names another file (after a swap of names).
    void renamed(dev_t device, ino_t inode, int fd) noexcept;
    // The name is no longer ours to remove (renamed away, removed, let go).
    void drop() noexcept;

    // One held name in the process's list.
    struct Entry;

private:
    std::unique_ptr<Entry> m_entry;
};
