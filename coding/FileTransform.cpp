#include "FileTransform.h"

#include "AccessCopy.h"
#include "ExclusiveFile.h"
#include "FileError.h"
#include "FileReplace.h"
#include "FullIo.h"
#include "OwnTempFile.h"
#include "PageBuffer.h"
#include "SysIo.h"
#include "WriterWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string.h>

TransformReporter::~TransformReporter() = default;
TransformProgress::~TransformProgress() = default;

void TransformReporter::ReportRefusalFor(TransformRefusal refusal, int)
{
    ReportRefusal(refusal);
}

const char *TransformRefusalMessage(TransformRefusal refusal)
{
    switch (refusal) {
    case TransformRefusal::CannotOpenSource:
        return "Cannot open source file! Try to browse it again!";
    case TransformRefusal::CannotCreateTemp:
        break;
    }
    return "Cannot create temp file! Maybe there's not enough free space!";
}

std::string TempFilePath(const std::string &folder)
{
    return folder + kTempFileName;
}

void XorWithKey(unsigned char *data, std::size_t size, const unsigned char *key)
{
    // The key is held in four 16-byte lanes for the whole loop, and each
    // lane of a block is loaded, XORed and stored straight back: a block
    // copied whole to a local made GCC store it to the stack and load it
    // again, at half the speed.
    using Lane = std::uint64_t __attribute__((vector_size(16)));
    static_assert(KEY_SIZE == 4 * sizeof(Lane));
    Lane words[4];
    std::memcpy(words, key, KEY_SIZE);
    const Lane k0 = words[0], k1 = words[1], k2 = words[2], k3 = words[3];
    const auto xorLane = [](unsigned char *at, Lane k) {
        Lane lane;
        std::memcpy(&lane, at, sizeof lane);
        lane ^= k;
        std::memcpy(at, &lane, sizeof lane);
    };
    std::size_t done = 0;
    for (; done + KEY_SIZE <= size; done += KEY_SIZE) {
        unsigned char *block = data + done;
        xorLane(block, k0);
        xorLane(block + 16, k1);
        xorLane(block + 32, k2);
        xorLane(block + 48, k3);
    }
    for (std::size_t i = 0; done + i < size; ++i)
        data[done + i] ^= key[i];
    // The key is as secret as the password: leave no copy on the stack.
    explicit_bzero(words, sizeof words);
}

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

} // namespace

TransformResult TransformFile(const std::string &path, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress)
{
    SysIo &io = SysIo::current();

    int error = 0;
    ExclusiveFile source = ExclusiveFile::openForReading(path, error);
    // Refused while another program has the file open for writing; tells
    // us if one opens it later.
    WriterWatch writers(source.fd(), path);
    if (!source.isOpen() || !writers.start(error)) {
        reporter.ReportRefusalFor(TransformRefusal::CannotOpenSource, error);
        return TransformResult::Refused;
    }
    // A new name of our own; removed again on every way out but the replace.
    OwnTempFile temp = OwnTempFile::create(folder, kTempFileName, error);
    if (!temp.isOpen()) {
        source.close();
        reporter.ReportRefusalFor(TransformRefusal::CannotCreateTemp, error);
        return TransformResult::Refused;
    }
    const std::string &tempPath = temp.path();

    struct stat sourceStat { };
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
    while (done < length) {
        const std::size_t n = length - done < bufferSize ? length - done : bufferSize;
        ReadFully(source.fd(), buffer.data(), n);
        writers.noteRead(buffer.data(), n);
        XorWithKey(buffer.data(), n, key);
        WriteFully(temp.fd(), buffer.data(), n, tempPath);
        done += static_cast<std::uint32_t>(n);
        writeback.written(done);
        writers.check();
        if (progress && !progress->OnProgress(done, length))
            return TransformResult::Cancelled;
    }

    CopyAccess(source.fd(), temp.fd(), sourceStat);
    // Final: after a failed fsync the kernel may have dropped the dirty
    // pages, so a second try could succeed on data that never reached disk.
    if (io.fsync(temp.fd()) != 0)
        ThrowFileError(errno, FileOperation::Flush, tempPath);

    ReplaceSource(temp, path, source, writers, sourceStat);
    return TransformResult::Replaced;
}
