#include "cli/FlushTogether.h"

#include "files/posix/SysIo.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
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

std::vector<int> FlushTogether(const std::vector<int> &fds)
{
    std::vector<int> errors(fds.size(), 0);
    std::atomic<std::size_t> next { 0 };
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < fds.size();)
            errors[i] = SysIo::current().fsync(fds[i]) == 0 ? 0 : errno;
    };
    std::size_t threads
        = std::min({ fds.size(), kMaxThreads, std::size_t { std::thread::hardware_concurrency() } });
    if (threads <= 1 || waitsForNothing(fds[0])) {
        work();
        return errors;
    }
    // An ending signal aimed at a helper is passed on to the main thread,
    // which takes it once the flush is over (SignalCleanup).
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads to be had: those there are do the rest.
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    return errors;
}
