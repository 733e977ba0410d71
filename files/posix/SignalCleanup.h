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
// The slot's name now names another file (after an exchange of names):
// that one is what a signal removes. With the signals held (below).
void RetargetTempFile(int slot, dev_t device, ino_t inode);

// Every signal whose default action ends the process and that a user, a
// session or a timer sends: each ends a run with its temporary files
// removed. SIGPIPE and SIGXFSZ are not among them, since they stand for
// a failed write that the write reports itself (TurnIntoErrors).
inline constexpr std::initializer_list<int> kEndingSignals
    = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF };

// Adds kEndingSignals to set: what a helper thread starts with blocked.
void AddEndingSignals(sigset_t &set);

// For a command-line program: kEndingSignals, say.
void RemoveTempFilesOnSignals(std::initializer_list<int> signalNumbers);

// A signal that stands for a failed write (SIGXFSZ past the file size
// limit, SIGPIPE on a closed pipe) no longer ends the process: the write
// fails with EFBIG or EPIPE instead, and that failure is reported. A
// handler that does nothing, not SIG_IGN, so that programs started later
// get the default back. A signal ignored already stays ignored.
void TurnIntoErrors(std::initializer_list<int> signalNumbers);

// For a program with threads (Qt starts its own): holds the signals back in
// the calling thread and so in every thread started after it, so that the
// handler above never runs on another thread or in the middle of a
// registration. Call it first in main(), before anything starts a thread.
// A signal ignored at that time stays ignored and is not held.
void HoldCleanupSignals(std::initializer_list<int> signalNumbers);

// Where the thread that held them takes them: a held signal that came
// meanwhile, to the process or to any one of its threads, runs the handler
// here (or, without one, its default action). Cheap enough to call between
// buffers; does nothing on another thread.
void TakeCleanupSignals();

// Readable while a held signal waits for the process or that thread (an
// event loop watches it and then calls TakeCleanupSignals); -1 if none.
// A signal sent to another thread does not show here: an event loop also
// calls TakeCleanupSignals now and then.
int CleanupSignalDescriptor();

// Holds back the signals taken over by RemoveTempFilesOnSignals while it lives: a file created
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
