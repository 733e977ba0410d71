/*
 * Looks up by path which file a name leads to, and reads the process's soft limit on open
 * descriptors.
 */
#include "cli/NamedFiles.h"

#include "files/PathParts.h"

#include <sys/resource.h>
#include <sys/stat.h>

NamedFile LookAt(const std::string &path)
{
    struct stat st { };
    NamedFile file;
    if (stat(path.c_str(), &st) != 0)
        return file;
    file.known = true;
    // Device and inode together identify a file: two names with both equal lead to the same one.
    file.volume = static_cast<std::uint64_t>(st.st_dev);
    file.index = static_cast<std::uint64_t>(st.st_ino);
    file.regular = S_ISREG(st.st_mode);
    file.size = static_cast<std::uint64_t>(st.st_size);
    return file;
}

// The kernel finds the file FinalTarget would, and the messages keep the
// names the user typed.
std::string LinkTarget(const std::string &path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? FinalTarget(path) : path;
}

std::size_t OpenFilesLimit()
{
    rlimit files {};
    // 0 tells the caller that no limit is known or set.
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<std::size_t>(files.rlim_cur);
}
