// The key schedule: password and two fixed base keys give the working key.
//
// The workspace is five contiguous 64-byte areas. The base keys are copied
// in once (SetUp); every action then reads the password into m_szPassword and
// calls DeriveKey, which leaves the working key in m_key:
//     m_key[i] = A[i] ^ B[i] ^ P[i], P[i] being 0 beyond the password.
// No salt, no counter: the same password gives the same key on every build
// with the same base keys.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t KEY_SIZE = 64;

struct KeyWorkspace {
    unsigned char m_szPassword[KEY_SIZE]; // NUL-terminated, at most 63 bytes
    unsigned char m_baseKeyA[KEY_SIZE];
    unsigned char m_baseKeyB[KEY_SIZE];
    unsigned char m_mask[KEY_SIZE]; // m_baseKeyA ^ m_baseKeyB
    unsigned char m_key[KEY_SIZE]; // m_mask ^ m_szPassword

    // Copies base key A, then base key B, into their areas. Nothing else.
    void SetUp();

    // Puts up to KEY_SIZE - 1 bytes of password into m_szPassword with a NUL
    // after them, as reading the password field does; the rest of the area is
    // left as it was.
    void SetPassword(std::string_view password);

    void DeriveKey();

    // Overwrites the password, the mask and the working key, in a way the
    // compiler may not drop, so that no secret outlives the action.
    void WipeSecrets();
};

// The base keys this build was configured with.
const unsigned char *BaseKeyA();
const unsigned char *BaseKeyB();
