// A disk that takes its time: every write waits first, so that a transform
// runs long enough to be watched while it runs.
#pragma once

#include "files/posix/SysIo.h"

#include <chrono>
#include <thread>

class SlowIo : public SysIo {
public:
    explicit SlowIo(std::chrono::microseconds delay)
        : m_delay(delay)
    {
    }

    ssize_t write(int fd, const void *buffer, std::size_t count) override
    {
        std::this_thread::sleep_for(m_delay);
        return SysIo::write(fd, buffer, count);
    }

private:
    std::chrono::microseconds m_delay;
};
