#include "files/posix/FileReplace.h"

#include "files/FileError.h"
#include "files/PageBuffer.h"
#include "files/PathParts.h"
#include "files/posix/AccessCopy.h"
#include "files/posix/ExclusiveFile.h"
#include "files/posix/FullIo.h"
#include "files/posix/OwnTempFile.h"
#include "files/posix/SysIo.h"
#include "files/posix/UniqueFd.h"
#include "files/posix/WriterWatch.h"
#include "l10n/Translate.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

[[noreturn]] void accessDenied(int error)
{
    throw FileException(FileCause::AccessDenied, {}, error);
}

// Whether the name still names the file at (device, inode), since someone
// may have moved another file there, and shows the size and times of same
// if given.
void expectNames(const std::string &path, dev_t device, ino_t inode, const struct stat *same = nullptr)
{
    struct stat named { };
    if (SysIo::current().lstat(path.c_str(), &named) != 0)
        ThrowFileError(errno, FileOperation::ReplaceCheck);
    if (named.st_dev != device || named.st_ino != inode || (same && !SameContentsStat(named, *same)))
        throw FileException(FileCause::SharingViolation, {}, 0);
}

// The last look before the rename: nothing that happened since the start
// may be lost by it.
void expectUntouched(const OwnTempFile &temp, const std::string &path, const ExclusiveFile &source,
    WriterWatch &writers, const struct stat &atStart)
{
    writers.checkUnchanged(atStart);
    // A program that locks with fcntl may have taken the source meanwhile.
    if (const int lockError = source.checkNoOtherLocks(); lockError != 0)
        ThrowFileError(lockError, FileOperation::ReplaceCheck);
    // Looked up again, not through the held file: on a network folder
    // another client may have put a file of its own at the name, or
    // written it, unseen by the held one.
    expectNames(path, source.device(), source.inode(), &atStart);
    expectNames(temp.path(), temp.device(), temp.inode());
}

// Undoes exchangeWith. Should even that fail, the old file (with whatever
// a waiting writer adds to it) keeps the temporary name, and the path holds
// the whole coded file.
void putBack(OwnTempFile &file, const std::string &path) noexcept
{
    if (file.exchangeBack(path) != 0)
        file.release();
}

// Puts file in the place of path. Where the filesystem can swap two names
// in one step, it does, and looks at the lease once more: a program that
// opened the source for writing while the names changed waits on the lease
// with the old file, so the names are swapped back for it before it may go
// on, the coded copy removed, and the sharing violation reported. Elsewhere
// a plain rename. Returns 0 or the errno of the rename or exchange; adds
// the old file to leftovers when its temporary name cannot be removed.
int swapIn(OwnTempFile &file, const std::string &path, const ExclusiveFile &source, WriterWatch &writers,
    const struct stat &atStart, std::vector<Leftover> &leftovers)
{
    // The last look at the name, on a network folder, right before the
    // call that replaces it; held open until after it.
    UniqueFd looked = writers.lookUpAgain(atStart);
    const int error = file.exchangeWith(path, source.device(), source.inode());
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // Looked again after the refused swap, which on FUSE asks the driver.
        if (looked) {
            looked.reset();
            looked = writers.lookUpAgain(atStart);
        }
        const int renameError = file.renameOver(path);
        looked.reset();
        return renameError;
    }
    looked.reset();
    if (error != 0)
        return error;
    bool held = false;
    try {
        held = writers.stillLeased();
    } catch (const FileException &) {
        putBack(file, path);
        throw;
    }
    if (!held) {
        putBack(file, path);
        writers.letGo();
    }
    // The old file, under the temporary name. One that cannot be removed
    // keeps its contents: until the folder is flushed a crash may bring
    // back the old name, and emptying it now could lose both versions.
    const std::string oldName = file.path();
    if (!file.discard())
        leftovers.push_back({ oldName, true });
    return 0;
}

// FlushRenamedFile, whose failure names what was left as well.
void flushTelling(const std::string &folder, const std::vector<Leftover> &leftovers)
{
    try {
        FlushRenamedFile(folder);
    } catch (FileException &e) {
        for (const Leftover &leftover : leftovers)
            e.withLeftover(leftover);
        throw;
    }
}

void copyContents(const OwnTempFile &from, const OwnTempFile &to, off_t size)
{
    const PageBuffer buffer(kFileBufferSize);
    for (off_t done = 0; done < size;) {
        const std::size_t n = size - done < static_cast<off_t>(kFileBufferSize)
            ? static_cast<std::size_t>(size - done)
            : kFileBufferSize;
        ReadFullyAt(from.fd(), buffer.data(), n, done);
        WriteFully(to.fd(), buffer.data(), n, to.path());
        done += static_cast<off_t>(n);
    }
}

