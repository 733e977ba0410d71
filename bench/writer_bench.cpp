// What the writer thread buys and costs: a large TransformFile written on
// one thread, the same written on two (the next buffer read while the last
// is written), and `cp && sync && mv` of the same file, each in a process
// of its own, on a memory-backed folder and on a disk, in one run. Prints
// the median wall time and CPU time (user + system, getrusage of the
// process and what it waited for) of each, and as ratios: cp's wall time
// over ours (at least 1 when ours is as fast) and our CPU over the
// one-thread path's.
//
//   writer_bench [--mib N] [--rounds N] [--dir DIR]... [--compare EXE]
//
// --mib (default 1024) is the file's size; --dir may be given several
// times (default /dev/shm and /var/tmp). --compare names another build of
// this program, whose two paths are timed in the same rounds as "before".
// The paths are chosen through the file-call seam: the temporary file's
// filesystem is reported as tmpfs (two threads) or as ext4 (one), so the
// real calls run and only that choice is made for them.
#include "bench/BenchChild.h"
#include "files/posix/SysIo.h"
#include "files/posix/WriterThread.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The real calls, but the temporary file's filesystem is reported as
// memory-backed or as a disk, which chooses the transform's path.
class ChosenPath : public SysIo {
public:
    explicit ChosenPath(bool twoThreads)
        : m_twoThreads(twoThreads)
    {
    }

    int open(const char *path, int flags, mode_t mode) override
    {
        const int fd = SysIo::open(path, flags, mode);
        if (fd >= 0 && (flags & O_CREAT) && m_tempFd < 0)
            m_tempFd = fd;
        return fd;
    }

    int fstatfs(int fd, struct statfs *st) override
    {
        const int result = SysIo::fstatfs(fd, st);
        if (result == 0 && fd == m_tempFd)
            st->f_type = m_twoThreads ? TMPFS_MAGIC : EXT4_SUPER_MAGIC;
        return result;
    }

private:
    bool m_twoThreads;
    int m_tempFd = -1;
};

void transform(const std::string &path, const std::string &folder, bool twoThreads)
{
    SetWriterThread(twoThreads);
    ChosenPath io(twoThreads);
    const ScopedSysIo scoped(io);
    BenchTransform(path, folder);
}

struct Contestant {
    std::string name;
    std::vector<std::string> args;
    std::vector<double> walls;
    std::vector<double> cpus;
    double wall() const { return Median(walls); }
    double cpu() const { return Median(cpus); }
};

void measure(
    const std::string &self, const std::string &compare, const std::string &base, std::size_t mib, int rounds)
{
    std::string pattern = base + "/writer-bench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        BenchDie("mkdtemp in " + base);
    const std::string folder = pattern + "/";
    const std::string source = folder + "source.bin";
    MakeBenchFile(source, mib * kBenchMiB);

    std::vector<Contestant> all {
        { "one thread", { self, "--child-transform", source, folder, "one" }, {}, {} },
        { "two threads", { self, "--child-transform", source, folder, "two" }, {}, {} },
        { "cp && sync && mv",
            { "/bin/sh", "-c", "cp \"$1\" \"$2\" && sync && mv \"$2\" \"$3\"", "sh", source,
                folder + "copy.tmp", folder + "copy.bin" },
            {}, {} },
    };
    if (!compare.empty()) {
        all.push_back(
            { "before: one thread", { compare, "--child-transform", source, folder, "one" }, {}, {} });
        all.push_back(
            { "before: two threads", { compare, "--child-transform", source, folder, "two" }, {}, {} });
    }
    // Once each untimed, so that all start from the same cache state.
    for (const Contestant &c : all)
        RunChild(c.args);
    for (int r = 0; r < rounds; ++r) {
        // A new order every round, so that none always follows another.
        for (std::size_t i = 0; i < all.size(); ++i) {
            Contestant &c = all[(i + static_cast<std::size_t>(r)) % all.size()];
            const ChildRun run = RunChild(c.args);
            c.walls.push_back(run.wall);
            c.cpus.push_back(run.cpu);
        }
    }
    struct statfs st { };
    statfs(folder.c_str(), &st);
    std::printf("\n%zu MiB in %s (%s), %d rounds, medians:\n", mib, pattern.c_str(),
        st.f_type == TMPFS_MAGIC ? "tmpfs" : "disk", rounds);
    const double oneCpu = all[0].cpu();
    const double copyWall = all[2].wall();
    for (const Contestant &c : all)
        std::printf(
            "  %-22s wall %7.3f s  cpu %7.3f s   cp&&sync&&mv wall / this %6.3f   cpu / one thread %6.3f\n",
            c.name.c_str(), c.wall(), c.cpu(), copyWall / c.wall(), c.cpu() / oneCpu);
    std::filesystem::remove_all(pattern);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child-transform") {
        transform(argv[2], argv[3], std::string(argv[4]) == "two");
        return 0;
    }
    std::size_t mib = 1024;
    int rounds = 5;
    std::vector<std::string> dirs;
    std::string compare;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mib" && i + 1 < argc)
            mib = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dir" && i + 1 < argc)
            dirs.push_back(argv[++i]);
        else if (arg == "--compare" && i + 1 < argc)
            compare = std::filesystem::absolute(argv[++i]);
        else {
            std::fprintf(
                stderr, "usage: %s [--mib N] [--rounds N] [--dir DIR]... [--compare EXE]\n", argv[0]);
            return 2;
        }
    }
    if (dirs.empty())
        dirs = { "/dev/shm", "/var/tmp" };
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::printf("buffer %zu KiB, the writer's waiters spin before they sleep\n", kTransformBufferSize / 1024);
    for (const std::string &dir : dirs)
        measure(self, compare, dir, mib, rounds);
    return 0;
}
