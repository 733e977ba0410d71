#include "coding/FileTransform.h"

#include "files/FileError.h"
#include "files/PageBuffer.h"
#include "files/PathParts.h"
#include "files/posix/AccessCopy.h"
#include "files/posix/ErrnoCause.h"
#include "files/posix/ExclusiveFile.h"
#include "files/posix/FileReplace.h"
#include "files/posix/FullIo.h"
#include "files/posix/OwnTempFile.h"
#include "files/posix/SourceLock.h"
#include "files/posix/SysIo.h"
#include "files/posix/WriterWatch.h"
#include "l10n/Translate.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string.h>
#include <thread>
#include <utility>

namespace {

// Starts the write-back of every chunk as soon as it is written and waits
// for the one before it, so that dirty data stays bounded and the final
// fsync is short: a window that answers between buffers does not then hang
// at the end of a large file.
class Writeback {
public:
    static constexpr off_t kChunk = 8 * 1024 * 1024;
    static_assert(kChunk % kTransformBufferSize == 0);

    Writeback(int fd, const std::string &name)
        : m_fd(fd)
        , m_name(name)
    {
    }

    void written(off_t end)
    {
        if (!m_enabled || end - m_started < kChunk)
            return;
        call(m_started, end - m_started, SYNC_FILE_RANGE_WRITE);
        if (m_started > m_waited)
            call(m_waited, m_started - m_waited,
                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        m_waited = m_started;
        m_started = end;
    }

private:
    void call(off_t offset, off_t count, unsigned flags)
    {
        if (!m_enabled || SysIo::current().syncRange(m_fd, offset, count, flags) == 0)
            return;
        // A filesystem without it is left to the final fsync. Any other
        // error is final, as for fsync: waiting for the range has consumed it.
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ESPIPE) {
            m_enabled = false;
            return;
        }
        ThrowFileError(errno, FileOperation::Flush, m_name);
    }

