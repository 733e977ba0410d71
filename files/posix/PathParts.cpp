#include "files/PathParts.h"

#include "files/FileError.h"
#include "files/posix/ErrnoCause.h"
#include "files/posix/SysIo.h"
#include "files/posix/UniqueFd.h"
#include "l10n/Translate.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char kPathSeparators[] = "/";

namespace {

bool RealPath(const std::string &path, std::string &real)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    real = resolved;
    std::free(resolved);
    return true;
}

std::string Joined(std::string folder, const std::string &rest)
{
    if (folder.back() != '/')
        folder += '/';
    const std::size_t at = rest.find_first_not_of('/');
    return at == std::string::npos ? folder : folder + rest.substr(at);
}

} // namespace

PathKind KindAt(const std::string &path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return PathKind::Nothing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool IsAbsolutePath(const std::string &path)
{
    return !path.empty() && path.front() == '/';
}

std::string FinalTarget(const std::string &path)
{
    std::string real;
    if (path.empty() || RealPath(path, real))
        return real;
    // The longest start that resolves, cut at a separator, joined to the
    // rest as given: ".." in the rest still counts from that real folder.
    for (std::size_t cut = path.rfind('/'); cut != std::string::npos;
         cut = cut == 0 ? std::string::npos : path.rfind('/', cut - 1)) {
        if (RealPath(cut == 0 ? std::string("/") : path.substr(0, cut), real))
            return Joined(real, path.substr(cut + 1));
    }
    if (path.front() != '/' && RealPath(".", real))
        return Joined(real, path);
    return path; // not even the current folder resolves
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
        .withReason(Fill(Tr("the file was replaced, but its folder could not be flushed to disk (%1), so the "
                            "change may not last a crash"),
            { std::strerror(error) }));
}
