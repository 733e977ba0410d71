// A password typed at the console becomes its bytes in the ANSI code page,
// under the same line rules as a password file's line. Wine's prefix has
// code page 1252.
#include "cli/win32/ConsolePassword.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct TypedCase {
    const char *name;
    std::wstring typed;
    PasswordStatus status;
    std::string bytes; // when Read
};

void PrintTo(const TypedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConsolePasswordTest : public ::testing::TestWithParam<TypedCase> {
protected:
    void SetUp() override
    {
        if (GetACP() != 1252)
            GTEST_SKIP() << "the cases are for code page 1252; this system's is " << GetACP();
    }
};

TEST_P(ConsolePasswordTest, TypedLineGivesItsAnsiBytes)
{
    const TypedCase &c = GetParam();
    unsigned char password[KEY_SIZE];
    std::fill(std::begin(password), std::end(password), 0xAA);
    EXPECT_EQ(PasswordFromTyped(c.typed.data(), c.typed.size(), password), c.status);
    if (c.status == PasswordStatus::Read)
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(password)), c.bytes);
    else
        EXPECT_EQ(std::count(std::begin(password), std::end(password), 0), KEY_SIZE) << "not wiped";
}

INSTANTIATE_TEST_SUITE_P(Lines, ConsolePasswordTest,
    ::testing::Values(TypedCase { "Ascii", L"correct horse", PasswordStatus::Read, "correct horse" },
        // One byte each in 1252, not two or three as in UTF-8.
        TypedCase { "Accents", L"p\u00e4ss w\u00f6rd", PasswordStatus::Read, "p\xe4ss w\xf6rd" },
        TypedCase { "Euro", L"\u20ac", PasswordStatus::Read, "\x80" },
        TypedCase { "CrOfTheLineEnd", L"abc\r", PasswordStatus::Read, "abc" },
        TypedCase { "Empty", L"", PasswordStatus::Read, "" },
        TypedCase { "SixtyThree", std::wstring(63, L'x'), PasswordStatus::Read, std::string(63, 'x') },
        TypedCase { "SixtyThreeAndCr", std::wstring(63, L'\u00e9') + L"\r", PasswordStatus::Read,
            std::string(63, '\xe9') },
        TypedCase { "SixtyFour", std::wstring(64, L'x'), PasswordStatus::TooLong, "" },
        TypedCase { "FarTooLong", std::wstring(500, L'x'), PasswordStatus::TooLong, "" }),
    [](const auto &info) { return std::string(info.param.name); });

std::string FromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The key of the typed password is the key worked out without the program
// for its 1252 bytes (known_answer.py).
TEST_F(ConsolePasswordTest, TypedPasswordMakesTheKeyOfItsAnsiBytes)
{
    std::ifstream in(BRINDLEWICK_KNOWN_ANSWERS);
    std::string line, name, password, key;
    while (std::getline(in, line) && name != "ansi-1252")
        std::istringstream(line) >> name >> password >> key;
    ASSERT_EQ(name, "ansi-1252") << BRINDLEWICK_KNOWN_ANSWERS;
    if (!BRINDLEWICK_DEFAULT_BASE_KEYS)
        GTEST_SKIP() << "the build has base keys of its own; the known answers are for the defaults";
    KeyWorkspace workspace {};
    workspace.SetUp();
    const std::wstring typed = L"p\u00e4ssw\u00f6rd \u00fcnd \u20ac\r";
    ASSERT_EQ(PasswordFromTyped(typed.data(), typed.size(), workspace.m_szPassword), PasswordStatus::Read);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(workspace.m_szPassword)), FromHex(password));
    workspace.DeriveKey();
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(workspace.m_key), KEY_SIZE), FromHex(key));
    workspace.WipeSecrets();
}

} // namespace
