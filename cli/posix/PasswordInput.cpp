#include "cli/PasswordInput.h"

#include "files/posix/FullIo.h"
#include "l10n/Translate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

constexpr const char *kPrompt = TrLater("Password: ");
constexpr const char *kRepeatPrompt = TrLater("Repeat password: ");

volatile std::sig_atomic_t s_signal = 0;

extern "C" void noteSignal(int signal)
{
    s_signal = signal;
}

// The signals that may end or stop the program while echo is off: each is
// caught, the terminal is restored, and the signal is then taken as usual.
constexpr int kSignals[] = { SIGALRM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU };
constexpr std::size_t kSignalCount = std::size(kSignals);

// Echo off on a terminal for as long as the object lives, and the caught
// signals above, which otherwise could leave the terminal silent. Prompts
// go to promptFd.
class SilentTerminal {
public:
    SilentTerminal(int fd, int promptFd)
        : m_fd(fd)
        , m_promptFd(promptFd)
    {
        m_quiet = tcgetattr(m_fd, &m_saved) == 0 && silence();
    }
    ~SilentTerminal() { restore(); }
    SilentTerminal(const SilentTerminal &) = delete;
    SilentTerminal &operator=(const SilentTerminal &) = delete;

    bool quiet() const { return m_quiet; }

    // Shows prompt, and shows it again when the program is continued after
    // a stop.
    void ask(const char *prompt)
    {
        m_prompt = prompt;
        WriteAll(m_promptFd, m_prompt, std::strlen(m_prompt));
    }

    // The line break the user typed, which was not echoed.
    void endLine() const { WriteAll(m_promptFd, "\n", 1); }

    // After a read was interrupted: true to read on. A signal that ends the
    // program ends it here, with the terminal restored.
    bool resume()
    {
        const int signal = s_signal;
        if (signal == 0)
            return true;
        s_signal = 0;
        restore();
        ::signal(signal, SIG_DFL);
        raise(signal);
        // Only a stop signal comes back, once the program is continued.
        if (signal != SIGTSTP && signal != SIGTTIN && signal != SIGTTOU)
            return false;
        m_quiet = silence();
        return m_quiet;
    }

    void restore()
    {
        if (!m_quiet)
            return;
        m_quiet = false;
        tcsetattr(m_fd, TCSAFLUSH, &m_saved);
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            if (m_caught[i])
                sigaction(kSignals[i], &m_previous[i], nullptr);
        }
        // A signal that came while held is taken now, as it was before.
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

    // Waits until fd has input, taking the caught signals only while it
    // waits: one that comes between the prompt and the wait is not lost in
    // a read that would then block.
    int waitForInput(int fd) const
    {
        pollfd input { fd, POLLIN, 0 };
        return ppoll(&input, 1, nullptr, &m_mask);
    }

private:
    bool silence()
    {
        struct sigaction action { };
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the wait must return
        // Held except while waiting for input (waitForInput).
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kSignals)
            sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &m_mask);
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction previous { };
            sigaction(kSignals[i], nullptr, &previous);
            // A signal the caller ignores (nohup) stays ignored.
            m_caught[i]
                = previous.sa_handler != SIG_IGN && sigaction(kSignals[i], &action, &m_previous[i]) == 0;
        }
        termios silent = m_saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        if (tcsetattr(m_fd, TCSAFLUSH, &silent) != 0) {
            const int error = errno;
            m_quiet = true;
            restore();
            errno = error;
            return false;
        }
        if (m_prompt)
            WriteAll(m_promptFd, m_prompt, std::strlen(m_prompt));
        return true;
    }

    int m_fd;
    int m_promptFd;
    const char *m_prompt = nullptr;
    termios m_saved {};
    sigset_t m_mask {}; // the caller's, given back by restore
    bool m_quiet = false;
    bool m_caught[kSignalCount] {};
    struct sigaction m_previous[kSignalCount] { };
};

PasswordStatus readLine(int fd, unsigned char (&password)[KEY_SIZE], SilentTerminal *terminal)
{
    // Bytes are read one at a time with read(2), so that no stdio buffer
    // keeps a copy, and not a byte past the line's end: what follows is left
    // for the next reader (a shell loop's next line).
    PasswordLine line(password);
    unsigned char c = 0;
    bool failed = false;
    int error = 0;
    for (;;) {
        const ssize_t n = terminal && terminal->waitForInput(fd) < 0 ? -1 : read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR && (!terminal || terminal->resume()))
                continue;
            error = errno;
            failed = true;
            break;
        }
        if (n == 0 || !line.take(c))
            break;
    }
    const PasswordStatus status = line.finish(failed);
    explicit_bzero(&c, sizeof c);
    errno = error;
    return status;
}

