/*
 * Fills the key areas in a fixed order: SetUp once, then SetPassword and DeriveKey for each
 * action; WipeSecrets leaves the base keys, so the next action needs no new SetUp.
 */
#include "coding/KeyWorkspace.h"

#include "coding/BaseKeys.h"
#include "files/SecretWipe.h"

#include <cstdint>
#include <cstring>

static_assert(sizeof(KeyWorkspace) == 5 * KEY_SIZE, "the key areas must be contiguous");

void KeyWorkspace::SetUp()
{
    std::memcpy(m_baseKeyA, kBaseKeyA, KEY_SIZE);
    std::memcpy(m_baseKeyB, kBaseKeyB, KEY_SIZE);
}

void KeyWorkspace::SetPassword(std::string_view password)
{
    // A longer password is cut without notice to leave room for the NUL: of 70 bytes, the first 63
    // are kept.
    const std::size_t length = password.size() < KEY_SIZE - 1 ? password.size() : KEY_SIZE - 1;
    std::memcpy(m_szPassword, password.data(), length);
    m_szPassword[length] = 0;
}

void KeyWorkspace::DeriveKey()
{
    std::uint16_t length = 0;
    while (length < KEY_SIZE && m_szPassword[length] != 0)
        ++length;
    // Clears what a longer, earlier password left behind the NUL, which would otherwise enter the
    // key.
    if (length < KEY_SIZE)
        std::memset(m_szPassword + length, 0, KEY_SIZE - length);
    for (std::size_t i = 0; i < KEY_SIZE; ++i)
        m_mask[i] = m_baseKeyA[i] ^ m_baseKeyB[i];
    for (std::size_t i = 0; i < KEY_SIZE; ++i)
        m_key[i] = m_mask[i] ^ m_szPassword[i];
}

void KeyWorkspace::WipeSecrets()
{
    WipeSecret(m_szPassword, KEY_SIZE);
    WipeSecret(m_mask, KEY_SIZE);
    WipeSecret(m_key, KEY_SIZE);
}

const unsigned char *BaseKeyA()
{
    return kBaseKeyA;
}

const unsigned char *BaseKeyB()
{
    return kBaseKeyB;
}
