// Not a test: the least a durable replace of many small files can do, the
// reference the many-files benchmark divides by. Each FILE is read, XORed,
// written to a new file beside it; one syncfs makes them all durable; each
// is renamed over its FILE; each folder is flushed once. None of the
// program's checks (locks, leases, owners, attributes, links).
//
//   durable_floor FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<std::string> temps;
    std::set<std::string> folders;
    std::vector<unsigned char> buffer(1 << 20);
    int last = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string temp = path + ".floor";
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (in < 0 || out < 0) {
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
    for (int i = 1; i < argc; ++i) {
        if (rename(temps[i - 1].c_str(), argv[i]) != 0) {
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
