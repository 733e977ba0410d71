// Sizes in the user's way, the same on every window system.
#include "l10n/Translate.h"
#include "window/NumberFormat.h"
#include "window/ProgressWindow.h"

#include <string_view>

namespace {

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// n, of four digits at most, in the format's digits, grouped as it groups
// them.
std::string WholeNumber(std::uint64_t n, const NumberFormat &format)
{
    const std::string plain = std::to_string(n);
    const int length = static_cast<int>(plain.size());
    const bool grouped = !format.groupSeparator.empty() && format.lastGroup > 0
        && length >= format.lastGroup + format.minimumGrouping;
    std::string out;
    for (int i = 0; i < length; ++i) {
        AppendUtf8(out, format.zeroDigit + static_cast<char32_t>(plain[i] - '0'));
        const int left = length - 1 - i;
        if (grouped && left == format.lastGroup)
            out += format.groupSeparator;
    }
    return out;
}

// n rounded to 53 significant bits, ties to even, as a double holds it;
// in integers, as an x87 would keep the excess bits of a conversion.
std::uint64_t NearestDouble(std::uint64_t n)
{
    int bits = 0;
    while (bits < 64 && (n >> bits) != 0)
        ++bits;
    if (bits <= 53)
        return n;
    const std::uint64_t unit = std::uint64_t { 1 } << (bits - 53);
    const std::uint64_t rest = n & (unit - 1);
    std::uint64_t kept = n - rest;
    if (rest > unit / 2 || (rest == unit / 2 && (kept & unit) != 0))
        kept += unit;
    return kept;
}

} // namespace

std::string FormatDataSize(std::uint64_t bytes, const NumberFormat &format)
{
    if (bytes < 1024)
        return Fill(TrN("%1 byte", "%1 bytes", bytes), { WholeNumber(bytes, format) });

    constexpr std::string_view kUnits[] = { "KiB", "MiB", "GiB", "TiB", "PiB", "EiB" };
    int power = 1;
    while (power < 6 && (bytes >> (10 * (power + 1))) != 0)
        ++power;
    const int shift = 10 * power;
    // Counts past 2^53 are rounded to the nearest double first, as they
    // were when the size was a double divided down: a tie that rounding
    // makes is rounded up all the same.
    const std::uint64_t count = bytes < (std::uint64_t { 1 } << 63) ? NearestDouble(bytes) : bytes;
    const std::uint64_t mask = (std::uint64_t { 1 } << shift) - 1;
    std::uint64_t whole = count >> shift;
    const std::uint64_t tenthsScaled = (count & mask) * 10; // under 10 * 2^60
    std::uint64_t tenths = tenthsScaled >> shift;
    // Half a tenth rounds up.
    if ((tenthsScaled & mask) >= (std::uint64_t { 1 } << (shift - 1)) && ++tenths == 10) {
        tenths = 0;
        ++whole;
    }
    std::string text = WholeNumber(whole, format);
    text += format.decimalSeparator;
    AppendUtf8(text, format.zeroDigit + static_cast<char32_t>(tenths));
    text += ' ';
    text += kUnits[power - 1];
    return text;
}

std::string FormatDataSize(std::uint64_t bytes)
{
    return FormatDataSize(bytes, UserNumberFormat());
}
