#include "cli/TerminalProgress.h"

#include "cli/WriteAll.h"
#include "files/SignalCleanup.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

// Columns of the terminal on standard error; 80 when it does not say.
std::size_t terminalWidth()
{
    winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

TerminalProgress::TerminalProgress(std::string label)
    : m_label(std::move(label))
    , m_bTerminal(isatty(STDERR_FILENO) == 1)
    , m_start(std::chrono::steady_clock::now())
{
    for (char &c : m_label) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
}

TerminalProgress::~TerminalProgress()
{
    if (m_nShown > 0) {
        std::string blank(m_nShown + 2, ' ');
        blank.front() = blank.back() = '\r';
        WriteAll(STDERR_FILENO, blank.data(), blank.size());
    }
}

bool TerminalProgress::OnProgress(std::uint64_t done, std::uint64_t total)
{
    // Between buffers: an ending signal ends the program here.
    TakeCleanupSignals();
    if (!m_bTerminal)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_start < kShowAfter || (m_nShown > 0 && now - m_last < kEvery))
        return true;
    m_last = now;
    const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
    char figures[64];
    std::snprintf(
        figures, sizeof figures, ": %3u%%  %.1f MiB", percent, static_cast<double>(done) / (1 << 20));
    Show(m_label + figures);
    return true;
}

// The line stays shorter than the terminal, so that the carriage return goes
// back to its start: a long name loses its beginning.
void TerminalProgress::Show(const std::string &line)
{
    const std::size_t width = std::max<std::size_t>(terminalWidth(), 20) - 1;
    std::string shown = line;
    if (shown.size() > width) {
        std::size_t cut = shown.size() - width + 3;
        while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            ++cut; // not into the middle of a UTF-8 character
        shown = "..." + shown.substr(cut);
    }
    std::string text(1, '\r');
    text.append(shown);
    if (shown.size() < m_nShown)
        text.append(m_nShown - shown.size(), ' ');
    WriteAll(STDERR_FILENO, text.data(), text.size());
    m_nShown = std::max(m_nShown, shown.size());
}
