#include "files/Interruption.h"

#include "files/posix/SignalCleanup.h"

#include <signal.h>
#include <string.h>

void HoldInterrupts()
{
    HoldEndingSignals();
    // A file past the size limit (ulimit -f) fails its write with EFBIG,
    // reported for its file, instead of ending the run.
    TurnIntoErrors({ SIGXFSZ });
}

int InterruptCame()
{
    return EndingSignalCame();
}

int InterruptDescriptor()
{
    return EndingSignalDescriptor();
}

std::string InterruptName(int interrupt)
{
    return sigabbrev_np(interrupt);
}

void EndByInterrupt(int interrupt)
{
    EndBySignal(interrupt);
}
