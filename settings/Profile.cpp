#include "settings/Profile.h"

#include "files/PathParts.h"
#include "files/SmallFile.h"

namespace {

// Editors on some systems start a UTF-8 file with a byte-order mark; the
// first line begins after it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::size_t firstLine(std::string_view text)
{
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

enum class LineKind { Blank, Comment, Section, Entry, Other };

// One line of the file. Offsets are into the whole text; the content ends
// before the CR of a CRLF and before the LF.
struct Line {
    LineKind kind = LineKind::Blank;
    std::size_t next = 0; // where the next line starts
    bool terminated = false; // ends in LF
    std::string_view name; // section name or key, trimmed
    std::size_t equals = 0; // entries: where the '=' is
    std::size_t valueBegin = 0; // entries: after the '=' and the blanks that follow it
    std::size_t valueEnd = 0; // entries: end of the content
    std::string_view value; // entries: trimmed
};

Line parseLine(std::string_view text, std::size_t begin)
{
    Line line;
    const std::size_t lf = text.find('\n', begin);
    line.terminated = lf != std::string_view::npos;
    line.next = line.terminated ? lf + 1 : text.size();
    std::size_t end = line.terminated ? lf : text.size();
    if (end > begin && text[end - 1] == '\r')
        --end;

    const std::string_view content = text.substr(begin, end - begin);
    const std::string_view trimmed = trim(content);
    if (trimmed.empty()) {
        line.kind = LineKind::Blank;
    } else if (trimmed.front() == ';' || trimmed.front() == '#') {
        line.kind = LineKind::Comment;
    } else if (trimmed.front() == '[') {
        line.kind = LineKind::Section;
        const std::string_view inner = trimmed.substr(1);
        line.name = trim(inner.substr(0, inner.find(']')));
    } else if (const std::size_t eq = content.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Entry;
        line.name = trim(content.substr(0, eq));
        std::size_t valueBegin = eq + 1;
        while (valueBegin < content.size() && isBlank(content[valueBegin]))
            ++valueBegin;
        line.equals = begin + eq;
        line.valueBegin = begin + valueBegin;
        line.valueEnd = end;
        line.value = trim(content.substr(eq + 1));
    } else {
        line.kind = LineKind::Other;
    }
    return line;
}

// A value in a matching pair of double or single quotes, as people write
// paths by hand, is the text between them.
bool isQuoted(std::string_view s)
{
    return s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
}

std::string_view unquote(std::string_view s)
{
    return isQuoted(s) ? s.substr(1, s.size() - 2) : s;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool hasOuterBlanks(std::string_view s)
{
    return !s.empty() && (isBlank(s.front()) || isBlank(s.back()));
}

// Names that a section line or an entry line would not read back as the same
// name are refused rather than written into a line that means something else.
bool writableSection(std::string_view section)
{
    return !section.empty() && !hasLineBreak(section) && !hasOuterBlanks(section)
        && section.find(']') == std::string_view::npos;
}

bool writableKey(std::string_view key)
{
    return !key.empty() && !hasLineBreak(key) && !hasOuterBlanks(key)
        && key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';'
        && key.front() != '#';
}

// Calls visit(line) for the header line of the first section named
// section and for each line in it, until visit returns true. Returns
// whether there is such a section.
template <typename Visit> bool visitSection(std::string_view text, std::string_view section, Visit &&visit)
{
    bool inSection = false;
    for (std::size_t pos = firstLine(text); pos < text.size();) {
        const Line line = parseLine(text, pos);
        pos = line.next;
        if (line.kind == LineKind::Section) {
            // Only the first section of that name counts.
            if (inSection)
                return true;
            inSection = sameName(line.name, section);
            if (!inSection)
                continue;
        } else if (!inSection) {
            continue;
        }
        if (visit(line))
            return true;
    }
    return inSection;
}

} // namespace

std::string ProfileTextValue(std::string_view text, std::string_view section, std::string_view key)
{
    std::string value;
    visitSection(text, section, [&](const Line &line) {
        if (line.kind != LineKind::Entry || !sameName(line.name, key))
            return false;
        value = unquote(line.value).substr(0, kProfileValueMax);
        return true;
    });
    return value;
}

std::optional<std::string> ProfileTextWithValue(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    // A line break in a value would add lines, and so entries, to the file.
    if (hasLineBreak(value) || !writableSection(section) || !writableKey(key))
        return std::nullopt;
    // A value that is itself in quotes gets a pair more, which reading takes
    // off again.
    std::string quoted;
    if (isQuoted(trim(value))) {
        quoted = '"' + std::string(trim(value)) + '"';
        value = quoted;
    }

    std::optional<std::string> replaced;
    std::size_t insertAt = 0; // after the header or the last entry of the section
    bool insertAtTerminated = true;
    const bool found = visitSection(text, section, [&](const Line &line) {
        if (line.kind == LineKind::Blank || line.kind == LineKind::Comment)
            return false;
        if (line.kind == LineKind::Entry && sameName(line.name, key)) {
            // The blanks after '=' stay, unless the value brings its own
            // (so that writing it again changes nothing).
            const bool ownBlanks = !value.empty() && isBlank(value.front());
            std::string result(text.substr(0, ownBlanks ? line.equals + 1 : line.valueBegin));
            result.append(value);
            result.append(text.substr(line.valueEnd));
            replaced = std::move(result);
            return true;
        }
        insertAt = line.next;
        insertAtTerminated = line.terminated;
        return false;
    });
    if (replaced)
        return replaced;

    const std::string entry = std::string(key) + "=" + std::string(value) + "\n";
    if (found) {
        std::string result(text.substr(0, insertAt));
        if (!insertAtTerminated)
            result += '\n';
        result += entry;
        result.append(text.substr(insertAt));
        return result;
    }

    std::string result(text);
    const std::size_t start = firstLine(text);
    if (result.size() > start && result.back() != '\n')
        result += '\n';
    // A blank line between sections, as people write them by hand.
    if (result.size() > start + 1 && result[result.size() - 2] != '\n')
        result += '\n';
    result += '[';
    result += section;
    result += "]\n";
    result += entry;
    return result;
}

bool ProfileTooLarge(const std::string &path)
{
    return SmallFileTooLarge(path, kProfileFileMax);
}

std::string ReadProfileString(const std::string &path, std::string_view section, std::string_view key)
{
    std::string contents;
    if (ReadSmallFile(path, kProfileFileMax, contents) != SmallFileRead::Read)
        return {};
    return ProfileTextValue(contents, section, key);
}

ProfileWrite WriteProfileString(
    const std::string &linkOrPath, std::string_view section, std::string_view key, std::string_view value)
{
    const std::string path = FinalTarget(linkOrPath);
    // Still a link: one that leads nowhere, with no file to rewrite.
    if (path.empty() || NamesLink(path))
        return ProfileWrite::Failed;
    std::string contents;
    SmallFileKept kept;
    const SmallFileRead read = ReadSmallFile(path, kProfileFileMax, contents, &kept);
    if (read == SmallFileRead::TooLarge)
        return ProfileWrite::TooLarge;
    const bool exists = read != SmallFileRead::Missing;
    // Writing over a file we could not read would lose what it holds.
    if (exists && read != SmallFileRead::Read)
        return ProfileWrite::Unreadable;

    const std::optional<std::string> updated = ProfileTextWithValue(contents, section, key, value);
    if (!updated)
        return ProfileWrite::Refused;
    if (exists && *updated == contents)
        return ProfileWrite::Written;
    // The rename would replace a file the user may not write, as long as its
    // folder allows it; such a file is the user's choice to keep.
    if (exists && !MayWrite(path))
        return ProfileWrite::NotWritable;
    return ReplaceSmallFile(path, *updated, exists ? &kept : nullptr) ? ProfileWrite::Written
                                                                      : ProfileWrite::Failed;
}
