// brindlewick-cli: transforms files in place as the window's "Encode /
// Decode" does, with the same library, keys, temporary file and messages.
//
// Options are read first (a usage error changes nothing), then the password
// once, then every file in turn; a failure is reported on standard error and
// the next file is still tried. The window's settings file is not touched.
#include "cli/FlushTogether.h"
#include "cli/NamedFiles.h"
#include "cli/PasswordInput.h"
#include "cli/ProgramStart.h"
#include "cli/Terminal.h"
#include "cli/TerminalProgress.h"
#include "coding/FileTransform.h"
#include "coding/KeyWorkspace.h"
#include "files/DisplayText.h"
#include "files/FileError.h"
#include "files/Interruption.h"
#include "files/PathParts.h"
#include "l10n/Translate.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char *kProgram = "brindlewick-cli";

enum ExitStatus {
    kAllTransformed = 0,
    kSomeFailed = 1,
    kUsageError = 2,
};

// One line on standard error; control characters of file names cannot
// break the line or drive the terminal.
void complain(const std::string &text)
{
    const std::string line = std::string(kProgram) + ": " + TerminalSafe(text) + '\n';
    std::fputs(line.c_str(), stderr);
}

void usageError(const std::string &text)
{
    complain(text);
    std::fputs((Fill(Tr("Try '%1 --help' for more information."), { kProgram }) + '\n').c_str(), stderr);
}

// Standard output may be a closed pipe or a full disk.
int finishOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(Fill(Tr("write error: %1"), { std::strerror(errno) }));
        return kSomeFailed;
    }
    return kAllTransformed;
}

// The files named, by their places among the arguments: read from the
// arguments when wanted, so that a run over many files keeps no copy of
// each name.
class FileList {
public:
    explicit FileList(const ProgramArguments &args)
        : m_args(args)
    {
    }
    void add(std::size_t argument) { m_at.push_back(static_cast<std::uint32_t>(argument)); }
    std::size_t size() const { return m_at.size(); }
    bool empty() const { return m_at.empty(); }
    std::string operator[](std::size_t i) const { return std::string(m_args[m_at[i]]); }

private:
    const ProgramArguments &m_args;
    std::vector<std::uint32_t> m_at;
};

// The files whose new contents stand under their names, one bit each by
// their place in the list: what an interrupted run names. Files are done
// in the order they were named, so that is also the order they were done.
std::vector<bool> s_changed;
std::size_t s_changedCount = 0;
// What standard error gets besides the errors: -q takes away the progress
// and the warnings, -v adds a line per file done. The last one given counts.
enum class Chatter { Quiet, Normal, Verbose };
Chatter s_chatter = Chatter::Normal;

// A warning: the file is done all the same, so -q leaves it out.
void warn(const std::string &text)
{
    if (s_chatter != Chatter::Quiet)
        complain(text);
}

// The progress line's descriptor: none under -q, so that it shows nothing
// but still ends the file on an ending signal.
int progressFd()
{
    return s_chatter == Chatter::Quiet ? -1 : kStandardError;
}

void NoteChanged(const std::string &path, std::size_t at)
{
    s_changed[at] = true;
    ++s_changedCount;
    if (s_chatter == Chatter::Verbose)
        complain(Fill(Tr("%1: done"), { path }));
}

// Said before the run ends by signal: what it changed.
void ReportInterrupted(int signal, const FileList &files)
{
    const std::string name = InterruptName(signal);
    if (s_changedCount == 0) {
        complain(Fill(Tr("ended by SIG%1; no file was changed"), { name }));
        return;
    }
    complain(Fill(TrN("ended by SIG%1; %2 of %3 file was changed:",
                      "ended by SIG%1; %2 of %3 files were changed:", files.size()),
        { name, std::to_string(s_changedCount), std::to_string(files.size()) }));
    for (std::size_t i = 0; i < files.size(); ++i)
        if (s_changed[i])
            complain(Fill(Tr("changed: %1"), { files[i] }));
}

