#include "files/posix/WriterThread.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<bool> s_on { false };

} // namespace

void SetWriterThread(bool on)
{
    s_on.store(on, std::memory_order_relaxed);
}

bool WriterThreadOn()
{
    return s_on.load(std::memory_order_relaxed);
}

WriterThread::WriterThread(Write write)
    : m_write(std::move(write))
{
    // An ending signal aimed at this thread is passed on to the main
    // thread, which takes it between buffers (SignalCleanup).
    m_thread = std::thread([this] { run(); });
}

WriterThread::~WriterThread()
{
    m_handoff.stop();
    m_thread.join();
}

void WriterThread::post(const unsigned char *data, std::size_t size)
{
    m_data = data;
    m_size = size;
    m_handoff.post();
}

void WriterThread::wait()
{
    m_handoff.awaitDone();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

void WriterThread::run()
{
    while (m_handoff.awaitPosted()) {
        try {
            m_write(m_data, m_size);
        } catch (...) {
            m_error = std::current_exception();
        }
        m_handoff.done();
    }
}
