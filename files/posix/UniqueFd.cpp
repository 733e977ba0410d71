/*
 * Closes held descriptors in two ways: reset() drops the result of the close, close() returns its
 * error.
 */
#include "files/posix/UniqueFd.h"

#include "files/posix/SysIo.h"

#include <cerrno>

void UniqueFd::reset(int fd) noexcept
{
    if (m_fd >= 0) {
        const int saved = errno;
        SysIo::current().close(m_fd);
        errno = saved;
    }
    m_fd = fd;
}

int UniqueFd::close() noexcept
{
    if (m_fd < 0)
        return 0;
    // Given up first, so the destructor never closes the number again, even after a failure.
    const int fd = std::exchange(m_fd, -1);
    return SysIo::current().close(fd) == 0 ? 0 : errno;
}