// The message with the system's reason for it, if there is one.
std::string withReason(const std::string &message, int error)
{
    return error == 0 ? message : message + " (" + SystemErrorText(error) + ")";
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
    // The file is done all the same: a warning, not a failure of the run.
    void ReportLeftover(const Leftover &leftover) override { warn(m_path + ": " + LeftoverText(leftover)); }

private:
    const std::string &m_path;
};

// A file error's message with the reason for it: ours where we know more
// than the system's code says, else the system's.
std::string describe(const FileException &e)
{
    return e.reason().empty() ? withReason(e.message(), e.osError()) : e.message() + " (" + e.reason() + ")";
}

// An ending signal that comes meanwhile undoes the file between two
// buffers; one that comes during the flush or the rename waits for them.
// target: path's LinkTarget; at: its place in the list.
bool TransformOne(
    const std::string &path, const std::string &target, std::size_t at, const KeyWorkspace &workspace)
{
    CliReporter reporter(path);
    try {
        bool replaced = false;
        {
            // Cleared before any message about the file.
            TerminalProgress progress(path, progressFd());
            replaced = TransformFile(target, FolderPrefix(target), workspace.m_key, reporter, &progress)
                == TransformResult::Replaced;
        }
        if (replaced)
            NoteChanged(path, at);
        return replaced;
    } catch (const FileException &e) {
        complain(path + ": " + describe(e));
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

// Small files are flushed a batch at a time: each file's fsync, and then
// its folder's, is most of what a small file costs on disk, and many
// waited for together cost little more than one.
constexpr std::uint64_t kBatchFileLimit = 1024 * 1024; // larger files go one at a time
constexpr std::uint64_t kBatchBytes = 32 * 1024 * 1024; // dirty data held at once
// Measured at 10,000 files of 4 KiB on disk: 480 a file took a fifth less
// time than 32, and 2000 or 4000 no less than 480. The usual open-files
// limit (1024) leaves room for 496.
constexpr std::size_t kDefaultBatch = 512;
// What --batch takes; the open-files limit shrinks it further.
constexpr std::size_t kMaxBatch = 1000000;

// Files whose temporary file is written, in the order they were named.
class Batch {
public:
    Batch(std::size_t maxFiles, const FileList &files)
        : m_maxFiles(maxFiles)
        , m_files(files)
    {
    }

    // Whether a file of size bytes may wait in a batch at all.
    bool takes(std::uint64_t size) const { return m_maxFiles > 1 && size <= kBatchFileLimit; }

    // Room for one more file of size bytes; finishes the batch when not.
    void makeRoom(std::uint64_t size, int &status)
    {
        if (m_pending.size() >= m_maxFiles || m_bytes + size > kBatchBytes)
            finish(status);
    }

    // folder: where the file lives, which a link's may not be; at: the
    // file's place in the list.
    void add(const std::string &path, std::size_t at, std::string folder, PendingReplace pending,
        std::uint64_t size)
    {
        m_pending.push_back({ path, static_cast<std::uint32_t>(at), std::move(folder), std::move(pending) });
        m_bytes += size;
    }

    // Flushes the temporary files together and renames each over its
    // source; flushFolders() makes the renames durable, and only then is a
    // file done. A failure is told for its file, in the order the files
    // were named.
    void finish(int &status)
    {
        if (m_pending.empty() || InterruptCame() != 0) {
            undo();
            return;
        }
        std::vector<int> fds;
        for (const Entry &entry : m_pending)
            fds.push_back(entry.pending.tempFd());
        const std::vector<int> errors = FlushTogether(fds);
        // One that came during the flush ends the run before any file of
        // the batch is replaced: every one of them stays as it was.
        if (InterruptCame() != 0) {
            undo();
            return;
        }
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            // After an ending signal the files not yet renamed stay as they were.
            if (InterruptCame() != 0)
                break;
            const std::string &path = m_pending[i].path;
            try {
                for (const Leftover &leftover : m_pending[i].pending.replace(errors[i], false))
                    warn(path + ": " + LeftoverText(leftover));
                NoteChanged(path, m_pending[i].at);
                const std::string &folder = m_pending[i].folder;
                const auto [at, added] = m_seen.try_emplace(folder, m_folders.size());
                if (added)
                    m_folders.push_back({ folder, {} });
                m_folders[at->second].renamed.push_back(m_pending[i].at);
            } catch (const FileException &e) {
                complain(path + ": " + describe(e));
                status = kSomeFailed;
            } catch (const std::exception &e) {
                complain(path + ": " + e.what());
                status = kSomeFailed;
            }
            // Let go of the source and the temporary file's name now.
            m_pending[i].pending = PendingReplace();
        }
        m_pending.clear();
        m_bytes = 0;
    }

    // Lets every waiting file go as it was, its temporary file removed.
    void undo()
    {
        m_pending.clear();
        m_bytes = 0;
    }

    // Each folder a batch renamed in, once for all the batches: a
    // journalling filesystem commits every rename in it at once. A failed
    // flush is the failure of every file renamed in that folder.
    void flushFolders(int &status)
    {
        for (const Renamed &folder : m_folders) {
            try {
                FlushRenamedFile(folder.name);
            } catch (const FileException &e) {
                for (const std::uint32_t at : folder.renamed)
                    complain(m_files[at] + ": " + describe(e));
                status = kSomeFailed;
            }
        }
        m_folders.clear();
        m_seen.clear();
    }

private:
    struct Entry {
        std::string path;
        std::uint32_t at;
        std::string folder;
        PendingReplace pending;
    };
    std::size_t m_maxFiles;
    const FileList &m_files;
    std::vector<Entry> m_pending;
    std::uint64_t m_bytes = 0;
    struct Renamed {
        std::string name;
        std::vector<std::uint32_t> renamed; // the files' places in the list, in their order
    };
    std::vector<Renamed> m_folders; // renamed in, not yet flushed
    std::unordered_map<std::string, std::size_t> m_seen; // index in m_folders
};

// The file's reporter, which finishes the batch before it says anything,
// so that messages keep the order of the files.
class BatchReporter : public CliReporter {
public:
    BatchReporter(const std::string &path, Batch &batch, int &status)
        : CliReporter(path)
        , m_batch(batch)
        , m_status(status)
    {
    }
    void ReportRefusalFor(TransformRefusal refusal, int osError) override
    {
        m_batch.finish(m_status);
        CliReporter::ReportRefusalFor(refusal, osError);
    }

private:
    Batch &m_batch;
    int &m_status;
};

// TransformOne for a small file: its temporary file joins the batch.
void PrepareOne(const std::string &path, const std::string &target, std::size_t at, std::uint64_t size,
    const KeyWorkspace &workspace, Batch &batch, int &status)
{
    batch.makeRoom(size, status);
    BatchReporter reporter(path, batch, status);
    try {
        PendingReplace pending;
        TransformResult result;
        {
            TerminalProgress progress(path, progressFd());
            result = PrepareTransform(
                target, FolderPrefix(target), workspace.m_key, reporter, &progress, pending);
        }
        if (result == TransformResult::Replaced)
            batch.add(path, at, FolderOf(target), std::move(pending), size);
        else
            status = kSomeFailed;
        return;
    } catch (const FileException &e) {
        batch.finish(status);
        complain(path + ": " + describe(e));
    } catch (const std::exception &e) {
        batch.finish(status);
        complain(path + ": " + e.what());
    }
    status = kSomeFailed;
}

// The value of --batch: a whole number from 1 to kMaxBatch.
bool parseBatch(std::string_view text, std::size_t &value)
{
    if (text.empty() || text.size() > 7)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value >= 1 && value <= kMaxBatch;
}

// The value of --password-fd: a descriptor's number, digits only.
bool parseDescriptor(std::string_view text, int &value)
{
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Which of the files named are the same file as one named before them
// (a.txt ./a.txt, a hard link, a link to it), looked at before any is
// replaced, which would give it another identity: for each such file, the
// place of the first. Sorted identities, 16 bytes a file, are let go once
// they are compared; only the repeats are kept.
std::unordered_map<std::uint32_t, std::uint32_t> FindRepeats(const FileList &files)
{
    struct Seen {
        std::uint64_t index;
        std::uint32_t volume; // its place in volumes
        std::uint32_t at;
        auto operator<=>(const Seen &) const = default;
    };
    std::vector<std::uint64_t> volumes; // a few, for any number of files
    std::vector<Seen> seen;
    seen.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const NamedFile file = LookAt(files[i]);
        if (!file.known)
            continue; // the transform says why
        const std::size_t volume = static_cast<std::size_t>(
            std::find(volumes.begin(), volumes.end(), file.volume) - volumes.begin());
        if (volume == volumes.size())
            volumes.push_back(file.volume);
        seen.push_back({ file.index, static_cast<std::uint32_t>(volume), static_cast<std::uint32_t>(i) });
    }
    std::sort(seen.begin(), seen.end());
    std::unordered_map<std::uint32_t, std::uint32_t> repeats;
    for (std::size_t i = 1, first = 0; i < seen.size(); ++i) {
        if (seen[i].index == seen[first].index && seen[i].volume == seen[first].volume)
            repeats.emplace(seen[i].at, seen[first].at);
        else
            first = i;
    }
    return repeats;
}

// Whether arg is the option name, as "--name VALUE" or "--name=VALUE";
// value is then its value, and i has moved past it. A missing value is a
// usage error (failed).
bool takesValue(std::string_view name, const ProgramArguments &args, std::size_t &i, std::string_view &value,
    bool &failed)
{
    const std::string_view arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            usageError(Fill(Tr("option '%1' requires an argument"), { name }));
            failed = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    PrepareProgram();
    BindCatalogues();
    const ProgramArguments args(argc, argv);
    FileList files(args);
    std::size_t batchSize = kDefaultBatch;
    PasswordSource source;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view value;
        bool failed = false;
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            files.add(i);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (takesValue("--batch", args, i, value, failed)) {
            if (failed)
                return kUsageError;
            if (!parseBatch(value, batchSize)) {
                usageError(Fill(Tr("invalid batch size '%1'"), { value }));
                return kUsageError;
            }
        } else if (takesValue("--password-file", args, i, value, failed)
            || takesValue("--password-fd", args, i, value, failed)) {
            if (failed)
                return kUsageError;
            // Two sources would leave one of them unread, or the wrong one read.
            if (source.kind != PasswordSource::Unnamed) {
                usageError(Tr("the password's source is named twice"));
                return kUsageError;
            }
            if (arg.starts_with("--password-fd")) {
                if (!PasswordDescriptorsPassed()) {
                    usageError(Tr("option '--password-fd' is not available here; name the password's file "
                                  "with --password-file"));
                    return kUsageError;
                }
                if (!parseDescriptor(value, source.fd)) {
                    usageError(Fill(Tr("invalid file descriptor '%1'"), { value }));
                    return kUsageError;
                }
                source.kind = PasswordSource::Descriptor;
            } else {
                if (value.empty()) {
                    usageError(Tr("option '--password-file' requires a file name"));
                    return kUsageError;
                }
                source.kind = PasswordSource::File;
                source.file = value;
            }
        } else if (arg == "--verbose" || arg == "-v") {
            s_chatter = Chatter::Verbose;
        } else if (arg == "--quiet" || arg == "-q") {
            s_chatter = Chatter::Quiet;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText(), stdout);
            return finishOutput();
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, BRINDLEWICK_VERSION);
            return finishOutput();
        } else if (arg.starts_with("--")) {
            usageError(Fill(Tr("unrecognized option '%1'"), { arg }));
            return kUsageError;
        } else {
            usageError(Fill(Tr("invalid option -- '%1'"), { arg.substr(1, 1) }));
            return kUsageError;
        }
    }
    if (files.empty()) {
        usageError(Tr("missing file operand"));
        return kUsageError;
    }

    WorkspaceGuard guard;
    KeyWorkspace &workspace = guard.workspace;
    int error = 0;
    switch (ReadPasswordFrom(source, workspace.m_szPassword, error)) {
    case PasswordStatus::Read:
        break;
    case PasswordStatus::NoInput:
        complain(Fill(Tr("no password given%1"), { source.from() }));
        return kSomeFailed;
    case PasswordStatus::Failed:
        complain(Fill(Tr("cannot read the password%1: %2"), { source.from(), SystemErrorText(error) }));
        return kSomeFailed;
    case PasswordStatus::Background:
        complain(Tr("cannot ask for the password in the background; run it in the foreground, or name the "
                    "password's source with --password-file or --password-fd"));
        return kSomeFailed;
    case PasswordStatus::NoTerminal:
        complain(Fill(Tr("cannot open the terminal to ask for the password (%1); name its source with "
                         "--password-file or --password-fd"),
            { SystemErrorText(error) }));
        return kSomeFailed;
    case PasswordStatus::TooLong:
        complain(Tr("the password is longer than 63 bytes; nothing was changed"));
        return kSomeFailed;
    case PasswordStatus::HasNul:
        complain(Tr("the password holds a NUL byte; nothing was changed"));
        return kSomeFailed;
    case PasswordStatus::Mismatch:
        complain(Tr("the two passwords differ; nothing was changed"));
        return kSomeFailed;
    }
    workspace.DeriveKey();

    // An interrupted run leaves no temporary file behind and says what it
    // changed. The signals are held from here on, before any thread starts,
    // and taken on this thread: between buffers (TerminalProgress), after a
    // batch's flush and between files.
    HoldInterrupts();
    // Which file each name is, before any is replaced: the same file named
    // twice would be transformed back.
    const std::unordered_map<std::uint32_t, std::uint32_t> repeats = FindRepeats(files);
    s_changed.assign(files.size(), false);
    int status = kAllTransformed;
    // Each waiting file holds two descriptors: stay well inside the limit.
    if (const std::size_t limit = OpenFilesLimit(); limit != 0) {
        const std::size_t room = limit > 32 ? (limit - 32) / 2 : 1;
        batchSize = std::max<std::size_t>(1, std::min(batchSize, room));
    }
    Batch batch(batchSize, files);
    // Asked once per filesystem: files on one we do not know go one at a time.
    std::unordered_map<std::uint64_t, bool> batchesSafe;
    const auto batchesSafeFor = [&](const NamedFile &file, const std::string &path) {
        const auto [at, added] = batchesSafe.try_emplace(file.volume, false);
        if (added)
            at->second = BatchesKnownSafeAt(path);
        return at->second;
    };
    for (std::size_t i = 0; i < files.size() && InterruptCame() == 0; ++i) {
        const std::string path = files[i];
        if (const auto repeat = repeats.find(static_cast<std::uint32_t>(i)); repeat != repeats.end()) {
            batch.finish(status);
            complain(Fill(Tr("%1: the same file as %2, skipped"), { path, files[repeat->second] }));
            status = kSomeFailed;
            continue;
        }
        std::string target;
        const NamedFile file = LookAtTarget(path, target);
        if (file.known && file.regular && batch.takes(file.size) && batchesSafeFor(file, path)) {
            PrepareOne(path, target, i, file.size, workspace, batch, status);
        } else {
            batch.finish(status);
            if (!TransformOne(path, target, i, workspace))
                status = kSomeFailed;
        }
    }
    batch.finish(status);
    // What was renamed is made durable before it is named, on a signal too.
    batch.flushFolders(status);
    // A message that could not be written is a failure of the run.
    if (std::ferror(stderr))
        status = kSomeFailed;
    if (const int signal = InterruptCame()) {
        ReportInterrupted(signal, files);
        EndByInterrupt(signal);
    }
    return status;
}
