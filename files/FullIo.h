// Whole reads and writes: the calls are repeated until every byte asked
// for has gone through, and failures become FileException.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// The size of the page-aligned buffers (PageBuffer) this layer reads whole
// files through.
inline constexpr std::size_t kFileBufferSize = 256 * 1024;

// Fills buffer with exactly count bytes from fd's position; a file that
// ends early is read past its end.
void ReadFully(int fd, unsigned char *buffer, std::size_t count);

// The same from offset, without moving fd's position.
void ReadFullyAt(int fd, unsigned char *buffer, std::size_t count, off_t offset);

// Writes all count bytes; name is the file the message names. A write that
// stores nothing and reports no error counts as a full disk.
void WriteFully(int fd, const unsigned char *buffer, std::size_t count, const std::string &name);
