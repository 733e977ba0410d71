// The command line's progress: one line on standard error, rewritten in
// place, for a file that takes longer than half a second, and only when
// standard error is a terminal (a log or a pipe gets nothing). The line is
// cleared when the file is done, so that messages start at the margin.
#pragma once

#include "cli/Terminal.h"
#include "coding/FileTransform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class TerminalProgress : public TransformProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // label: what the line is about, the file's name; its control
    // characters are shown as '?', so that a name cannot drive the terminal.
    // fd and clock are standard error and the steady clock but for tests,
    // which give a terminal of their own and a clock they move on.
    explicit TerminalProgress(
        std::string label, int fd = kStandardError,
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    ~TerminalProgress() override; // clears the line
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    bool OnProgress(std::uint64_t done, std::uint64_t total) override;

    static constexpr std::chrono::milliseconds kShowAfter { 500 };
    // The line is rewritten at most this often.
    static constexpr std::chrono::milliseconds kEvery { 100 };

private:
    void Show(const std::string &line);

    std::string m_label;
    int m_fd;
    Clock m_clock;
    bool m_bTerminal;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last {};
    std::size_t m_nShown = 0; // width of the line on the terminal now
};
