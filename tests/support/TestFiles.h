// Small helpers for tests that work on real files.
#pragma once

#include <sys/types.h>

#include <initializer_list>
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
// Whether path names a transform's lock (".NAME.brindlewick-lock").
bool IsLockPath(const std::string &path);
// The text of a transform's lock at path, of either kind (a symbolic link's
// target, a file's contents); "" when there is none.
std::string ReadLock(const std::string &path);
mode_t ModeOf(const std::string &path);
// Whether the filesystem of folder swaps two names in one step
// (renameat2 RENAME_EXCHANGE), tried on two files of its own.
bool NamesCanBeSwapped(const std::string &folder); // the permission bits; 0 if it cannot be read

// A POSIX ACL as the kernel stores it in system.posix_acl_access and
// system.posix_acl_default. Tags: 0x01 owner, 0x02 user, 0x04 owning
// group, 0x08 group, 0x10 mask, 0x20 others.
struct AclEntry {
    unsigned tag;
    unsigned perm; // rwx as 4, 2, 1
    unsigned id = 0xffffffffu; // for user and group entries
};
std::string AclXattr(std::initializer_list<AclEntry> entries);

// Deterministic bytes of every value, for file contents.
std::string PatternBytes(std::size_t size, unsigned seed = 1);

// What the transform must produce, computed apart from the product code:
// byte k XOR A[k mod 64] XOR B[k mod 64] XOR P[k mod 64].
std::string ExpectedTransform(const std::string &plain, const std::string &password);
