// The hand-off of buffers between the transform's thread and its writer
// thread: one side posts a buffer, the other takes it, writes it and says
// it is done. Either side that finds the other not ready waits a few
// microseconds, which is what most hand-offs take when both run, and then
// sleeps (a futex, through std::atomic's wait) until woken: a thread that
// waits for a write to a slow disk, or for a read, takes no CPU.
#pragma once

#include <atomic>
#include <chrono>

class WriterHandoff {
public:
    // How long a waiter looks before it sleeps.
    static constexpr std::chrono::microseconds kSpin { 4 };

    // The posting side: hands over the next buffer.
    void post();
    // Waits until every buffer posted is done.
    void awaitDone();
    // Ends the other side's awaitPosted(), which then returns false.
    void stop();

    // The writing side: waits for the next post; false once stopped.
    bool awaitPosted();
    // The buffer taken last is done.
    void done();

private:
    std::atomic<unsigned> m_posted { 0 };
    std::atomic<unsigned> m_done { 0 };
    std::atomic<bool> m_stop { false };
    unsigned m_taken = 0; // the writing side's own
};

// Waits until value is no longer old: looks for kSpin, then sleeps.
void AwaitChange(const std::atomic<unsigned> &value, unsigned old);
