#include "cli/FlushTogether.h"

#include <io.h>
#include <windows.h>

// The temporary files of the Win32 transform are handles of the file
// layer's own, with no descriptor to hand here: every file is flushed and
// replaced before the next is read.
bool BatchesKnownSafe(unsigned long)
{
    return false;
}

bool BatchesKnownSafeAt(const std::string &)
{
    return false;
}

std::vector<int> FlushTogether(const std::vector<int> &fds)
{
    std::vector<int> errors;
    for (const int fd : fds) {
        const intptr_t handle = _get_osfhandle(fd);
        errors.push_back(handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle))
                ? 0
                : static_cast<int>(GetLastError()));
    }
    return errors;
}
