// Putting a new file in the place of the source: what is checked before
// the first block is copied, and the replace itself.
#pragma once

#include "files/FileError.h"

#include <sys/stat.h>

#include <string>
#include <vector>

class ExclusiveFile;
class OwnTempFile;
class WriterWatch;

// Refuses (FileException, access denied) a source that may not be
// replaced, before anything is copied: one without a write bit (root
// passes every access check, but a file nobody may write to is not to be
// replaced behind its back), an immutable or append-only one, one we may
// not write, or one whose folder or the temporary file's folder refuses
// the rename (write and search access). Also one with more than one name,
// since the others would keep the old contents, and one whose owner (or
// group, where it has access) the new file cannot be given (CheckOwnerKept).
// made: the new file as it was made.
void CheckReplaceable(
    const std::string &path, int fd, const struct stat &st, const OwnTempFile &temp, const struct stat &made);

// Refuses (FileException, FolderKeepsFiles) a folder in which a file, once
// made, could not be renamed or removed again: an append-only or immutable
// one. Called before the temporary file is made, so that nothing is left
// in it. A filesystem without these flags, or a folder that cannot be
// opened, passes: the later checks still run.
void CheckFolderLetsGo(const std::string &folder);

// Renames temp over path, in one step while the source is still held, and
// only if nobody has touched either meanwhile: path still names the file
// we read, with its size and times, nobody wrote that file or took a
// record lock on it since atStart, and temp's name still names the file we
// wrote. Where the filesystem can, the two names are swapped instead and
// the lease is looked at once more after the swap: broken meanwhile, the
// names are swapped back and the sharing violation thrown; else the old
// file is removed from the temporary name. When temp lies
// on another filesystem (EXDEV), its contents are first copied to a second
// temporary file beside the source, flushed and renamed over the source;
// temp is then removed. The folders are flushed after, unless flushFolders
// is false: the caller then flushes FolderOf(path) and FolderOf(temp's
// path) itself, once for many files. Throws FileException; the source is
// untouched when it does, but for a failed flush of a folder after the
// rename (FlushRenamedFile), which its reason tells. Returns the names it
// could not remove again (the old file under the temporary name, kept
// whole); a failure after the rename names them in its message.
[[nodiscard]] std::vector<Leftover> ReplaceSource(OwnTempFile &temp, const std::string &path,
    const ExclusiveFile &source, WriterWatch &writers, const struct stat &atStart, bool flushFolders = true);
