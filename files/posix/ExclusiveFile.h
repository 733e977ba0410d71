// A file held open with exclusive access.
//
// "Exclusive" means that no other opener that asks for exclusive access can
// have the file while we hold it: every open takes flock(LOCK_EX | LOCK_NB),
// which is tied to the open file and so conflicts within this process too,
// and the (device, inode) pairs this process holds are kept in a process-wide
// set, so a second open of the same file here is refused on any filesystem.
// Programs that lock with fcntl record locks instead (editors, databases)
// do not conflict with flock, so an open also fails while another process
// holds such a lock on the file.
// The file is closed, and the lock released, when the object goes out of
// scope, so every path out of an action closes its files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

class UniqueFd;

class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(ExclusiveFile &&other) noexcept;
    ExclusiveFile &operator=(ExclusiveFile &&other) noexcept;
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;

    // Opens an existing regular file for reading. Does not follow a symbolic
    // link in the last component. On failure the result is not open and
    // error holds the errno (EWOULDBLOCK when someone else holds the file).
    // opened, if given, gets the file's status as the open saw it, just
    // before the lock: nothing needs asking again while it is held.
    static ExclusiveFile openForReading(const std::string &path, int &error, struct stat *opened = nullptr);

    // Creates a new, private (0600) file for reading and writing at path,
    // only if nothing stands at that name (O_EXCL, no link followed): EEXIST
    // when the name is taken. On a failure after the create the name is
    // removed again, so nothing is left behind.
    static ExclusiveFile createNew(const std::string &path, int &error, struct stat *made = nullptr);

    bool isOpen() const noexcept { return m_fd >= 0; }
    int fd() const noexcept { return m_fd; }
    dev_t device() const noexcept { return m_device; }
    ino_t inode() const noexcept { return m_inode; }

    // 0 while no other process holds an fcntl record lock on the open file,
    // EWOULDBLOCK when one does, or the errno of a failed query. Such locks
    // can be taken while we hold ours, so this is asked again before the
    // file is replaced.
    int checkNoOtherLocks() const;

    // Closes now; returns 0 or the errno of the failed close.
    int close();

private:
    // Takes fd for this object once its lock is taken; the errno else.
    int claim(UniqueFd &fd, struct stat *opened);

    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
