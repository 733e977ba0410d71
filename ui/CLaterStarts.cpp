#include "ui/CLaterStarts.h"

#include "ui/CCipherDlg.h"
#include "window/SingleInstance.h"

#include <utility>

CLaterStarts::CLaterStarts(SingleInstance &instance, CCipherDlg &window)
    : m_window(window)
{
    instance.OnRequested([this](const std::string &file) { Serve(file); });
}

void CLaterStarts::Serve(const std::string &file)
{
    m_waiting.push_back(file);
    ServeWaiting();
}

void CLaterStarts::ServeWaiting()
{
    if (m_window.IsTransforming()) {
        if (!m_retry.IsActive())
            m_retry.Start(kRetryMs, [this] { ServeWaiting(); });
        return;
    }
    m_retry.Stop();
    const std::vector<std::string> requests = std::exchange(m_waiting, {});
    if (requests.empty())
        return;
    // As a click on the tray icon: the window back, and a box open on it
    // above it with the input.
    m_window.OnTrayNotify();
    for (const std::string &file : requests) {
        if (!file.empty())
            m_window.OnOpenFile(file);
    }
}
