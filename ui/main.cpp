#include "files/posix/SignalCleanup.h"
#include "ui/CCipherApp.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    // Before any thread starts, so that every thread Qt starts holds them
    // back too and only the main thread takes them (CCipherApp watches).
    HoldCleanupSignals(kEndingSignals);
    std::string error;
    if (!theApp.ParseCommandLine(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (theApp.Answered())
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    // Ended by the session at log-out (SIGTERM, SIGHUP), by Ctrl+C in the
    // terminal it was started from or by any other ending signal, it still
    // leaves no temporary file; a file past the size limit fails its write
    // instead of ending the program.
    RemoveTempFilesOnSignals(kEndingSignals);
    TurnIntoErrors({ SIGXFSZ });
    theApp.Run(argc, argv);
    return theApp.ExitStatus();
}
