/*
 * Runs programs under a deadline and builds on that the strace holds, loop-mounted images and ssh
 * mounts of the filesystem tests. Process forks, redirects the standard streams to files and
 * reaps; RunCommand wraps it for short-lived tools, and the mount and server classes call mkfs,
 * losetup, umount, sshfs and the like through it. Their constructors report a missing tool or a
 * failed step in an error string, to be read before the object is used. The waits with a deadline
 * poll through WaitUntil, and running() is what notices an end and records its status.
 */
#include "tests/system/FsHarness.h"

#include "tests/support/Processes.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be visible here only.
const char kFsPassword[] = "shared folder";

namespace {

std::string Fill(std::string text, const std::string &token, const std::string &value)
{
    // The search goes on behind the inserted value, so a value that itself contains the token is
    // not filled in again.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

// Tools end their output with a newline: "/dev/loop0\n" becomes "/dev/loop0", which can then be
// passed on as an argument.
std::string Trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Links are resolved so that the result can be compared with /proc/PID/exe, which names the real
// file. A path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The program a process runs, "" once it is gone.
std::string ExeOf(const std::string &pid)
{
    char target[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length; an
    // error gives -1 and thus "".
    const ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// A file that cannot be opened reads as "", which suits /proc, where a process may vanish between
// the listing and the read. Reading to the end instead of asking for the size matters there too,
// since such files report size 0.
std::string FileOrEmpty(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

std::string Which(const std::string &name)
{
    // A name with a slash is returned unchecked, so a result of Which can be passed through Which
    // again, as the Process constructor does.
    if (name.find('/') != std::string::npos)
        return name;
    std::string found = FindProgram(name);
    for (const char *dir : { "/usr/sbin/", "/sbin/", "/usr/bin/" }) {
        if (found.empty() && ::access((dir + name).c_str(), X_OK) == 0)
            found = dir + name;
    }
    return found.empty() ? name : found;
}

// Which returns the bare name when it finds nothing, hence the test for a slash: without it,
// access would look for a file of that name in the current folder.
bool Installed(const std::string &name)
{
    const std::string path = Which(name);
    return path.find('/') != std::string::npos && ::access(path.c_str(), X_OK) == 0;
}

Process::Process(const std::vector<std::string> &argv)
    : Process(argv, Options {})
{
}

// Starts the program at once; argv needs at least the program's name. A failed fork throws, but a
// failure in the child shows only as an exit code: 126 when its streams or folder cannot be set
// up, 127 when the program cannot be executed.
Process::Process(const std::vector<std::string> &argv, const Options &options)
{
    // Files instead of pipes: the program sees the end of its input after the text, and much
    // output cannot block it while the test is not reading.
    WriteFile(m_files.file("in"), options.input);
    const std::string in = m_files.file("in");
    const std::string out = m_files.file("out");
    const std::string err = m_files.file("err");

    // Everything the child needs is built before fork.
    std::vector<std::string> args = argv;
    // execve does not search PATH, so the program is resolved here.
    args[0] = Which(args[0]);
    std::vector<char *> argp;
    // These pointers lead into the strings of args, which must not change or go away before
    // execve. The same holds for envp and envStrings.
    for (std::string &a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const std::string &e : options.environment) {
        // The name keeps its '=': "ASAN_OPTIONS=detect_leaks=0" gives "ASAN_OPTIONS=", which
        // removes an inherited setting of that variable but not one whose name merely starts
        // alike. An entry therefore needs an '='.
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string &s) { return s.compare(0, name.size(), name) == 0; });
        envStrings.push_back(e);
    }
    std::vector<char *> envp;
    for (std::string &e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    // The child leaves by execve or _exit only, so it neither runs the destructors of the test's
    // objects nor flushes stdio buffers copied from the parent.
    if (m_pid == 0) {
        // A session of its own: no controlling terminal, so the command line
        // takes its password from standard input as it does in CI, even when
        // the tests run at a developer's terminal. The group is the session's.
        setsid();
        const int inFd = ::open(in.c_str(), O_RDONLY);
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The change of folder comes before execve, so relative paths in argv count from
        // options.cwd, that of the program included.
        if (inFd < 0 || outFd < 0 || errFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0
            || dup2(errFd, 2) < 0 || (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0))
            _exit(126);
        // The default actions, also where the test runs as a background
        // job (which ignores SIGINT and SIGQUIT).
        for (const int signal : { SIGPIPE, SIGINT, SIGQUIT })
            ::signal(signal, SIG_DFL);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
}

Process::~Process()
{
    // The negative pid reaches the whole group; the second kill covers the moment before the
    // child's setsid has made that group. Nothing is sent after reaping, because the pid may be in
    // use again; so a daemon left behind by a mount command that has ended is not killed here.
    if (!m_reaped) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) { }
    }
}

// Reaps the process as a side effect and keeps its status. waitpid is not asked again afterwards,
// since it delivers the status only once.
bool Process::running()
{
    if (m_reaped)
        return false;
    if (waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        m_reaped = true;
    return !m_reaped;
}

bool Process::wait(std::chrono::milliseconds timeout)
{
    if (WaitUntil([this] { return !running(); }, timeout))
        return true;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    // The killed process is reaped here too, so no zombie stays and m_status tells how it ended.
    while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) { }
    m_reaped = true;
    return false;
}

// Goes to the process alone, not to its group: HeldCli relies on this to end strace without
// sending the signal to the program under it.
void Process::signal(int signal)
{
    if (!m_reaped)
        ::kill(m_pid, signal);
}

int Process::exitCode() const
{
    // m_reaped changes only in running() and wait(), so a process that has ended gives -1 until
    // one of them has been called.
    return m_reaped && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

// Can be called while the program runs and then gives what it has written so far, or "" before the
// child has created the file. SshServer watches the log of sshd in this way through err().
std::string Process::out() const
{
    return FileOrEmpty(m_files.file("out"));
}

std::string Process::err() const
{
    return FileOrEmpty(m_files.file("err"));
}

std::string Process::describe() const
{
    std::string text;
    if (!m_reaped)
        text = "still running";
    else if (WIFEXITED(m_status))
        text = "exit " + std::to_string(WEXITSTATUS(m_status));
    else if (WIFSIGNALED(m_status))
        text = std::string("killed by ") + strsignal(WTERMSIG(m_status));
    return text + "; stdout: \"" + out() + "\"; stderr: \"" + err() + "\"";
}

CommandResult RunCommand(const std::vector<std::string> &argv, std::chrono::milliseconds timeout)
{
    Process p(argv);
    const bool ended = p.wait(timeout);
    CommandResult result;
    // Both are needed: a program that ends by itself just as the deadline passes may have exit
    // code 0 although wait() returned false.
    result.ok = ended && p.exitCode() == 0;
    result.output = p.out() + p.err();
    if (!ended)
        result.output += "(did not end within " + std::to_string(timeout.count()) + " ms)";
    return result;
}

std::string CliPath()
{
    const char *other = std::getenv("BRINDLEWICK_CLI_UNDER_TEST");
    // A variable set to the empty string counts as unset.
    return other && *other ? other : BRINDLEWICK_CLI;
}

std::vector<std::string> CliArgv(const std::vector<std::string> &files)
{
    std::vector<std::string> argv = { CliPath() };
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
}

std::vector<std::string> StracedCliArgv(const std::vector<std::string> &straceArgs,
    const std::vector<std::string> &files, const std::string &output)
{
    // -f follows threads and children, and -o keeps the trace out of standard error, which strace
    // shares with the program.
    std::vector<std::string> argv = { Which("strace"), "-f", "-qq", "-o", output };
    argv.insert(argv.end(), straceArgs.begin(), straceArgs.end());
    // Ends strace's own options, so that what follows is taken as the command.
    argv.push_back("--");
    const std::vector<std::string> cli = CliArgv(files);
    argv.insert(argv.end(), cli.begin(), cli.end());
    return argv;
}

std::vector<std::string> StracedEnvironment()
{
    // Given as Process options, this replaces an inherited ASAN_OPTIONS entirely. With
    // abort_on_error a sanitizer report ends the program by a signal, which exitCode() shows as
    // -1.
    return { "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" };
}

std::string StraceMissing()
{
    // Tried once per test process and then remembered. An installed strace may still be refused
    // ptrace, as in some containers, so it is run on a trivial program.
    static const std::string reason = [] {
        if (!Installed("strace"))
            return std::string("strace is not installed");
        if (!RunCommand({ "strace", "-qq", "-o", "/dev/null", "/bin/true" }).ok)
            return std::string("strace cannot trace here (ptrace not permitted)");
        return std::string();
    }();
    return reason;
}

// Searches /proc again and again for up to 5 seconds, because strace needs time to fork and the
// child to execute the program. Until then the child's exe link still names strace, so the
// comparison passes it over.
pid_t ChildOf(pid_t pid)
{
    const std::string program = RealPath(CliPath());
    pid_t child = -1;
    WaitUntil(
        [&] {
            DIR *proc = opendir("/proc");
            if (!proc)
                return false;
            while (const dirent *e = readdir(proc)) {
                if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])))
                    continue;
                // "pid (comm) state ppid ...": comm may hold spaces, so read after the last ')'.
                const std::string stat = FileOrEmpty(std::string("/proc/") + e->d_name + "/stat");
                const auto close = stat.rfind(')');
                if (close == std::string::npos)
                    continue;
                // From "812 (my prog) S 800 ..." this leaves " S 800 ...", so state becomes "S"
                // and parent 800.
                std::istringstream rest(stat.substr(close + 1));
                std::string state;
                pid_t parent = 0;
                rest >> state >> parent;
                // strace starts children of its own to try the kernel's
                // ptrace: the one wanted runs the program.
                if (parent == pid && ExeOf(e->d_name) == program) {
                    child = std::stoi(e->d_name);
                    break;
                }
            }
            closedir(proc);
            return child > 0;
        },
        5s);
    return child;
}

