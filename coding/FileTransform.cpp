// The transform written once against the file layer's interface
// (TransformFiles): read a buffer, XOR it, write it, look that nobody
// wrote the source, tell the progress; then flush and replace.
#include "coding/FileTransform.h"

#include "files/PageBuffer.h"
#include "files/TransformFiles.h"

#include <exception>
#include <memory>
#include <utility>

struct PendingReplace::State {
    std::unique_ptr<TransformFiles> files;
};

PendingReplace::PendingReplace() = default;
PendingReplace::~PendingReplace() = default;
PendingReplace::PendingReplace(PendingReplace &&) noexcept = default;
PendingReplace &PendingReplace::operator=(PendingReplace &&) noexcept = default;

int PendingReplace::tempFd() const
{
    return m_state->files->tempFd();
}

int PendingReplace::flush()
{
    return m_state->files->flush();
}

namespace {

// Removes the temporary file on the way out of a failure, so that a
// failure to remove it is told with the failure, naming what is left.
void removeTelling(TransformFiles &files, FileException &failure)
{
    const std::string name = files.tempPath();
    if (files.discard() != 0)
        failure.withLeftover(name);
}

// One buffer read, XORed and written after the other.
TransformResult transformInTurn(TransformFiles &files, const PageBuffer &buffer, std::size_t bufferSize,
    const unsigned char (&key)[KEY_SIZE], TransformProgress *progress)
{
    const std::uint32_t length = files.length();
    std::uint32_t done = 0;
    while (done < length) {
        const std::size_t n = length - done < bufferSize ? length - done : bufferSize;
        files.read(buffer.data(), n);
        XorWithKey(buffer.data(), n, key);
        files.write(buffer.data(), n);
        done += static_cast<std::uint32_t>(n);
        files.checkUnchanged();
        if (progress && !progress->OnProgress(done, length))
            return TransformResult::Cancelled;
    }
    return TransformResult::Replaced;
}

// The same steps in the same order, but buffer k + 1 is read while buffer
// k is written: its read's failure waits until the write of k and the
// checks after it have passed, as it would have.
TransformResult transformOverlapped(TransformFiles &files, const PageBuffer &buffer, std::size_t bufferSize,
    const unsigned char (&key)[KEY_SIZE], TransformProgress *progress)
{
    const std::uint32_t length = files.length();
    const PageBuffer second(bufferSize);
    unsigned char *const buffers[2] = { buffer.data(), second.data() };
    const auto readNext = [&](unsigned char *into, std::uint32_t at) {
        const std::size_t n = length - at < bufferSize ? length - at : bufferSize;
        files.read(into, n);
        XorWithKey(into, n, key);
        return n;
    };
    std::uint32_t done = 0;
    std::size_t n = readNext(buffers[0], 0);
    files.startWrite(buffers[0], n);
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
        files.awaitWrite();
        done = next;
        files.checkUnchanged();
        if (progress && !progress->OnProgress(done, length))
            return TransformResult::Cancelled;
        if (readError)
            std::rethrow_exception(readError);
        if (done >= length)
            return TransformResult::Replaced;
        n = m;
        files.startWrite(buffers[k % 2], n);
    }
}

TransformResult prepareInto(
    TransformFiles &files, const unsigned char (&key)[KEY_SIZE], TransformProgress *progress)
{
    const std::uint32_t length = files.length();
    // Page-aligned whatever was allocated before: at some offsets within a
    // page the kernel copies file data several times more slowly.
    const std::size_t bufferSize = length < kTransformBufferSize ? length : kTransformBufferSize;
    const PageBuffer buffer(bufferSize);
    const TransformResult result = files.overlapsWrites() && length > 0
        ? transformOverlapped(files, buffer, bufferSize, key, progress)
        : transformInTurn(files, buffer, bufferSize, key, progress);
    if (result == TransformResult::Replaced)
        files.finishContents();
    return result;
}

} // namespace

std::vector<Leftover> PendingReplace::replace(int flushError, bool flushFolders)
{
    TransformFiles &files = *m_state->files;
    try {
        return files.replace(flushError, flushFolders);
    } catch (FileException &e) {
        removeTelling(files, e);
        throw;
    }
}

TransformResult PrepareTransform(const std::string &path, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress,
    PendingReplace &pending)
{
    TransformFiles::Refusal refusal = TransformFiles::Refusal::None;
    int error = 0;
    std::unique_ptr<TransformFiles> files = TransformFiles::open(path, folder, kTempFileName, refusal, error);
    if (!files) {
        reporter.ReportRefusalFor(refusal == TransformFiles::Refusal::Source
                ? TransformRefusal::CannotOpenSource
                : TransformRefusal::CannotCreateTemp,
            error);
        return TransformResult::Refused;
    }
    TransformResult result;
    try {
        result = prepareInto(*files, key, progress);
    } catch (FileException &e) {
        removeTelling(*files, e);
        throw;
    }
    if (result == TransformResult::Replaced) {
        pending.m_state = std::make_unique<PendingReplace::State>();
        pending.m_state->files = std::move(files);
        return result;
    }
    // Cancelled, and what was written so far could not be removed.
    const std::string name = files->tempPath();
    if (const int error = files->discard(); error != 0)
        throw FileException(FileCauseFromSystemError(error, FileOperation::Rename), {}, error)
            .withLeftover(name);
    return result;
}

TransformResult TransformFile(const std::string &path, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress)
{
    PendingReplace pending;
    const TransformResult result = PrepareTransform(path, folder, key, reporter, progress, pending);
    if (result != TransformResult::Replaced)
        return result;
    for (const Leftover &leftover : pending.replace(pending.flush(), true))
        reporter.ReportLeftover(leftover);
    return TransformResult::Replaced;
}
