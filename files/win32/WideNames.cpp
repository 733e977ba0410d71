#include "files/win32/WideNames.h"

#include <windows.h>

#include <cstdint>

std::wstring WideName(const std::string &name)
{
    std::wstring wide;
    wide.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[i + k]); };
        const unsigned char lead = byte(0);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        const auto continues = [&](std::size_t count) {
            if (i + count > name.size())
                return false;
            for (std::size_t k = 1; k < count; ++k) {
                if ((byte(k) & 0xC0) != 0x80)
                    return false;
            }
            return true;
        };
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead < 0xE0 && continues(2)) {
            code = (lead & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continues(3)) {
            code = (lead & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
            length = code >= 0x800 ? 3 : 1;
            if (length == 1)
                code = 0xFFFD;
        } else if (lead >= 0xF0 && lead < 0xF5 && continues(4)) {
            code
                = (lead & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
            length = code >= 0x10000 && code <= 0x10FFFF ? 4 : 1;
            if (length == 1)
                code = 0xFFFD;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (code >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return wide;
}

std::string NarrowName(const std::wstring &name)
{
    std::string narrow;
    narrow.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(name[i]);
        // A surrogate pair is one character; a lone surrogate stays itself.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < name.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(name[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            narrow += static_cast<char>(code);
        } else if (code < 0x800) {
            narrow += static_cast<char>(0xC0 | code >> 6);
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            narrow += static_cast<char>(0xE0 | code >> 12);
            narrow += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | code >> 18);
            narrow += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            narrow += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return narrow;
}

std::wstring LongPath(const std::string &path)
{
    std::wstring wide = WideName(path);
    if (wide.empty() || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
        return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
