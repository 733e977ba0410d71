// Not a test: the least a durable replace of many small files can do, the
// reference the many-files benchmark divides by. Each FILE is read, XORed,
// written to a new file beside it; one syncfs makes them all durable; each
// is renamed over its FILE; each folder is flushed once. None of the
// program's checks (locks, leases, owners, attributes, links).
//
// --with-guarantees adds, per file, only the names the program's
// guarantees make and remove: a lock beside the file, taken before its new
// file is made (a symbolic link in memory, tmpfs or ramfs, else a small
// file written once, as the program makes it) and removed after the
// replace; and the names swapped (RENAME_EXCHANGE) and the old file then
// removed from the new file's name, in place of the rename. Still none of
// the checks: what is left between the two floors and the program is the
// program's own.
//
//   durable_floor [--with-guarantees] FILE...
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// As long as the program's lock text on a typical machine.
constexpr char kLockText[] = "brindlewick lock\nhost=floor\npid=1234567\nstart=12345678\n"
                             "boot=00000000-0000-0000-0000-000000000000\n";

std::string lockPathFor(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + "." + path.substr(at) + ".floor-lock";
}

bool takeLock(const std::string &lock, bool asLink)
{
    if (asLink)
        return symlink(kLockText, lock.c_str()) == 0;
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const ssize_t size = sizeof kLockText - 1;
    const bool written = write(fd, kLockText, size) == size;
    return close(fd) == 0 && written;
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    const bool guarantees = argc > 1 && std::strcmp(argv[1], "--with-guarantees") == 0;
    if (guarantees)
        ++first;
    std::vector<std::string> temps;
    std::set<std::string> folders;
    std::vector<unsigned char> buffer(1 << 20);
    int last = -1;
    int asLink = -1; // asked of the first file's filesystem
    for (int i = first; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string temp = path + ".floor";
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            std::perror(path.c_str());
            return 1;
        }
        if (guarantees) {
            if (asLink < 0) {
                struct statfs st { };
                asLink = fstatfs(in, &st) == 0 && (st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC);
            }
            if (!takeLock(lockPathFor(path), asLink == 1)) {
                std::perror(lockPathFor(path).c_str());
                return 1;
            }
        }
        const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            std::perror(path.c_str());
            return 1;
        }
        for (ssize_t n; (n = read(in, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t k = 0; k < n; ++k)
                buffer[k] ^= 0x5a;
            if (write(out, buffer.data(), n) != n) {
                std::perror(temp.c_str());
                return 1;
            }
        }
        close(in);
        if (last >= 0)
            close(last);
        last = out;
        temps.push_back(temp);
        const std::size_t slash = path.rfind('/');
        folders.insert(slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1));
    }
    if (last >= 0 && (syncfs(last) != 0 || close(last) != 0)) {
        std::perror("syncfs");
        return 1;
    }
    for (int i = first; i < argc; ++i) {
        const std::string &temp = temps[i - first];
        if (!guarantees) {
            if (rename(temp.c_str(), argv[i]) != 0) {
                std::perror(argv[i]);
                return 1;
            }
            continue;
        }
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, argv[i], RENAME_EXCHANGE) != 0
            || unlink(temp.c_str()) != 0 || unlink(lockPathFor(argv[i]).c_str()) != 0) {
            std::perror(argv[i]);
            return 1;
        }
    }
    for (const std::string &folder : folders) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) {
            std::perror(folder.c_str());
            return 1;
        }
        close(fd);
    }
    return 0;
}
