/*
 * Gives tests a scratch folder and file operations to use in it, plus separately computed bytes to
 * compare results with. A TempFolder makes its folder when built and deletes it when destroyed, so
 * paths taken from it are good only while it lives. ReadFile and WriteFile throw on failure,
 * whereas the lookups report a missing path as false, zero or empty.
 */
#include "tests/support/TestFiles.h"

#include "coding/KeyWorkspace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

std::string tmpdir()
{
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

} // namespace

TempFolder::TempFolder()
    : TempFolder(tmpdir())
{
}

TempFolder::TempFolder(const std::string &base)
{
    std::string pattern = base + "/brindlewick-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Make everything removable again (tests take write bits away).
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The walk visits a folder before descending into it, so its rights are back in time.
        // Links are left out because permissions() follows them and would change a target that may
        // lie elsewhere.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(
        m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string &path, const std::string &contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string &path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0;
}

bool IsLockPath(const std::string &path)
{
    const std::string suffix = ".brindlewick-lock";
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // At least one character must stand between the dot and the suffix: ".a.brindlewick-lock"
    // passes, "..brindlewick-lock" does not.
    return name.size() > suffix.size() + 1 && name[0] == '.' && name.ends_with(suffix);
}

std::string ReadLock(const std::string &path)
{
    char target[4096];
    const ssize_t got = ::readlink(path.c_str(), target, sizeof target);
    if (got >= 0)
        return std::string(target, static_cast<std::size_t>(got));
    // EINVAL means the path exists but is no symbolic link.
    return errno == EINVAL ? ReadFile(path) : std::string();
}

std::vector<std::string> NamesIn(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

// Follows links, unlike Exists, and keeps the set-id and sticky bits; a file whose mode is 0 looks
// the same as a failure.
mode_t ModeOf(const std::string &path)
{
    struct stat st { };
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

std::string AclXattr(std::initializer_list<AclEntry> entries)
{
    std::string value("\x02\x00\x00\x00", 4);
    const auto put = [&value](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // An entry takes eight bytes, low byte first: tag 0x02, perm 6, id 1000 becomes 02 00 06 00 e8
    // 03 00 00.
    for (const AclEntry &e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return value;
}

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the byte comes from bits
        // 16 to 23.
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

std::string ExpectedTransform(const std::string &plain, const std::string &password)
{
    // The cut leaves the last key position without a password byte, however long the password.
    // With "ab", positions 0 and 1 get 'a' and 'b', the rest 0, and the pattern restarts at byte
    // KEY_SIZE.
    const std::string p = password.substr(0, KEY_SIZE - 1);
    std::string out = plain;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::size_t i = k % KEY_SIZE;
        const unsigned char pw = i < p.size() ? static_cast<unsigned char>(p[i]) : 0;
        out[k] = static_cast<char>(static_cast<unsigned char>(out[k]) ^ BaseKeyA()[i] ^ BaseKeyB()[i] ^ pw);
    }
    return out;
}

bool NamesCanBeSwapped(const std::string &folder)
{
    const std::string a = folder + "/.swap-probe-a";
    const std::string b = folder + "/.swap-probe-b";
    WriteFile(a, "a");
    WriteFile(b, "b");
    // An exchange needs both names to exist, hence the two files; a failure for whatever reason
    // counts as no.
    const bool swapped = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
    ::unlink(a.c_str());
    ::unlink(b.c_str());
    return swapped;
}
