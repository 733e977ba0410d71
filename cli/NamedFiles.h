// What the command line asks of the files it is given before it
// transforms them, each system's own (cli/posix/NamedFiles.cpp,
// cli/win32/NamedFiles.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NamedFile {
    bool known = false; // false: it could not be looked at; the transform says why
    // Which file it is, whatever its name: two names of one file give the same.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool regular = false; // a plain file, not a folder or a device
    std::uint64_t size = 0;
};

// The file path names, a link followed.
NamedFile LookAt(const std::string &path);

// A symbolic link is taken as the file it leads to, as the window takes it:
// that file is replaced and the link stays; one that leads nowhere is
// refused by its own path. Any other name is used as given, never cleaned.
std::string LinkTarget(const std::string &path);

// How many files the process may hold open at once; 0 when nothing the
// command line could reach limits it.
std::size_t OpenFilesLimit();
