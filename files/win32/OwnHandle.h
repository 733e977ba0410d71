// A Win32 handle that is closed when the object goes, as UniqueFd is for
// a POSIX descriptor.
#pragma once

#include <windows.h>

#include <utility>

class OwnHandle {
public:
    OwnHandle() = default;
    explicit OwnHandle(HANDLE handle)
        : m_handle(handle == nullptr ? INVALID_HANDLE_VALUE : handle)
    {
    }
    ~OwnHandle() { close(); }
    OwnHandle(OwnHandle &&other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE))
    {
    }
    OwnHandle &operator=(OwnHandle &&other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    OwnHandle(const OwnHandle &) = delete;
    OwnHandle &operator=(const OwnHandle &) = delete;

    HANDLE get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }

    // Closes now; false when the close failed (GetLastError says why).
    bool close() noexcept
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return true;
        return CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) != 0;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
