// What the benchmarks that time TransformFile share: a test file made, the
// transform run with the benchmark's password, and a run of a program in a
// process of its own, timed. Each transform runs in a fresh process, which
// allocates its buffer as the real programs do.
#pragma once

#include "bench/BenchTiming.h"
#include "coding/FileTransform.h"
#include "coding/KeyWorkspace.h"
#include "files/FileError.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

constexpr std::size_t kBenchMiB = 1024 * 1024;

[[noreturn]] inline void BenchDie(const std::string &what)
{
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what.c_str(), std::strerror(errno));
    std::exit(1);
}

inline void BenchWriteAll(int fd, const unsigned char *data, std::size_t size, const std::string &what)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            BenchDie(what);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A file of size bytes, no two MiB alike, flushed.
inline void MakeBenchFile(const std::string &path, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        BenchDie("create " + path);
    std::vector<unsigned char> block(kBenchMiB);
    unsigned state = 12345;
    for (unsigned char &b : block) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(block.size(), size - done);
        block[0] = static_cast<unsigned char>(done / kBenchMiB);
        BenchWriteAll(fd, block.data(), n, "write " + path);
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        BenchDie("flush " + path);
}

// TransformFile of path with the benchmark's password; a refusal or a
// failure ends the process.
inline void BenchTransform(const std::string &path, const std::string &folder)
{
    class Silent : public TransformReporter {
    public:
        void ReportRefusal(TransformRefusal refusal) override
        {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, TransformRefusalMessage(refusal));
            std::exit(1);
        }
    };
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword("benchmark");
    ws.DeriveKey();
    Silent reporter;
    try {
        TransformFile(path, folder, ws.m_key, reporter);
    } catch (const FileException &e) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, e.message().c_str());
        std::exit(1);
    }
    ws.WipeSecrets();
}

struct ChildRun {
    double wall = 0; // from fork to exit
    double cpu = 0; // user + system, of it and of what it waited for
    long peakKiB = 0; // max RSS
};

// Runs args (args[0] the program's path) in a new process and waits for
// it; a failure ends this one.
inline ChildRun RunChild(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    int status = 0;
    struct rusage usage { };
    run.wall = Seconds([&] {
        const pid_t pid = fork();
        if (pid < 0)
            BenchDie("fork");
        if (pid == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (wait4(pid, &status, 0, &usage) < 0)
            BenchDie("wait4");
    });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s failed\n", program_invocation_short_name, args[0].c_str());
        std::exit(1);
    }
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    return run;
}
