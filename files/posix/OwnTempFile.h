// A temporary file that is this run's alone.
//
// It is created new (O_EXCL, no link followed) under its base name
// ("NetTemp.dat") in its folder or, when that name is taken by anything at
// all (a leftover, another run's temporary file, the source itself, a case
// variant on a case-insensitive filesystem), under the base name, a dot
// and six random characters. Nothing that stood at either name is ever opened, truncated
// or removed. Unless it has been renamed over its target, the file is
// removed when the object goes, but only while its name still names the
// file we made. An ending signal waits for the program to let it go
// (SignalCleanup), so this removal is the one there is; a process ended by
// exit() meanwhile removes the name all the same (RemovedAtExit).
#pragma once

#include "files/posix/ExclusiveFile.h"
#include "files/posix/RemovedAtExit.h"

#include <functional>
#include <string>

// A dot and six random characters of [a-z0-9], for a name beside another
// that nobody else picks: lower case only, so that two names never differ
// by case alone on a case-insensitive filesystem.
std::string UniqueSuffix();

// The one way a new file gets a name of its own: create(path, error) is
// tried on stem itself when bareFirst, then on stem + UniqueSuffix(), 100
// names in all, until it makes the file or fails for another reason than a
// name that is taken. Returns the name made; empty, with error set by the
// last try, when none was.
std::string CreateUniquelyNamed(const std::string &stem, bool bareFirst,
    const std::function<bool(const std::string &path, int &error)> &create, int &error);

class OwnTempFile {
public:
    OwnTempFile() = default;
    ~OwnTempFile();
    OwnTempFile(OwnTempFile &&other) noexcept;
    OwnTempFile &operator=(OwnTempFile &&other) noexcept;
    OwnTempFile(const OwnTempFile &) = delete;
    OwnTempFile &operator=(const OwnTempFile &) = delete;

    // folder ends in its separator, or is empty for the current folder. On
    // failure the result is not open and error holds the errno.
    // made, if given, gets the new file's status as it was made.
    static OwnTempFile create(
        const std::string &folder, const std::string &baseName, int &error, struct stat *made = nullptr);

    bool isOpen() const noexcept { return m_file.isOpen(); }
    int fd() const noexcept { return m_file.fd(); }
    dev_t device() const noexcept { return m_file.device(); }
    ino_t inode() const noexcept { return m_file.inode(); }
    const std::string &path() const noexcept { return m_path; }
    const std::string &baseName() const noexcept { return m_baseName; }

    // Renames the file over target; afterwards the object no longer owns a
    // name. Returns 0 or the errno of the rename. The caller has checked
    // that the name is still ours (namesFile in FileReplace).
    int renameOver(const std::string &target);

    // Swaps the names of our file and target in one step (renameat2 with
    // RENAME_EXCHANGE), target naming (device, inode) before. Afterwards
    // path() names that file, and it is what the object removes; our file
    // has target's name. Returns 0 or the errno.
    int exchangeWith(const std::string &target, dev_t device, ino_t inode);
    // Swaps back after exchangeWith: path() names our file again.
    int exchangeBack(const std::string &target);
    // Forgets the name without removing what it names.
    void release() noexcept;

    // Removes the name if it still names our file (after an exchange, the
    // file it was exchanged with), and closes the file. Returns false, with
    // errno set, when the name could not be removed: our own file is then
    // emptied, so that no copy of the contents stays behind under its name.
    bool discard() noexcept;

private:
    ExclusiveFile m_file;
    std::string m_path;
    std::string m_baseName;
    bool m_named = false; // m_path was made by us and not yet renamed away
    bool m_swapped = false; // m_path names the file at m_other* instead of ours
    dev_t m_otherDevice = 0;
    ino_t m_otherInode = 0;
    // What m_path names while m_named, for an exit() before we let it go.
    RemovedAtExit m_atExit;
};
