// Whole reads and writes: the calls are repeated until every byte asked
// for has gone through. The ones that name a file throw FileException; the
// ones that return an errno are for callers that report no file (the
// settings file, the terminal).
#pragma once

#include "files/PageBuffer.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

// Fills buffer with exactly count bytes from fd's position; a file that
// ends early is read past its end.
void ReadFully(int fd, unsigned char *buffer, std::size_t count);

// The same from offset, without moving fd's position.
void ReadFullyAt(int fd, unsigned char *buffer, std::size_t count, off_t offset);

// Writes all count bytes; name is the file the message names. A write that
// stores nothing and reports no error counts as a full disk.
void WriteFully(int fd, const unsigned char *buffer, std::size_t count, const std::string &name);

// Writes all size bytes; 0 or the errno (ENOSPC for a write that stores
// nothing and reports no error).
int WriteAll(int fd, const void *data, std::size_t size);

// Appends what is left of fd up to its end to contents; 0 or the errno.
// Past most bytes it stops and returns EFBIG, having read at most one
// buffer more.
int ReadToEnd(int fd, std::string &contents, std::size_t most = static_cast<std::size_t>(-1));
