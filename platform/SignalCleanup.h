// Removes this process's temporary files when a signal ends it.
//
// Every temporary file is registered while it exists under its own name
// (OwnTempFile does this). RemoveTempFilesOnSignals() installs a handler
// that unlinks each registered name that still names the registered file
// and then ends the process with the signal's default action, so the exit
// status still tells which signal it was. The registry is a fixed array
// and the handler calls only async-signal-safe functions.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <initializer_list>

// How many temporary files a process may hold registered at once.
inline constexpr int kMaxTempFilesHeld = 32;

// A slot for path, or -1 when none is free or the path is too long (the
// file is then left to the normal removal only).
int RegisterTempFile(const char *path, dev_t device, ino_t inode);
void UnregisterTempFile(int slot);

// For a command-line program: SIGINT, SIGTERM and SIGHUP, say.
void RemoveTempFilesOnSignals(std::initializer_list<int> signalNumbers);

// Holds back the signals taken over above while it lives: a file created
// in that time is registered before a signal can end the process.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld &) = delete;
    CleanupSignalsHeld &operator=(const CleanupSignalsHeld &) = delete;

private:
    sigset_t m_previous;
};
