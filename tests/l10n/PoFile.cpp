/*
 * Reads a PO file line by line into a map from English text to translation. The entry being read
 * is held in two strings, with a pointer to the one that quoted continuation lines extend, and
 * each line's text is taken out of its quotes on the way. An entry is stored when the next one
 * starts or the file ends, since only then is it complete.
 */
#include "tests/l10n/PoFile.h"

#include <fstream>
#include <stdexcept>

namespace {

// The text of one quoted line, its C escapes undone.
std::string Unquoted(const std::string &line, std::size_t from)
{
    const std::size_t open = line.find('"', from);
    const std::size_t close = line.rfind('"');
    if (open == std::string::npos || close <= open)
        throw std::runtime_error("not a quoted line: " + line);
    std::string out;
    for (std::size_t i = open + 1; i < close; ++i) {
        // A backslash right before the closing quote has nothing to escape and is kept as it is.
        if (line[i] != '\\' || i + 1 == close) {
            out += line[i];
            continue;
        }
        switch (const char c = line[++i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += c; // a quote or a backslash
        }
    }
    return out;
}

} // namespace

std::map<std::string, std::string> ReadPoFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::map<std::string, std::string> texts;
    std::string id, translation, *current = nullptr;
    bool fuzzy = false, counted = false;
    auto keep = [&] {
        if (!id.empty() && !fuzzy && !counted)
            texts[id] = translation;
        id.clear();
        translation.clear();
        current = nullptr;
        fuzzy = counted = false;
    };
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("#,") && line.find("fuzzy") != std::string::npos) {
            keep();
            fuzzy = true;
        } else if (line.starts_with("msgid_plural ")) {
            counted = true;
            current = nullptr;
        } else if (line.starts_with("msgid ")) {
            // The flag line stands before its msgid, and keep() clears the flag, so it is carried
            // over here. An id already read shows that the flag belonged to the entry before.
            const bool wasFuzzy = fuzzy && id.empty();
            keep();
            fuzzy = wasFuzzy;
            id = Unquoted(line, 5);
            current = &id;
        } else if (line.starts_with("msgstr ")) {
            translation = Unquoted(line, 6);
            current = &translation;
        } else if (line.starts_with("msgstr[")) {
            counted = true;
            current = nullptr;
        } else if (line.starts_with("\"") && current) {
            *current += Unquoted(line, 0);
        }
    }
    keep();
    return texts;
}
