/*
 * Two counters carry the hand-off: post() raises m_posted, done() copies the count taken into
 * m_done, and awaitDone() returns once the two are equal. Counts are compared only for equality,
 * so wrapping round does no harm.
 */
#include "files/posix/WriterHandoff.h"

void AwaitChange(const std::atomic<unsigned> &value, unsigned old)
{
    // The clock is read once every few pauses: it costs more than one.
    const auto until = std::chrono::steady_clock::now() + WriterHandoff::kSpin;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (value.load(std::memory_order_acquire) != old)
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    while (value.load(std::memory_order_acquire) == old)
        value.wait(old, std::memory_order_acquire);
}

void WriterHandoff::post()
{
    m_posted.fetch_add(1, std::memory_order_release);
    m_posted.notify_one();
}

void WriterHandoff::awaitDone()
{
    const unsigned posted = m_posted.load(std::memory_order_relaxed);
    for (unsigned done; (done = m_done.load(std::memory_order_acquire)) != posted;)
        AwaitChange(m_done, done);
}

void WriterHandoff::stop()
{
    // Relaxed is enough: the release in post() publishes the flag with the count. A buffer posted
    // but not yet taken is then skipped.
    m_stop.store(true, std::memory_order_relaxed);
    post();
}

bool WriterHandoff::awaitPosted()
{
    AwaitChange(m_posted, m_taken);
    // Takes the newest count: if it went from 0 to 2 without awaitDone() between, both posts pass
    // as one.
    m_taken = m_posted.load(std::memory_order_acquire);
    return !m_stop.load(std::memory_order_relaxed);
}

void WriterHandoff::done()
{
    m_done.store(m_taken, std::memory_order_release);
    m_done.notify_one();
}