// Sorted because readdir promises no order and the lists are compared as text. A folder that
// cannot be opened gives the same empty list as an empty one.
std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempEntries(const std::string &folder)
{
    std::vector<std::string> temps;
    for (const std::string &name : Entries(folder)) {
        std::string lower = name;
        std::transform(
            lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // rfind from position 0 can match only at the start: "NETTEMP.DAT.1" counts,
        // "my-nettemp.dat" does not. The name is returned in its own spelling, not in lower case.
        if (lower.rfind("nettemp.dat", 0) == 0)
            temps.push_back(name);
    }
    return temps;
}

// Names are compared exactly here, so one that differs from a known name only in case counts as
// new.
std::string NewTempEntry(const std::string &folder, const std::vector<std::string> &known)
{
    for (const std::string &name : TempEntries(folder)) {
        if (std::find(known.begin(), known.end(), name) == known.end())
            return name;
    }
    return {};
}

// The brackets keep an empty list visible in messages, as "[]"; two names read "[a, b]".
std::string Joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return "[" + text + "]";
}

// Follows symbolic links. An empty file gives 0, so it can be told from one that is missing.
long long SizeOf(const std::string &path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// ready runs at least once, also with a timeout of zero, and may run many times, so it must bear
// repeating. It is not interrupted: a slow one can overrun the timeout.
bool WaitUntil(const std::function<bool()> &ready, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        // Asked once more after the deadline, so that a condition that came true during the last
        // sleep still counts.
        if (std::chrono::steady_clock::now() >= end)
            return ready();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// 1000 seconds, more than 16 minutes, as text because it goes into strace's arguments.
const char kHeld[] = "1000000000"; // microseconds

HeldCli::HeldCli(const std::vector<std::string> &straceArgs, const std::vector<std::string> &files,
    const Process::Options &options, const std::string &trace)
{
    // Before strace starts, so that its child is ours once strace is gone.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<std::string> args = { "-I1" };
    args.insert(args.end(), straceArgs.begin(), straceArgs.end());
    m_strace = std::make_unique<Process>(StracedCliArgv(args, files, trace), options);
    // Returns once the program itself runs, or with -1 after ChildOf has given up; the other
    // methods then report false or -1.
    m_program = ChildOf(m_strace->pid());
}

HeldCli::~HeldCli()
{
    // The program is killed first, so that it does not run on when strace lets go of it. Once
    // strace is gone the program is this process's child and can be reaped below; if strace had
    // already reaped it, waitpid fails with ECHILD and the loop ends.
    if (m_program > 0 && !m_reaped)
        ::kill(m_program, SIGKILL);
    m_strace.reset();
    if (m_program > 0 && !m_reaped)
        while (waitpid(m_program, &m_status, 0) < 0 && errno == EINTR) { }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

bool HeldCli::running()
{
    if (m_reaped || m_program <= 0)
        return false;
    // While strace lives, the program is its child and waitpid here cannot see it. Signal 0 only
    // asks whether the pid exists, which is also true of a zombie, hence the look for state Z in
    // its stat file.
    if (m_strace->running())
        return ::kill(m_program, 0) == 0
            && FileOrEmpty("/proc/" + std::to_string(m_program) + "/stat").find(") Z") == std::string::npos;
    // strace is gone: the program is ours now, unless it ended before
    // strace (which then reaped it).
    const pid_t ended = waitpid(m_program, &m_status, WNOHANG);
    // ECHILD means that strace has collected the status. m_status then stays -1, and describe()
    // says that the program ended before strace did.
    if (ended == m_program || (ended < 0 && errno == ECHILD))
        m_reaped = true;
    return !m_reaped;
}

bool HeldCli::inCall(long number) const
{
    return m_program > 0 && InSyscall(m_program, number);
}

bool HeldCli::allInCall(long number) const
{
    return m_program > 0 && EveryThreadInSyscall(m_program, number);
}

bool HeldCli::end(int signal, std::chrono::milliseconds timeout)
{
    if (m_program <= 0)
        return false;
    // The signal goes straight to the program, before release() ends strace. If it cannot be sent,
    // strace is left as it is and the destructor cleans up.
    if (::kill(m_program, signal) != 0)
        return false;
    return release(timeout);
}

// Ends strace first and only then waits for the program, whose status running() can collect once
// strace is gone. The timeout applies to both waits separately, so a call with 60s may take about
// 120 seconds.
bool HeldCli::release(std::chrono::milliseconds timeout)
{
    if (m_program <= 0)
        return false;
    m_strace->signal(SIGTERM);
    if (!m_strace->wait(timeout))
        return false;
    return WaitUntil([this] { return !running(); }, timeout);
}

int HeldCli::exitCode() const
{
    return m_reaped && m_status != -1 && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

bool HeldCli::succeeded() const
{
    return exitCode() == 0;
}

std::string HeldCli::describe() const
{
    std::string text = "still running";
    if (m_reaped && m_status == -1)
        text = "ended before strace did";
    else if (m_reaped && WIFEXITED(m_status))
        text = "exit " + std::to_string(WEXITSTATUS(m_status));
    else if (m_reaped && WIFSIGNALED(m_status))
        text = std::string("killed by ") + strsignal(WTERMSIG(m_status));
    return text + "; strace " + m_strace->describe();
}

// Returns "" when the outcome is right, else a message. plain is what the file held before this
// run, so for a second run it is the result of the first. The run must have been waited for: a
// signal or a missing status gives -1 and counts as a failure, after which the old contents are
// expected.
std::string CheckOutcome(
    const std::string &path, const std::string &plain, const std::string &password, const Process &run)
{
    const std::string now = Exists(path) ? ReadFile(path) : std::string();
    // Exists is asked as well because a missing file and an empty one both give an empty now.
    const bool isPlain = Exists(path) && now == plain;
    const bool isCoded = Exists(path) && now == ExpectedTransform(plain, password);
    const std::string holds = !Exists(path) ? "is gone"
        : isPlain                           ? "holds its old contents"
        : isCoded                           ? "holds its coded contents"
                  : "holds " + std::to_string(now.size()) + " bytes of something else";
    if (run.exitCode() == 0 && !isCoded)
        return path + " " + holds + " after a run that succeeded (" + run.describe() + ")";
    if (run.exitCode() != 0 && !isPlain)
        return path + " " + holds + " after a run that failed (" + run.describe() + ")";
    return {};
}

// A mounted filesystem has a device number of its own, unlike the folder that holds the mount
// point. If either stat fails, the answer is false.
bool IsMountPoint(const std::string &folder)
{
    struct stat self {
    }, parent {};
    return ::stat(folder.c_str(), &self) == 0 && ::stat((folder + "/..").c_str(), &parent) == 0
        && self.st_dev != parent.st_dev;
}

// Does nothing where nothing is mounted, so LoopMount can call it from unmount() and again from
// its destructor.
void Unmount(const std::string &folder)
{
    if (!IsMountPoint(folder))
        return;
    // umount fails while a file on the mount is still open, so it is repeated; the second
    // condition accepts a mount that has gone in the meantime.
    if (WaitUntil([&] { return RunCommand({ "umount", folder }, 10s).ok || !IsMountPoint(folder); }, 10s))
        return;
    // Takes the mount out of the folder tree at once and lets the kernel finish when its last user
    // is gone.
    RunCommand({ "umount", "-l", folder }, 10s);
}

std::string LoopMissing()
{
    static const std::string reason = []() -> std::string {
        if (!IsRoot())
            return "needs root to set up loop devices and mount images";
        if (!Installed("losetup"))
            return "losetup (util-linux) is not installed";
        // Without a file name, --find only prints the first unused device and attaches nothing.
        const CommandResult free = RunCommand({ "losetup", "--find" });
        if (!free.ok)
            return "no loop device available here (losetup --find: " + Trimmed(free.output) + ")";
        return {};
    }();
    return reason;
}

bool KernelHasFilesystem(const std::string &type)
{
    auto listed = [&] {
        std::istringstream list(FileOrEmpty("/proc/filesystems"));
        std::string line;
        while (std::getline(list, line)) {
            // type must be the last word of the line: "vfat" matches "\tvfat", but "fat" does not,
            // because the character before it is 'v' and not a space.
            if (line.size() >= type.size() && line.compare(line.size() - type.size(), type.size(), type) == 0
                && (line.size() == type.size()
                    || std::isspace(static_cast<unsigned char>(line[line.size() - type.size() - 1]))))
                return true;
        }
        return false;
    };
    // The list holds only drivers that are built in or loaded, so a module may be missing until
    // modprobe has loaded it; the list is then read again.
    if (listed())
        return true;
    if (IsRoot() && Installed("modprobe"))
        RunCommand({ "modprobe", "-q", type }, 10s);
    return listed();
}

// Goes from image file to mkfs, loop device and mount, and stops at the first failure with the
// reason in m_error. The constructor still returns normally then, so the destructor runs and
// undoes the steps that were reached.
LoopMount::LoopMount(
    long long bytes, const std::vector<std::string> &mkfs, const std::vector<std::string> &mount)
    : m_image(m_base.file("fs.img"))
    , m_dir(m_base.file("mnt"))
{
    if (m_error = LoopMissing(); !m_error.empty())
        return;
    // Other users may reach the mount (tests that act as them).
    ::chmod(m_base.path().c_str(), 0755);
    for (const std::string &program : { mkfs[0], mount[0] }) {
        if (!Installed(program)) {
            m_error = program + " is not installed";
            return;
        }
    }
    WriteFile(m_image, "");
    // Extends the empty file without writing data: 64 * 1024 * 1024 gives a file of 67108864 bytes
    // whose blocks are normally allocated only when written.
    if (::truncate(m_image.c_str(), bytes) != 0 || ::mkdir(m_dir.c_str(), 0755) != 0) {
        m_error = "cannot make the image file";
        return;
    }
    // Reads m_device at the time of the call. It is still empty when mkfs runs, so mkfs has to
    // name "{image}"; only mount can use "{device}".
    auto fill = [&](const std::vector<std::string> &argv) {
        std::vector<std::string> filled;
        for (const std::string &a : argv)
            filled.push_back(Fill(Fill(Fill(a, "{image}", m_image), "{device}", m_device), "{dir}", m_dir));
        return filled;
    };
    if (const CommandResult made = RunCommand(fill(mkfs), 60s); !made.ok) {
        m_error = mkfs[0] + " failed: " + Trimmed(made.output);
        return;
    }
    // Finds and attaches a device in one command and prints its path, which is needed for the
    // mount and for detaching later.
    const CommandResult loop = RunCommand({ "losetup", "--find", "--show", m_image });
    if (!loop.ok) {
        m_error = "losetup failed: " + Trimmed(loop.output);
        return;
    }
    m_device = Trimmed(loop.output);
    const CommandResult mounted = RunCommand(fill(mount));
    // The mount itself is checked, not the exit code of the mount program, whose output serves
    // only for the message.
    m_mounted = IsMountPoint(m_dir);
    if (!m_mounted)
        m_error = mount[0] + " failed: " + Trimmed(mounted.output);
}

namespace {

// Whether a process runs with arg among its arguments: a FUSE daemon names
// its mount folder.
bool SomeProcessHasArgument(const std::string &arg)
{
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
        // The arguments in cmdline are separated by null bytes. Whole arguments are compared, so a
        // longer path that begins with arg does not match.
        for (std::string word; !found && std::getline(in, word, '\0');)
            found = word == arg;
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

} // namespace

void LoopMount::unmount()
{
    // The loop device stays attached until the destructor, so device() can still be given to a
    // checker such as fsck.
    Unmount(m_dir);
    m_mounted = false;
    // A FUSE daemon writes its last blocks (a FAT's clean mark) after the
    // unmount returns: the image is whole once it has exited.
    WaitUntil([&] { return !SomeProcessHasArgument(m_dir); }, 30s);
}

LoopMount::~LoopMount()
{
    // Unmounting comes first, because a loop device cannot be released while a filesystem on it is
    // in use. An empty m_device means that losetup was not reached or failed.
    Unmount(m_dir);
    if (!m_device.empty())
        RunCommand({ "losetup", "--detach", m_device });
}

namespace {

// A port nobody listens on now; sshd is retried if another takes it first.
int FreeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 in the zeroed address, which makes the kernel choose a free one;
    // getsockname then tells which. The result is 0 if either call fails.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

} // namespace

SshServer::SshServer()
{
    if (!IsRoot()) {
        m_error = "needs root to run sshd and log in through it";
        return;
    }
    // sshd refuses to start unless it is called by an absolute path.
    const std::string sshd = Which("sshd");
    if (!Installed(sshd)) {
        m_error = "sshd (openssh-server) is not installed";
        return;
    }
    if (!Installed("ssh-keygen")) {
        m_error = "ssh-keygen (openssh-client) is not installed";
        return;
    }
    // The host key identifies the server; the public half of the user key becomes the only
    // authorized key.
    for (const char *key : { "host", "user" }) {
        if (const CommandResult made
            = RunCommand({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", m_dir.file(key) });
            !made.ok) {
            m_error = "ssh-keygen failed: " + made.output;
            return;
        }
    }
    WriteFile(m_dir.file("authorized_keys"), ReadFile(m_dir.file("user.pub")));
    // sshd insists on its privilege separation folder, which only the
    // service's start creates.
    ::mkdir("/run/sshd", 0755);
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = FreeLoopbackPort();
        // Written anew for each attempt, since the port changes. StrictModes is off so that sshd
        // does not check the owner and mode of the folders around authorized_keys.
        WriteFile(m_dir.file("sshd_config"),
            "Port " + std::to_string(m_port) + "\nListenAddress 127.0.0.1\nHostKey " + m_dir.file("host")
                + "\nAuthorizedKeysFile " + m_dir.file("authorized_keys")
                + "\nPidFile none\nStrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\n"
                  "PasswordAuthentication no\nKbdInteractiveAuthentication no\nX11Forwarding no\n"
                  "Subsystem sftp internal-sftp\n");
        // -D keeps sshd in the foreground, so that Process holds the server itself, and -e sends
        // its log to standard error, where the next step looks for the listening message.
        m_sshd = std::make_unique<Process>(
            std::vector<std::string> { sshd, "-D", "-e", "-f", m_dir.file("sshd_config") });
        const bool listening = WaitUntil(
            [&] { return m_sshd->err().find("Server listening") != std::string::npos || !m_sshd->running(); },
            10s);
        // The wait also ends when sshd exits, for instance because its port was taken, so it must
        // still be running to count as started.
        if (listening && m_sshd->running())
            return;
        m_error = "sshd did not start: " + m_sshd->describe();
        m_sshd.reset();
    }
}

SshServer::~SshServer()
{
    if (m_sshd) {
        // Asks sshd to end by itself; if it has not done so after 5 seconds, wait() kills its
        // group.
        m_sshd->signal(SIGTERM);
        m_sshd->wait(5s);
    }
}

std::string SshServer::clientOptions() const
{
    // One comma-separated list for a single -o. The host key is new for each server, so it is
    // neither checked nor recorded in the user's known hosts, and BatchMode makes ssh fail instead
    // of asking a question.
    return "IdentityFile=" + m_dir.file("user") + ",Port=" + std::to_string(m_port)
        + ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR";
}

// The server must outlive the mount, whose file operations go through its sshd; declared before
// the mount in the same scope, it is destroyed after it.
SshfsMount::SshfsMount(const SshServer &server, const std::string &remote, const std::string &options)
    : m_dir(m_base.file("mnt"))
{
    if (!Installed("sshfs")) {
        m_error = "sshfs is not installed";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_error = "/dev/fuse is not available";
        return;
    }
    ::mkdir(m_dir.c_str(), 0755);
    const CommandResult mounted = RunCommand({ "sshfs", "-o",
        server.clientOptions() + (options.empty() ? "" : "," + options), "root@127.0.0.1:" + remote, m_dir });
    m_mounted = IsMountPoint(m_dir);
    if (!m_mounted)
        m_error = "sshfs failed: " + Trimmed(mounted.output);
}

SshfsMount::~SshfsMount()
{
    Unmount(m_dir);
}
