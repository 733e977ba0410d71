#include "files/posix/ExclusiveFile.h"

#include "files/posix/SysIo.h"
#include "files/posix/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

namespace {

using FileId = std::pair<dev_t, ino_t>;

std::mutex s_heldMutex;
std::set<FileId> &heldFiles()
{
    static std::set<FileId> held;
    return held;
}

bool registerHeld(dev_t device, ino_t inode)
{
    std::lock_guard lock(s_heldMutex);
    return heldFiles().insert({ device, inode }).second;
}

void unregisterHeld(dev_t device, ino_t inode)
{
    std::lock_guard lock(s_heldMutex);
    heldFiles().erase({ device, inode });
}

// 0, EWOULDBLOCK when another process holds a record lock on any part of
// the file, or the errno of the query.
int recordLockError(int fd)
{
    struct flock probe { };
    probe.l_type = F_WRLCK; // conflicts with every lock, shared or not
    probe.l_whence = SEEK_SET;
    if (SysIo::current().getLock(fd, &probe) != 0)
        return errno;
    return probe.l_type == F_UNLCK ? 0 : EWOULDBLOCK;
}

// Takes the lock and the registry entry for a freshly opened fd. On failure
// closes fd and returns the errno; fd is closed too should the registry's
// allocation throw.
int claim(UniqueFd &fd, struct stat &st)
{
    SysIo &io = SysIo::current();
    int error = 0;
    if (io.fstat(fd.get(), &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (!registerHeld(st.st_dev, st.st_ino)) {
        error = EWOULDBLOCK;
    } else if (io.flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        unregisterHeld(st.st_dev, st.st_ino);
    } else if ((error = recordLockError(fd.get())) != 0) {
        unregisterHeld(st.st_dev, st.st_ino);
    }
    if (error != 0) {
        fd.reset();
        return error;
    }
    return 0;
}

} // namespace

ExclusiveFile::~ExclusiveFile()
{
    close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
{
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

ExclusiveFile ExclusiveFile::openForReading(const std::string &path, int &error, struct stat *opened)
{
    ExclusiveFile file;
    // O_NONBLOCK so that a FIFO at the path cannot hang the open; it is then
    // refused as not a regular file.
    UniqueFd fd(
        SysIo::current().open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!fd) {
        error = errno;
        return file;
    }
    error = file.claim(fd, opened);
    return file;
}

ExclusiveFile ExclusiveFile::createNew(const std::string &path, int &error, struct stat *made)
{
    SysIo &io = SysIo::current();
    ExclusiveFile file;
    UniqueFd fd(io.open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd) {
        error = errno;
        return file;
    }
    error = file.claim(fd, made);
    // The name is ours: we have just made it. Nobody else has the file.
    if (error != 0)
        io.unlink(path.c_str());
    return file;
}

int ExclusiveFile::claim(UniqueFd &fd, struct stat *opened)
{
    struct stat st { };
    const int error = ::claim(fd, st);
    if (error != 0)
        return error;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    if (opened)
        *opened = st;
    m_fd = fd.release();
    return 0;
}

int ExclusiveFile::close()
{
    if (m_fd < 0)
        return 0;
    const int fd = std::exchange(m_fd, -1);
    const int result = SysIo::current().close(fd);
    const int error = result == 0 ? 0 : errno;
    unregisterHeld(m_device, m_inode);
    return error;
}

int ExclusiveFile::checkNoOtherLocks() const
{
    return m_fd < 0 ? EBADF : recordLockError(m_fd);
}
