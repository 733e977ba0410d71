#include "files/SecretWipe.h"

#include <string.h>

void WipeSecret(void *data, std::size_t size)
{
    explicit_bzero(data, size);
}
