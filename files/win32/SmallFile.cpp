#include "files/SmallFile.h"

#include "files/PathParts.h"
#include "files/win32/OwnHandle.h"
#include "files/win32/WideNames.h"

#include <windows.h>

#include <string>

namespace {

bool attributesOf(const std::wstring &path, WIN32_FILE_ATTRIBUTE_DATA &data)
{
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

} // namespace

SmallFileRead ReadSmallFile(
    const std::string &path, std::size_t most, std::string &contents, SmallFileKept *kept)
{
    const std::wstring wide = LongPath(path);
    // Others may read it meanwhile, but not change it.
    const OwnHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SmallFileRead::Missing
                                                                              : SmallFileRead::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return SmallFileRead::Unreadable;
    const unsigned long long size
        = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > most)
        return SmallFileRead::TooLarge;
    contents.clear();
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            return SmallFileRead::Unreadable;
        if (got == 0)
            break;
        contents.append(buffer, got);
        // Grown since its size was looked at.
        if (contents.size() > most)
            return SmallFileRead::TooLarge;
    }
    if (kept)
        *kept = SmallFileKept { info.dwFileAttributes, 0, 0 };
    return SmallFileRead::Read;
}

bool SmallFileTooLarge(const std::string &path, std::size_t most)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!attributesOf(LongPath(path), data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const unsigned long long size
        = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size > most;
}

bool NamesLink(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    return attributesOf(LongPath(path), data) && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MayWrite(const std::string &path)
{
    const OwnHandle file(CreateFileW(LongPath(path).c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

bool ReplaceSmallFile(const std::string &path, std::string_view contents, const SmallFileKept *kept)
{
    const std::wstring target = LongPath(path);
    // A hidden name of our own beside it, made new.
    std::wstring temp;
    OwnHandle file;
    for (unsigned attempt = 0; attempt < 100 && !file; ++attempt) {
        temp = LongPath(FolderPrefix(path) + "." + BaseNameOf(path) + "."
            + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt));
        file = OwnHandle(
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!file && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (!file)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < contents.size();) {
        const DWORD chunk
            = static_cast<DWORD>(contents.size() - done < 65536 ? contents.size() - done : 65536);
        DWORD wrote = 0;
        ok = WriteFile(file.get(), contents.data() + done, chunk, &wrote, nullptr) && wrote > 0;
        done += wrote;
    }
    ok = ok && FlushFileBuffers(file.get());
    ok = file.close() && ok;
    // The new file takes the old one's attributes, less hidden for a new one.
    ok = ok
        && SetFileAttributesW(temp.c_str(),
            kept ? (kept->mode & ~static_cast<unsigned>(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_ARCHIVE
                 : FILE_ATTRIBUTE_NORMAL);
    ok = ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}
