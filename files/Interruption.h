// How a program ends when interrupted, each system's own
// (files/posix/Interruption.cpp: the ending signals;
// files/win32/Interruption.cpp: Ctrl+C, Ctrl+Break and the console's close
// through SetConsoleCtrlHandler). Both programs take them the same way.
//
// An interrupt is only noted where it comes; the program asks for it
// between buffers, after a batch's flush and between files, finishes or
// undoes the file in hand in its own code and then ends by it.
#pragma once

#include <string>

// Before anything starts a thread (the command line: once the password is
// read): from here on an interrupt is noted, not taken.
void HoldInterrupts();

// The interrupt that came since HoldInterrupts(), 0 for none.
int InterruptCame();

// A descriptor an event loop watches, readable while an interrupt waits
// to be taken by InterruptCame(); -1 where the system has none (Windows,
// whose handler notes the interrupt on a thread of its own).
int InterruptDescriptor();

// Its name after "SIG" in the messages ("INT" for Ctrl+C).
std::string InterruptName(int interrupt);

// Ends the program as the interrupt would have ended it untaken: on POSIX
// by the signal itself (exit status 128 + its number), on Windows with
// STATUS_CONTROL_C_EXIT.
[[noreturn]] void EndByInterrupt(int interrupt);
