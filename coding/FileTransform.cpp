#include "FileTransform.h"

#include "ExclusiveFile.h"
#include "FileError.h"
#include "PageBuffer.h"
#include "SysIo.h"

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

[[noreturn]] void fail(int error, FileOperation operation, const std::string &name = {})
{
    throw FileException(FileCauseFromErrno(error, operation), name, error);
}

// Fills buffer with exactly count bytes; a file that ends early is read past
// its end.
void readFully(int fd, unsigned char *buffer, std::size_t count)
{
    SysIo &io = SysIo::current();
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = io.read(fd, buffer + got, count - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, FileOperation::Read);
        }
        if (n == 0)
            throw FileException(FileCause::EndOfFile, {}, 0);
        got += static_cast<std::size_t>(n);
    }
}

void writeFully(int fd, const unsigned char *buffer, std::size_t count, const std::string &name)
{
    SysIo &io = SysIo::current();
    std::size_t put = 0;
    while (put < count) {
        const ssize_t n = io.write(fd, buffer + put, count - put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, FileOperation::Write, name);
        }
        if (n == 0) // nothing stored and no error: the disk took no more
            throw FileException(FileCause::DiskFull, name, ENOSPC);
        put += static_cast<std::size_t>(n);
    }
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Makes the rename durable. Best effort: the file has been replaced by now,
// and reporting a failure here would have the user transform it again.
void flushFolder(const std::string &folder)
{
    SysIo &io = SysIo::current();
    const int fd = io.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    io.fsync(fd);
    io.close(fd);
}

// Whether the source may be replaced by someone who can write to it. The
// mode bits are looked at as well, because root passes every access check
// and a file nobody may write to is not to be replaced behind its back.
void checkWritable(const std::string &path, const struct stat &st)
{
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw FileException(FileCause::AccessDenied, {}, EACCES);
    // Also refuses an immutable file (EPERM), even for root.
    if (SysIo::current().access(path.c_str(), W_OK) != 0)
        fail(errno, FileOperation::Delete);
}

// Whether the name still names the file we hold: someone may have moved
// another file there since we opened ours.
bool namesFile(const std::string &path, dev_t device, ino_t inode)
{
    struct stat named { };
    if (SysIo::current().lstat(path.c_str(), &named) != 0)
        fail(errno, FileOperation::Delete);
    return named.st_dev == device && named.st_ino == inode;
}

// The temporary file takes the source's owner, group and permission bits,
// as in-place editors do, so that a private file stays private. The owner
// is best effort (only root may give a file away); chown before chmod,
// since chown clears the set-id bits. What could not be copied must not
// widen access: the set-id bits of an id we could not give are dropped,
// and a group we could not give gets no more than everyone else.
void copyAccess(int fd, const struct stat &source)
{
    SysIo &io = SysIo::current();
    mode_t mode = source.st_mode & 07777;
    if (io.fchown(fd, source.st_uid, source.st_gid) != 0) {
        mode &= ~S_ISUID;
        if (io.fchown(fd, static_cast<uid_t>(-1), source.st_gid) != 0) {
            const mode_t other = mode & S_IRWXO;
            mode = (mode & ~(S_ISGID | S_IRWXG)) | ((mode & S_IRWXG) & (other << 3));
        }
    }
    if (io.fchmod(fd, mode) != 0)
        fail(errno, FileOperation::Write);
}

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
        fail(errno, FileOperation::Flush, m_name);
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
    const std::string tempPath = TempFilePath(folder);

    int error = 0;
    ExclusiveFile source = ExclusiveFile::openForReading(path, error);
    if (!source.isOpen()) {
        reporter.ReportRefusal(TransformRefusal::CannotOpenSource);
        return TransformResult::Refused;
    }
    ExclusiveFile temp = ExclusiveFile::createReplacing(tempPath, error);
    if (!temp.isOpen()) {
        source.close();
        reporter.ReportRefusal(TransformRefusal::CannotCreateTemp);
        return TransformResult::Refused;
    }

    struct stat sourceStat { };
    if (io.fstat(source.fd(), &sourceStat) != 0)
        fail(errno, FileOperation::Length);
    // Lengths are 32-bit: a larger file cannot be measured.
    if (static_cast<std::uint64_t>(sourceStat.st_size) > std::numeric_limits<std::uint32_t>::max())
        throw FileException(FileCause::EndOfFile, {}, EOVERFLOW);
    const std::uint32_t length = static_cast<std::uint32_t>(sourceStat.st_size);

    const std::size_t bufferSize = length < kTransformBufferSize ? length : kTransformBufferSize;
    // Page-aligned whatever was allocated before: at some offsets within a
    // page the kernel copies file data several times more slowly.
    const PageBuffer buffer(bufferSize);
    Writeback writeback(temp.fd(), tempPath);
    std::uint32_t done = 0;
    while (done < length) {
        const std::size_t n = length - done < bufferSize ? length - done : bufferSize;
        readFully(source.fd(), buffer.data(), n);
        XorWithKey(buffer.data(), n, key);
        writeFully(temp.fd(), buffer.data(), n, tempPath);
        done += static_cast<std::uint32_t>(n);
        writeback.written(done);
        if (progress && !progress->OnProgress(done, length)) {
            // Remove the name while it is still ours, then let go.
            struct stat named { };
            if (io.lstat(tempPath.c_str(), &named) == 0 && named.st_dev == temp.device()
                && named.st_ino == temp.inode())
                io.unlink(tempPath.c_str());
            return TransformResult::Cancelled;
        }
    }

    copyAccess(temp.fd(), sourceStat);
    // Final: after a failed fsync the kernel may have dropped the dirty
    // pages, so a second try could succeed on data that never reached disk.
    if (io.fsync(temp.fd()) != 0)
        fail(errno, FileOperation::Flush, tempPath);

    checkWritable(path, sourceStat);
    // A program that locks with fcntl may have taken the source meanwhile.
    if (const int lockError = source.checkNoOtherLocks(); lockError != 0)
        fail(lockError, FileOperation::Delete);
    // Replace only the file we read, and only with the file we wrote: both
    // names must still be ours.
    if (!namesFile(path, source.device(), source.inode())
        || !namesFile(tempPath, temp.device(), temp.inode()))
        throw FileException(FileCause::SharingViolation, {}, 0);

    if (io.rename(tempPath.c_str(), path.c_str()) != 0)
        fail(errno, FileOperation::Rename);
    const std::string sourceFolder = folderOf(path);
    const std::string tempFolder = folderOf(tempPath);
    flushFolder(sourceFolder);
    if (tempFolder != sourceFolder)
        flushFolder(tempFolder);
    return TransformResult::Replaced;
}
