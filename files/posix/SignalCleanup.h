// Ends a run cleanly on a signal that would end the process.
//
// The ending signals are blocked in the main thread before any other
// thread starts, and so in every thread started after it. The main thread
// takes them from a signalfd (EndingSignalDescriptor) where it waits
// anyway: an event loop watches the descriptor, a transform looks between
// buffers (EndingSignalCame). The program then finishes or undoes the file
// in hand in ordinary code, says what it must and calls EndBySignal, which
// gives the signal its default action back and raises it again, so that
// the exit status still tells which signal it was.
//
// A signal aimed with tgkill at another thread would stay pending there,
// unseen by the main thread's descriptor. So every thread started after
// HoldEndingSignals, ours and the libraries' alike, lets the ending
// signals in, and their handler only passes them on to the main thread
// (tgkill), where they wait blocked for the descriptor.
#pragma once

#include <signal.h>

#include <initializer_list>

// Every signal whose default action ends the process and that a user, a
// session or a timer sends: each ends a run the same way. SIGPIPE and
// SIGXFSZ are not among them, since they stand for a failed write that
// the write reports itself (TurnIntoErrors).
inline constexpr std::initializer_list<int> kEndingSignals
    = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF };

// A signal that stands for a failed write (SIGXFSZ past the file size
// limit, SIGPIPE on a closed pipe) no longer ends the process: the write
// fails with EFBIG or EPIPE instead, and that failure is reported. A
// handler that does nothing, not SIG_IGN, so that programs started later
// get the default back. A signal ignored already stays ignored.
void TurnIntoErrors(std::initializer_list<int> signalNumbers);

// Holds back the ending signals for the calling thread, which takes them
// from now on, and for every thread started after it. Call it first in
// main(), before anything starts a thread. A signal ignored at that time
// (nohup, a background job) stays ignored and is not held.
void HoldEndingSignals();

// The signalfd that is readable while a held signal waits for the main
// thread (an event loop watches it, then asks EndingSignalCame); -1 when
// the signals are not held.
int EndingSignalDescriptor();

// The ending signal that has come, or 0. Never waits. On the main thread it
// takes the signal from the descriptor; once one has come, the same one is
// returned on every call and from every thread.
int EndingSignalCame();

// Ends the process by signal, as if it had never been held: the default
// action is put back and the signal raised again on this thread.
[[noreturn]] void EndBySignal(int signal);
