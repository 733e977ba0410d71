#include "files/PageBuffer.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

PageBuffer::PageBuffer(std::size_t size)
{
    const std::size_t page = pageSize();
    const std::size_t rounded = size == 0 ? page : (size + page - 1) / page * page;
    if (rounded < size)
        throw std::bad_alloc();
    void *memory = nullptr;
    if (posix_memalign(&memory, page, rounded) != 0)
        throw std::bad_alloc();
    m_data = static_cast<unsigned char *>(memory);
}

PageBuffer::~PageBuffer()
{
    std::free(m_data);
}

std::size_t PageBuffer::pageSize()
{
    static const std::size_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t { 4096 };
    }();
    return size;
}
