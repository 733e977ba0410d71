#include "ui/DropTarget.h"

#include <filesystem>
#include <system_error>

std::string CDropTarget::DroppableFile(const std::vector<std::string> &paths)
{
    if (paths.size() != 1)
        return {};
    const std::string &path = paths.front();
    if (path.empty() || path.find('\0') != std::string::npos || !std::filesystem::path(path).is_absolute())
        return {};
    // A link counts as the file it leads to; the window chooses that file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return {};
    return path;
}
