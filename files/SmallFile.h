// Whole small files, read at once and replaced in one step: what the
// settings file asks of the file layer. Each system's backend does it with
// its own calls (files/posix/SmallFile.cpp, files/win32/SmallFile.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class SmallFileRead {
    Read,
    Missing, // nothing at the path
    TooLarge, // larger than the most asked for
    Unreadable, // there, but not a regular file, or it could not be read
};

// What a replace keeps of the file it replaces: its access (POSIX: mode
// and owner; Windows: attributes), as it was when it was read.
struct SmallFileKept {
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

// Reads the whole regular file at path, of at most most bytes, without
// waiting for a FIFO or a device; kept, when given, gets what a replace
// is to keep.
SmallFileRead ReadSmallFile(
    const std::string &path, std::size_t most, std::string &contents, SmallFileKept *kept = nullptr);

// Whether the regular file at path is larger than most bytes, as its size
// says, without reading it.
bool SmallFileTooLarge(const std::string &path, std::size_t most);

// Whether path itself is a symbolic link (or, on Windows, a reparse point).
bool NamesLink(const std::string &path);

// Whether this user may write the file at path.
bool MayWrite(const std::string &path);

// Puts contents in place of the file at path: a new file is written and
// flushed beside it under a hidden name and put in place in one step, so
// the name always points at a whole file. A new file is private; one that
// replaces another keeps kept. On a failure the old file stands and
// nothing new is left.
bool ReplaceSmallFile(const std::string &path, std::string_view contents, const SmallFileKept *kept);