// The move across filesystems: a complete, flushed copy beside the source
// is what gets renamed, so the source's name still never holds a part.
// Returns what could not be removed again.
std::vector<Leftover> replaceFromAfar(OwnTempFile &temp, const std::string &path, const ExclusiveFile &source,
    WriterWatch &writers, const struct stat &atStart)
{
    SysIo &io = SysIo::current();
    struct stat made { };
    if (io.fstat(temp.fd(), &made) != 0)
        ThrowFileError(errno, FileOperation::Length);
    const std::string folder = FolderOf(path) + "/";
    int error = 0;
    OwnTempFile beside = OwnTempFile::create(folder, temp.baseName(), error);
    if (!beside.isOpen())
        ThrowFileError(error, FileOperation::Create);
    std::vector<Leftover> leftovers;
    try {
        copyContents(temp, beside, made.st_size);
        CopyAccess(source.fd(), beside.fd(), atStart);
        if (io.fsync(beside.fd()) != 0)
            ThrowFileError(errno, FileOperation::Flush, beside.path());
        expectUntouched(beside, path, source, writers, atStart);
        if (const int renameError = swapIn(beside, path, source, writers, atStart, leftovers);
            renameError != 0)
            ThrowFileError(renameError, FileOperation::Rename);
    } catch (FileException &e) {
        if (const std::string name = beside.path(); !beside.discard())
            e.withLeftover(name);
        throw;
    }
    // The first copy, whole: emptied when it cannot be removed.
    if (const std::string name = temp.path(); !temp.discard())
        leftovers.push_back({ name, false });
    flushTelling(FolderOf(path), leftovers);
    return leftovers;
}

} // namespace

void CheckFolderLetsGo(const std::string &folder)
{
    SysIo &io = SysIo::current();
    const UniqueFd fd(io.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    int flags = 0;
    if (!fd || io.getInodeFlags(fd.get(), &flags) != 0)
        return;
    if (flags & FS_IMMUTABLE_FL)
        ThrowRefusal(FileCause::FolderKeepsFiles, EPERM, folder + " is immutable");
    if (flags & FS_APPEND_FL)
        ThrowRefusal(FileCause::FolderKeepsFiles, EPERM, folder + " is append-only");
}

void CheckReplaceable(
    const std::string &path, int fd, const struct stat &st, const OwnTempFile &temp, const struct stat &made)
{
    const std::string &tempPath = temp.path();
    SysIo &io = SysIo::current();
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        accessDenied(EACCES);
    // Root may write an immutable file's folder, but not rename over it, and
    // nobody may rename over an append-only one. A filesystem without these
    // flags answers ENOTTY or the like: the access checks below still run.
    int flags = 0;
    if (io.getInodeFlags(fd, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        accessDenied(EPERM);
    if (io.access(path.c_str(), W_OK) != 0)
        ThrowFileError(errno, FileOperation::ReplaceCheck);
    const auto checkFolder = [&io](const std::string &folder) {
        if (io.access(folder.c_str(), W_OK | X_OK) != 0)
            ThrowFileError(errno, FileOperation::ReplaceCheck);
    };
    const std::string sourceFolder = FolderOf(path);
    checkFolder(sourceFolder);
    // In a sticky folder (/tmp) only the file's or the folder's owner may
    // rename over a file.
    struct stat folder { };
    const uid_t me = geteuid();
    if (me != 0 && me != st.st_uid && io.lstat(sourceFolder.c_str(), &folder) == 0
        && (folder.st_mode & S_ISVTX) && me != folder.st_uid)
        accessDenied(EPERM);
    if (const std::string tempFolder = FolderOf(tempPath); tempFolder != sourceFolder)
        checkFolder(tempFolder);
    if (st.st_nlink > 1)
        ThrowRefusal(FileCause::OtherNames, EMLINK,
            Fill(TrN("it has %1 name", "it has %1 names", st.st_nlink), { std::to_string(st.st_nlink) }));
    CheckOwnerKept(fd, temp.fd(), st, made);
}

std::vector<Leftover> ReplaceSource(OwnTempFile &temp, const std::string &path, const ExclusiveFile &source,
    WriterWatch &writers, const struct stat &atStart, bool flushFolders)
{
    expectUntouched(temp, path, source, writers, atStart);
    const std::string tempFolder = FolderOf(temp.path());
    std::vector<Leftover> leftovers;
    const int error = swapIn(temp, path, source, writers, atStart, leftovers);
    if (error == EXDEV) {
        leftovers = replaceFromAfar(temp, path, source, writers, atStart);
        flushTelling(tempFolder, leftovers);
        return leftovers;
    }
    if (error != 0)
        ThrowFileError(error, FileOperation::Rename);
    if (!flushFolders)
        return leftovers;
    const std::string sourceFolder = FolderOf(path);
    flushTelling(sourceFolder, leftovers);
    if (tempFolder != sourceFolder)
        flushTelling(tempFolder, leftovers);
    return leftovers;
}
