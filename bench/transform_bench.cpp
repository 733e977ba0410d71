// How TransformFile compares with a plain copy of the same file into a
// temporary file with fsync and rename, measured in the same run, and its
// peak memory for a small and a large file.
//
//   transform_bench [SIZE_MIB] [--rounds N] [--large-mib N] [--dir DIR]
//
// SIZE_MIB (default 256) is the file of the timing; the memory is measured
// for a 1 MiB file and a --large-mib file (default 1024). Every transform
// and every copy runs in a fresh process of this program, which allocates
// its buffer as the real programs do: an allocation made earlier in the
// same process would move the buffer to another offset in its page, and
// the kernel's copies are much faster at some offsets than at others.
#include "bench/BenchChild.h"
#include "files/PageBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The reference: the same bytes read, written to a new file, flushed and
// renamed into place, with a page-aligned buffer of the same size (as cp
// uses) and nothing else.
void plainCopy(const std::string &from, const std::string &temp, const std::string &to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        BenchDie("open " + from);
    ::unlink(temp.c_str());
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        BenchDie("create " + temp);
    const PageBuffer buffer(kTransformBufferSize);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), kTransformBufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            BenchDie("read " + from);
        if (n == 0)
            break;
        BenchWriteAll(out, buffer.data(), static_cast<std::size_t>(n), "write " + temp);
    }
    if (::fsync(out) != 0)
        BenchDie("fsync " + temp);
    if (::rename(temp.c_str(), to.c_str()) != 0)
        BenchDie("rename " + temp);
    ::close(out);
    ::close(in);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--child-transform") {
        BenchTransform(argv[2], argv[3]);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--child-copy") {
        plainCopy(argv[2], argv[3], argv[4]);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--child-idle")
        return 0;

    std::size_t sizeMiB = 256;
    std::size_t largeMiB = 1024;
    int rounds = 3;
    std::string base;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--large-mib" && i + 1 < argc)
            largeMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--dir" && i + 1 < argc)
            base = argv[++i];
        else if (!arg.empty() && arg[0] != '-')
            sizeMiB = std::strtoull(arg.c_str(), nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [SIZE_MIB] [--rounds N] [--large-mib N] [--dir DIR]\n", argv[0]);
            return 2;
        }
    }
    if (base.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/transform-bench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        BenchDie("mkdtemp in " + base);
    const std::string dir = pattern;
    const std::string folder = dir + "/";
    const std::string source = folder + "source.bin";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");

    std::printf("file: %zu MiB in %s, %d rounds, buffer %zu KiB\n", sizeMiB, dir.c_str(), rounds,
        kTransformBufferSize / 1024);
    MakeBenchFile(source, sizeMiB * kBenchMiB);
    const std::vector<std::string> transformArgs { self, "--child-transform", source, folder };
    const std::vector<std::string> copyArgs { self, "--child-copy", source, folder + "copy.tmp",
        folder + "copy.bin" };
    // Once each untimed, so that both start from the same cache state.
    RunChild(transformArgs);
    RunChild(copyArgs);

    std::vector<double> transformTimes;
    std::vector<double> copyTimes;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order, so that neither always runs second.
        auto t = [&] { transformTimes.push_back(RunChild(transformArgs).wall); };
        auto c = [&] { copyTimes.push_back(RunChild(copyArgs).wall); };
        if (r % 2 == 0) {
            t();
            c();
        } else {
            c();
            t();
        }
    }
    const double transformTime = Median(transformTimes);
    const double copyTime = Median(copyTimes);
    std::printf("TransformFile:                       %8.3f s  (%.0f MiB/s, median)\n", transformTime,
        sizeMiB / transformTime);
    std::printf(
        "plain copy + fsync + rename:         %8.3f s  (%.0f MiB/s, median)\n", copyTime, sizeMiB / copyTime);
    // As cli_bench.sh: the other's time over ours, below 1 when the copy is faster.
    std::printf("ratio plain copy / TransformFile:    %8.3f\n", copyTime / transformTime);
    std::filesystem::remove(folder + "copy.bin");
    std::filesystem::remove(source);

    const std::string small = folder + "small.bin";
    const std::string large = folder + "large.bin";
    MakeBenchFile(small, kBenchMiB);
    const long idle = RunChild({ self, "--child-idle" }).peakKiB;
    const long smallPeak = RunChild({ self, "--child-transform", small, folder }).peakKiB;
    std::filesystem::remove(small);
    MakeBenchFile(large, largeMiB * kBenchMiB);
    const long largePeak = RunChild({ self, "--child-transform", large, folder }).peakKiB;
    std::filesystem::remove(large);
    std::printf("peak memory (max RSS of a process that runs one TransformFile):\n");
    std::printf("  no transform:   %6ld KiB\n", idle);
    std::printf("  1 MiB file:     %6ld KiB\n", smallPeak);
    std::printf(
        "  %zu MiB file:  %6ld KiB  (%+ld KiB against 1 MiB)\n", largeMiB, largePeak, largePeak - smallPeak);

    std::filesystem::remove_all(dir);
    return 0;
}
