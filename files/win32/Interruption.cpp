#include "files/Interruption.h"

#include <windows.h>

#include <cstdlib>

namespace {

// The interrupts, numbered as the C runtime's signals for them.
constexpr LONG kCtrlC = 2; // SIGINT
constexpr LONG kCtrlBreak = 21; // SIGBREAK
constexpr LONG kConsoleClosed = 1; // the console went, as a terminal's hangup

volatile LONG s_came = 0;

// Runs on a thread of its own that the system starts: it only notes the
// interrupt. For Ctrl+C and Ctrl+Break that is all; when the console is
// closed, or the user logs off, the system ends the process as soon as the
// handler returns, so it returns only when the main thread has ended the
// process itself (the system gives it a few seconds).
BOOL WINAPI noteInterrupt(DWORD type)
{
    LONG interrupt = 0;
    switch (type) {
    case CTRL_C_EVENT:
        interrupt = kCtrlC;
        break;
    case CTRL_BREAK_EVENT:
        interrupt = kCtrlBreak;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        interrupt = kConsoleClosed;
        break;
    default:
        return FALSE;
    }
    InterlockedCompareExchange(&s_came, interrupt, 0);
    if (interrupt == kConsoleClosed)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

void HoldInterrupts()
{
    // A program started in a process group of its own has Ctrl+C turned
    // off: it is taken again, as a console's user expects.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

int InterruptCame()
{
    return static_cast<int>(InterlockedCompareExchange(&s_came, 0, 0));
}

int InterruptDescriptor()
{
    return -1;
}

std::string InterruptName(int interrupt)
{
    switch (interrupt) {
    case kCtrlC:
        return "INT";
    case kCtrlBreak:
        return "BREAK";
    default:
        return "HUP";
    }
}

void EndByInterrupt(int)
{
    // What a console program ended by Ctrl+C or Ctrl+Break returns; exit()
    // still flushes the streams and gives the console its code page back.
    std::exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}
