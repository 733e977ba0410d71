// Runs brindlewick-cli to its end, the same way on every system: started
// by each system's own calls (tests/support/posix/RunCli.cpp, win32/).
#pragma once

#include <string>
#include <vector>

struct CliRun {
    // The exit status: 0 to 255 on POSIX (-1 when a signal ended it), the
    // whole 32-bit exit code on Windows.
    long long exitCode = -1;
    std::string output; // what it printed
};

// program: its path; args: the arguments after its name. Standard input
// is empty.
CliRun RunCli(const std::string &program, const std::vector<std::string> &args);
