#include "files/posix/OwnTempFile.h"

#include "files/posix/SysIo.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace {

// Enough that a folder full of leftovers cannot keep us from a name.
constexpr int kAttempts = 100;

} // namespace

std::string UniqueSuffix()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    // Drawn a few names' worth at a time: a batch makes one per file.
    thread_local unsigned char pool[6 * 32];
    thread_local std::size_t used = sizeof pool;
    if (used == sizeof pool
        && getrandom(pool, sizeof pool, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof pool))
        used = 0;
    if (used < sizeof pool) {
        std::memcpy(random, pool + used, sizeof random);
        used += sizeof random;
    } else {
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
    for (const unsigned char c : random)
        suffix += alphabet[c % (sizeof alphabet - 1)];
    return suffix;
}

namespace {

// Whether a create with O_EXCL failed because something stands at the
// name. sshfs reports that as EPERM (SFTP's generic failure).
bool nameTaken(const std::string &path, int error)
{
    if (error == EEXIST)
        return true;
    struct stat st { };
    return error == EPERM && SysIo::current().lstat(path.c_str(), &st) == 0;
}

// The bare names ("folder/NetTemp.dat") that a temporary file of this
// process holds: a batch holds its folder's from the first file on, and
// the files after it go straight to a name of their own instead of
// failing on it first.
class HeldNames {
public:
    bool holds(const std::string &path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_names.count(path) != 0;
    }
    void add(const std::string &path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_names.insert(path);
    }
    void remove(const std::string &path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_names.erase(path);
    }

private:
    std::mutex m_mutex;
    std::unordered_set<std::string> m_names;
};

HeldNames &heldNames()
{
    static HeldNames names;
    return names;
}

bool isBare(const std::string &path, const std::string &baseName)
{
    return path.size() >= baseName.size()
        && path.compare(path.size() - baseName.size(), std::string::npos, baseName) == 0;
}

// The name is no longer ours (renamed away, removed or let go).
void letGo(const std::string &path, const std::string &baseName)
{
    if (isBare(path, baseName))
        heldNames().remove(path);
}

} // namespace

OwnTempFile::~OwnTempFile()
{
    discard();
}

OwnTempFile::OwnTempFile(OwnTempFile &&other) noexcept
    : m_file(std::move(other.m_file))
    , m_path(std::move(other.m_path))
    , m_baseName(std::move(other.m_baseName))
    , m_named(std::exchange(other.m_named, false))
    , m_swapped(std::exchange(other.m_swapped, false))
    , m_otherDevice(other.m_otherDevice)
    , m_otherInode(other.m_otherInode)
    , m_atExit(std::move(other.m_atExit))
{
}

OwnTempFile &OwnTempFile::operator=(OwnTempFile &&other) noexcept
{
    if (this != &other) {
        discard();
        m_file = std::move(other.m_file);
        m_path = std::move(other.m_path);
        m_baseName = std::move(other.m_baseName);
        m_named = std::exchange(other.m_named, false);
        m_swapped = std::exchange(other.m_swapped, false);
        m_otherDevice = other.m_otherDevice;
        m_otherInode = other.m_otherInode;
        m_atExit = std::move(other.m_atExit);
    }
    return *this;
}

std::string CreateUniquelyNamed(const std::string &stem, bool bareFirst,
    const std::function<bool(const std::string &path, int &error)> &create, int &error)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = attempt == 0 && bareFirst ? stem : stem + UniqueSuffix();
        if (create(path, error))
            return path;
        if (!nameTaken(path, error))
            break;
    }
    return {};
}

OwnTempFile OwnTempFile::create(
    const std::string &folder, const std::string &baseName, int &error, struct stat *made)
{
    OwnTempFile temp;
    const std::string stem = folder + baseName;
    CreateUniquelyNamed(
        stem, !heldNames().holds(stem),
        [&](const std::string &path, int &createError) {
            temp.m_file = ExclusiveFile::createNew(path, createError, made);
            if (!temp.m_file.isOpen())
                return false;
            temp.m_path = path;
            temp.m_baseName = baseName;
            temp.m_named = true;
            temp.m_atExit.hold(path, temp.m_file.device(), temp.m_file.inode(), temp.m_file.fd());
            if (path == stem)
                heldNames().add(path);
            return true;
        },
        error);
    return temp;
}

int OwnTempFile::renameOver(const std::string &target)
{
    if (!m_named || m_swapped)
        return ENOENT;
    if (SysIo::current().rename(m_path.c_str(), target.c_str()) != 0)
        return errno;
    letGo(m_path, m_baseName);
    m_named = false;
    m_atExit.drop();
    return 0;
}

int OwnTempFile::exchangeWith(const std::string &target, dev_t device, ino_t inode)
{
    if (!m_named || m_swapped)
        return ENOENT;
    if (SysIo::current().exchange(m_path.c_str(), target.c_str()) != 0)
        return errno;
    m_swapped = true;
    m_otherDevice = device;
    m_otherInode = inode;
    // The old file now has the name: what an exit() removes, as discard() does.
    m_atExit.renamed(device, inode, -1);
    return 0;
}

int OwnTempFile::exchangeBack(const std::string &target)
{
    if (!m_named || !m_swapped)
        return ENOENT;
    if (SysIo::current().exchange(m_path.c_str(), target.c_str()) != 0)
        return errno;
    m_swapped = false;
    m_atExit.renamed(m_file.device(), m_file.inode(), m_file.fd());
    return 0;
}

void OwnTempFile::release() noexcept
{
    if (m_named)
        letGo(m_path, m_baseName);
    m_named = false;
    m_swapped = false;
    m_atExit.drop();
}

bool OwnTempFile::discard() noexcept
{
    const int saved = errno;
    int unlinkError = 0;
    if (m_named && m_file.isOpen()) {
        SysIo &io = SysIo::current();
        const dev_t device = m_swapped ? m_otherDevice : m_file.device();
        const ino_t inode = m_swapped ? m_otherInode : m_file.inode();
        struct stat named { };
        if (io.lstat(m_path.c_str(), &named) == 0 && named.st_dev == device && named.st_ino == inode
            && io.unlink(m_path.c_str()) != 0) {
            unlinkError = errno;
            if (!m_swapped)
                io.ftruncate(m_file.fd(), 0);
        }
    }
    if (m_named)
        letGo(m_path, m_baseName);
    m_named = false;
    m_swapped = false;
    m_atExit.drop();
    m_file.close();
    errno = unlinkError == 0 ? saved : unlinkError;
    return unlinkError == 0;
}
