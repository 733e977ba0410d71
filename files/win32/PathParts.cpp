#include "files/PathParts.h"

#include "files/win32/WideNames.h"

#include <windows.h>

const char kPathSeparators[] = "\\/";

namespace {

// The name as people write it: the long-path prefix is for the calls only.
std::string withoutPrefix(const std::wstring &path)
{
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return NarrowName(L"\\\\" + path.substr(8));
    if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        return NarrowName(path.substr(4));
    return NarrowName(path);
}

} // namespace

std::string FinalTarget(const std::string &path)
{
    if (path.empty())
        return {};
    // An existing file as the system names it once every link and junction
    // is followed; else the absolute path the calls would use.
    const std::wstring wide = LongPath(path);
    HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        std::wstring final(MAX_PATH, L'\0');
        DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
        if (length >= final.size()) {
            final.resize(length + 1);
            length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
        }
        CloseHandle(file);
        if (length > 0 && length < final.size()) {
            final.resize(length);
            return withoutPrefix(final);
        }
    }
    return withoutPrefix(wide);
}

// A rename made with MOVEFILE_WRITE_THROUGH or ReplaceFileW is on disk when
// the call returns: there is no folder to flush.
int FlushFolder(const std::string &)
{
    return 0;
}

void FlushRenamedFile(const std::string &) { }
