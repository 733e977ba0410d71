// Flushes many files at once: the waits for the disk overlap, and a
// journalling filesystem commits them together.
#pragma once

#include <vector>

// fsync of every fd, on a few threads that hold the ending signals back;
// the errno of each (0 for success), in the order of fds.
std::vector<int> FlushTogether(const std::vector<int> &fds);
