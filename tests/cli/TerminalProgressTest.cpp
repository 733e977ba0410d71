// The command line's progress line on a pseudo-terminal of the test's own,
// with a clock the test moves on: when the line is shown and rewritten, what
// it says, and that it is cleared at the end.
#include "cli/TerminalProgress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1 << 20;

struct TestClock {
    TerminalProgress::Clock Reader()
    {
        return [this] { return now; };
    }
    std::chrono::steady_clock::time_point now {};
};

// A pseudo-terminal in raw mode: what the progress writes to its far end is
// read back byte for byte.
class Terminal {
public:
    explicit Terminal(unsigned short columns = 0)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        termios mode {};
        if (m_slave < 0 || tcgetattr(m_slave, &mode) != 0)
            return;
        cfmakeraw(&mode);
        tcsetattr(m_slave, TCSANOW, &mode);
        winsize size {};
        size.ws_col = columns;
        ioctl(m_slave, TIOCSWINSZ, &size);
    }
    ~Terminal()
    {
        if (m_slave >= 0)
            close(m_slave);
        if (m_master >= 0)
            close(m_master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool ok() const { return m_slave >= 0; }
    int fd() const { return m_slave; }

    // What was written since the last call.
    std::string take()
    {
        std::string got;
        pollfd ready { m_master, POLLIN, 0 };
        while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int m_master = -1;
    int m_slave = -1;
};

// One buffer done at a time: how far the clock has come since the start,
// and what the terminal is given then.
struct Step {
    std::chrono::milliseconds at;
    std::uint64_t done;
    std::string shown;
};

TEST(TerminalProgressTest, ShownAfterHalfASecondThenAtMostEveryTenth)
{
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    TestClock clock;
    const auto start = clock.now;
    const std::vector<Step> steps {
        { 0ms, 0, "" },
        { 499ms, kMiB / 4, "" },
        { 500ms, kMiB / 2, "\rf:  50%  0.5 MiB" },
        { 599ms, kMiB / 2 + 1, "" },
        { 600ms, 3 * kMiB / 4, "\rf:  75%  0.8 MiB" },
        { 650ms, 7 * kMiB / 8, "" },
        { 2000ms, kMiB, "\rf: 100%  1.0 MiB" },
    };
    {
        TerminalProgress progress("f", terminal.fd(), clock.Reader());
        for (const Step &step : steps) {
            clock.now = start + step.at;
            EXPECT_TRUE(progress.OnProgress(step.done, kMiB));
            EXPECT_EQ(terminal.take(), step.shown) << step.at.count() << " ms";
        }
    }
    // Cleared: back to the start, blanks over the whole line, back again.
    EXPECT_EQ(terminal.take(), "\r" + std::string(16, ' ') + "\r");
}

TEST(TerminalProgressTest, AFileDoneWithinHalfASecondLeavesNothing)
{
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    TestClock clock;
    {
        TerminalProgress progress("f", terminal.fd(), clock.Reader());
        for (std::uint64_t done = 0; done <= kMiB; done += kMiB / 4) {
            clock.now += 99ms;
            progress.OnProgress(done, kMiB);
        }
    }
    EXPECT_EQ(terminal.take(), "");
}

TEST(TerminalProgressTest, NothingWhenNotATerminal)
{
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    TestClock clock;
    {
        TerminalProgress progress("f", pipeFds[1], clock.Reader());
        clock.now += 5s;
        progress.OnProgress(kMiB / 2, kMiB);
    }
    char byte;
    EXPECT_EQ(read(pipeFds[0], &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// The line a label gives on a terminal so wide, half a MiB of one done.
struct LineCase {
    const char *what;
    std::string label;
    unsigned short columns; // 0: the terminal does not say
    std::string line;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.what;
}

class TerminalProgressLineTest : public ::testing::TestWithParam<LineCase> { };

TEST_P(TerminalProgressLineTest, Line)
{
    const LineCase &c = GetParam();
    Terminal terminal(c.columns);
    ASSERT_TRUE(terminal.ok());
    TestClock clock;
    TerminalProgress progress(c.label, terminal.fd(), clock.Reader());
    clock.now += 1s;
    progress.OnProgress(kMiB / 2, kMiB);
    EXPECT_EQ(terminal.take(), "\r" + c.line);
}

INSTANTIATE_TEST_SUITE_P(Labels, TerminalProgressLineTest,
    ::testing::Values(LineCase { "plain", "data.bin", 0, "data.bin:  50%  0.5 MiB" },
        LineCase { "control characters", "a\x1b[2J\tb\x7f\n", 0, "a?[2J?b??:  50%  0.5 MiB" },
        LineCase { "UTF-8 kept", "caf\xc3\xa9", 0, "caf\xc3\xa9:  50%  0.5 MiB" },
        // 30 columns: 29 shown, the start of the name given up for "...".
        LineCase { "cut to the width", std::string(40, 'n') + ".bin", 30, "...nnnnnnn.bin:  50%  0.5 MiB" },
        // The cut would fall inside the last "é": it moves past the whole
        // character.
        LineCase { "cut not inside a character", "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(10, 'x'), 30,
            "...xxxxxxxxxx:  50%  0.5 MiB" },
        LineCase { "narrow terminal taken as 20", std::string(40, 'n'), 5, "...n:  50%  0.5 MiB" }),
    [](const ::testing::TestParamInfo<LineCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
