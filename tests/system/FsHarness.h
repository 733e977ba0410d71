// What the filesystem tests need around brindlewick-cli: processes with a
// deadline, strace to slow or stall them, loop-mounted images, FUSE mounts
// and an ssh server of their own on the loopback address.
#pragma once

#include "tests/support/TestFiles.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

extern const char kFsPassword[];

// The program's full path: on PATH, or in the system folders that a
// non-login shell may lack on PATH; name itself when it is nowhere.
std::string Which(const std::string &name);
bool Installed(const std::string &name);

// A program in a process group of its own, its standard input read from
// text and its output kept in files. Killed with its group if it has not
// ended when the object goes away, so that nothing outlives a test.
class Process {
public:
    struct Options {
        std::string input; // standard input
        std::string cwd; // "" for the test's own
        std::vector<std::string> environment; // NAME=value on top of the test's
    };
    explicit Process(const std::vector<std::string> &argv);
    Process(const std::vector<std::string> &argv, const Options &options);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    // Waits for the end; false (and the group killed) when it takes longer.
    bool wait(std::chrono::milliseconds timeout);
    void signal(int signal);
    int status() const { return m_status; } // raw wait status
    // The exit code, or -1 when it ended by a signal or has not ended.
    int exitCode() const;
    std::string out() const;
    std::string err() const;
    // For messages: exit code or signal, and what it printed.
    std::string describe() const;

private:
    TempFolder m_files;
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
};

struct CommandResult {
    bool ok = false; // ended in time with exit code 0
    std::string output; // standard output and error
};
CommandResult RunCommand(const std::vector<std::string> &argv, std::chrono::milliseconds timeout = 30s);

// The built brindlewick-cli, or the one $BRINDLEWICK_CLI_UNDER_TEST names
// (to try these tests on another build).
std::string CliPath();
// brindlewick-cli with the files as arguments.
std::vector<std::string> CliArgv(const std::vector<std::string> &files);
// The same under strace with its arguments (no -o or -f needed); the trace
// goes to output.
std::vector<std::string> StracedCliArgv(const std::vector<std::string> &straceArgs,
    const std::vector<std::string> &files, const std::string &output = "/dev/null");
// Environment for a sanitizer build under ptrace, where LeakSanitizer cannot run.
std::vector<std::string> StracedEnvironment();
// Why strace cannot slow programs down here, or "".
std::string StraceMissing();
// The brindlewick-cli strace started: the child of pid that runs it, once
// it is there (-1 if it does not come within a few seconds).
pid_t ChildOf(pid_t pid);

// brindlewick-cli under strace, its calls held until the test lets them go
// rather than for a moment: straceArgs inject a delay of kHeld (longer than
// any test) into the calls to hold; release() lets the program go by ending
// strace, and end() sends the program a signal first, which waits while the
// call is held
// (-I1: strace takes SIGTERM at any moment and detaches, sending nothing
// on). The test is the program's subreaper meanwhile, so that it waits for
// the program's own end.
extern const char kHeld[];
class HeldCli {
public:
    HeldCli(const std::vector<std::string> &straceArgs, const std::vector<std::string> &files,
        const Process::Options &options, const std::string &trace = "/dev/null");
    ~HeldCli();
    HeldCli(const HeldCli &) = delete;
    HeldCli &operator=(const HeldCli &) = delete;

    // The program strace started, -1 if it is not there.
    pid_t pid() const { return m_program; }
    // false once the program has ended (it was not held).
    bool running();
    // Whether a thread of the program is in the call (SYS_...).
    bool inCall(long number) const;
    // Whether every thread of it is.
    bool allInCall(long number) const;
    // The signal to the held program, which is then let go; false if it has
    // not ended in time. Send it while no thread that lets it in can run:
    // one that takes it stops for strace to pass it on, and strace, told
    // to let go first, detaches it from that stop and the signal is lost.
    bool end(int signal, std::chrono::milliseconds timeout = 30s);
    // Lets the held program go on; false if it has not ended in time.
    bool release(std::chrono::milliseconds timeout = 60s);
    // Whether it ended with exit code 0.
    bool succeeded() const;
    // The exit code, or -1 when it ended by a signal or has not ended.
    int exitCode() const;
    // The program's raw wait status; -1 when it is not known.
    int status() const { return m_reaped ? m_status : -1; }
    std::string err() const { return m_strace->err(); }
    std::string describe() const;

private:
    std::unique_ptr<Process> m_strace;
    pid_t m_program = -1;
    bool m_reaped = false;
    int m_status = -1;
};

