#include "window/win32/SingleInstanceLock.h"

#include "files/win32/WideNames.h"

#include <sddl.h>

#include <vector>

namespace {

// Tells a later start's data from any other program's WM_COPYDATA.
constexpr ULONG_PTR kHandedFile = 0x42574B46;

// The user's SID as text; the user's name where the token cannot say.
std::wstring UserKey()
{
    std::wstring key;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        OwnHandle owned(token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        wchar_t *text = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
            && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
            key = text;
            LocalFree(text);
        }
    }
    if (key.empty()) {
        wchar_t name[257] = {};
        DWORD length = static_cast<DWORD>(std::size(name));
        if (GetUserNameW(name, &length))
            key = name;
    }
    return key;
}

struct Search {
    const wchar_t *mark;
    HWND found;
};

BOOL CALLBACK FindMarked(HWND window, LPARAM searchData)
{
    auto *search = reinterpret_cast<Search *>(searchData);
    if (GetPropW(window, search->mark)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const std::string &program)
{
    // A backslash is the one character a kernel object's name may not hold.
    std::wstring key = WideName(program) + L"." + UserKey();
    for (wchar_t &c : key) {
        if (c == L'\\')
            c = L'_';
    }
    m_strMark = key;
    m_strName = L"Local\\" + key;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, m_strName.c_str());
    const DWORD error = GetLastError();
    m_mutex = OwnHandle(mutex);
    // A mutex that cannot be made leaves this start on its own.
    m_bFirst = !m_mutex || error != ERROR_ALREADY_EXISTS;
}

void SingleInstanceLock::MarkWindow(HWND window) const
{
    SetPropW(window, m_strMark.c_str(), reinterpret_cast<HANDLE>(1));
}

HWND SingleInstanceLock::FindRunning() const
{
    Search search { m_strMark.c_str(), nullptr };
    EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool SingleInstanceLock::HandOver(const std::string &file) const
{
    HWND running = FindRunning();
    if (!running)
        return false;
    // Only a start in the foreground may give it away.
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    AllowSetForegroundWindow(process);
    COPYDATASTRUCT data {};
    data.dwData = kHandedFile;
    data.cbData = static_cast<DWORD>(file.size());
    data.lpData = const_cast<char *>(file.data());
    DWORD_PTR answer = 0;
    // A hung window does not hang the later start.
    return SendMessageTimeoutW(
               running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000, &answer)
        && answer == TRUE;
}

std::optional<std::string> SingleInstanceLock::Received(LPARAM copyData)
{
    const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(copyData);
    if (!data || data->dwData != kHandedFile)
        return std::nullopt;
    if (data->cbData == 0 || !data->lpData)
        return std::string();
    return std::string(static_cast<const char *>(data->lpData), data->cbData);
}

void SingleInstanceLock::Raise(HWND window)
{
    if (!IsWindowVisible(window))
        ShowWindow(window, SW_SHOW);
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}
