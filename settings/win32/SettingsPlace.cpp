/*
 * Builds the settings file's path from the APPDATA variable and the running executable's name,
 * creates folders on request and tests whether a file can be opened while others may only read it.
 * Windows calls take wide strings, so names are converted on the way in and out.
 */
#include "settings/SettingsPlace.h"

#include "files/PathParts.h"
#include "files/win32/OwnHandle.h"
#include "files/win32/WideNames.h"
#include "settings/FileSelection.h"

#include <windows.h>

#include <string>

namespace {

std::wstring environment(const wchar_t *name)
{
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    // The size counts the terminating null, so 0 means unset or failed.
    if (needed == 0)
        return {};
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    // On success the length leaves out the null: for "C:\X", needed is 5 and length 4. A value
    // that grew between the calls returns a larger size and is dropped.
    value.resize(length < needed ? length : 0);
    return value;
}

} // namespace

bool MakeSettingsFolder(const std::string &folder)
{
    if (folder.empty())
        return true;
    const std::wstring wide = LongPath(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string parent = FolderOf(folder);
    // A root that is its own parent ends the recursion.
    if (parent != folder && parent != "." && !MakeSettingsFolder(parent))
        return false;
    return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool OpensExclusively(const std::string &path)
{
    // As the transform opens its source: others may read, nobody may write.
    const OwnHandle file(CreateFileW(
        LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

std::string ApplicationName()
{
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (length == 0)
            return "brindlewick";
        // A truncated path returns the full buffer size, so the buffer doubles, 260 to 520, until
        // one fits.
        if (length < exe.size()) {
            exe.resize(length);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    std::string name = BaseNameOf(NarrowName(exe));
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string SettingsFilePath()
{
    // The user's roaming application data, where Windows programs keep
    // their settings; only an absolute one counts.
    std::string folder = NarrowName(environment(L"APPDATA"));
    // The size test comes first, so folder[1] exists.
    if (folder.size() < 3 || (folder[1] != ':' && !folder.starts_with("\\\\")))
        return {}; // nowhere to keep it: nothing is remembered
    if (folder.find_last_of(kPathSeparators) != folder.size() - 1)
        folder += '\\';
    return folder + ApplicationName() + ".INI";
}