    int m_fd;
    const std::string &m_name;
    bool m_enabled = true;
    off_t m_started = 0; // write-back asked for everything before this
    off_t m_waited = 0; // and is known done for everything before this
};

// Waits until value is no longer old. The two threads hand each buffer
// over within a fraction of a millisecond, and in a virtual machine a
// sleeping thread's wake-up costs more than that: a short spin first.
void awaitChange(const std::atomic<unsigned> &value, unsigned old)
{
    for (int spin = 0; spin < 16384; ++spin) {
        if (value.load(std::memory_order_acquire) != old)
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    while (value.load(std::memory_order_acquire) == old)
        value.wait(old, std::memory_order_acquire);
}

// Writes the transform's buffers on a second thread, so that the next one
// is read and XORed while the last is written. Only the writes and their
// write-back go there; a failure of either is kept and raised on the
// calling thread by wait(), which the caller reaches before anything else
// could fail, so the order of the failures is that of one thread.
class WriterThread {
public:
    WriterThread(int fd, const std::string &name, Writeback &writeback)
        : m_fd(fd)
        , m_name(name)
        , m_writeback(writeback)
    {
        // An ending signal aimed at this thread is passed on to the main
        // thread, which takes it between buffers (SignalCleanup).
        m_thread = std::thread([this] { run(); });
    }

    ~WriterThread()
    {
        m_stop.store(true, std::memory_order_relaxed);
        m_posted.fetch_add(1, std::memory_order_release);
        m_posted.notify_one();
        m_thread.join();
    }

    WriterThread(const WriterThread &) = delete;
    WriterThread &operator=(const WriterThread &) = delete;

    // Starts writing size bytes of data, which end at end in the file.
    void post(const unsigned char *data, std::size_t size, std::uint32_t end)
    {
        m_data = data;
        m_size = size;
        m_end = end;
        m_posted.fetch_add(1, std::memory_order_release);
        m_posted.notify_one();
    }

    // Waits until the last posted buffer is written; throws what it threw.
    void wait()
    {
        const unsigned posted = m_posted.load(std::memory_order_relaxed);
        for (unsigned done; (done = m_done.load(std::memory_order_acquire)) != posted;)
            awaitChange(m_done, done);
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

private:
    void run()
    {
        unsigned seen = 0;
        for (;;) {
            awaitChange(m_posted, seen);
            seen = m_posted.load(std::memory_order_acquire);
            if (m_stop.load(std::memory_order_relaxed))
                return;
            try {
                WriteFully(m_fd, m_data, m_size, m_name);
                m_writeback.written(m_end);
            } catch (...) {
                m_error = std::current_exception();
            }
            m_done.store(seen, std::memory_order_release);
            m_done.notify_one();
        }
    }

    const int m_fd;
    const std::string &m_name;
    Writeback &m_writeback;
    const unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    std::uint32_t m_end = 0;
    std::exception_ptr m_error;
    std::atomic<unsigned> m_posted { 0 };
    std::atomic<unsigned> m_done { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Whether writing on a second thread pays for a file of length bytes
// written to fd. Below kOverlapMinimum the thread costs more than the
// overlap gives back, and on a disk the writes wait for the disk either
// way: there two threads measured slower (see the README's benchmark).
// The size also keeps the one-thread path, and its order of calls, for
// small files.
bool overlapPays(std::uint32_t length, int fd)
{
    if (length < kOverlapMinimum)
        return false;
    struct statfs st { };
    return SysIo::current().fstatfs(fd, &st) == 0 && (st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC);
}

} // namespace

struct PendingReplace::State {
    State(const std::string &sourcePath)
        : path(sourcePath)
    {
    }
    std::string path;
    // Taken before the temporary file and let go after the source: held
    // for the whole transform.
    SourceLock lock;
    ExclusiveFile source;
    WriterWatch writers { -1, path };
    OwnTempFile temp;
    struct stat sourceStat { };
};

PendingReplace::PendingReplace() = default;
PendingReplace::~PendingReplace() = default;
PendingReplace::PendingReplace(PendingReplace &&) noexcept = default;
PendingReplace &PendingReplace::operator=(PendingReplace &&) noexcept = default;

int PendingReplace::tempFd() const
{
    return m_state->temp.fd();
}

int PendingReplace::flush()
{
    return SysIo::current().fsync(m_state->temp.fd()) == 0 ? 0 : errno;
}

namespace {

// Removes the temporary file on the way out of a failure, so that a
// failure to remove it is told with the failure, naming what is left.
void removeTelling(OwnTempFile &temp, FileException &failure)
{
    const std::string name = temp.path();
    if (!temp.discard())
        failure.withLeftover(name);
}

} // namespace

std::vector<Leftover> PendingReplace::replace(int flushError, bool flushFolders)
{
    State &s = *m_state;
    try {
        // Final: after a failed fsync the kernel may have dropped the dirty
        // pages, so a second try could succeed on data that never reached disk.
        if (flushError != 0)
            ThrowFileError(flushError, FileOperation::Flush, s.temp.path());
        return ReplaceSource(s.temp, s.path, s.source, s.writers, s.sourceStat, flushFolders);
    } catch (FileException &e) {
        removeTelling(s.temp, e);
        throw;
    }
}

namespace {

TransformResult prepareInto(PendingReplace::State &state, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress)
{
    SysIo &io = SysIo::current();
    const std::string &path = state.path;
    ExclusiveFile &source = state.source;

    int error = 0;
    source = ExclusiveFile::openForReading(path, error);
    // Held by another run here: its lock says which.
    if (!source.isOpen() && error == EWOULDBLOCK)
        ThrowIfLockedByAnother(path);
    // Refused while another program has the file open for writing; tells
    // us if one opens it later.
    WriterWatch &writers = state.writers = WriterWatch(source.fd(), path);
    if (!source.isOpen() || !writers.start(error)) {
        reporter.ReportRefusalFor(TransformRefusal::CannotOpenSource, error);
        return TransformResult::Refused;
    }
    // A folder that would keep whatever is made in it is refused before
    // anything is: neither the copy nor an empty file may stay behind.
    const std::string sourceFolder = FolderOf(path);
    CheckFolderLetsGo(sourceFolder);
    if (const std::string workFolder = FolderOf(folder + kTempFileName); workFolder != sourceFolder)
        CheckFolderLetsGo(workFolder);
    // Another run's live lock, from here or another machine, refuses the
    // file before anything is made.
    state.lock = SourceLock::take(path);
    // A new name of our own; removed again on every way out but the replace.
    OwnTempFile &temp = state.temp = OwnTempFile::create(folder, kTempFileName, error);
    if (!temp.isOpen()) {
        source.close();
        reporter.ReportRefusalFor(TransformRefusal::CannotCreateTemp, error);
        return TransformResult::Refused;
    }
    const std::string &tempPath = temp.path();

    struct stat &sourceStat = state.sourceStat;
    if (io.fstat(source.fd(), &sourceStat) != 0)
        ThrowFileError(errno, FileOperation::Length);
    CheckReplaceable(path, source.fd(), sourceStat, temp);
    CheckSourceSize(sourceStat.st_size);
    const std::uint32_t length = static_cast<std::uint32_t>(sourceStat.st_size);

    const std::size_t bufferSize = length < kTransformBufferSize ? length : kTransformBufferSize;
    // Page-aligned whatever was allocated before: at some offsets within a
    // page the kernel copies file data several times more slowly.
    const PageBuffer buffer(bufferSize);
    Writeback writeback(temp.fd(), tempPath);
    std::uint32_t done = 0;
    const auto readNext = [&](unsigned char *into, std::uint32_t at) {
        const std::size_t n = length - at < bufferSize ? length - at : bufferSize;
        ReadFully(source.fd(), into, n);
        writers.noteRead(into, n);
        XorWithKey(into, n, key);
        return n;
    };
    if (!overlapPays(length, temp.fd())) {
        while (done < length) {
            const std::size_t n = readNext(buffer.data(), done);
            WriteFully(temp.fd(), buffer.data(), n, tempPath);
            done += static_cast<std::uint32_t>(n);
            writeback.written(done);
            writers.check();
            if (progress && !progress->OnProgress(done, length))
                return TransformResult::Cancelled;
        }
    } else {
        // The same steps in the same order, but buffer k + 1 is read while
        // buffer k is written: its read's failure waits until the write
        // of k and the checks after it have passed, as it would have.
        const PageBuffer second(bufferSize);
        unsigned char *const buffers[2] = { buffer.data(), second.data() };
        WriterThread writer(temp.fd(), tempPath, writeback);
        std::size_t n = readNext(buffers[0], 0);
        writer.post(buffers[0], n, static_cast<std::uint32_t>(n));
        for (unsigned k = 1;; ++k) {
            const std::uint32_t next = done + static_cast<std::uint32_t>(n);
            std::size_t m = 0;
            std::exception_ptr readError;
            if (next < length) {
                try {
                    m = readNext(buffers[k % 2], next);
                } catch (...) {
                    readError = std::current_exception();
                }
            }
            writer.wait();
            done = next;
            writers.check();
            if (progress && !progress->OnProgress(done, length))
                return TransformResult::Cancelled;
            if (readError)
                std::rethrow_exception(readError);
            if (done >= length)
                break;
            n = m;
            writer.post(buffers[k % 2], n, done + static_cast<std::uint32_t>(n));
        }
    }

    CopyAccess(source.fd(), temp.fd(), sourceStat);
    return TransformResult::Replaced;
}

} // namespace

TransformResult PrepareTransform(const std::string &path, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress,
    PendingReplace &pending)
{
    auto state = std::make_unique<PendingReplace::State>(path);
    TransformResult result;
    try {
        result = prepareInto(*state, folder, key, reporter, progress);
    } catch (FileException &e) {
        removeTelling(state->temp, e);
        throw;
    }
    if (result == TransformResult::Replaced) {
        pending.m_state = std::move(state);
    } else if (const std::string name = state->temp.path(); !state->temp.discard()) {
        // Cancelled, and what was written so far could not be removed.
        const int error = errno;
        throw FileException(FileCauseFromErrno(error, FileOperation::Rename), {}, error).withLeftover(name);
    }
    return result;
}

TransformResult TransformFile(const std::string &path, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress)
{
    PendingReplace pending;
    const TransformResult result = PrepareTransform(path, folder, key, reporter, progress, pending);
    if (result != TransformResult::Replaced)
        return result;
    for (const Leftover &leftover :
        pending.replace(SysIo::current().fsync(pending.tempFd()) == 0 ? 0 : errno))
        reporter.ReportLeftover(leftover);
    return TransformResult::Replaced;
}
