// The transform's files on POSIX. The source is opened for exclusive use
// and leased (WriterWatch), so that a writer that comes later is noticed;
// the run's lock beside it keeps other runs out (SourceLock); the
// temporary file is a new name of our own (OwnTempFile), written back as
// it goes so that the final flush is short, given the source's access and
// attributes (CopyAccess) and put in place by the checked swap of names
// (ReplaceSource). Where the writer thread is on (WriterThread.h), a large
// file on a memory-backed filesystem is written on it while the next
// buffer is read.
#include "files/TransformFiles.h"

#include "files/PageBuffer.h"
#include "files/PathParts.h"
#include "files/posix/AccessCopy.h"
#include "files/posix/ExclusiveFile.h"
#include "files/posix/FileReplace.h"
#include "files/posix/FullIo.h"
#include "files/posix/OwnTempFile.h"
#include "files/posix/SourceLock.h"
#include "files/posix/SysIo.h"
#include "files/posix/WriterThread.h"
#include "files/posix/WriterWatch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// Starts the write-back of every chunk as soon as it is written and waits
// for the one before it, so that dirty data stays bounded and the final
// fsync is short: a window that answers between buffers does not then hang
// at the end of a large file.
class Writeback {
public:
    static constexpr off_t kChunk = 8 * 1024 * 1024;
    static_assert(kChunk % kFileBufferSize == 0);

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

// Whether a file of length bytes written to fd goes to the writer thread,
// where it is on (WriterThread.h). Below kOverlapMinimum the thread costs
// more than the overlap gives back, and on a disk the writes wait for the
// disk either way. The size also keeps the one-thread path, and its order
// of calls, for small files.
bool overlapPays(std::uint32_t length, int fd)
{
    if (length < kOverlapMinimum || !WriterThreadOn())
        return false;
    struct statfs st { };
    return SysIo::current().fstatfs(fd, &st) == 0 && (st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC);
}

class PosixTransformFiles final : public TransformFiles {
public:
    explicit PosixTransformFiles(const std::string &path)
        : m_path(path)
    {
    }

    // The source opened and leased, the folders and the run's lock looked
    // at, the temporary file made and the source checked, in that order.
    // false on a refusal; throws FileException, with nothing left, on what
    // refuses the file after.
    bool start(const std::string &folder, const std::string &tempName, Refusal &refusal, int &error)
    {
        // Its status as opened: its lease keeps writers out from then on,
        // and a write before it shows in its times at the end.
        m_source = ExclusiveFile::openForReading(m_path, error, &m_sourceStat);
        // Held by another run here: its lock says which.
        if (!m_source.isOpen() && error == EWOULDBLOCK)
            ThrowIfLockedByAnother(m_path);
        // Refused while another program has the file open for writing;
        // tells us if one opens it later.
        m_writers = WriterWatch(m_source.fd(), m_path);
        if (!m_source.isOpen() || !m_writers.start(error)) {
            refusal = Refusal::Source;
            return false;
        }
        // A folder that would keep whatever is made in it is refused before
        // anything is: neither the copy nor an empty file may stay behind.
        const std::string sourceFolder = FolderOf(m_path);
        CheckFolderLetsGo(sourceFolder);
        if (const std::string workFolder = FolderOf(folder + tempName); workFolder != sourceFolder)
            CheckFolderLetsGo(workFolder);
        // Another run's live lock, from here or another machine, refuses the
        // file before anything is made.
        m_lock = SourceLock::take(m_path, m_writers.inMemory());
        // A new name of our own; removed again on every way out but the replace.
        struct stat made { };
        m_temp = OwnTempFile::create(folder, tempName, error, &made);
        if (!m_temp.isOpen()) {
            m_source.close();
            refusal = Refusal::Temp;
            return false;
        }
        try {
            CheckReplaceable(m_path, m_source.fd(), m_sourceStat, m_temp, made);
            CheckSourceSize(m_sourceStat.st_size);
            m_length = static_cast<std::uint32_t>(m_sourceStat.st_size);
            m_writeback.emplace(m_temp.fd(), m_temp.path());
            m_overlap = overlapPays(m_length, m_temp.fd());
        } catch (FileException &e) {
            const std::string name = m_temp.path();
            if (discard() != 0)
                e.withLeftover(name);
            throw;
        }
        return true;
    }

    std::uint32_t length() const override { return m_length; }
    const std::string &tempPath() const override { return m_temp.path(); }

    void read(unsigned char *into, std::size_t count) override
    {
        ReadFully(m_source.fd(), into, count);
        m_writers.noteRead(into, count);
    }

    void write(const unsigned char *data, std::size_t count) override
    {
        WriteFully(m_temp.fd(), data, count, m_temp.path());
        m_written += static_cast<off_t>(count);
        m_writeback->written(m_written);
    }

    bool overlapsWrites() const override { return m_overlap; }

    void startWrite(const unsigned char *data, std::size_t count) override
    {
        if (!m_overlap)
            return write(data, count);
        if (!m_writer)
            m_writer = std::make_unique<WriterThread>(
                [this](const unsigned char *d, std::size_t n) { write(d, n); });
        m_writer->post(data, count);
    }

    void awaitWrite() override
    {
        if (m_writer)
            m_writer->wait();
    }

    void finishContents() override
    {
        m_writer.reset();
        CopyAccess(m_source.fd(), m_temp.fd(), m_sourceStat);
    }

    void checkUnchanged() override { m_writers.check(); }

    int flush() override { return SysIo::current().fsync(m_temp.fd()) == 0 ? 0 : errno; }

    int tempFd() const override { return m_temp.fd(); }

    std::vector<Leftover> replace(int flushError, bool flushFolders) override
    {
        // Final: after a failed fsync the kernel may have dropped the dirty
        // pages, so a second try could succeed on data that never reached disk.
        if (flushError != 0)
            ThrowFileError(flushError, FileOperation::Flush, m_temp.path());
        return ReplaceSource(m_temp, m_path, m_source, m_writers, m_sourceStat, flushFolders);
    }

    int discard() override
    {
        // Nothing may write the file while its name goes.
        m_writer.reset();
        return m_temp.discard() ? 0 : errno;
    }

private:
    std::string m_path;
    // Taken before the temporary file and let go after the source: held
    // for the whole transform.
    SourceLock m_lock;
    ExclusiveFile m_source;
    WriterWatch m_writers { -1, m_path };
    OwnTempFile m_temp;
    struct stat m_sourceStat { };
    std::uint32_t m_length = 0;
    std::optional<Writeback> m_writeback;
    off_t m_written = 0;
    bool m_overlap = false;
    // Last, so that it has stopped before anything it writes goes.
    std::unique_ptr<WriterThread> m_writer;
};

} // namespace

TransformFiles::~TransformFiles() = default;

std::unique_ptr<TransformFiles> TransformFiles::open(const std::string &path, const std::string &folder,
    const std::string &tempName, Refusal &refusal, int &error)
{
    refusal = Refusal::None;
    auto files = std::make_unique<PosixTransformFiles>(path);
    if (!files->start(folder, tempName, refusal, error))
        return nullptr;
    return files;
}
