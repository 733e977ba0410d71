/*
 * Creates a file under a name not yet taken, and removes it again unless it is renamed over a
 * target. create() tries names until one is free and registers the file for removal on a signal;
 * then either renameOver() gives it its final name or discard(), also run by the destructor,
 * unlinks it. m_named tells whether the file still stands under its own name, and m_slot is its
 * place in the signal registry, -1 for none.
 */
#include "OwnTempFile.h"

#include "SignalCleanup.h"
#include "SysIo.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Enough that a folder full of leftovers cannot keep us from a name.
constexpr int kAttempts = 100;

// Six characters of [a-z0-9]: lower case only, so that two names never
// differ by case alone on a case-insensitive filesystem.
std::string uniqueSuffix()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    // With GRND_NONBLOCK this fails while the kernel's pool is not ready; clock, process id and a
    // counter then stand in, the counter keeping two calls in the same nanosecond apart.
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        static unsigned counter = 0;
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec)
            ^ (static_cast<unsigned long long>(getpid()) << 20) ^ (++counter * 0x9e3779b97f4a7c15ull);
        for (unsigned char &c : random) {
            c = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string suffix = ".";
    // sizeof counts the closing zero, so 37 - 1 = 36 characters: byte 255 gives 255 % 36 = 3, a
    // 'd'.
    for (const unsigned char c : random)
        suffix += alphabet[c % (sizeof alphabet - 1)];
    return suffix;
}

// Whether a create with O_EXCL failed because something stands at the
// name. sshfs reports that as EPERM (SFTP's generic failure).
bool nameTaken(const std::string &path, int error)
{
    if (error == EEXIST)
        return true;
    // lstat, so a dangling link also counts as taken; EPERM with nothing at the name is a real
    // refusal and ends the attempts.
    struct stat st { };
    return error == EPERM && SysIo::current().lstat(path.c_str(), &st) == 0;
}

} // namespace

OwnTempFile::~OwnTempFile()
{
    discard();
}

// The source is left unnamed and with slot -1, so its destructor unlinks nothing and frees no
// slot.
OwnTempFile::OwnTempFile(OwnTempFile &&other) noexcept
    : m_file(std::move(other.m_file))
    , m_path(std::move(other.m_path))
    , m_baseName(std::move(other.m_baseName))
    , m_slot(std::exchange(other.m_slot, -1))
    , m_named(std::exchange(other.m_named, false))
{
}

OwnTempFile &OwnTempFile::operator=(OwnTempFile &&other) noexcept
{
    if (this != &other) {
        discard();
        m_file = std::move(other.m_file);
        m_path = std::move(other.m_path);
        m_baseName = std::move(other.m_baseName);
        m_slot = std::exchange(other.m_slot, -1);
        m_named = std::exchange(other.m_named, false);
    }
    return *this;
}

OwnTempFile OwnTempFile::create(const std::string &folder, const std::string &baseName, int &error)
{
    OwnTempFile temp;
    std::string path = folder + baseName;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            path = folder + baseName + uniqueSuffix();
        const CleanupSignalsHeld held; // until it is registered
        temp.m_file = ExclusiveFile::createNew(path, error);
        if (temp.m_file.isOpen()) {
            temp.m_path = path;
            temp.m_baseName = baseName;
            temp.m_named = true;
            temp.m_slot = RegisterTempFile(path.c_str(), temp.m_file.device(), temp.m_file.inode());
            return temp;
        }
        if (!nameTaken(path, error))
            break;
    }
    return temp;
}

int OwnTempFile::renameOver(const std::string &target)
{
    if (!m_named)
        return ENOENT;
    if (SysIo::current().rename(m_path.c_str(), target.c_str()) != 0)
        return errno;
    // A signal just before this finds nothing of ours at the old name, so the target is kept.
    m_named = false;
    UnregisterTempFile(std::exchange(m_slot, -1));
    return 0;
}

void OwnTempFile::discard() noexcept
{
    const int saved = errno;
    if (m_named && m_file.isOpen()) {
        SysIo &io = SysIo::current();
        struct stat named { };
        // Unlinks only our own file, not one that another program has put at the name since.
        if (io.lstat(m_path.c_str(), &named) == 0 && named.st_dev == m_file.device()
            && named.st_ino == m_file.inode())
            io.unlink(m_path.c_str());
    }
    m_named = false;
    UnregisterTempFile(std::exchange(m_slot, -1));
    m_file.close();
    errno = saved;
}
