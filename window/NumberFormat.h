// How the user's locale writes a number: its digits, its decimal separator
// and the grouping of the digits, as the window system's settings have
// them. Sizes are written from it once, for every backend.
#pragma once

#include <cstdint>
#include <string>

struct NumberFormat {
    char32_t zeroDigit = U'0'; // the other nine follow it
    std::string decimalSeparator = ".";
    std::string groupSeparator; // "" groups no digits
    // A size's whole part has four digits at most, so only the last group
    // counts: its digits, and how many a number needs above it to be grouped.
    int lastGroup = 3;
    int minimumGrouping = 1;
};

// The user's, from the backend.
NumberFormat UserNumberFormat();

// bytes as format writes it: a count under 1024 in the user's language
// ("512 bytes"), larger sizes in IEC units with one decimal ("8.0 MiB").
std::string FormatDataSize(std::uint64_t bytes, const NumberFormat &format);
