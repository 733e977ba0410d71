// The progress window of a long transform: the file's name, a bar, the
// bytes done of the total and "Cancel". CTransformWatch opens it, modal and
// owned by the main window, once a transform has run for half a second, and
// closes it when the transform ends. "Cancel" (or its access key Alt+C),
// Escape and the close box set IsCancelled; the window stays up until the
// transform has stopped.
#pragma once

#include "window/ProgressWindow.h"

#include <cstdint>
#include <string_view>

class CDialog;

class CProgressDlg : public ProgressWindow {
public:
    CProgressDlg(const CDialog &owner, std::string_view fileName);
    ~CProgressDlg() override;

    void SetProgress(std::uint64_t done, std::uint64_t total);
};
