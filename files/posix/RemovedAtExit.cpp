#include "files/posix/RemovedAtExit.h"

#include "files/posix/SysIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

struct RemovedAtExit::Entry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    pid_t owner = 0;
    Entry *newer = nullptr;
    Entry *older = nullptr;
};

namespace {

// Never destroyed (a mutex and a pointer, nothing to run at exit), so that
// a name let go by a static object's destructor, after the removal at
// exit, still finds them.
std::mutex s_mutex;
RemovedAtExit::Entry *s_newest = nullptr;
bool s_armed = false;

// Newest first: a run's temporary file before the lock it took before it.
void removeHeldNames()
{
    const int saved = errno;
    const std::lock_guard<std::mutex> lock(s_mutex);
    SysIo &io = SysIo::current();
    const pid_t self = getpid();
    for (const RemovedAtExit::Entry *entry = s_newest; entry; entry = entry->older) {
        if (entry->owner != self)
            continue;
        struct stat named { };
        if (io.lstat(entry->path.c_str(), &named) != 0 || named.st_dev != entry->device
            || named.st_ino != entry->inode)
            continue;
        if (io.unlink(entry->path.c_str()) != 0 && entry->fd >= 0)
            io.ftruncate(entry->fd, 0);
    }
    errno = saved;
}

} // namespace

RemovedAtExit::RemovedAtExit() noexcept = default;

RemovedAtExit::~RemovedAtExit()
{
    drop();
}

RemovedAtExit::RemovedAtExit(RemovedAtExit &&other) noexcept = default;

RemovedAtExit &RemovedAtExit::operator=(RemovedAtExit &&other) noexcept
{
    if (this != &other) {
        drop();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void RemovedAtExit::hold(const std::string &path, dev_t device, ino_t inode, int fd) noexcept
{
    drop();
    std::unique_ptr<Entry> entry;
    try {
        entry = std::make_unique<Entry>();
        entry->path = path;
    } catch (...) {
        return;
    }
    entry->device = device;
    entry->inode = inode;
    entry->fd = fd;
    entry->owner = getpid();
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_armed) {
        // Armed by the first name held, so that it runs before the
        // destructors of what was made before it.
        if (std::atexit(removeHeldNames) != 0)
            return; // nothing to remove them at exit: the owners still do
        s_armed = true;
    }
    entry->older = s_newest;
    if (s_newest)
        s_newest->newer = entry.get();
    s_newest = entry.get();
    m_entry = std::move(entry);
}

void RemovedAtExit::renamed(dev_t device, ino_t inode, int fd) noexcept
{
    if (!m_entry)
        return;
    const std::lock_guard<std::mutex> lock(s_mutex);
    m_entry->device = device;
    m_entry->inode = inode;
    m_entry->fd = fd;
}

void RemovedAtExit::drop() noexcept
{
    if (!m_entry)
        return;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (m_entry->newer)
            m_entry->newer->older = m_entry->older;
        else
            s_newest = m_entry->older;
        if (m_entry->older)
            m_entry->older->newer = m_entry->newer;
    }
    m_entry.reset();
}
