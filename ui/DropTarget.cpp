#include "ui/DropTarget.h"

#include "files/PathParts.h"

std::string CDropTarget::DroppableFile(const std::vector<std::string> &paths)
{
    if (paths.size() != 1)
        return {};
    const std::string &path = paths.front();
    if (path.empty() || path.find('\0') != std::string::npos || !IsAbsolutePath(path))
        return {};
    // A link counts as the file it leads to; the window chooses that file.
    if (KindAt(path) != PathKind::File)
        return {};
    return path;
}
