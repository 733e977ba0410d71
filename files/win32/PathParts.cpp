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

PathKind KindAt(const std::string &path)
{
    if (path.empty())
        return PathKind::Nothing;
    // The file itself, a link followed: what opening it would find.
    const HANDLE file = CreateFileW(LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return PathKind::Nothing;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle(file, &info) != FALSE;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (!known || type != FILE_TYPE_DISK)
        return PathKind::Other;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

bool IsAbsolutePath(const std::string &path)
{
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
        return true;
    return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))
        && path[1] == ':' && separator(path[2]);
}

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
