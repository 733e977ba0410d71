#include "files/posix/SignalCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One transform uses three at most (the work folder's and, when it is on
// another filesystem, the one beside the source, and the lock beside the
// source); the command line keeps a batch of temporary files and their
// locks (kMaxTempFilesHeld each) until they are flushed together; a few spare.
constexpr int kSlots = 2 * kMaxTempFilesHeld + 4;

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

sigset_t s_held; // the signals HoldCleanupSignals held back
bool s_holding = false;
pid_t s_holder = 0; // the thread that takes them
int s_descriptor = -1;

// The first held signal pending for another thread of this process (one
// sent with tgkill, or given to it by the kernel before it was held), or 0.
// Only the kernel keeps that list; /proc shows it.
int pendingOnAnotherThread()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    int found = 0;
    while (const dirent *entry = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atol(entry->d_name));
        if (tid <= 0 || tid == s_holder)
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/status";
        FILE *status = std::fopen(path.c_str(), "re");
        if (!status)
            continue;
        char line[256];
        unsigned long long pending = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "SigPnd: %llx", &pending) == 1)
                break;
        }
        std::fclose(status);
        for (int signal = 1; signal < 64 && !found; ++signal) {
            if ((pending >> (signal - 1) & 1) && sigismember(&s_held, signal) == 1)
                found = signal;
        }
        if (found)
            break;
    }
    closedir(tasks);
    return found;
}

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

extern "C" void leaveToTheCall(int) { }

} // namespace

void AddEndingSignals(sigset_t &set)
{
    for (const int signal : kEndingSignals)
        sigaddset(&set, signal);
}

void TurnIntoErrors(std::initializer_list<int> signalNumbers)
{
    struct sigaction action { };
    action.sa_handler = leaveToTheCall;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : signalNumbers) {
        struct sigaction now { };
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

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

void RetargetTempFile(int slot, dev_t device, ino_t inode)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // A handler on another thread skips the slot while it changes.
    s_slots[slot].state.store(Filling);
    s_slots[slot].device = device;
    s_slots[slot].inode = inode;
    s_slots[slot].state.store(Registered);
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

void HoldCleanupSignals(std::initializer_list<int> signalNumbers)
{
    sigemptyset(&s_held);
    for (const int signal : signalNumbers) {
        struct sigaction now { };
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&s_held, signal);
    }
    if (pthread_sigmask(SIG_BLOCK, &s_held, nullptr) != 0)
        return;
    s_holder = gettid();
    s_holding = true;
    s_descriptor = signalfd(-1, &s_held, SFD_NONBLOCK | SFD_CLOEXEC);
}

void TakeCleanupSignals()
{
    if (!s_holding || gettid() != s_holder)
        return;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    bool due = false;
    for (int signal = 1; signal < 64 && !due; ++signal)
        due = sigismember(&s_held, signal) == 1 && sigismember(&pending, signal) == 1;
    if (!due) {
        // The other threads' lists are read a few times a second at most.
        static timespec s_lastLook {};
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        const long long sinceMs
            = (now.tv_sec - s_lastLook.tv_sec) * 1000LL + (now.tv_nsec - s_lastLook.tv_nsec) / 1000000;
        if (s_lastLook.tv_sec != 0 && sinceMs < 20)
            return;
        s_lastLook = now;
        const int signal = pendingOnAnotherThread();
        if (signal == 0)
            return;
        // Taken here in its place; the other thread never takes it.
        tgkill(getpid(), s_holder, signal);
    }
    // Let the pending signals in for a moment: the handler (or the default
    // action) runs here, on this thread, between two steps of its work.
    sigset_t previous;
    pthread_sigmask(SIG_UNBLOCK, &s_held, &previous);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int CleanupSignalDescriptor()
{
    return s_descriptor;
}

CleanupSignalsHeld::CleanupSignalsHeld()
{
    pthread_sigmask(SIG_BLOCK, &s_handled, &m_previous);
}

CleanupSignalsHeld::~CleanupSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}
