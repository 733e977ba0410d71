#include "files/PathParts.h"

#include "files/FileError.h"
#include "files/SysIo.h"
#include "files/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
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
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char *real = realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string target = real;
    std::free(real);
    return target;
}

int FlushFolder(const std::string &folder)
{
    SysIo &io = SysIo::current();
    const UniqueFd fd(io.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!fd || io.fsync(fd.get()) == 0)
        return 0;
    const int error = errno;
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ? 0 : error;
}

void FlushRenamedFile(const std::string &folder)
{
    const int error = FlushFolder(folder);
    if (error == 0)
        return;
    throw FileException(FileCauseFromErrno(error, FileOperation::Flush), {}, error)
        .withReason(std::string("the file was replaced, but its folder could not be flushed to disk (")
            + std::strerror(error) + "), so the change may not last a crash");
}
