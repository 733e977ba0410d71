// Every way a transform can fail, as one table: what is set up, what the
// user is told, and what is left on disk. Each case runs in a fresh folder.
#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "tests/support/Processes.h"
#include "tests/support/RecordingIo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs one file transform per table row and compares the reported outcome and the files on disk
// with what the row expects. A row's setup fills a fresh Case, the shared state of that run; the
// transform then runs either in process, with injected faults and a hook during the copy, or
// through a helper program whose one line of output is parsed. Both ways end in the same Outcome,
// so one test body serves all rows. That body needs its order: setup, a snapshot of the folder,
// the run, the comparisons, and last the row's own check.
const char kOpenSourceText[] = "Cannot open source file! Try to browse it again!";
const char kCreateTempText[] = "Cannot create temp file! Maybe there's not enough free space!";
const char kPassword[] = "outcome table";

// What the user sees at the end of the action.
struct Outcome {
    enum Kind {
        Replaced,
        Refused, // one of the transform's own messages
        FileError, // a file-error message
        Other, // anything else (a helper that said nothing, say)
    };
    // Stays Other when a run gives no clear result. No row expects that kind, so such a run fails
    // the comparison instead of passing by default.
    Kind kind = Other;
    FileCause cause = FileCause::Generic;
    std::string message;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    // Indexed by Kind, so the order has to follow the enum: Refused is 1 and prints "refused". A
    // new kind needs its text at the same position.
    static const char *const kinds[] = { "replaced", "refused", "file error", "other" };
    return os << kinds[o.kind] << " \"" << o.message << "\"";
}

// How the transform is run.
enum class Runner {
    InProcess, // with a recording seam that can inject errors
    AsUser, // the helper program as user nobody (setpriv) when we are root
    Strace, // the helper program under strace, which injects real errors
};

enum class SourceLeft {
    Unchanged, // the plain contents
    Transformed, // the coded contents
    Absent,
    Checked, // by the case's own check
};

// Whatever the outcome, the run leaves no file of its own behind: every
// name in the folder afterwards was there before the run (or is one the
// case keeps). This says what is at "NetTemp.dat" itself.
enum class TempLeft {
    Absent,
    Checked, // by the case's own check (something stood there before)
};

// Everything one run needs, changed by the row's setup and read by the runner and the checks. The
// declaration order matters: work is built from root, and source from work. Members are destroyed
// in reverse, so the writer, the flags, the mount and the locks are gone before root is.
struct Case {
    TempFolder root;
    std::string work = root.file("work"); // the folder of the source
    std::string source = work + "/data.bin";
    // 307,207 bytes. The odd length means the last block is a partial one for any even block size.
    std::string plain = PatternBytes(300 * 1024 + 7, 5); // more than one buffer
    // Owner of the files for cases run as another user.
    uid_t uid = IsRoot() ? 65534 : getuid();
    gid_t gid = IsRoot() ? 65534 : getgid();

    // Asked about the I/O calls of an in-process run. The helper is another process and does not
    // see it; rows for strace use straceArgs instead.
    std::function<IoFault(const IoCall &)> fault;
    // A plain function pointer, so the lambda given here cannot capture; whatever it needs or must
    // keep alive goes through the Case it is passed. Used by the in-process runner only.
    void (*during)(Case &) = nullptr; // run after the first buffer
    std::vector<std::string> straceArgs;

    // Files that must still hold these contents at the end.
    std::map<std::string, std::string> kept;
    // Held until the Case ends, so a lock taken in setup still stands while the transform runs.
    std::vector<std::unique_ptr<ChildLock>> locks;
    std::unique_ptr<ScopedTmpfs> tmpfs;
    std::unique_ptr<ScopedFileFlags> flags;
    std::unique_ptr<Child> writer;

    // The work folder the transform is given (the temporary file's).
    std::string workFolder;
    // Ends in a slash in both cases, so a file name can be appended directly. A setup that sets
    // workFolder has to add the slash itself.
    std::string folder() const { return workFolder.empty() ? work + "/" : workFolder; }
    int writes = 0; // counted in process
    // In the source's folder even when workFolder points elsewhere.
    std::string temp() const { return work + "/NetTemp.dat"; }
    void writeSource() const { WriteFile(source, plain); }
    // Writes a file and records what it must hold after the run. Where the file already exists
    // under another name, or is moved later, the rows edit kept by hand instead.
    void keep(const std::string &path, const std::string &contents)
    {
        WriteFile(path, contents);
        kept[path] = contents;
    }
    // An empty string, or why the lock could not be taken.
    std::string lock(const std::string &path, ChildLock::Kind kind)
    {
        // Stored before it is asked whether it is held, so the lock lives on in the Case after
        // this call returns.
        locks.push_back(std::make_unique<ChildLock>(path, kind));
        return locks.back()->held() ? std::string() : locks.back()->error();
    }
    // Changes a symlink itself, not its target. Without root, uid and gid are the caller's own, so
    // the call asks for no real change. A failed ASSERT here only leaves this function; the test
    // body stops on it after setup.
    void giveToUser(const std::string &path) const { ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path; }
};

