// How fast XorWithKey runs on data in the L2 cache (the transform's own
// buffer size), against the loop it replaced, measured in the same run.
//
//   xor_bench [--rounds N] [--kib N]
//
// Both work in place on the same page-aligned buffer, round by round in
// alternating order; the medians and their ratio are printed. The output of
// the two is compared first.
#include "bench/BenchTiming.h"
#include "coding/FileTransform.h"
#include "files/PageBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The former loop, kept here only as the reference: it copies each block
// to a local array, which GCC stores to the stack and loads back.
__attribute__((noinline)) void referenceXor(unsigned char *data, std::size_t size, const unsigned char *key)
{
    std::uint64_t words[KEY_SIZE / 8];
    std::memcpy(words, key, KEY_SIZE);
    std::size_t done = 0;
    for (; done + KEY_SIZE <= size; done += KEY_SIZE) {
        std::uint64_t block[KEY_SIZE / 8];
        std::memcpy(block, data + done, KEY_SIZE);
        for (std::size_t w = 0; w < KEY_SIZE / 8; ++w)
            block[w] ^= words[w];
        std::memcpy(data + done, block, KEY_SIZE);
    }
    for (std::size_t i = 0; done + i < size; ++i)
        data[done + i] ^= key[i];
    explicit_bzero(words, sizeof words);
}

void fill(unsigned char *data, std::size_t size, unsigned seed)
{
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = static_cast<unsigned char>(seed >> 16);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 11;
    std::size_t size = kTransformBufferSize;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--kib" && i + 1 < argc)
            size = std::max<std::size_t>(1, std::strtoull(argv[++i], nullptr, 10)) * 1024;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--kib N]\n", argv[0]);
            return 2;
        }
    }

    unsigned char key[KEY_SIZE];
    fill(key, sizeof key, 7);
    PageBuffer a(size);
    PageBuffer b(size);
    fill(a.data(), size, 1);
    std::memcpy(b.data(), a.data(), size);
    XorWithKey(a.data(), size, key);
    referenceXor(b.data(), size, key);
    const bool same = std::memcmp(a.data(), b.data(), size) == 0;

    // Enough passes over the buffer for about 20 ms a round.
    const int passes = static_cast<int>(std::max<std::size_t>(1, (std::size_t { 512 } << 20) / size));
    std::vector<double> ours;
    std::vector<double> reference;
    const auto run = [&](auto xorFunction, std::vector<double> &times) {
        times.push_back(Seconds([&] {
            for (int p = 0; p < passes; ++p)
                xorFunction(a.data(), size, key);
        }));
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            run(XorWithKey, ours);
            run(referenceXor, reference);
        } else {
            run(referenceXor, reference);
            run(XorWithKey, ours);
        }
    }
    const double bytes = static_cast<double>(size) * passes;
    const double gib = 1024.0 * 1024.0 * 1024.0;
    const double oursTime = Median(ours);
    const double referenceTime = Median(reference);
    std::printf("buffer: %zu KiB, %d passes a round, %d rounds (medians)\n", size / 1024, passes, rounds);
    std::printf("output identical to the reference loop: %s\n", same ? "yes" : "NO");
    std::printf("XorWithKey:             %6.1f GiB/s\n", bytes / oursTime / gib);
    std::printf("reference (block copy): %6.1f GiB/s\n", bytes / referenceTime / gib);
    std::printf("speed ratio XorWithKey / reference: %.2f\n", referenceTime / oursTime);
    return same ? 0 : 1;
}
