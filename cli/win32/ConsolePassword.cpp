#include "cli/win32/ConsolePassword.h"

#include "files/SecretWipe.h"

#include <windows.h>

PasswordStatus PasswordFromTyped(
    const wchar_t *typed, std::size_t length, unsigned char (&password)[KEY_SIZE])
{
    // One character more than a password holds is enough to tell it is too
    // long; none takes more than four bytes in any code page.
    char bytes[4 * (KEY_SIZE + 1)];
    const std::size_t taken = length < KEY_SIZE + 1 ? length : KEY_SIZE + 1;
    const int n = taken == 0 ? 0
                             : WideCharToMultiByte(CP_ACP, 0, typed, static_cast<int>(taken), bytes,
                                 sizeof bytes, nullptr, nullptr);
    PasswordLine line(password);
    bool more = true;
    for (int i = 0; i < n && more; ++i)
        more = line.take(static_cast<unsigned char>(bytes[i]));
    // The line ended: an empty one is a password of nothing, as in a file.
    if (more)
        line.take('\n');
    const PasswordStatus status = line.finish(n == 0 && taken != 0);
    WipeSecret(bytes, sizeof bytes);
    return status;
}
