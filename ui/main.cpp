#include "CCipherApp.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    std::string error;
    if (!theApp.ParseCommandLine(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    theApp.Run(argc, argv);
    return theApp.ExitStatus();
}
