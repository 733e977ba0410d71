#include "SignalCleanup.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// One transform uses two at most (the work folder's and, when it is on
// another filesystem, the one beside the source); the command line keeps
// a batch of temporary files (kMaxTempFilesHeld) until they are flushed
// together; a few spare.
constexpr int kSlots = kMaxTempFilesHeld + 4;

enum SlotState : int {
    Free,
    Filling, // taken, the handler must not read it yet
    Registered,
};

struct Slot {
    std::atomic<int> state { Free };
    char path[PATH_MAX];
    dev_t device;
    ino_t inode;
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot s_slots[kSlots];
sigset_t s_handled; // the signals RemoveTempFilesOnSignals took over

extern "C" void removeAndReraise(int signal)
{
    const int saved = errno;
    for (Slot &slot : s_slots) {
        if (slot.state.load() != Registered)
            continue;
        struct stat st { };
        if (::lstat(slot.path, &st) == 0 && st.st_dev == slot.device && st.st_ino == slot.inode)
            ::unlink(slot.path);
    }
    errno = saved;
    // SA_RESETHAND has put the default action back; the signal is blocked
    // until the handler returns and then ends the process.
    ::raise(signal);
}

} // namespace

int RegisterTempFile(const char *path, dev_t device, ino_t inode)
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!s_slots[i].state.compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(s_slots[i].path, path, length + 1);
        s_slots[i].device = device;
        s_slots[i].inode = inode;
        s_slots[i].state.store(Registered);
        return i;
    }
    return -1;
}

void UnregisterTempFile(int slot)
{
    if (slot >= 0 && slot < kSlots)
        s_slots[slot].state.store(Free);
}

void RemoveTempFilesOnSignals(std::initializer_list<int> signalNumbers)
{
    struct sigaction action { };
    action.sa_handler = removeAndReraise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits for the first to finish.
    for (const int signal : signalNumbers)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : signalNumbers) {
        // An ignored signal stays ignored (nohup, a background job).
        struct sigaction now { };
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        if (sigaction(signal, &action, nullptr) == 0)
            sigaddset(&s_handled, signal);
    }
}

CleanupSignalsHeld::CleanupSignalsHeld()
{
    pthread_sigmask(SIG_BLOCK, &s_handled, &m_previous);
}

CleanupSignalsHeld::~CleanupSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}
