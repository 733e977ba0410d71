// A password typed at a Windows console arrives as UTF-16. Its bytes are
// those of the ANSI code page (CP_ACP), as the 32-bit program's password
// field gave them, so that the same typed password makes the same key as
// there; a character the code page lacks becomes what Windows makes of
// it there too (its best fit, or '?').
#pragma once

#include "cli/PasswordInput.h"

#include <cstddef>

// typed: the line as the console gave it, without its line feed (a CR
// before it is the line's end too). The rules of PasswordLine apply to
// the converted bytes.
PasswordStatus PasswordFromTyped(
    const wchar_t *typed, std::size_t length, unsigned char (&password)[KEY_SIZE]);
