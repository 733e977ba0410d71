// The parts of a path, and the one flush of a folder that makes a rename
// in it durable. Paths are byte strings split at their last separator.
//
// The splitting is the same on every system; what separates, the
// resolution and the flush are each system's (files/posix/PathParts.cpp,
// files/win32/PathParts.cpp).
#pragma once

#include <string>

// The characters that end a folder's name: "/", and on Windows "\\/" too.
extern const char kPathSeparators[];

// The folder of path without a trailing separator: "." for a bare name,
// the root's separator for a name in the root.
std::string FolderOf(const std::string &path);

// The folder of path up to and with its last separator; empty for a bare
// name, so that FolderPrefix(path) + BaseNameOf(path) == path.
std::string FolderPrefix(const std::string &path);

// The name after the last separator.
std::string BaseNameOf(const std::string &path);

// What the kernel means by path, as an absolute path: the one resolution of
// every path that comes in, so that the file named is the file acted on.
// The path is never cleaned as text first: after a link, ".." is the
// parent of the link's target, as for open() and cat.
// - A path that exists: its real path, every link followed (realpath).
// - One that does not, or a link that leads nowhere or round in a loop:
//   the real path of the longest part at its start that exists, with the
//   rest as given (a file not there yet is where it would be created; a
//   dangling link is named by its own path, a link, so that nothing is put
//   in its place). A relative path counts from the current folder.
// The bytes of the name stay as they are; the result means to the kernel
// what path means, and resolving it again gives it unchanged. Empty for
// an empty path.
std::string FinalTarget(const std::string &path);

// What the system finds at path, a link followed: a file, a folder,
// something else (a device, a pipe), or nothing it can look at. The name's
// bytes as the program keeps them (WTF-8 on Windows), which a
// std::filesystem::path would take in another encoding there.
enum class PathKind { Nothing, File, Folder, Other };
PathKind KindAt(const std::string &path);

// Whether path names a place without the current folder: "/..." on POSIX,
// "C:\...", "C:/..." and "\\server\..." on Windows.
bool IsAbsolutePath(const std::string &path);

// Makes the renames in folder durable (an fsync of the folder). Returns 0,
// or the errno of a failed flush: the renames in it may then not last a
// crash. A folder that cannot be opened, or a filesystem that cannot flush
// one, gives 0: there is nothing more to be done about it.
int FlushFolder(const std::string &folder);

// FlushFolder, whose failure is the failure of the file renamed in it:
// throws FileException (the cause of a failed flush, an unnamed file) with
// a reason that says the file was replaced.
void FlushRenamedFile(const std::string &folder);
