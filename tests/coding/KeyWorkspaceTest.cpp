#include "coding/KeyWorkspace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The working key computed independently of DeriveKey.
std::string expectedKey(const std::string &password)
{
    std::string key(KEY_SIZE, '\0');
    for (std::size_t i = 0; i < KEY_SIZE; ++i) {
        // Past the end of the text p is zero, so those key bytes equal the XOR of the base keys.
        const unsigned char p = i < password.size() ? static_cast<unsigned char>(password[i]) : 0;
        key[i] = static_cast<char>(BaseKeyA()[i] ^ BaseKeyB()[i] ^ p);
    }
    return key;
}

std::string bytes(const unsigned char *area)
{
    return std::string(reinterpret_cast<const char *>(area), KEY_SIZE);
}

class KeyWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Garbage everywhere, as in a window object that has done other work.
        std::memset(&ws, 0xA5, sizeof ws);
        // Runs over the fill, so an area SetUp leaves alone still reads 0xA5, and later steps have
        // to overwrite garbage.
        ws.SetUp();
    }

    KeyWorkspace ws;
};

TEST_F(KeyWorkspaceTest, SetUpCopiesBaseKeysAndTouchesNothingElse)
{
    EXPECT_EQ(bytes(ws.m_baseKeyA), bytes(BaseKeyA()));
    EXPECT_EQ(bytes(ws.m_baseKeyB), bytes(BaseKeyB()));
    for (const unsigned char *area : { ws.m_szPassword, ws.m_mask, ws.m_key })
        EXPECT_EQ(bytes(area), std::string(KEY_SIZE, '\xA5'));
}

// The build's keys are the configured strings, byte for byte, in their
// order: here the default pair, as cmake/BaseKeys.cmake and the file format
// have it (quotes, brackets and percent signs included).
TEST_F(KeyWorkspaceTest, BaseKeysAreTheDefaultPair)
{
    if (!BRINDLEWICK_DEFAULT_BASE_KEYS)
        GTEST_SKIP() << "this build is configured with base keys of its own";
    const std::string a = R"key(g=/jAejm7zW0|9Qu8|eC/)]0Cv:38{zdNH1-x'p!(%h2p3.oid]CV>~[pn),(9%*)key";
    const std::string b = R"key(ihL<jdztc1/)h&g!acX6,VtaW/=|%]/|<V?%N5Iz?h<5C?XP/EQIdbUEIiwG-]_N)key";
    ASSERT_EQ(a.size(), KEY_SIZE);
    ASSERT_EQ(b.size(), KEY_SIZE);
    EXPECT_EQ(bytes(BaseKeyA()), a);
    EXPECT_EQ(bytes(BaseKeyB()), b);
}

struct PasswordCase {
    const char *name;
    std::string typed; // what the field gives
    std::string effective; // the bytes that count
};

void PrintTo(const PasswordCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeriveKeyTest : public KeyWorkspaceTest, public ::testing::WithParamInterface<PasswordCase> { };

TEST_P(DeriveKeyTest, KeyIsMaskXorPasswordZeroFilled)
{
    const PasswordCase &c = GetParam();
    ws.SetPassword(c.typed);
    ws.DeriveKey();
    // With 64 characters typed, byte 63 has to be the plain mask byte, not the mask XOR 'y',
    // because effective stops at 63.
    EXPECT_EQ(bytes(ws.m_key), expectedKey(c.effective));
    for (std::size_t i = 0; i < KEY_SIZE; ++i)
        EXPECT_EQ(ws.m_mask[i], BaseKeyA()[i] ^ BaseKeyB()[i]) << i;
    // Everything after the text is zero, whatever was there before.
    for (std::size_t i = c.effective.size(); i < KEY_SIZE; ++i)
        EXPECT_EQ(ws.m_szPassword[i], 0) << i;
}

// One short of KEY_SIZE: the longest text that still leaves a byte for the closing NUL.
const std::string k63(63, 'x');

INSTANTIATE_TEST_SUITE_P(Passwords, DeriveKeyTest,
    ::testing::Values(PasswordCase { "Empty", "", "" }, PasswordCase { "Short", "secret", "secret" },
        PasswordCase { "SixtyThree", k63, k63 }, PasswordCase { "SixtyFourKeepsSixtyThree", k63 + "y", k63 },
        PasswordCase { "LongAgreesWithItsFirst63", k63 + "different tail", k63 },
        // "naïve" in UTF-8: the non-ASCII character counts as its two bytes.
        PasswordCase { "NonAsciiBytes", "na\xC3\xAFve", "na\xC3\xAFve" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyWorkspaceTest, EmptyPasswordGivesTheMask)
{
    ws.SetPassword("");
    ws.DeriveKey();
    EXPECT_EQ(bytes(ws.m_key), bytes(ws.m_mask));
}

TEST_F(KeyWorkspaceTest, SixtyThreeCharactersLeaveByte63Zero)
{
    ws.SetPassword(k63);
    ws.DeriveKey();
    EXPECT_EQ(ws.m_szPassword[62], 'x');
    EXPECT_EQ(ws.m_szPassword[63], 0);
}

TEST_F(KeyWorkspaceTest, DeriveTwiceGivesIdenticalWorkspaces)
{
    ws.SetPassword("again");
    ws.DeriveKey();
    KeyWorkspace first;
    // Whole objects are copied and compared, so a second run that altered any byte, even in the
    // base keys, would fail.
    std::memcpy(&first, &ws, sizeof ws);
    ws.SetPassword("again");
    ws.DeriveKey();
    EXPECT_EQ(std::memcmp(&first, &ws, sizeof ws), 0);
}

TEST_F(KeyWorkspaceTest, DeriveReadsOnlyUpToTheFirstNul)
{
    // The field may leave anything after the NUL; it must not count.
    std::memset(ws.m_szPassword, 'z', KEY_SIZE);
    // Four bytes take in the NUL, and bytes 4 to 63 stay 'z'. From index 3 on the key must equal
    // the mask.
    std::memcpy(ws.m_szPassword, "abc", 4);
    ws.DeriveKey();
    EXPECT_EQ(bytes(ws.m_key), expectedKey("abc"));
}

TEST_F(KeyWorkspaceTest, WipeSecretsClearsPasswordAndKeyButNotBaseKeys)
{
    ws.SetPassword("secret");
    ws.DeriveKey();
    ws.WipeSecrets();
    // Compared over the full area: the text fills only six bytes, but the key has all 64 to clear.
    EXPECT_EQ(bytes(ws.m_szPassword), std::string(KEY_SIZE, '\0'));
    EXPECT_EQ(bytes(ws.m_key), std::string(KEY_SIZE, '\0'));
    EXPECT_EQ(bytes(ws.m_baseKeyA), bytes(BaseKeyA()));
    EXPECT_EQ(bytes(ws.m_baseKeyB), bytes(BaseKeyB()));
}

} // namespace
