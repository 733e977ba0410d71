#include "files/posix/SignalCleanup.h"
#include "l10n/Translate.h"
#include "ui/CCipherApp.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    // Before any thread starts: only the main thread takes them, every
    // other thread passes them on to it (CCipherApp watches).
    HoldEndingSignals();
    // The desktop's language, for --help and the window alike (Qt sets the
    // same locale again).
    std::setlocale(LC_ALL, "");
    BindCatalogues();
    std::string error;
    if (!theApp.ParseCommandLine(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (theApp.Answered())
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    // A file past the size limit fails its write instead of ending the
    // program.
    TurnIntoErrors({ SIGXFSZ });
    theApp.Run(argc, argv);
    return theApp.ExitStatus();
}
