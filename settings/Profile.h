// Profile functions: single values in an INI-style settings file.
//
// The file is text: a section line "[Name]", then "key=value" lines, each
// ending in LF (CRLF is read too). Section and key names match without
// regard to ASCII case, the first matching section and, inside it, the first
// matching key win, and spaces and tabs around names and values are trimmed
// on reading. A value enclosed in a pair of double or single quotes is read
// without them. Lines starting with ';' or '#' are comments. Values are byte
// strings and are used up to their first kProfileValueMax bytes.
//
// A write changes the one line of the key, or adds the key at the end of its
// section, the section at the end of the file, or the file itself; every
// other line stays as it was. The new contents go to a new file beside the
// old one, which is then renamed into place, so the file always holds either
// the old or the new contents.
//
// What round-trips: a value without CR or LF reads back as written, less the
// spaces and tabs at its ends and cut to kProfileValueMax bytes; a value that
// is itself in quotes is written in one more pair.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A value read through a buffer of 4096 characters keeps 4095 of them.
inline constexpr std::size_t kProfileValueMax = 4095;

// A settings file larger than this is not the program's: nothing past it is
// read, nothing is written, and it reads as missing.
inline constexpr std::size_t kProfileFileMax = 1024 * 1024;

enum class ProfileWrite {
    Written,
    Refused, // a line break in the value, or a section or key that would read back differently
    Unreadable, // the file exists but could not be read; it is left alone
    Failed, // the new file could not be written or put in place; the old one stands
    NotWritable, // the file exists and the user may not write it; it is left alone
    TooLarge, // the file is larger than kProfileFileMax; it is left alone
};

// Whether the file at path is too large to be a settings file (and so is
// left alone), as its size says, without reading it.
bool ProfileTooLarge(const std::string &path);

// The value of key in section of the file at path; empty when the file,
// the section or the key is missing, or the file cannot be read or is
// larger than kProfileFileMax.
std::string ReadProfileString(const std::string &path, std::string_view section, std::string_view key);

// Sets key in section of the file at path to value. A new file is private
// (0600); a rewritten one keeps its mode and owner. A link at path stays:
// the file it leads to is rewritten.
ProfileWrite WriteProfileString(
    const std::string &path, std::string_view section, std::string_view key, std::string_view value);

// The same two on the file's contents.
std::string ProfileTextValue(std::string_view text, std::string_view section, std::string_view key);

// The contents with key set to value, or nothing when the write is refused.
std::optional<std::string> ProfileTextWithValue(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value);
