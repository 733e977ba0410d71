#include "files/posix/SignalCleanup.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace {

sigset_t s_held; // the ending signals HoldEndingSignals held back
std::atomic<bool> s_holding { false };
pid_t s_process = 0;
pid_t s_main = 0; // the thread that takes them
thread_local bool t_main = false; // this thread is s_main: asked between files, so no gettid each time
int s_descriptor = -1;
std::atomic<int> s_came { 0 };

// On every thread but the main one: the signal waits for the main thread,
// blocked there, and is taken from its descriptor.
extern "C" void passToTheMainThread(int signal)
{
    const int saved = errno;
    ::tgkill(s_process, s_main, signal);
    errno = saved;
}

extern "C" void leaveToTheCall(int) { }

struct ThreadStart {
    void *(*start)(void *);
    void *arg;
};

extern "C" void *startLettingEndingSignalsIn(void *data)
{
    const ThreadStart start = *static_cast<ThreadStart *>(data);
    delete static_cast<ThreadStart *>(data);
    pthread_sigmask(SIG_UNBLOCK, &s_held, nullptr);
    return start.start(start.arg);
}

} // namespace

// Every thread of the process starts here, whoever starts it (the
// program's executable comes first in the lookup of every library's
// symbols): once the signals are held, a new thread lets them in, so that
// one aimed at it is passed on to the main thread rather than left
// pending where nobody looks.
extern "C" int pthread_create(
    pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *), void *arg) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create s_create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!s_create)
        return EAGAIN;
    if (!s_holding.load())
        return s_create(thread, attributes, start, arg);
    auto *data = new (std::nothrow) ThreadStart { start, arg };
    if (!data)
        return EAGAIN;
    const int result = s_create(thread, attributes, startLettingEndingSignalsIn, data);
    if (result != 0)
        delete data;
    return result;
}

void TurnIntoErrors(std::initializer_list<int> signalNumbers)
{
    struct sigaction action { };
    action.sa_handler = leaveToTheCall;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : signalNumbers) {
        struct sigaction now { };
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

void HoldEndingSignals()
{
    if (s_holding.load())
        return;
    sigemptyset(&s_held);
    for (const int signal : kEndingSignals) {
        struct sigaction now { };
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&s_held, signal);
    }
    if (pthread_sigmask(SIG_BLOCK, &s_held, nullptr) != 0)
        return;
    s_process = getpid();
    s_main = gettid();
    t_main = true;
    struct sigaction action { };
    action.sa_handler = passToTheMainThread;
    action.sa_flags = SA_RESTART;
    action.sa_mask = s_held;
    for (const int signal : kEndingSignals) {
        if (sigismember(&s_held, signal) == 1)
            sigaction(signal, &action, nullptr);
    }
    s_descriptor = signalfd(-1, &s_held, SFD_NONBLOCK | SFD_CLOEXEC);
    s_holding.store(true);
}

int EndingSignalDescriptor()
{
    return s_descriptor;
}

int EndingSignalCame()
{
    if (const int came = s_came.load())
        return came;
    // The descriptor shows the signals for the thread that reads it.
    if (s_descriptor < 0 || !t_main)
        return 0;
    signalfd_siginfo info {};
    if (::read(s_descriptor, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return 0;
    s_came.store(static_cast<int>(info.ssi_signo));
    return static_cast<int>(info.ssi_signo);
}

void EndBySignal(int signal)
{
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // Pending for this thread, where it is blocked; let in, it ends the process.
    ::tgkill(getpid(), gettid(), signal);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + signal);
}
