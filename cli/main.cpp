// brindlewick-cli: transforms files in place as the window's "Encode /
// Decode" does, with the same library, keys, temporary file and messages.
//
// Options are read first (a usage error changes nothing), then the password
// once, then every file in turn; a failure is reported on standard error and
// the next file is still tried. The window's settings file is not touched.
#include "FileError.h"
#include "FileTransform.h"
#include "KeyWorkspace.h"
#include "PasswordInput.h"
#include "SignalCleanup.h"
#include "TerminalProgress.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *kProgram = "brindlewick-cli";

enum ExitStatus {
    kAllTransformed = 0,
    kSomeFailed = 1,
    kUsageError = 2,
};

constexpr const char kHelp[] = "Usage: brindlewick-cli [OPTION]... FILE...\n"
                               "Scramble or unscramble each FILE in place with a password, as the\n"
                               "Brindlewick window does: the same password applied again restores it.\n"
                               "\n"
                               "The password is typed at the terminal without echo, twice: nothing\n"
                               "changes when the two differ. When standard input is not a terminal,\n"
                               "it is its first line. It is asked once for all FILEs. A password\n"
                               "longer than 63 bytes or holding a NUL byte is refused.\n"
                               "\n"
                               "  -h, --help     display this help and exit\n"
                               "      --version  output version information and exit\n"
                               "  --             treat every later argument as a FILE\n"
                               "\n"
                               "Each FILE is written to NetTemp.dat in its folder (NetTemp.dat.XXXXXX\n"
                               "when that name is taken), which then replaces it; on a failure or an\n"
                               "interrupt it is removed. A FILE named twice is transformed once.\n"
                               "A FILE that takes longer than half a second shows its progress on\n"
                               "standard error when that is a terminal.\n"
                               "\n"
                               "Exit status: 0 if every FILE was transformed, 1 if any was not (the\n"
                               "others are still tried), 2 for a usage error.\n"
                               "\n"
                               "This is scrambling, not encryption: anyone who knows 64 bytes of the\n"
                               "plain file can undo it.\n";

// One line on standard error; control characters of file names cannot
// break the line or drive the terminal.
void complain(const std::string &text)
{
    std::string line = std::string(kProgram) + ": ";
    for (const char c : text)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void usageError(const std::string &text)
{
    complain(text);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
}

// Standard output may be a closed pipe or a full disk.
int finishOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(std::string("write error: ") + std::strerror(errno));
        return kSomeFailed;
    }
    return kAllTransformed;
}

// The message with the system's reason for it, if there is one.
std::string withReason(const std::string &message, int error)
{
    return error == 0 ? message : message + " (" + std::strerror(error) + ")";
}

class CliReporter : public TransformReporter {
public:
    explicit CliReporter(const std::string &path)
        : m_path(path)
    {
    }
    void ReportRefusal(TransformRefusal refusal) override { ReportRefusalFor(refusal, 0); }
    void ReportRefusalFor(TransformRefusal refusal, int osError) override
    {
        complain(m_path + ": " + withReason(TransformRefusalMessage(refusal), osError));
    }

private:
    const std::string &m_path;
};

// What the window's file selection gives for a chosen path: the folder up
// to and with its last separator, empty for a bare name.
std::string WorkFolder(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A symbolic link is taken as the file it leads to, as the window takes it:
// that file is replaced and the link stays. A dangling link stays as given.
std::string LinkTarget(const std::string &path)
{
    struct stat st { };
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char *real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string target = real;
    std::free(real);
    return target;
}

bool TransformOne(const std::string &path, const KeyWorkspace &workspace)
{
    // One that came during the flush or the rename ends the program after it.
    struct TakeSignalsAfter {
        ~TakeSignalsAfter() { TakeCleanupSignals(); }
    } takeSignalsAfter;
    CliReporter reporter(path);
    try {
        // Cleared before any message about the file.
        TerminalProgress progress(path);
        const std::string target = LinkTarget(path);
        return TransformFile(target, WorkFolder(target), workspace.m_key, reporter, &progress)
            == TransformResult::Replaced;
    } catch (const FileException &e) {
        complain(path + ": "
            + (e.reason().empty() ? withReason(e.message(), e.osError())
                                  : e.message() + " (" + e.reason() + ")"));
    } catch (const std::exception &e) {
        complain(path + ": " + e.what());
    }
    return false;
}

// Wipes the password and the keys on every way out.
struct WorkspaceGuard {
    KeyWorkspace workspace {};
    WorkspaceGuard() { workspace.SetUp(); }
    ~WorkspaceGuard() { workspace.WipeSecrets(); }
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return finishOutput();
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, BRINDLEWICK_VERSION);
            return finishOutput();
        } else if (arg.starts_with("--")) {
            usageError("unrecognized option '" + std::string(arg) + "'");
            return kUsageError;
        } else {
            usageError("invalid option -- '" + std::string(arg.substr(1, 1)) + "'");
            return kUsageError;
        }
    }
    if (files.empty()) {
        usageError("missing file operand");
        return kUsageError;
    }

    WorkspaceGuard guard;
    KeyWorkspace &workspace = guard.workspace;
    switch (ReadPassword(workspace.m_szPassword)) {
    case PasswordStatus::Read:
        break;
    case PasswordStatus::NoInput:
        complain("no password given");
        return kSomeFailed;
    case PasswordStatus::Failed:
        complain(std::string("cannot read the password: ") + std::strerror(errno));
        return kSomeFailed;
    case PasswordStatus::TooLong:
        complain("the password is longer than 63 bytes; nothing was changed");
        return kSomeFailed;
    case PasswordStatus::HasNul:
        complain("the password holds a NUL byte; nothing was changed");
        return kSomeFailed;
    case PasswordStatus::Mismatch:
        complain("the two passwords differ; nothing was changed");
        return kSomeFailed;
    }
    workspace.DeriveKey();

    // An interrupted run leaves no temporary file behind. The signals are
    // held from here on, before any thread starts, and taken between buffers
    // (TerminalProgress) and between files, on this thread only.
    HoldCleanupSignals({ SIGINT, SIGTERM, SIGHUP });
    RemoveTempFilesOnSignals({ SIGINT, SIGTERM, SIGHUP });
    // Which file each name is, before any is replaced: the same file named
    // twice (a.txt ./a.txt, a hard link, a link to it) would be transformed
    // back.
    std::vector<struct stat> named(files.size());
    std::vector<bool> known(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        known[i] = stat(files[i].c_str(), &named[i]) == 0;
    int status = kAllTransformed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::size_t first = 0;
        while (first < i
            && !(known[i] && known[first] && named[i].st_dev == named[first].st_dev
                && named[i].st_ino == named[first].st_ino))
            ++first;
        if (first < i) {
            complain(files[i] + ": the same file as " + files[first] + ", skipped");
            status = kSomeFailed;
        } else if (!TransformOne(files[i], workspace)) {
            status = kSomeFailed;
        }
    }
    return status;
}
