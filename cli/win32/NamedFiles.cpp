#include "cli/NamedFiles.h"

#include "files/PathParts.h"
#include "files/win32/OwnHandle.h"
#include "files/win32/WideNames.h"

#include <windows.h>

NamedFile LookAt(const std::string &path)
{
    NamedFile file;
    // Opened for nothing but its information, sharing everything: another
    // program's hold on it is the transform's to tell.
    const OwnHandle handle(
        CreateFileW(LongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!handle || !GetFileInformationByHandle(handle.get(), &info))
        return file;
    file.known = true;
    file.volume = info.dwVolumeSerialNumber;
    file.index = (std::uint64_t { info.nFileIndexHigh } << 32) | info.nFileIndexLow;
    file.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        && GetFileType(handle.get()) == FILE_TYPE_DISK;
    file.size = (std::uint64_t { info.nFileSizeHigh } << 32) | info.nFileSizeLow;
    return file;
}

// A symbolic link (a reparse point) is replaced as the file it leads to.
std::string LinkTarget(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        ? FinalTarget(path)
        : path;
}

// Handles have no limit a batch could reach.
std::size_t OpenFilesLimit()
{
    return 0;
}