using Setup = std::string (*)(Case &); // returns why the case cannot run here, or ""
using Check = void (*)(const Case &);

// One row of the table. Members left out take these defaults, which describe an in-process run
// that replaces the file but leaves the source Unchanged, so a row that expects success has to set
// source to Transformed. setup is called without a null test and must be given; check may stay
// null.
struct FailureCase {
    const char *name;
    Runner runner = Runner::InProcess;
    Setup setup = nullptr;
    Outcome::Kind kind = Outcome::Replaced;
    const char *refusal = nullptr; // for Refused
    FileCause cause = FileCause::Generic; // for FileError
    bool namesTemp = false; // %1 is the temporary file's path
    SourceLeft source = SourceLeft::Unchanged;
    TempLeft temp = TempLeft::Absent;
    Check check = nullptr;
    // Of use for in-process rows only: with the helper, Case::writes stays 0 whatever was written.
    bool refusedBeforeCopying = false; // in process: not one byte was written
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

// Empty when running as root, else the reason to skip. Setups return it before they touch anything
// that needs the privilege.
std::string needsRoot(const char *what)
{
    return IsRoot() ? std::string() : std::string("needs root: ") + what;
}

// Mounts over the work folder itself, so the source must be written afterwards: a file made
// earlier would be hidden under the mount. Returns the reason to skip if the mount fails.
std::string mountTmpfs(Case &c, const char *options)
{
    if (const std::string reason = needsRoot("mounting a small tmpfs"); !reason.empty())
        return reason;
    c.tmpfs = std::make_unique<ScopedTmpfs>(c.work, options);
    return c.tmpfs->mounted() ? std::string() : c.tmpfs->error() + " (not possible here)";
}

// Needs the source to be there with its final contents, since an immutable file cannot be written
// again, even by root. The flags stay set as long as the Case holds the object.
std::string setFlags(Case &c, int flags)
{
    if (const std::string reason = needsRoot("setting the immutable or append-only attribute");
        !reason.empty())
        return reason;
    c.flags = std::make_unique<ScopedFileFlags>(c.source, flags);
    return c.flags->set() ? std::string() : c.flags->error() + " (filesystem of $TMPDIR does not support it)";
}

std::string setFolderFlags(Case &c, int flags)
{
    if (const std::string reason = needsRoot("setting the immutable or append-only attribute");
        !reason.empty())
        return reason;
    c.flags = std::make_unique<ScopedFileFlags>(c.work, flags);
    return c.flags->set() ? std::string() : c.flags->error() + " (filesystem of $TMPDIR does not support it)";
}

// Fails the nth call of op on path with error.
std::function<IoFault(const IoCall &)> failNth(IoOp op, std::string path, int nth, IoFault fault)
{
    // The count lives in the closure, so a copy of the function carries its own count from then
    // on. With nth 2, the first matching call goes through, the second gets the fault, and the
    // third goes through again.
    return [=, seen = 0](const IoCall &call) mutable {
        // The order of the tests matters: seen grows only after op and path have matched, so calls
        // on other files do not use up the count.
        if (call.op == op && call.path == path && ++seen == nth)
            return fault;
        return IoFault {};
    };
}

bool isSymlink(const std::string &path)
{
    // lstat looks at the link itself; stat would follow it and report the target, or fail on a
    // dangling one. A missing path gives false.
    struct stat st { };
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string fileAt(const std::string &path)
{
    // The marker makes a missing file show up as a failed comparison with a readable text, with no
    // attempt to read it.
    return Exists(path) ? ReadFile(path) : std::string("<absent>");
}

const FailureCase kCases[] = {
    // Refused before anything is written.
    { .name = "MissingSource",
        .setup = [](Case &) { return std::string(); },
        .kind = Outcome::Refused,
        .refusal = kOpenSourceText,
        .source = SourceLeft::Absent },
    { .name = "SourceIsASymlink",
        .setup =
            [](Case &c) {
                // Recorded in kept, so a transform that followed the link and changed the target
                // would fail even though the link still stands.
                c.keep(c.work + "/target.bin", c.plain);
                EXPECT_EQ(symlink("target.bin", c.source.c_str()), 0);
                return std::string();
            },
        .kind = Outcome::Refused,
        .refusal = kOpenSourceText,
        .source = SourceLeft::Checked,
        .check = [](const Case &c) { EXPECT_TRUE(isSymlink(c.source)); } },
    { .name = "SourceIsAFifo",
        .setup =
            [](Case &c) {
                // Nobody writes to this FIFO. An ordinary blocking open for reading waits for a
                // writer, so a transform that used one would hang here instead of refusing.
                EXPECT_EQ(mkfifo(c.source.c_str(), 0600), 0);
                return std::string();
            },
        .kind = Outcome::Refused,
        .refusal = kOpenSourceText,
        .source = SourceLeft::Checked },
    { .name = "SourceFlockedByAnotherProcess",
        .setup =
            [](Case &c) {
                c.writeSource();
                return c.lock(c.source, ChildLock::Flock);
            },
        .kind = Outcome::Refused,
        .refusal = kOpenSourceText },
    { .name = "SourceRecordLockedByAnotherProcess",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Linux keeps flock locks and fcntl record locks apart, and on a local file
                // neither shows up when the other is tried. Hence a row for each.
                return c.lock(c.source, ChildLock::RecordLock);
            },
        .kind = Outcome::Refused,
        .refusal = kOpenSourceText },
    { .name = "FolderNotWritable",
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                c.writeSource();
                c.giveToUser(c.source);
                c.giveToUser(c.work);
                // Comes last, because without root the earlier steps need write access to the
                // folder. Root is not held back by these bits, which is why the row runs as a
                // user.
                EXPECT_EQ(chmod(c.work.c_str(), 0555), 0);
                return std::string();
            },
        .kind = Outcome::Refused,
        .refusal = kCreateTempText },
    { .name = "SourceOpenForWritingByAnotherProcess",
        .setup =
            [](Case &c) {
                c.writeSource();
                return c.lock(c.source, ChildLock::OpenForWriting);
            },
        .kind = Outcome::Refused,
        .refusal = kOpenSourceText },
    { .name = "NoFreeInodes",
        .setup =
            [](Case &c) {
                // Eight inodes in all, and the source gets its own before the fillers start. The
                // 16 tries are more than can succeed, so the loop ends on a failed open. The
                // fillers exist before the folder snapshot and do not count as leftovers.
                if (std::string reason = mountTmpfs(c, "size=4m,nr_inodes=8,mode=0755"); !reason.empty())
                    return reason;
                c.writeSource();
                // Take every inode that is left.
                for (int i = 0; i < 16; ++i) {
                    const int fd = open(c.folder().append("filler" + std::to_string(i)).c_str(),
                        O_CREAT | O_EXCL | O_WRONLY, 0600);
                    if (fd < 0)
                        break;
                    close(fd);
                }
                return std::string();
            },
        .kind = Outcome::Refused,
        .refusal = kCreateTempText },

