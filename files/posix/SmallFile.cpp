#include "files/SmallFile.h"

#include "files/PathParts.h"
#include "files/posix/FullIo.h"
#include "files/posix/OwnTempFile.h"
#include "files/posix/SysIo.h"
#include "files/posix/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Reads the whole regular file at path. Returns 0 or the errno; st is that
// of the file read.
int readWholeFile(const std::string &path, std::size_t most, std::string &contents, struct stat &st)
{
    SysIo &io = SysIo::current();
    // O_NONBLOCK so that a FIFO at the path cannot hang us; it is then
    // refused as not a regular file.
    const UniqueFd fd(io.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!fd)
        return errno;
    if (io.fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // A sparse file of gigabytes would take that much memory and time.
    if (st.st_size > static_cast<off_t>(most))
        return EFBIG;
    return ReadToEnd(fd.get(), contents, most);
}

// Creates a new file beside path that nobody else has opened yet, under
// a hidden name with a random suffix.
UniqueFd createBeside(const std::string &path, std::string &tempPath)
{
    UniqueFd fd;
    int error = 0;
    tempPath = CreateUniquelyNamed(
        FolderPrefix(path) + "." + BaseNameOf(path), false,
        [&fd](const std::string &name, int &createError) {
            const int raw = SysIo::current().open(
                name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
            createError = errno;
            fd = UniqueFd(raw);
            return raw >= 0;
        },
        error);
    return fd;
}

// Puts contents in place of the file at path: a new file is written and
// flushed beside it and renamed over it, so the name always points at a
// whole file.
bool replaceFile(const std::string &path, std::string_view contents, const SmallFileKept *old)
{
    SysIo &io = SysIo::current();
    std::string tempPath;
    UniqueFd fd = createBeside(path, tempPath);
    if (!fd)
        return false;
    // The owner stays too (a file of the user's group, written as root): a
    // file that cannot keep it is not replaced.
    bool ok = !old || (old->owner == geteuid() && old->group == getegid())
        || fchown(fd.get(), old->owner, old->group) == 0;
    ok = ok && io.fchmod(fd.get(), old ? old->mode : 0600) == 0
        && WriteAll(fd.get(), contents.data(), contents.size()) == 0 && io.fsync(fd.get()) == 0;
    ok = fd.close() == 0 && ok;
    ok = ok && io.rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        io.unlink(tempPath.c_str());
        return false;
    }

    // Make the rename itself durable; the file is in place either way.
    FlushFolder(FolderOf(path));
    return true;
}

} // namespace

SmallFileRead ReadSmallFile(
    const std::string &path, std::size_t most, std::string &contents, SmallFileKept *kept)
{
    struct stat st { };
    const int error = readWholeFile(path, most, contents, st);
    if (error == 0 && kept)
        *kept = SmallFileKept { static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid };
    switch (error) {
    case 0:
        return SmallFileRead::Read;
    case ENOENT:
        return SmallFileRead::Missing;
    case EFBIG:
        return SmallFileRead::TooLarge;
    default:
        return SmallFileRead::Unreadable;
    }
}

bool SmallFileTooLarge(const std::string &path, std::size_t most)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(most);
}

bool NamesLink(const std::string &path)
{
    struct stat own { };
    return SysIo::current().lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
}

bool MayWrite(const std::string &path)
{
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool ReplaceSmallFile(const std::string &path, std::string_view contents, const SmallFileKept *kept)
{
    return replaceFile(path, contents, kept);
}
