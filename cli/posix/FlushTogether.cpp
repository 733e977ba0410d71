#include "cli/FlushTogether.h"

#include "files/posix/SysIo.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Enough to keep a disk's queue full; more only adds threads.
constexpr std::size_t kMaxThreads = 8;

// On a memory-backed filesystem an fsync waits for nothing, and starting
// threads costs more than the fsyncs (measured: a third more time for
// 10,000 files on tmpfs).
bool waitsForNothing(int fd)
{
    struct statfs st { };
    return SysIo::current().fstatfs(fd, &st) == 0 && (st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC);
}

} // namespace

bool BatchesKnownSafe(unsigned long type)
{
    switch (type & 0xffffffffu) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0x3153464a: // JFS
    case REISERFS_SUPER_MAGIC:
    case 0xca451a4e: // bcachefs
    case NILFS_SUPER_MAGIC:
    case 0x2fc12fc1: // ZFS
    case OVERLAYFS_SUPER_MAGIC: // over one of these, in a container
    case MSDOS_SUPER_MAGIC: // the kernel's own FAT driver
    case EXFAT_SUPER_MAGIC:
    case 0x7366746e: // the kernel's ntfs3
        return true;
    default:
        return false;
    }
}

bool BatchesKnownSafeAt(const std::string &path)
{
    struct statfs st { };
    return ::statfs(path.c_str(), &st) == 0 && BatchesKnownSafe(static_cast<unsigned long>(st.f_type));
}

namespace {

// The helpers of every flush of the run, started at the first that needs
// them and kept: a thread per batch cost its start, its stack and its
// signal mask each time.
class FlushHelpers {
public:
    // Runs work on the calling thread and on up to count helpers at once,
    // and returns when every one of them has finished it.
    void run(std::size_t count, const std::function<void()> &work)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_threads.size() < count) {
            try {
                // An ending signal aimed at a helper is passed on to the main
                // thread, which takes it once the flush is over (SignalCleanup).
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error &) {
                break; // no more threads to be had: those there are do the rest
            }
        }
        m_work = &work;
        m_wanted = std::min(count, m_threads.size());
        m_busy = m_wanted;
        ++m_round;
        lock.unlock();
        m_start.notify_all();
        work();
        lock.lock();
        m_finished.wait(lock, [this] { return m_busy == 0; });
        m_work = nullptr;
    }

    ~FlushHelpers()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    void serve()
    {
        std::size_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_start.wait(lock, [&] { return m_stop || (m_round != seen && m_wanted > 0); });
            if (m_stop)
                return;
            seen = m_round;
            --m_wanted;
            const std::function<void()> &work = *m_work;
            lock.unlock();
            work();
            lock.lock();
            if (--m_busy == 0)
                m_finished.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_finished;
    std::vector<std::thread> m_threads;
    const std::function<void()> *m_work = nullptr;
    std::size_t m_round = 0;
    std::size_t m_wanted = 0; // helpers still to join this round
    std::size_t m_busy = 0; // helpers not yet done with it
    bool m_stop = false;
};

} // namespace

std::vector<int> FlushTogether(const std::vector<int> &fds)
{
    std::vector<int> errors(fds.size(), 0);
    std::atomic<std::size_t> next { 0 };
    const std::function<void()> work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < fds.size();)
            errors[i] = SysIo::current().fsync(fds[i]) == 0 ? 0 : errno;
    };
    const std::size_t threads
        = std::min({ fds.size(), kMaxThreads, std::size_t { std::thread::hardware_concurrency() } });
    if (threads <= 1 || waitsForNothing(fds[0])) {
        work();
        return errors;
    }
    static FlushHelpers helpers;
    helpers.run(threads - 1, work);
    return errors;
}
