// The in-place transform: XOR a file with the working key and put the
// result in its place.
//
// The file is read through a temporary file of our own in the work folder,
// "NetTemp.dat" or, when that name is taken, "NetTemp.dat" with a unique
// suffix. Byte k of the result is byte k of the input XOR key[k mod 64]; the
// result has the same length and no header, so the same call with the same
// key restores the file. The temporary file is flushed and renamed over the
// source in one step while the source is still held, and only when nobody
// has written the source meanwhile, so the source's path always holds either
// the whole old or the whole new contents and no one's writes are lost. On
// every other way out the temporary file is removed.
#pragma once

#include "coding/KeyWorkspace.h"
#include "files/FileError.h"
#include "files/PageBuffer.h"
#include "files/TransformFiles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The two failures the transform reports itself, before anything changes.
enum class TransformRefusal {
    CannotOpenSource,
    CannotCreateTemp,
};

const char *TransformRefusalMessage(TransformRefusal refusal);

// Receives the transform's own failure messages; the window shows them in
// a message box, the command-line program prints them.
class TransformReporter {
public:
    virtual ~TransformReporter();
    virtual void ReportRefusal(TransformRefusal refusal) = 0;
    // The same with the system's errno behind it (0 when there is none):
    // the command line adds the reason, the window shows the message alone.
    virtual void ReportRefusalFor(TransformRefusal refusal, int osError);
    // The file was replaced, but a name of ours could not be removed again:
    // the old file, whole, under the temporary name. Both programs say so;
    // the default says nothing.
    virtual void ReportLeftover(const Leftover &leftover);
};

// Told after every buffer; returning false cancels before the replace.
class TransformProgress {
public:
    virtual ~TransformProgress();
    virtual bool OnProgress(std::uint64_t done, std::uint64_t total) = 0;
};

enum class TransformResult {
    Replaced, // the source now holds the transformed contents
    Refused, // reported through TransformReporter; nothing changed
    Cancelled, // stopped by TransformProgress; source untouched, temporary file removed
};

inline constexpr const char *kTempFileName = "NetTemp.dat";

// Bytes read and written per call: the file layer's buffer size, a
// multiple of KEY_SIZE, so every block of 64 starts again at key byte 0.
inline constexpr std::size_t kTransformBufferSize = kFileBufferSize;
static_assert(kTransformBufferSize % KEY_SIZE == 0);

// folder followed directly by "NetTemp.dat": the temporary file's first choice.
std::string TempFilePath(const std::string &folder);

// XORs data in place, byte i with key[i mod 64]; data must start at a
// multiple of 64 in the file.
void XorWithKey(unsigned char *data, std::size_t size, const unsigned char *key);

// Transforms the file at path through a temporary file in folder. Failures
// of the file calls after the two refusals throw FileException; the source
// is then untouched and the temporary file removed.
TransformResult TransformFile(const std::string &path, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress = nullptr);

// A transform whose temporary file is written but neither flushed nor put
// in place: the command line flushes several such files together. It
// holds the source, its lease and the temporary file; going away without
// replace() removes the temporary file.
class PendingReplace {
public:
    PendingReplace();
    ~PendingReplace();
    PendingReplace(PendingReplace &&) noexcept;
    PendingReplace &operator=(PendingReplace &&) noexcept;

    // The temporary file, for its fsync (POSIX; -1 elsewhere).
    int tempFd() const;
    // The temporary file's flush: 0, or the system's code of its failure.
    int flush();
    // flushError: the errno of the temporary file's fsync, 0 when it
    // succeeded. Then renames it over the source as TransformFile does;
    // without flushFolders the caller flushes the folders (FlushFolder)
    // before it counts the file done. Throws FileException. Returns what
    // could not be removed again, for the caller to tell (ReportLeftover).
    [[nodiscard]] std::vector<Leftover> replace(int flushError, bool flushFolders = true);

    struct State;

private:
    friend TransformResult PrepareTransform(const std::string &, const std::string &,
        const unsigned char (&)[KEY_SIZE], TransformReporter &, TransformProgress *, PendingReplace &);
    std::unique_ptr<State> m_state;
};

// TransformFile up to the temporary file's flush: Replaced means pending
// holds the written file, to be finished with pending.replace().
TransformResult PrepareTransform(const std::string &path, const std::string &folder,
    const unsigned char (&key)[KEY_SIZE], TransformReporter &reporter, TransformProgress *progress,
    PendingReplace &pending);