// The entries of a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string &folder);
// Entries whose name starts with "nettemp.dat" in any case.
std::vector<std::string> TempEntries(const std::string &folder);
std::string Joined(const std::vector<std::string> &names);
// The size of a file, -1 if there is none.
long long SizeOf(const std::string &path);
// The first entry of folder starting with "nettemp.dat" in any case that is
// not in known, or "".
std::string NewTempEntry(const std::string &folder, const std::vector<std::string> &known);
// Polls until ready() or the timeout; returns ready().
bool WaitUntil(const std::function<bool()> &ready, std::chrono::milliseconds timeout = 20s);

// How the outcome of one run reads: the file holds its old contents and
// the run failed, or its coded contents and the run succeeded.
std::string CheckOutcome(
    const std::string &path, const std::string &plain, const std::string &password, const Process &run);

// A filesystem image on a loop device, mounted at dir() by a kernel driver
// or a FUSE program; unmounted and detached at the end, also after a failure.
class LoopMount {
public:
    // mkfs and mount: argv with "{image}", "{device}" and "{dir}" filled in.
    LoopMount(long long bytes, const std::vector<std::string> &mkfs, const std::vector<std::string> &mount);
    ~LoopMount();
    LoopMount(const LoopMount &) = delete;
    LoopMount &operator=(const LoopMount &) = delete;

    // "" once mounted, else why not.
    const std::string &error() const { return m_error; }
    const std::string &dir() const { return m_dir; }
    // The loop device, which still holds the filesystem after unmount().
    const std::string &device() const { return m_device; }
    // Unmounts now (a FUSE driver has then written all it holds), keeping
    // the device for a check of the filesystem.
    void unmount();

private:
    TempFolder m_base;
    std::string m_image;
    std::string m_device;
    std::string m_dir;
    bool m_mounted = false;
    std::string m_error;
};

// Whether folder is the root of a mount of its own.
bool IsMountPoint(const std::string &folder);
// Unmounts, waiting for a busy mount to let go; lazily at last.
void Unmount(const std::string &folder);
// Why this machine cannot use loop devices, or "".
std::string LoopMissing();
// Whether the running kernel has a driver for type (after asking modprobe).
bool KernelHasFilesystem(const std::string &type);

// sshd on a free loopback port, with its own host key and one authorized
// key, all in a fresh folder; stopped at the end.
class SshServer {
public:
    SshServer();
    ~SshServer();
    SshServer(const SshServer &) = delete;
    SshServer &operator=(const SshServer &) = delete;

    const std::string &error() const { return m_error; }
    // sshfs -o options to reach it as root.
    std::string clientOptions() const;

private:
    TempFolder m_dir;
    std::unique_ptr<Process> m_sshd;
    int m_port = 0;
    std::string m_error;
};

// remote (a local folder) mounted through the server with sshfs at dir(),
// with extra sshfs options if given.
class SshfsMount {
public:
    SshfsMount(const SshServer &server, const std::string &remote, const std::string &options = {});
    ~SshfsMount();
    SshfsMount(const SshfsMount &) = delete;
    SshfsMount &operator=(const SshfsMount &) = delete;

    const std::string &error() const { return m_error; }
    const std::string &dir() const { return m_dir; }

private:
    TempFolder m_base;
    std::string m_dir;
    bool m_mounted = false;
    std::string m_error;
};
