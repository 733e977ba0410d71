// The parts of a path, and the one flush of a folder that makes a rename
// in it durable. Paths are byte strings split at their last '/'.
#pragma once

#include <string>

// The folder of path without a trailing separator: "." for a bare name,
// "/" for a name in the root.
std::string FolderOf(const std::string &path);

// The folder of path up to and with its last separator; empty for a bare
// name, so that FolderPrefix(path) + BaseNameOf(path) == path.
std::string FolderPrefix(const std::string &path);

// The name after the last separator.
std::string BaseNameOf(const std::string &path);

// The file a symbolic link at path finally leads to, so that the link
// stays and that file is the one replaced; path itself when it is no link;
// empty when it is a link that leads nowhere.
std::string FinalTarget(const std::string &path);

// Makes the renames in folder durable (an fsync of the folder). Returns 0,
// or the errno of a failed flush: the renames in it may then not last a
// crash. A folder that cannot be opened, or a filesystem that cannot flush
// one, gives 0: there is nothing more to be done about it.
int FlushFolder(const std::string &folder);

// FlushFolder, whose failure is the failure of the file renamed in it:
// throws FileException (the cause of a failed flush, an unnamed file) with
// a reason that says the file was replaced.
void FlushRenamedFile(const std::string &folder);
