// Which drops the main window takes: one local file, to choose it as
// "Browse Directory" does.
//
// While a drag hovers over the window or any of its controls, only a single
// local regular file (or a link to one) is accepted, and only as a copy, so
// that the drag's source never deletes the file afterwards. Several files, a
// folder, a dangling link, a remote address or anything that is not a file is
// refused, and the desktop shows the no-drop cursor. The controls never see a
// drag, so no text is dropped into the password field either.
#pragma once

#include <string>
#include <vector>

class CDropTarget {
public:
    // The full path of the one local regular file among paths (as the
    // window gives them: bytes, an empty path for an item that is no local
    // file), or empty. A link's own path, not its target's.
    static std::string DroppableFile(const std::vector<std::string> &paths);
};
