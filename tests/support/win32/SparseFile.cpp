/*
 * Creates or empties the file, opened without sharing, and writes its head before setting the
 * length.
 */
#include "tests/support/win32/SparseFile.h"

#include "files/win32/OwnHandle.h"
#include "files/win32/WideNames.h"

#include <windows.h>

bool MakeSparseFile(const std::string &path, std::uint64_t size)
{
    const OwnHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    LARGE_INTEGER end {};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts or extends at the file pointer, so the seek comes first; a size of 3 would
    // leave "fir".
    return WriteFile(file.get(), "first", 5, &written, nullptr) && written == 5
        && SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}
