// A large file for tests under Wine, made without writing its bytes.
#pragma once

#include <cstdint>
#include <string>

// Makes path size bytes long, its start "first" and the rest a hole where
// the filesystem has them: SetEndOfFile, which Wine does with ftruncate
// (the C runtime's resize writes every zero). False when it cannot.
bool MakeSparseFile(const std::string &path, std::uint64_t size);
