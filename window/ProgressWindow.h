// The progress window of a long transform: the file's name, a bar, a line
// of text under it and "Cancel". Modal, owned by a window and centred on
// it; it has a title and a close box, nothing to minimise or maximise.
// Enter does not cancel: only "Cancel" (or its access key Alt+C), Space on
// it, Escape or the close box do, and the window stays up until its owner
// closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CDialog;
class ProgressPane;

class ProgressWindow {
public:
    // fileName: the text to show (UTF-8), shortened in the middle where it
    // is too long; text: the line under the bar, which the window is sized
    // for.
    ProgressWindow(const CDialog &owner, std::string_view fileName, std::string_view text);
    virtual ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // The bar at permille of kBarRange, and text under it.
    void SetBar(int permille, std::string_view text);
    void ShowWindow(bool show);
    // Set once the user asked to stop.
    bool IsCancelled() const { return m_bCancelled; }

    // The backend's window, for the backend and its tests.
    ProgressPane &Window() const { return *m_pPane; }

    static constexpr int kBarRange = 1000; // bar steps; files may be longer than an int

private:
    friend class ProgressPane;
    std::unique_ptr<ProgressPane> m_pPane;
    bool m_bCancelled = false;
};

// bytes in the locale's way, in IEC units with one decimal ("8.0 MiB").
std::string FormatDataSize(std::uint64_t bytes);
