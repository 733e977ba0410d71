// Causes of file failures and the exception that carries them.
//
// The file layer's one way of failing: every call that can fail throws a
// FileException, which holds the cause, the file name to show (empty for
// "an unnamed file") and the system's error code it came from. The user's
// text is made in one place, FileException::message(), from the cause. Only
// the calls at the bottom, which other calls try in turn or whose failure
// the caller weighs (SysIo and UniqueFd, the opens of ExclusiveFile and
// OwnTempFile, the renames of OwnTempFile, WriteAll and ReadToEnd), return
// an errno instead, and settings-file writes (Profile) return what became
// of the write.
#pragma once

#include <exception>
#include <string>
#include <utility>

enum class FileCause {
    Generic, // any other error
    FileNotFound,
    BadPath, // invalid path
    TooManyOpenFiles,
    AccessDenied, // also write-protected and already exists
    InvalidFile, // invalid file handle
    RemoveCurrentDir,
    DirectoryFull,
    BadSeek,
    HardIO,
    SharingViolation,
    LockViolation,
    DiskFull,
    EndOfFile, // an attempt to access the file past its end
    OtherNames, // the file has hard links that would keep its old contents
    FolderKeepsFiles, // append-only or immutable: a file made in it could not be removed again
};

// Which kind of call failed: a few errno values mean different causes
// depending on it (ENOSPC is "directory full" when a name is created and
// "disk full" when data is written).
enum class FileOperation {
    Open,
    Create,
    Length,
    Read,
    Write,
    Flush,
    Close,
    ReplaceCheck, // the looks before the rename over the source: access, locks, names
    Rename,
};

// A system's error code: errno on POSIX, GetLastError() on Windows. Each
// backend maps its own codes into the causes, in one table
// (files/posix/ErrnoCause.cpp, files/win32/Win32Cause.cpp).
FileCause FileCauseFromSystemError(int error, FileOperation operation);

// The system's own words for error (strerror, FormatMessageW), for the
// reasons the command line adds.
std::string SystemErrorText(int error);

// The system's code for a file too large for what is asked of it.
extern const int kFileTooLargeError;

// The message for a cause, with %1 replaced by fileName, or by
// "an unnamed file" when fileName is empty.
std::string FileErrorMessage(FileCause cause, const std::string &fileName);

class FileException;

// A name of ours that could not be removed again, which the user is told
// of so that they can remove it.
struct Leftover {
    std::string path;
    // The replaced file under the temporary name after a swap of names,
    // with its contents; else our temporary file, emptied.
    bool oldContents = false;
};

// The sentence that names it, for the end of a message or on its own.
std::string LeftoverText(const Leftover &leftover);

// Throws the FileException for a failed call: the cause from error (the
// system's code) and
// operation, the name to show (empty for "an unnamed file") and error.
[[noreturn]] void ThrowFileError(int error, FileOperation operation, const std::string &name = {});

// A refusal before anything changed, with the reason the command line
// adds to the message (the window shows the message alone).
[[noreturn]] void ThrowRefusal(FileCause cause, int error, const std::string &reason);

// Lengths are 32-bit: refuses a source of size bytes when that does not fit.
void CheckSourceSize(long long size);

class FileException : public std::exception {
public:
    FileException(FileCause cause, std::string fileName, int osError = 0);

    FileCause cause() const noexcept { return m_cause; }
    const std::string &fileName() const noexcept { return m_fileName; }
    int osError() const noexcept { return m_osError; }
    const std::string &message() const noexcept { return m_message; }
    // Why, in words, where the errno alone would not say it; "" otherwise.
    const std::string &reason() const noexcept { return m_reason; }
    FileException &withReason(std::string reason)
    {
        m_reason = std::move(reason);
        return *this;
    }
    // Our temporary file could not be removed on the way out: the message
    // names it, so that the user can remove it.
    FileException &withLeftover(const std::string &path) { return withLeftover(Leftover { path, false }); }
    FileException &withLeftover(const Leftover &leftover);
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    FileCause m_cause;
    std::string m_fileName;
    int m_osError;
    std::string m_message;
    std::string m_reason;
};
