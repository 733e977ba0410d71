// Overwrites memory that held a secret (a password, a key) in a way the
// compiler may not drop as a dead store: each system's own call for it.
#pragma once

#include <cstddef>

void WipeSecret(void *data, std::size_t size);
