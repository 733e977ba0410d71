/*
 * Gives tests scratch folders, whole-file reads and writes, and repeatable data on any system.
 * Names are UTF-8 strings throughout and pass through AsPath and AsName at the border to
 * std::filesystem. Reading and writing throw on failure, so a broken setup stops the test early.
 */
#include "tests/support/PortableFiles.h"

#include "coding/KeyWorkspace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

std::filesystem::path AsPath(const std::string &name)
{
    // The char8_t string marks the bytes as UTF-8; from a plain char string Windows would use the
    // code page.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string AsName(const std::filesystem::path &path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

ScratchFolder::ScratchFolder()
{
    static std::atomic<unsigned> made { 0 };
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path()
            / ("brindlewick-test-" + std::to_string(random()) + "-" + std::to_string(made++));
        // False means that the name is already taken, and the next attempt draws another. Other
        // errors throw.
        if (std::filesystem::create_directory(path)) {
            // Joining with an empty path leaves a separator at the end.
            m_folder = AsName(path / "");
            return;
        }
    }
    throw std::runtime_error("no scratch folder could be made");
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Read-only files in it are made writable first, as Windows wants.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(AsPath(m_folder), ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
            std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ignored);
    std::filesystem::remove_all(AsPath(m_folder), ignored);
}

std::vector<std::string> ScratchFolder::names() const
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(AsPath(m_folder)))
        names.push_back(AsName(entry.path().filename()));
    // Directory order is unspecified, so sorting makes comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(AsPath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string &path, const std::string &contents)
{
    std::ofstream out(AsPath(path), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Flushing brings out errors of buffered writes while they can still be reported.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

bool IsThere(const std::string &path)
{
    std::error_code error;
    // The link itself is examined, so a dangling one counts as there. A failed query counts as
    // absent.
    return std::filesystem::exists(std::filesystem::symlink_status(AsPath(path), error));
}

std::string SomeBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps, so a seed gives the same bytes everywhere. Seed 0 starts at 1,
    // the first step gives 1015568748, and its top byte is 60.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char &c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string XoredWithKeys(const std::string &plain, const std::string &password)
{
    std::string out = plain;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::size_t i = k % KEY_SIZE;
        // Password bytes past its end count as 0, and those beyond KEY_SIZE are ignored. Applying
        // the function twice restores the input.
        const unsigned char p = i < password.size() ? static_cast<unsigned char>(password[i]) : 0;
        out[k] = static_cast<char>(static_cast<unsigned char>(out[k]) ^ BaseKeyA()[i] ^ BaseKeyB()[i] ^ p);
    }
    return out;
}
