// A heap buffer that starts on a page boundary.
//
// The kernel copies file data into and out of a user buffer fastest when
// the buffer's offset within its page matches the file's; a buffer from
// operator new starts wherever malloc puts it (a fresh process: 16 bytes
// into a page), which on some CPUs makes every read several times slower.
#pragma once

#include <cstddef>

// The size of the page-aligned buffers this layer reads whole files
// through.
inline constexpr std::size_t kFileBufferSize = 256 * 1024;

class PageBuffer {
public:
    // At least size bytes (at least one page); throws std::bad_alloc.
    explicit PageBuffer(std::size_t size);
    ~PageBuffer();
    PageBuffer(const PageBuffer &) = delete;
    PageBuffer &operator=(const PageBuffer &) = delete;

    unsigned char *data() const { return m_data; }

    // The system's page size.
    static std::size_t pageSize();

private:
    unsigned char *m_data;
};
