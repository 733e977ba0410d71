// Small helpers for tests that work on real files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempFolder {
public:
    TempFolder();
    explicit TempFolder(const std::string &base); // under base instead
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return m_path; }
    // path() + "/"
    std::string folder() const { return m_path + "/"; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &contents);
bool Exists(const std::string &path); // without following a link
std::vector<std::string> NamesIn(const std::string &folder); // without "." and ".."
mode_t ModeOf(const std::string &path); // the permission bits; 0 if it cannot be read

// Deterministic bytes of every value, for file contents.
std::string PatternBytes(std::size_t size, unsigned seed = 1);

// What the transform must produce, computed apart from the product code:
// byte k XOR A[k mod 64] XOR B[k mod 64] XOR P[k mod 64].
std::string ExpectedTransform(const std::string &plain, const std::string &password);
