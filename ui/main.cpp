#include "files/Interruption.h"
#include "l10n/Translate.h"
#include "ui/CCipherApp.h"
#include "window/CWinApp.h"

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // Before any thread starts: only the main thread takes them, every
    // other thread passes them on to it (CCipherApp watches). A file past
    // the size limit fails its write instead of ending the program.
    HoldInterrupts();
    // The desktop's language, for --help and the window alike (Qt sets the
    // same locale again).
    std::setlocale(LC_ALL, "");
    BindCatalogues();
    // The names as the program keeps them (WTF-8 on Windows, where argv is
    // the code page's).
    std::vector<std::string> args = CWinApp::ProgramArguments(argc, argv);
    std::vector<char *> args_c;
    for (std::string &arg : args)
        args_c.push_back(arg.data());
    args_c.push_back(nullptr);
    const int count = static_cast<int>(args.size());
    std::string error;
    if (!theApp.ParseCommandLine(count, args_c.data(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (theApp.Answered())
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    theApp.Run(count, args_c.data());
    return theApp.ExitStatus();
}
