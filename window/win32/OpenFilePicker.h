// The system's open-file dialog (Explorer style), owned by a window. Every
// text is UTF-8 and the chosen name comes back as WTF-8, so that any name
// the system has reaches the program unchanged.
#pragma once

#include "window/win32/WinApi.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class OpenFilePicker {
public:
    // One line of the file-type list: what it shows, and its patterns
    // ("*.*"; several separated by ';').
    using Filter = std::pair<std::string, std::string>;

    std::vector<Filter> m_filters;
    std::string m_strInitialFolder; // empty: the system's choice
    std::string m_strFileName; // what the name field holds at first
    std::string m_strDefaultExtension; // added to a typed name without one

    // The full path of the chosen file; nothing when the user cancelled or
    // the dialog failed (CommDlgExtendedError says which).
    std::optional<std::string> Run(HWND owner) const;
};
