// The message loop seen from the program: timers, a descriptor watched
// from it, and a transform's turns at it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

class CDialog;
class ProgressWindow;

// Handles what is waiting for the program (input, paints, the desktop's
// requests) and returns.
void PumpMessages();

// A repeating timer of the loop.
class CTimer {
public:
    CTimer();
    ~CTimer();
    CTimer(const CTimer &) = delete;
    CTimer &operator=(const CTimer &) = delete;

    // (Re)starts it: onTimeout runs every ms milliseconds until Stop.
    void Start(int ms, std::function<void()> onTimeout);
    // The same, once: 0 is as soon as control is back in the loop, after
    // what is queued now. Nothing runs once the timer is gone.
    void StartOnce(int ms, std::function<void()> onTimeout);
    void Stop();
    bool IsActive() const;

private:
    struct Backend;
    std::unique_ptr<Backend> m_pBackend;
};

// Runs onReadable from the loop, any loop a box's included, whenever the
// descriptor fd has something to read. A POSIX descriptor; a backend
// without them never calls it.
class DescriptorWatch {
public:
    DescriptorWatch(int fd, std::function<void()> onReadable);
    ~DescriptorWatch();
    DescriptorWatch(const DescriptorWatch &) = delete;
    DescriptorWatch &operator=(const DescriptorWatch &) = delete;

private:
    struct Backend;
    std::unique_ptr<Backend> m_pBackend;
};

// While it lives, user input to every window of the program is dropped (not
// queued), and owner cannot be closed; only the progress window it is told
// of takes input. The input that came in meanwhile is dropped at its end too.
class UserInputBlock {
public:
    explicit UserInputBlock(const CDialog &owner);
    ~UserInputBlock();
    UserInputBlock(const UserInputBlock &) = delete;
    UserInputBlock &operator=(const UserInputBlock &) = delete;

    void Except(const ProgressWindow *window);

private:
    struct Backend;
    std::unique_ptr<Backend> m_pBackend;
};

// The desktop's session and work that must not be cut short. While a
// SessionWork lives, the desktop is told why ending the session now would
// cut it short (reason, shown where it lists what keeps the session from
// ending); a session that ends anyway (log-off, shutdown) makes
// SessionEnding() true, the work stops at its next turn, and the desktop
// is held until the work is over, when the program ends by
// EndWithSession(). On Linux that is an X session manager's end; a
// desktop without one ends the program by a signal, which the interrupts
// take instead.
class SessionWork {
public:
    // owner: the window the work is for; reason: UTF-8.
    SessionWork(const CDialog &owner, std::string_view reason);
    ~SessionWork();
    SessionWork(const SessionWork &) = delete;
    SessionWork &operator=(const SessionWork &) = delete;

private:
    struct Backend;
    std::unique_ptr<Backend> m_pBackend;
};

// The session is ending: what is under way, or begins after, stops at its
// next turn.
bool SessionEnding();

// Ends the program at the session's end, once nothing is left half done.
[[noreturn]] void EndWithSession();
