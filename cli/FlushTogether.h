// Flushes many files at once: the waits for the disk overlap, and a
// journalling filesystem commits them together.
#pragma once

#include <string>
#include <vector>

// Whether the files of one filesystem, by its statfs type, may be written
// and flushed a batch at a time. Only the local filesystems we know: a
// FUSE FAT driver once cross-linked a file under a batch that it kept
// whole one file at a time, and on FUSE, network filesystems and any we do
// not know, the files go one at a time.
bool BatchesKnownSafe(unsigned long type);
// The same for the filesystem that holds path (a link followed); false
// when that cannot be told.
bool BatchesKnownSafeAt(const std::string &path);

// fsync of every fd, on a few threads that hold the ending signals back;
// the errno of each (0 for success), in the order of fds.
std::vector<int> FlushTogether(const std::vector<int> &fds);
