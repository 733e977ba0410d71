// Helpers for tests that run on every system the program is built for,
// natively on Linux and under Wine for Windows: standard C++ only. Paths
// are the program's own strings (bytes on POSIX, WTF-8 on Windows).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

std::filesystem::path AsPath(const std::string &name);
std::string AsName(const std::filesystem::path &path);

// A fresh folder in the system's temporary folder, removed with
// everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // With its trailing separator, as the transform takes a work folder.
    const std::string &folder() const { return m_folder; }
    std::string file(const std::string &name) const { return m_folder + name; }
    std::vector<std::string> names() const; // sorted

private:
    std::string m_folder;
};

std::string ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::string &contents);
bool IsThere(const std::string &path); // without following a link

// Deterministic bytes of every value, for file contents.
std::string SomeBytes(std::size_t size, unsigned seed = 1);

// What the transform must produce, computed apart from the product code:
// byte k XOR A[k mod 64] XOR B[k mod 64] XOR P[k mod 64].
std::string XoredWithKeys(const std::string &plain, const std::string &password);