    // Whatever stands at NetTemp.dat is left alone: the temporary file gets a
    // name of its own.
    { .name = "SourceNamedNetTempDat",
        .setup =
            [](Case &c) {
                // The path must change before writeSource, which writes to whatever source names
                // at that moment.
                c.source = c.temp();
                c.writeSource();
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked }, // it is the source
    { .name = "HardLinkToTheSourceAtNetTempDat",
        .setup =
            [](Case &c) {
                c.writeSource();
                EXPECT_EQ(link(c.source.c_str(), c.temp().c_str()), 0);
                c.kept[c.temp()] = c.plain; // the old file, under its other name
                return std::string();
            },
        // The other name would keep the plain contents: refused.
        .kind = Outcome::FileError,
        .cause = FileCause::OtherNames,
        .temp = TempLeft::Checked,
        .refusedBeforeCopying = true },
    { .name = "FolderAtNetTempDat",
        .setup =
            [](Case &c) {
                c.writeSource();
                EXPECT_EQ(mkdir(c.temp().c_str(), 0755), 0);
                // With a file inside, the folder can be neither removed by a plain rmdir nor
                // replaced by a rename. The kept entry shows that its contents were not touched
                // either.
                c.keep(c.temp() + "/inside", "inside");
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked },
    { .name = "LeftoverNetTempDatHeldByAnotherProcess",
        .setup =
            [](Case &c) {
                c.writeSource();
                c.keep(c.temp(), "held leftover");
                return c.lock(c.temp(), ChildLock::Flock);
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked },
    { .name = "LeftoverNetTempDatIsLeftAlone",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Twice the source's length and a different pattern: 614,414 bytes against
                // 307,207. Overwriting it with the coded data or cutting it short would both show
                // in the comparison.
                c.keep(c.temp(), PatternBytes(c.plain.size() * 2, 9));
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked },
    { .name = "SymlinkAtNetTempDat",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Lies in root, outside the work folder, so the scan for leftovers does not cover
                // it. The kept entry is what catches a write through the link.
                c.keep(c.root.file("victim"), "victim contents");
                EXPECT_EQ(symlink(c.root.file("victim").c_str(), c.temp().c_str()), 0);
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked,
        .check = [](const Case &c) { EXPECT_TRUE(isSymlink(c.temp())); } },
    { .name = "DanglingSymlinkAtNetTempDat",
        .setup =
            [](Case &c) {
                c.writeSource();
                // The target does not exist. An open with O_CREAT but without O_EXCL would follow
                // the link and create it, and the check below looks for exactly that file.
                EXPECT_EQ(symlink(c.root.file("made-through-link").c_str(), c.temp().c_str()), 0);
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked,
        .check =
            [](const Case &c) {
                EXPECT_TRUE(isSymlink(c.temp()));
                EXPECT_FALSE(Exists(c.root.file("made-through-link")));
            } },
    { .name = "HardLinkAtNetTempDat",
        .setup =
            [](Case &c) {
                c.writeSource();
                c.keep(c.work + "/victim", "victim contents");
                EXPECT_EQ(link((c.work + "/victim").c_str(), c.temp().c_str()), 0);
                // Entered by hand because link has already given this name the contents. Both
                // names are compared afterwards.
                c.kept[c.temp()] = "victim contents";
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked,
        .check =
            [](const Case &c) {
                struct stat st { };
                ASSERT_EQ(stat((c.work + "/victim").c_str(), &st), 0);
                // Removing or replacing NetTemp.dat would leave the victim's contents intact but
                // drop the count to 1, which comparing contents alone would miss if the new file
                // held the same bytes.
                EXPECT_EQ(st.st_nlink, 2u);
            } },
    { .name = "FifoAtNetTempDat",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Opening it for writing without a reader would block, so the transform must get
                // by without such an open.
                EXPECT_EQ(mkfifo(c.temp().c_str(), 0666), 0);
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .temp = TempLeft::Checked,
        .check =
            [](const Case &c) {
                struct stat st { };
                ASSERT_EQ(lstat(c.temp().c_str(), &st), 0);
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
            } },

    // The new file takes the source's access, never more.
    { .name = "OwnerGroupAndModeAreCopied",
        .setup =
            [](Case &c) {
                if (std::string reason = needsRoot("a source owned by someone else"); !reason.empty())
                    return reason;
                c.writeSource();
                EXPECT_EQ(chown(c.source.c_str(), 65534, 65534), 0);
                // After the chown, which may clear set-user-id and set-group-id bits. 02640 is
                // set-group-id, read and write for the owner, read for the group, nothing for
                // others.
                EXPECT_EQ(chmod(c.source.c_str(), 02640), 0);
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .check =
            [](const Case &c) {
                struct stat st { };
                ASSERT_EQ(stat(c.source.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, 65534u);
                EXPECT_EQ(st.st_gid, 65534u);
                // The mask drops the file type bits but keeps the special bits, so a lost
                // set-group-id shows as 0640.
                EXPECT_EQ(st.st_mode & 07777, 02640u);
            } },
    // The group would lose its share of the file: refused.
    { .name = "GroupWithAccessThatCannotBeGivenIsRefused",
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                if (std::string reason = needsRoot("a source in a group the user is not in"); !reason.empty())
                    return reason;
                c.writeSource();
                c.giveToUser(c.work);
                // Group 0 is one the helper cannot hand out: it runs as uid 65534 with its extra
                // groups cleared. In 02664 the group may write while others may only read, so a
                // new file in another group would take that write access away.
                EXPECT_EQ(chown(c.source.c_str(), c.uid, 0), 0);
                EXPECT_EQ(chmod(c.source.c_str(), 02664), 0);
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied,
        .check =
            [](const Case &c) {
                struct stat st { };
                ASSERT_EQ(stat(c.source.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, c.uid);
                EXPECT_EQ(st.st_gid, 0u);
                EXPECT_EQ(st.st_mode & 07777, 02664u);
            } },
    // A group without access loses nothing: the new file gets the user's.
    { .name = "GroupWithoutAccessThatCannotBeGivenGetsNoMoreThanOthers",
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                if (std::string reason = needsRoot("a source in a group the user is not in"); !reason.empty())
                    return reason;
                c.writeSource();
                c.giveToUser(c.work);
                EXPECT_EQ(chown(c.source.c_str(), c.uid, 0), 0);
                // 02604 gives the group nothing, though others may read. The new file must keep
                // that middle 0 for its new group and lose the leading 2, which makes 0604.
                EXPECT_EQ(chmod(c.source.c_str(), 02604), 0);
                return std::string();
            },
        .source = SourceLeft::Transformed,
        .check =
            [](const Case &c) {
                struct stat st { };
                ASSERT_EQ(stat(c.source.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, c.uid);
                EXPECT_NE(st.st_gid, 0u);
                // No set-group-id on a group we could not give.
                EXPECT_EQ(st.st_mode & 07777, 0604u);
            } },

    { .name = "SourceOfAnotherOwnerWritableByAllAsUser",
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                if (std::string reason = needsRoot("a source owned by someone else"); !reason.empty())
                    return reason;
                c.writeSource();
                // All may write to the source and the user owns the folder, so neither the mode
                // bits nor the rename stands in the way. What is left to refuse on is the owner.
                EXPECT_EQ(chmod(c.source.c_str(), 0666), 0);
                c.giveToUser(c.work);
                return std::string();
            },
        // The new file would be the user's, and the owner's no more.
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied },

    // Not replaced, refused before the first block: nothing is left.
    { .name = "ReadOnlySourceByModeBits",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Root is normally not stopped by mode bits. When the tests run as root, the
                // refusal therefore has to come from looking at the bits, not from an open that
                // fails.
                EXPECT_EQ(chmod(c.source.c_str(), 0444), 0);
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied,
        .refusedBeforeCopying = true },
    { .name = "ReadOnlySourceAsUser",
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                c.writeSource();
                c.giveToUser(c.source);
                c.giveToUser(c.work);
                EXPECT_EQ(chmod(c.source.c_str(), 0444), 0);
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied },
    { .name = "SourceOfAnotherOwnerAsUser",
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                if (std::string reason = needsRoot("a source owned by someone else"); !reason.empty())
                    return reason;
                // Writable by its owner only, in a folder the user may write to.
                c.writeSource();
                // Compare the row with mode 0666 above: here the user has no write permission on
                // the file either, though the folder would allow the rename.
                EXPECT_EQ(chmod(c.source.c_str(), 0644), 0);
                c.giveToUser(c.work);
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied },
    { .name = "SourceFolderRefusesTheRenameAsUser", // the work folder elsewhere takes the temporary file
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                c.writeSource();
                c.giveToUser(c.source);
                c.giveToUser(c.work);
                // The temporary file can be made here, so the trouble comes only when it has to
                // move into the source's folder. The general scan for leftovers lists c.work
                // alone, hence this row's own look into the other folder.
                c.workFolder = c.root.file("elsewhere") + "/";
                EXPECT_EQ(mkdir(c.workFolder.c_str(), 0755), 0);
                c.giveToUser(c.workFolder);
                EXPECT_EQ(chmod(c.work.c_str(), 0555), 0);
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied,
        .check
        = [](const Case &c) { EXPECT_TRUE(NamesIn(c.workFolder).empty()) << "a temporary file was left"; } },
    { .name = "SourceOfAnotherOwnerInAStickyFolderAsUser", // as in /tmp: the rename is not allowed
        .runner = Runner::AsUser,
        .setup =
            [](Case &c) {
                if (std::string reason = needsRoot("a source owned by someone else"); !reason.empty())
                    return reason;
                c.writeSource();
                EXPECT_EQ(chmod(c.source.c_str(), 0666), 0);
                // In a sticky folder a name may be renamed or removed only by the owner of the
                // file, the owner of the folder, or root. Nothing is given to the user here, so
                // root owns both.
                EXPECT_EQ(chmod(c.work.c_str(), 01777), 0);
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied },
    { .name = "ImmutableSource",
        .setup =
            [](Case &c) {
                c.writeSource();
                // The attribute is set after the source is written, and it binds root too, unlike
                // mode bits.
                return setFlags(c, FS_IMMUTABLE_FL);
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied,
        .refusedBeforeCopying = true },
    { .name = "AppendOnlySource",
        .setup =
            [](Case &c) {
                c.writeSource();
                // An append-only file can still grow at its end, but its name cannot be removed or
                // replaced by a rename.
                return setFlags(c, FS_APPEND_FL);
            },
        .kind = Outcome::FileError,
        .cause = FileCause::AccessDenied,
        .refusedBeforeCopying = true },
    // A folder that keeps every name made in it: the copy could neither be
    // renamed over the source nor removed again, so nothing is made at all.
    { .name = "AppendOnlyFolder",
        .setup =
            [](Case &c) {
                c.writeSource();
                return setFolderFlags(c, FS_APPEND_FL);
            },
        .kind = Outcome::FileError,
        .cause = FileCause::FolderKeepsFiles,
        .refusedBeforeCopying = true },
    { .name = "ImmutableFolder",
        .setup =
            [](Case &c) {
                c.writeSource();
                return setFolderFlags(c, FS_IMMUTABLE_FL);
            },
        .kind = Outcome::FileError,
        .cause = FileCause::FolderKeepsFiles,
        .refusedBeforeCopying = true },
    { .name = "SourceRecordLockedDuringTheTransform",
        .setup =
            [](Case &c) {
                c.writeSource();
                // A read lock: opening for writing would break our lease first.
                c.during = [](Case &c) { EXPECT_EQ(c.lock(c.source, ChildLock::ReadRecordLock), ""); };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::SharingViolation },
    { .name = "SourceNameTakenByAnotherFileDuringTheTransform",
        .setup =
            [](Case &c) {
                c.writeSource();
                c.during = [](Case &c) {
                    c.keep(c.work + "/other", "other file");
                    // The path now leads to another inode, while the transform works on the old
                    // one. Going on with the replacement would destroy a file it has not read.
                    EXPECT_EQ(rename((c.work + "/other").c_str(), c.source.c_str()), 0);
                    // The name is gone after the rename, so its entry moves to the source's path.
                    // That entry also does the checking of the source, which is why the row says
                    // Checked.
                    c.kept.erase(c.work + "/other");
                    c.kept[c.source] = "other file";
                };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::SharingViolation,
        .source = SourceLeft::Checked },
    { .name = "SourceRemovedDuringTheTransform",
        .setup =
            [](Case &c) {
                c.writeSource();
                c.during = [](Case &c) { EXPECT_EQ(unlink(c.source.c_str()), 0); };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::SharingViolation, // its change time moved
        .source = SourceLeft::Absent },
    { .name = "SourceOpenedForWritingDuringTheTransform",
        .setup =
            [](Case &c) {
                c.writeSource();
                // The child is stored in the Case because it outlives this call. Waiting for it to
                // exit here would never end: its open is held up by the lease, and the transform
                // cannot let go before this hook returns.
                c.during = [](Case &c) {
                    // Its open waits for our lease until we let go of it.
                    c.writer = std::make_unique<Child>(
                        std::vector<std::string> { "/bin/sh", "-c", "printf appended >> \"$0\"", c.source });
                    EXPECT_TRUE(WaitForLeaseBreak(c.source)) << "the writer's open did not break the lease";
                };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::SharingViolation,
        .source = SourceLeft::Checked,
        .check =
            [](const Case &c) {
                // Only now can the writer finish, since the transform has returned and given up
                // its lease. Waiting first also makes sure the appended bytes are there before the
                // file is read.
                const int status = c.writer->wait();
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                EXPECT_TRUE(fileAt(c.source) == c.plain + "appended") << "the writer's bytes were lost";
            } },
    { .name = "NetTempDatTakenByAnotherFileDuringTheTransform",
        .setup =
            [](Case &c) {
                c.writeSource();
                c.during = [](Case &c) {
                    c.keep(c.work + "/decoy", "decoy");
                    // Puts the decoy's inode at the name where the transform's own temporary file
                    // stands. The decoy must survive, so its kept entry moves along with it.
                    EXPECT_EQ(rename((c.work + "/decoy").c_str(), c.temp().c_str()), 0);
                    c.kept.erase(c.work + "/decoy");
                    c.kept[c.temp()] = "decoy";
                };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::SharingViolation,
        .temp = TempLeft::Checked },

    // Failures while the data is copied: a partial temporary file.
    { .name = "DiskFull",
        .setup =
            [](Case &c) {
                // The mount comes first, so that the source is written into the small filesystem.
                // Its 512 KiB hold the 400 KiB source and leave at most 112 KiB, so the copy runs
                // out of room partway.
                if (std::string reason = mountTmpfs(c, "size=512k,nr_inodes=64,mode=0755"); !reason.empty())
                    return reason;
                c.plain = PatternBytes(400 * 1024, 6); // fits once, not twice
                c.writeSource();
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::DiskFull,
        .namesTemp = true },
    { .name = "WriteStoresNothing",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Unlike the rows with EIO, this fault gives no error number: the write just
                // stores nothing, and has to be reported as a full disk.
                c.fault = failNth(IoOp::Write, c.temp(), 1, IoFault { .storeNothing = true });
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::DiskFull,
        .namesTemp = true },
    { .name = "EioOnARead",
        .setup =
            [](Case &c) {
                c.writeSource();
                // The first read succeeds, so some data has been taken in when the error comes.
                // The failing file is the source, so namesTemp stays false and the expected
                // message is built with an empty path.
                c.fault = failNth(IoOp::Read, c.source, 2, IoFault { EIO });
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::HardIO },
    { .name = "EioOnAWrite",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Here the temporary file is the one that fails, and the message has to name it.
                // The source must still be Unchanged, with one write already done.
                c.fault = failNth(IoOp::Write, c.temp(), 2, IoFault { EIO });
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::HardIO,
        .namesTemp = true },
    { .name = "EioOnTheFlush",
        .setup =
            [](Case &c) {
                c.writeSource();
                // By the flush all data has been written. The source must still hold the old
                // contents, so the flush has to come before the replacement.
                c.fault = failNth(IoOp::Fsync, c.temp(), 1, IoFault { EIO });
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::HardIO,
        .namesTemp = true },
    { .name = "SourceOf4GiB",
        .setup =
            [](Case &c) {
                c.writeSource();
                // Extends the file with a hole, so little disk space is used. 1 << 32 is
                // 4,294,967,296, one more than an unsigned 32-bit number can hold; the shift is
                // done in 64 bits because it would overflow an int.
                if (truncate(c.source.c_str(), std::int64_t(1) << 32) != 0)
                    return std::string("cannot make a sparse 4 GiB file in $TMPDIR: ") + std::strerror(errno);
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::EndOfFile,
        .source = SourceLeft::Checked,
        .check =
            [](const Case &c) {
                struct stat st { };
                ASSERT_EQ(stat(c.source.c_str(), &st), 0);
                EXPECT_EQ(st.st_size, std::int64_t(1) << 32);
                // Checks the size and the first 307,207 bytes, the part writeSource filled,
                // instead of reading 4 GiB into memory.
                std::string head(c.plain.size(), '\0');
                const int fd = open(c.source.c_str(), O_RDONLY);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(read(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
                close(fd);
                EXPECT_TRUE(head == c.plain);
            } },

    // The same errors made by the kernel's side, through strace.
    { .name = "RealEioOnARead",
        .runner = Runner::Strace,
        .setup =
            [](Case &c) {
                c.writeSource();
                // -P limits tracing to calls on the source, so reads of libraries and other files
                // do not count, and when=2 picks the second of the rest. This matches the
                // in-process row, which fails the second read.
                c.straceArgs = { "-P", c.source, "-e", "trace=read", "-e", "inject=read:error=EIO:when=2" };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::HardIO },
    { .name = "RealEioOnAWrite",
        .runner = Runner::Strace,
        .setup =
            [](Case &c) {
                c.writeSource();
                c.straceArgs = { "-P", c.temp(), "-e", "trace=write", "-e", "inject=write:error=EIO:when=2" };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::HardIO,
        .namesTemp = true },
    { .name = "RealEioOnTheFlush",
        .runner = Runner::Strace,
        .setup =
            [](Case &c) {
                c.writeSource();
                // Without a when, each fsync on this path fails, not just one.
                c.straceArgs = { "-P", c.temp(), "-e", "trace=fsync", "-e", "inject=fsync:error=EIO" };
                return std::string();
            },
        .kind = Outcome::FileError,
        .cause = FileCause::HardIO,
        .namesTemp = true },
};

// Turns the transform's progress reports into the one call of Case::during, which lets a row
// interfere while the copy is under way.
class CallDuring : public TransformProgress {
public:
    explicit CallDuring(Case &c)
        : m_case(c)
    {
    }
    bool OnProgress(std::uint64_t, std::uint64_t) override
    {
        if (m_case.during && !m_called) {
            // Set before the hook runs, so later reports do not repeat it. A second run would, for
            // example, try to remove a source that is already gone.
            m_called = true;
            m_case.during(m_case);
        }
        return true;
    }

private:
    Case &m_case;
    bool m_called = false;
};

class Refusals : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override
    {
        // Keeps the text, not the code, because the table compares messages and fromHelper yields
        // text as well. Each report adds an entry, so too many can be told from one.
        said.push_back(TransformRefusalMessage(refusal));
    }
    std::vector<std::string> said;
};

Outcome runInProcess(Case &c)
{
    RecordingIo io;
    io.fault = c.fault;
    io.after
        = [&c](const IoCall &call, long) { c.writes += call.op == IoOp::Write && !IsLockPath(call.path); };
    ScopedSysIo scoped(io);
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(kPassword);
    ws.DeriveKey();
    Refusals reporter;
    CallDuring progress(c);
    Outcome outcome;
    try {
        const TransformResult result = TransformFile(c.source, c.folder(), ws.m_key, reporter, &progress);
        if (result == TransformResult::Replaced && reporter.said.empty())
            outcome.kind = Outcome::Replaced;
        else if (result == TransformResult::Refused && reporter.said.size() == 1)
            outcome = { Outcome::Refused, FileCause::Generic, reporter.said[0] };
    } catch (const FileException &e) {
        outcome = { Outcome::FileError, e.cause(), e.message() };
    }
    return outcome;
}

// Reads the helper's one line (see TransformHelper.cpp).
Outcome fromHelper(const std::string &output)
{
    Outcome outcome;
    // Kept as it came, so that a line of unknown form stays Other and is printed in full by the
    // failed comparison.
    outcome.message = output;
    if (output == "replaced\n") {
        outcome = { Outcome::Replaced, FileCause::Generic, "" };
    } else if (output.rfind("refused ", 0) == 0) {
        const int refusal = std::stoi(output.substr(8));
        outcome = { Outcome::Refused, FileCause::Generic,
            TransformRefusalMessage(static_cast<TransformRefusal>(refusal)) };
    } else if (output.rfind("error ", 0) == 0) {
        const auto tab = output.find('\t');
        // stoi stops at the first character that is not a digit. From "error 3\ttext\n" it takes
        // 3, and the message becomes "text" once the newline is cut off.
        const int cause = std::stoi(output.substr(6));
        std::string message = output.substr(tab + 1);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        outcome = { Outcome::FileError, static_cast<FileCause>(cause), message };
    }
    return outcome;
}

class FailureOutcomeTest : public ::testing::TestWithParam<FailureCase> {
protected:
    // The helper, where another user can run it.
    std::string helperFor(Case &c)
    {
        // Beside the work folder, not in it, so the copy does not turn up in the scan for
        // leftovers. The root folder, bin and the helper all need their bits opened: another user
        // must pass through both folders to run the file.
        const std::string bin = c.root.file("bin");
        std::filesystem::create_directory(bin);
        std::filesystem::copy_file(BRINDLEWICK_TRANSFORM_HELPER, bin + "/helper");
        chmod(c.root.path().c_str(), 0755);
        chmod(bin.c_str(), 0755);
        chmod((bin + "/helper").c_str(), 0755);
        return bin + "/helper";
    }

    // An empty string, or why the runner cannot work here.
    std::string runnerMissing(Runner runner)
    {
        // setpriv is needed only to step down from root. Without root the helper simply runs as
        // the current user.
        if (runner == Runner::AsUser && IsRoot() && FindProgram("setpriv").empty())
            return "setpriv (util-linux) is not installed; cannot run as user nobody";
        if (runner == Runner::Strace) {
            const std::string strace = FindProgram("strace");
            if (strace.empty())
                return "strace is not installed";
            // An installed strace may still be forbidden to trace, as in some containers, so a
            // harmless program is traced first. Without this the row would fail instead of being
            // skipped.
            if (RunProgram({ strace, "-qq", "-o", "/dev/null", "/bin/true" }).status != 0)
                return "strace cannot trace here (ptrace not permitted)";
        }
        return {};
    }

    // The command line is built from the front: first setpriv or strace, if needed, then the
    // helper and its arguments. Case::fault and Case::during have no effect on this path beyond
    // the in-process branch.
    Outcome run(const FailureCase &row, Case &c)
    {
        if (row.runner == Runner::InProcess)
            return runInProcess(c);
        std::vector<std::string> argv;
        if (row.runner == Runner::AsUser && IsRoot())
            argv = { FindProgram("setpriv"), "--reuid=" + std::to_string(c.uid),
                "--regid=" + std::to_string(c.gid), "--clear-groups" };
        if (row.runner == Runner::Strace) {
            // The trace goes to /dev/null and -qq silences strace's own remarks, because
            // fromHelper needs the helper's line alone.
            argv = { FindProgram("strace"), "-f", "-qq", "-o", "/dev/null" };
            argv.insert(argv.end(), c.straceArgs.begin(), c.straceArgs.end());
        }
        argv.insert(argv.end(), { helperFor(c), c.source, c.folder(), kPassword });
        // LeakSanitizer cannot run under ptrace.
        const RunResult result = RunProgram(argv, { "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" });
        // Refusals and file errors are told in the output and still end with status 0. Any other
        // end means the helper itself broke down.
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.output;
        return fromHelper(result.output);
    }
};

TEST_P(FailureOutcomeTest, ReportsAndLeaves)
{
    const FailureCase &row = GetParam();
    if (const std::string reason = runnerMissing(row.runner); !reason.empty())
        GTEST_SKIP() << reason;
    Case c;
    // Made before setup, which writes into this folder or mounts over it.
    ASSERT_EQ(mkdir(c.work.c_str(), 0755), 0);
    if (const std::string reason = row.setup(c); !reason.empty())
        GTEST_SKIP() << reason;
    // An EXPECT that failed inside setup does not end the test by itself. Stopping here keeps the
    // transform from running on a half-made scene and giving misleading failures.
    ASSERT_FALSE(HasFailure()) << "setup failed";

    // Taken after setup and before the run, so everything setup made counts as already there.
    std::set<std::string> before;
    for (const std::string &name : NamesIn(c.work))
        before.insert(name);
    const Outcome outcome = run(row, c);

    EXPECT_EQ(outcome.kind, row.kind) << outcome;
    if (row.kind == Outcome::Refused) {
        EXPECT_EQ(outcome.message, row.refusal);
    }
    if (row.kind == Outcome::FileError) {
        EXPECT_EQ(outcome.cause, row.cause) << outcome;
        // The expected text is built from the cause and the path, so a message that names the
        // wrong file fails even if the cause is right.
        EXPECT_EQ(outcome.message, FileErrorMessage(row.cause, row.namesTemp ? c.temp() : ""));
    }

    // Computed after setup because a row may replace c.plain, as DiskFull does.
    const std::string coded = ExpectedTransform(c.plain, kPassword);
    switch (row.source) {
    case SourceLeft::Unchanged:
        // Compared inside EXPECT_TRUE, so a mismatch prints the short note and not some 300 KB of
        // binary data.
        EXPECT_TRUE(fileAt(c.source) == c.plain) << "the source changed";
        break;
    case SourceLeft::Transformed:
        EXPECT_TRUE(fileAt(c.source) == coded) << "the source does not hold the coded contents";
        break;
    case SourceLeft::Absent:
        EXPECT_FALSE(Exists(c.source));
        break;
    case SourceLeft::Checked:
        break;
    }
    switch (row.temp) {
    case TempLeft::Absent:
        EXPECT_FALSE(Exists(c.temp()));
        break;
    case TempLeft::Checked:
        break;
    }
    for (const std::string &name : NamesIn(c.work)) {
        // A name may also come from the during hook, after the snapshot was taken; those files are
        // found in kept.
        EXPECT_TRUE(before.count(name) || c.kept.count(c.work + "/" + name))
            << name << " was left behind in the folder";
    }
    // Goes by full path and so reaches files outside the work folder too, such as the target of
    // the symlink at NetTemp.dat. A file that vanished compares as "<absent>".
    for (const auto &[path, contents] : c.kept)
        EXPECT_EQ(fileAt(path), contents) << path << " was written through";
    if (row.check)
        row.check(c);
    if (row.refusedBeforeCopying) {
        EXPECT_EQ(c.writes, 0) << "refused only after copying";
    }
}

// The row names become test names as they stand, so each must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, FailureOutcomeTest, ::testing::ValuesIn(kCases),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
