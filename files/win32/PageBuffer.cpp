#include "files/PageBuffer.h"

#include <windows.h>

#include <malloc.h>
#include <new>

PageBuffer::PageBuffer(std::size_t size)
{
    const std::size_t page = pageSize();
    const std::size_t rounded = size == 0 ? page : (size + page - 1) / page * page;
    if (rounded < size)
        throw std::bad_alloc();
    m_data = static_cast<unsigned char *>(_aligned_malloc(rounded, page));
    if (!m_data)
        throw std::bad_alloc();
}

PageBuffer::~PageBuffer()
{
    _aligned_free(m_data);
}

std::size_t PageBuffer::pageSize()
{
    static const std::size_t size = [] {
        SYSTEM_INFO info { };
        GetSystemInfo(&info);
        return info.dwPageSize > 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t { 4096 };
    }();
    return size;
}
