/*
 * Tests, measures and writes to a terminal by its descriptor.
 */
#include "cli/Terminal.h"

#include "files/posix/FullIo.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool IsTerminal(int fd)
{
    return isatty(fd) == 1;
}

std::size_t TerminalColumns(int fd)
{
    winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Also for a terminal that reports 0 columns, its size unset.
    return 80;
}

void WriteTerminal(int fd, const std::string &text)
{
    WriteAll(fd, text.data(), text.size());
}
