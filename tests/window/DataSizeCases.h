// Sizes as the progress window shows them, in each language, for the
// tests of both window systems. English is what the program has always
// shown (a count as Qt wrote it) but for one byte, now singular, and the
// counts past 2^63 - 1, which Qt wrote as negative.
#pragma once

#include <cstdint>
#include <ostream>

struct DataSizeCase {
    const char *locale; // "C": the system's, in the C locale
    std::uint64_t bytes;
    const char *expected;
    const char *onWindows; // where Windows writes it otherwise; null: the same
};

inline void PrintTo(const DataSizeCase &c, std::ostream *os)
{
    *os << c.locale << ", " << c.bytes << " bytes";
}

inline constexpr DataSizeCase kDataSizeCases[] = {
    { "C", 0, "0 bytes", nullptr },
    { "C", 1, "1 byte", nullptr },
    { "C", 1023, "1,023 bytes", nullptr },
    { "C", 1024, "1.0 KiB", nullptr },
    { "C", 1048575, "1,024.0 KiB", nullptr },
    { "C", 8388608, "8.0 MiB", nullptr },
    { "en_US", 0, "0 bytes", nullptr },
    { "en_US", 1, "1 byte", nullptr },
    { "en_US", 2, "2 bytes", nullptr },
    { "en_US", 999, "999 bytes", nullptr },
    { "en_US", 1000, "1,000 bytes", nullptr },
    { "en_US", 1023, "1,023 bytes", nullptr },
    { "en_US", 1024, "1.0 KiB", nullptr },
    { "en_US", 1075, "1.0 KiB", nullptr }, // 1.0498
    { "en_US", 1076, "1.1 KiB", nullptr }, // 1.0508
    { "en_US", 1280, "1.3 KiB", nullptr }, // 1.25: a half rounds up
    { "en_US", 2304, "2.3 KiB", nullptr }, // 2.25, not to even
    { "en_US", 1048524, "1,023.9 KiB", nullptr },
    { "en_US", 1048575, "1,024.0 KiB", nullptr }, // rounded up, still KiB
    { "en_US", 1048576, "1.0 MiB", nullptr },
    { "en_US", 1572864, "1.5 MiB", nullptr },
    { "en_US", 8388608, "8.0 MiB", nullptr },
    { "en_US", 1073741824000, "1,000.0 GiB", nullptr },
    { "en_US", 3298534883328, "3.0 TiB", nullptr },
    { "en_US", 1125899906842624, "1.0 PiB", nullptr },
    { "en_US", 13256070814236672, "11.8 PiB", nullptr },
    { "en_US", 4611686018427387904, "4.0 EiB", nullptr },
    // 1.25 EiB less a byte: its double is 1.25 EiB, which rounds up.
    { "en_US", 1441151880758558719, "1.3 EiB", nullptr },
    { "en_US", 9223372036854775807, "8.0 EiB", nullptr },
    { "en_US", 18446744073709551615u, "16.0 EiB", nullptr },
    { "de_DE", 0, "0 Byte", nullptr },
    { "de_DE", 1, "1 Byte", nullptr },
    { "de_DE", 512, "512 Byte", nullptr },
    { "de_DE", 1023, "1.023 Byte", nullptr },
    { "de_DE", 1280, "1,3 KiB", nullptr },
    { "de_DE", 1572864, "1,5 MiB", nullptr },
    { "de_DE", 1073741824000, "1.000,0 GiB", nullptr },
    { "ja_JP", 1, "1 バイト", nullptr },
    { "ja_JP", 512, "512 バイト", nullptr },
    { "ja_JP", 1023, "1,023 バイト", nullptr },
    { "ja_JP", 1572864, "1.5 MiB", nullptr },
    { "ja_JP", 1073741824000, "1,000.0 GiB", nullptr },
    // Spanish groups no number of four digits; Windows does. No catalogue.
    { "es_ES", 1023, "1023 bytes", "1.023 bytes" },
    { "es_ES", 1280, "1,3 KiB", nullptr },
    { "es_ES", 1048575, "1024,0 KiB", "1.024,0 KiB" },
    // Arabic: Qt writes the locale's own digits; Windows' numbers are in 0-9.
    { "ar_EG", 0, "٠ بايت", "0 بايت" },
    { "ar_EG", 1, "بايت واحد", nullptr },
    { "ar_EG", 2, "بايتان", nullptr },
    { "ar_EG", 7, "٧ بايتات", "7 بايتات" },
    { "ar_EG", 42, "٤٢ بايتًا", "42 بايتًا" },
    { "ar_EG", 100, "١٠٠ بايت", "100 بايت" },
    { "ar_EG", 1023, "١٬٠٢٣ بايتًا", "1,023 بايتًا" }, // 23: the form of 11 to 99
    { "ar_EG", 1572864, "١٫٥ MiB", "1.5 MiB" },
    { "ar_EG", 1073741824000, "١٬٠٠٠٫٠ GiB", "1,000.0 GiB" },
};
