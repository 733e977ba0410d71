// Writes all of a text to a descriptor with write(2): no stdio buffer keeps
// a copy, and a signal or a short write does not cut it. Gives up on an
// error, as a terminal or a pipe that went away cannot be told anything.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

inline void WriteAll(int fd, const char *text, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}
