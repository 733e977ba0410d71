#include "cli/Terminal.h"

#include "files/win32/WideNames.h"

#include <io.h>
#include <windows.h>

namespace {

// fd < 0 is none (the progress under -q): the C runtime is not asked,
// whose check of a bad descriptor may end the program.
HANDLE consoleOf(int fd)
{
    if (fd < 0)
        return nullptr;
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode)
        ? reinterpret_cast<HANDLE>(handle)
        : nullptr;
}

} // namespace

bool IsTerminal(int fd)
{
    return consoleOf(fd) != nullptr;
}

std::size_t TerminalColumns(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (const HANDLE console = consoleOf(fd); console && GetConsoleScreenBufferInfo(console, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0)
            return static_cast<std::size_t>(columns);
    }
    return 80;
}

// The console takes UTF-16 whatever its code page, so that a name shows as
// it is.
void WriteTerminal(int fd, const std::string &text)
{
    const HANDLE console = consoleOf(fd);
    if (!console)
        return;
    const std::wstring wide = WideName(text);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        if (!WriteConsoleW(
                console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr)
            || written == 0)
            return;
        done += written;
    }
}
