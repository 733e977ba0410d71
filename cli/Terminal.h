// What the command line asks of the terminal it reports on, each system's
// own (cli/posix/Terminal.cpp, cli/win32/Terminal.cpp): a descriptor is
// the C runtime's on both, and a terminal is a tty on POSIX, a console on
// Windows.
#pragma once

#include <cstddef>
#include <string>

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardError = 2;

// Whether fd is a terminal the program may draw a progress line on.
bool IsTerminal(int fd);

// Columns of the terminal on fd; 80 when it does not say.
std::size_t TerminalColumns(int fd);

// Writes all of text, UTF-8 (a file's name in it as the program keeps
// it), to the terminal on fd; a failure is not the run's.
void WriteTerminal(int fd, const std::string &text);
