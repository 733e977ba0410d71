/*
 * Splits paths by their text alone, without touching the disk, and asks the system only to resolve
 * a link or flush a folder.
 */
#include "files/PathParts.h"

#include "files/SysIo.h"
#include "files/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the part before the slash is empty, so the root is returned by name.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FolderPrefix(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FinalTarget(const std::string &path)
{
    struct stat st { };
    // A path that cannot be looked up, such as a missing file, also comes back unchanged.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    // Given no buffer, realpath allocates the result, which is freed below.
    char *real = realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string target = real;
    std::free(real);
    return target;
}

void FlushFolder(const std::string &folder)
{
    SysIo &io = SysIo::current();
    const UniqueFd fd(io.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd)
        io.fsync(fd.get());
}
