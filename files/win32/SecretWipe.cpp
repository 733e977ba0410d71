#include "files/SecretWipe.h"

#include <windows.h>

void WipeSecret(void *data, std::size_t size)
{
    SecureZeroMemory(data, size);
}
