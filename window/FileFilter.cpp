/*
 * Splits a type filter's pattern string into a trimmed list, which can then be joined again with
 * another separator.
 */
#include "window/FileFilter.h"

namespace {

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    // A non-space exists by now, so the backward search succeeds too: " *.c " gives 3 - 1 + 1 = 3
    // characters.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

} // namespace

FileFilter ParseFileFilter(std::string name, std::string_view patterns)
{
    FileFilter filter { std::move(name), {} };
    while (!patterns.empty()) {
        const std::size_t end = patterns.find(';');
        const std::string_view pattern = Trimmed(patterns.substr(0, end));
        if (!pattern.empty())
            filter.patterns.emplace_back(pattern);
        // After the last pattern everything left is removed; npos + 1 would wrap to 0 and the loop
        // would never end.
        patterns.remove_prefix(end == std::string_view::npos ? patterns.size() : end + 1);
    }
    return filter;
}

std::string PatternList(const FileFilter &filter, std::string_view separator, std::string_view everyFile)
{
    std::string list;
    for (const std::string &pattern : filter.patterns) {
        if (!list.empty())
            list += separator;
        // Only an exact "*.*" is replaced; "*" or "*.txt" passes unchanged.
        list += pattern == "*.*" ? everyFile : std::string_view(pattern);
    }
    return list;
}
