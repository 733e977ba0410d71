// The files of one transform, at the level of what the transform asks of
// them: the source opened and held for it, the temporary file created new
// beside it, the writes, the flush, the look that nobody changed the
// source, the replace and the removal. Written once against this, the
// transform runs on every system; each backend keeps that system's
// guarantees (files/posix/TransformFiles.cpp: the lease, the run's lock,
// the private temporary, the write-back, the checked swap of names;
// files/win32/TransformFiles.cpp: share modes that keep other writers out,
// CREATE_NEW, FlushFileBuffers, ReplaceFileW).
#pragma once

#include "files/FileError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// From this length on, where the system's backend finds that it pays (on
// POSIX: a memory-backed filesystem), the next buffer is read and XORed
// while the last is written on a second thread.
inline constexpr std::uint32_t kOverlapMinimum = 256 * 1024 * 1024;

class TransformFiles {
public:
    // Why open() gave nothing: the two refusals the transform reports
    // itself, before anything changed.
    enum class Refusal {
        None,
        Source, // the source cannot be opened for the transform
        Temp, // no temporary file can be created beside it
    };

    // Opens the source at path for the transform, refusing it while another
    // program may write it, and creates the temporary file in folder (which
    // ends in its separator) under tempName or, when that is taken, tempName
    // with a unique suffix. Nothing on a refusal, with error the system's
    // code. After both, a source that may not be replaced (another name, a
    // read-only file) or whose length does not fit 32 bits throws
    // FileException; the temporary file is then removed.
    static std::unique_ptr<TransformFiles> open(const std::string &path, const std::string &folder,
        const std::string &tempName, Refusal &refusal, int &error);

    virtual ~TransformFiles();

    virtual std::uint32_t length() const = 0;
    virtual const std::string &tempPath() const = 0;

    // Reads exactly count bytes of the source, in order. Throws FileException.
    virtual void read(unsigned char *into, std::size_t count) = 0;
    // Writes all count bytes to the temporary file. Throws FileException
    // naming it.
    virtual void write(const unsigned char *data, std::size_t count) = 0;

    // Whether the writes go to a second thread, so that the next buffer can
    // be read while the last one is written: the caller then writes with
    // startWrite() and awaitWrite() and two buffers in turn.
    virtual bool overlapsWrites() const { return false; }
    // Starts writing all count bytes; data stays untouched, and nothing else
    // is asked of the files, until awaitWrite() has returned.
    virtual void startWrite(const unsigned char *data, std::size_t count) { write(data, count); }
    // Waits for the write started last; throws what write() would have.
    virtual void awaitWrite() { }

    // After the last write: the temporary file takes what it keeps of the
    // source besides its bytes (where the replace does not carry it over
    // itself). Throws FileException.
    virtual void finishContents() { }
    // Throws FileException (sharing violation) once another program has
    // written the source. Between buffers.
    virtual void checkUnchanged() = 0;
    // The temporary file's flush: 0 or the system's code of its failure.
    virtual int flush() = 0;
    // The temporary file's descriptor, for a flush of many files together;
    // -1 where there is none.
    virtual int tempFd() const { return -1; }
    // Puts the temporary file in the source's place in one step, the
    // source's path holding the whole old or the whole new file at every
    // moment. flushError: that of flush(), final. Without flushFolders the
    // caller flushes the folders, where a system needs it, once for many
    // files. Throws FileException with the source untouched; returns the
    // names it could not remove again.
    [[nodiscard]] virtual std::vector<Leftover> replace(int flushError, bool flushFolders) = 0;
    // Removes the temporary file: 0, or the system's code when its name
    // could not be removed (its contents are then emptied).
    virtual int discard() = 0;
};
