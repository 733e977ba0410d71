// One running window per user and program. The first start holds a named
// mutex in the session's Local\ namespace, its name made of the program's
// and the user's SID, and marks its window; a later start finds that
// window, hands it its file in a WM_COPYDATA (the name as WTF-8) and ends.
#pragma once

#include "window/win32/WinApi.h"

#include "files/win32/OwnHandle.h"

#include <optional>
#include <string>

class SingleInstanceLock {
public:
    // program: the program's name, the same in every start.
    explicit SingleInstanceLock(const std::string &program);

    // Whether no other start of this user holds the lock.
    bool IsFirst() const { return m_bFirst; }
    // The mutex's name, Local\ and all.
    const std::wstring &Name() const { return m_strName; }

    // Marks window as the one later starts hand their files to.
    void MarkWindow(HWND window) const;
    // The marked window of the running start, or null.
    HWND FindRunning() const;
    // A later start: gives file to the running window, which may then come
    // to the foreground; whether the window took it.
    bool HandOver(const std::string &file) const;

    // For the running window's WM_COPYDATA (its lParam): the handed file,
    // or nothing when the data is not a later start's.
    static std::optional<std::string> Received(LPARAM copyData);
    // Brings window back and to the foreground: shown, restored when
    // minimized.
    static void Raise(HWND window);

private:
    std::wstring m_strName;
    std::wstring m_strMark;
    OwnHandle m_mutex;
    bool m_bFirst = false;
};
