#include "cli/TerminalProgress.h"

#include "cli/Terminal.h"
#include "files/DisplayText.h"
#include "files/Interruption.h"

#include <algorithm>
#include <cstdio>
#include <utility>

TerminalProgress::TerminalProgress(std::string label, int fd, Clock clock)
    : m_label(TerminalSafe(std::move(label)))
    , m_fd(fd)
    , m_clock(std::move(clock))
    , m_start(m_clock())
{
}

TerminalProgress::~TerminalProgress()
{
    if (m_nShown > 0) {
        std::string blank(m_nShown + 2, ' ');
        blank.front() = blank.back() = '\r';
        WriteTerminal(m_fd, blank);
    }
}

bool TerminalProgress::OnProgress(std::uint64_t done, std::uint64_t total)
{
    // Between buffers: after an ending signal the file is undone, and the
    // program ends once it is.
    if (InterruptCame() != 0)
        return false;
    if (m_nTerminal == 0)
        return true;
    const auto now = m_clock();
    if (now - m_start < kShowAfter || (m_nShown > 0 && now - m_last < kEvery))
        return true;
    if (m_nTerminal < 0)
        m_nTerminal = IsTerminal(m_fd) ? 1 : 0;
    if (m_nTerminal == 0)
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
    const std::size_t width = std::max<std::size_t>(TerminalColumns(m_fd), 20) - 1;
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
    WriteTerminal(m_fd, text);
    m_nShown = std::max(m_nShown, shown.size());
}
