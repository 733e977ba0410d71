// How the command line starts on each system (cli/posix/ProgramStart.cpp,
// cli/win32/ProgramStart.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// First in main(): a closed standard error is a failed write, not the end
// of the run; the messages' language and the terminal's character set.
void PrepareProgram();

// The arguments after the program's name, as the program keeps names:
// bytes on POSIX, read from argv itself, with no copy of a long list of
// names; WTF-8 of the UTF-16 command line on Windows, kept here.
class ProgramArguments {
public:
    ProgramArguments(int argc, char **argv);
    std::size_t size() const { return m_count; }
    std::string_view operator[](std::size_t i) const;

private:
    char **m_argv = nullptr; // POSIX
    std::vector<std::string> m_narrowed; // Windows
    std::size_t m_count = 0;
};

// --help's text in the user's language: what it says of the password's
// source, of interrupts and of exit statuses is each system's.
const char *HelpText();