// Typed twice at the terminal fd, after prompts on promptFd.
PasswordStatus askTwice(int fd, int promptFd, unsigned char (&password)[KEY_SIZE])
{
    SilentTerminal terminal(fd, promptFd);
    if (!terminal.quiet())
        return PasswordStatus::Failed;
    // Both areas are compared whole: what follows the NUL is zero in both.
    explicit_bzero(password, sizeof password);
    // Each line break typed after a password is not echoed either.
    terminal.ask(Tr(kPrompt));
    PasswordStatus status = readLine(fd, password, &terminal);
    int error = errno;
    terminal.endLine();
    if (status == PasswordStatus::Read) {
        unsigned char again[KEY_SIZE] {};
        terminal.ask(Tr(kRepeatPrompt));
        status = readLine(fd, again, &terminal);
        error = errno;
        terminal.endLine();
        // A repeat that is too long differs from the first, which was not.
        if (status == PasswordStatus::TooLong || status == PasswordStatus::HasNul
            || (status == PasswordStatus::Read && std::memcmp(password, again, sizeof again) != 0))
            status = PasswordStatus::Mismatch;
        explicit_bzero(again, sizeof again);
        if (status != PasswordStatus::Read)
            explicit_bzero(password, sizeof password);
    }
    terminal.restore();
    errno = error;
    return status;
}

// One line from fd; when fd is a terminal, echo is off while it is read
// and the terminal is given back as it was however the program ends.
PasswordStatus ReadPasswordLine(int fd, unsigned char (&password)[KEY_SIZE])
{
    if (!isatty(fd))
        return readLine(fd, password, nullptr);
    // A terminal named as the source: the line is not shown, and the
    // terminal is given back as it was however the program ends.
    SilentTerminal terminal(fd, fd);
    if (!terminal.quiet())
        return PasswordStatus::Failed;
    const PasswordStatus status = readLine(fd, password, &terminal);
    const int error = errno;
    terminal.endLine();
    terminal.restore();
    errno = error;
    return status;
}

// Typed at the controlling terminal after "Password: " and again after
// "Repeat password: ", with echo off until both are read. With no terminal
// (opening /dev/tty fails with ENXIO), standard input's first line, or the
// same two prompts there when it is a terminal all the same.
PasswordStatus ReadPassword(unsigned char (&password)[KEY_SIZE])
{
    // The controlling terminal, whatever standard input is: in a loop or
    // under xargs standard input is the list of files, not the user.
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        // A background job's prompt and echo off would meddle with the
        // line of the job in the foreground (the shell's), and its read
        // could not be answered.
        const pid_t foreground = tcgetpgrp(tty);
        const PasswordStatus status = foreground >= 0 && foreground != getpgrp()
            ? PasswordStatus::Background
            : askTwice(tty, tty, password);
        const int error = errno;
        close(tty);
        errno = error;
        return status;
    }
    // ENXIO: the process has no terminal at all (cron, a service). Any
    // other failure may hide one, where standard input could be a loop's.
    if (errno != ENXIO)
        return PasswordStatus::NoTerminal;
    if (isatty(STDIN_FILENO))
        return askTwice(STDIN_FILENO, STDERR_FILENO, password);
    return readLine(STDIN_FILENO, password, nullptr);
}

} // namespace

bool PasswordDescriptorsPassed()
{
    return true;
}

PasswordStatus ReadPasswordFrom(const PasswordSource &source, unsigned char (&password)[KEY_SIZE], int &error)
{
    PasswordStatus status;
    if (source.kind == PasswordSource::Unnamed) {
        status = ReadPassword(password);
    } else if (source.kind == PasswordSource::Descriptor || source.file == "-") {
        status = ReadPasswordLine(
            source.kind == PasswordSource::Descriptor ? source.fd : STDIN_FILENO, password);
    } else if (const int fd = open(source.file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); fd < 0) {
        status = PasswordStatus::Failed;
    } else {
        status = ReadPasswordLine(fd, password);
        const int readError = errno;
        close(fd);
        errno = readError;
    }
    error = errno;
    return status;
}
