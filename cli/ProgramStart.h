// How the command line starts on each system (cli/posix/ProgramStart.cpp,
// cli/win32/ProgramStart.cpp).
#pragma once

#include <string>
#include <vector>

// First in main(): a closed standard error is a failed write, not the end
// of the run; the messages' language and the terminal's character set.
void PrepareProgram();

// The arguments after the program's name, as the program keeps names:
// bytes on POSIX, WTF-8 of the UTF-16 command line on Windows.
std::vector<std::string> ProgramArguments(int argc, char **argv);

// --help's text in the user's language: what it says of the password's
// source, of interrupts and of exit statuses is each system's.
const char *HelpText();
