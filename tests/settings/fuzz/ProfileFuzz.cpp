// Fuzzes the profile reader and writer with arbitrary file contents,
// section, key and value.
//
// Checked on every input: no crash and no sanitizer report; a value read is
// at most kProfileValueMax bytes; a write of a value without a line break
// under a plain section and key is accepted, a value with one is refused;
// an accepted value reads back as written (less the blanks at its ends, cut
// to kProfileValueMax); and the write changes no other entry of the file.
#include "settings/Profile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool plainName(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s)
{
    const std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(32);
    const std::string key = input.ConsumeRandomLengthString(32);
    const std::string otherSection = input.ConsumeRandomLengthString(32);
    const std::string otherKey = input.ConsumeRandomLengthString(32);
    const std::string value = input.ConsumeRandomLengthString(6000);
    const std::string text = input.ConsumeRemainingBytesAsString();

    check(ProfileTextValue(text, section, key).size() <= kProfileValueMax, "value longer than the buffer");
    const std::string otherBefore = ProfileTextValue(text, otherSection, otherKey);

    const std::optional<std::string> written = ProfileTextWithValue(text, section, key, value);
    const bool lineBreak = value.find_first_of("\r\n") != std::string::npos;
    if (lineBreak)
        check(!written, "value with a line break written");
    else if (plainName(section) && plainName(key))
        check(written.has_value(), "plain write refused");
    if (!written)
        return 0;

    const std::string_view expected = trimmed(value).substr(0, kProfileValueMax);
    check(ProfileTextValue(*written, section, key) == expected, "value does not read back as written");

    // Any other entry, in the same section or not, reads as before.
    if (!(sameIgnoringCase(trimmed(otherSection), section) && sameIgnoringCase(trimmed(otherKey), key)))
        check(ProfileTextValue(*written, otherSection, otherKey) == otherBefore, "another entry changed");

    // Writing the same again changes nothing.
    check(ProfileTextWithValue(*written, section, key, value) == written, "second write changed the file");
    return 0;
}
