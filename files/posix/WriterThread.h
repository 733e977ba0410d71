// The writer thread of a large transform: the buffers are written on a
// second thread while the next one is read and XORed on the first.
//
// It is off unless asked for: measured on a memory-backed filesystem
// (bench/writer_bench.cpp), the hand-over of every buffer to another core
// cost 40 % or more CPU than writing it where it was made, and saved no
// wall time with sleeping waits (a sixth of it with spinning ones); on a
// disk the writes wait for the disk either way. The benchmark and the
// tests turn it on to measure and check it.
#pragma once

#include "files/posix/WriterHandoff.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

// Whether a file of at least kOverlapMinimum bytes on a memory-backed
// filesystem is written on a second thread; false at the start.
void SetWriterThread(bool on);
bool WriterThreadOn();

// Only the writes and their write-back go to the thread; a failure of
// either is kept and raised on the calling thread by wait(), which the
// caller reaches before anything else could fail, so the order of the
// failures is that of one thread.
class WriterThread {
public:
    using Write = std::function<void(const unsigned char *data, std::size_t size)>;

    explicit WriterThread(Write write);
    ~WriterThread();
    WriterThread(const WriterThread &) = delete;
    WriterThread &operator=(const WriterThread &) = delete;

    // Starts writing size bytes of data, which stay untouched until wait().
    void post(const unsigned char *data, std::size_t size);
    // Waits until the last posted buffer is written; throws what it threw.
    void wait();

private:
    void run();

    Write m_write;
    const unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    std::exception_ptr m_error;
    WriterHandoff m_handoff;
    std::thread m_thread;
};
