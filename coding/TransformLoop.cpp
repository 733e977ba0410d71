// The transform written once against the file layer's interface
// (TransformFiles): read a buffer, XOR it, write it, look that nobody
// wrote the source, tell the progress; then flush and replace.
#include "coding/FileTransform.h"

#include "files/PageBuffer.h"
#include "files/TransformFiles.h"

#include <memory>
#include <utility>

// Carries the open files from PrepareTransform to replace(). m_state is null until
// PrepareTransform has returned Replaced, so flush() and replace() may be called only after that.
struct PendingReplace::State {
    std::unique_ptr<TransformFiles> files;
};

// Defaulted here, where State is complete: the unique_ptr cannot destroy a type that the header
// only declares.
PendingReplace::PendingReplace() = default;
PendingReplace::~PendingReplace() = default;
PendingReplace::PendingReplace(PendingReplace &&) noexcept = default;
PendingReplace &PendingReplace::operator=(PendingReplace &&) noexcept = default;

// There is no descriptor to hand out here; the flush goes through flush().
int PendingReplace::tempFd() const
{
    return -1;
}

int PendingReplace::flush()
{
    return m_state->files->flush();
}

namespace {

void removeTelling(TransformFiles &files, FileException &failure)
{
    const std::string name = files.tempPath();
    if (!files.discard())
        failure.withLeftover(name);
}

TransformResult prepareInto(TransformFiles &files, const unsigned char (&key)[KEY_SIZE], TransformProgress *progress)
{
    const std::uint32_t length = files.length();
    // An empty file gives size 0 and skips the loop: it counts as Replaced without a call to
    // OnProgress.
    const std::size_t bufferSize = length < kTransformBufferSize ? length : kTransformBufferSize;
    const PageBuffer buffer(bufferSize);
    std::uint32_t done = 0;
    while (done < length) {
        // Only the last buffer can be shorter, so each one starts at a multiple of 64 in the file,
        // as XorWithKey requires. A file 10 bytes longer than the buffer is done as one full
        // buffer and one of 10.
        const std::size_t n = length - done < bufferSize ? length - done : bufferSize;
        files.read(buffer.data(), n);
        XorWithKey(buffer.data(), n, key);
        files.write(buffer.data(), n);
        done += static_cast<std::uint32_t>(n);
        // Comes before the progress call, so a buffer is not reported as done when this check
        // throws.
        files.checkUnchanged();
        // Also asked after the last buffer, when done equals length, so even then the replace can
        // be cancelled.
        if (progress && !progress->OnProgress(done, length))
            return TransformResult::Cancelled;
    }
    return TransformResult::Replaced;
}

} // namespace

std::vector<Leftover> PendingReplace::replace(int flushError, bool)
{
    TransformFiles &files = *m_state->files;
    try {
        return files.replace(flushError);
    } catch (FileException &e) {
        removeTelling(files, e);
        // Rethrows the same object, caught by reference, so a leftover name added to it reaches
        // the caller.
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
        // Any refusal other than Source is reported as a failure to create the temporary file.
        reporter.ReportRefusalFor(refusal == TransformFiles::Refusal::Source ? TransformRefusal::CannotOpenSource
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
        // Ownership passes to pending only on success; on the other ways out files is destroyed
        // here and pending stays as it was given.
        pending.m_state = std::make_unique<PendingReplace::State>();
        pending.m_state->files = std::move(files);
    } else if (const std::string name = files->tempPath(); !files->discard()) {
        // Cancelled, and what was written so far could not be removed.
        throw FileException(FileCause::Generic, {}, 0).withLeftover(name);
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
    // The flush runs first and its code is passed on untested, so that what files.replace throws
    // over it gets the same clean-up as a failed replace. Leftovers are reported but do not change
    // the result, since the source has been replaced by then.
    for (const Leftover &leftover : pending.replace(pending.flush()))
        reporter.ReportLeftover(leftover);
    return TransformResult::Replaced;
}
