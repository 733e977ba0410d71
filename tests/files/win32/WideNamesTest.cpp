#include "files/win32/WideNames.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

struct NameCase {
    const char *name;
    std::wstring wide;
    std::string narrow;
};

class WideNamesTest : public ::testing::TestWithParam<NameCase> { };

// Every name the system can give comes back from the program unchanged.
TEST_P(WideNamesTest, GoesBothWaysUnchanged)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(NarrowName(c.wide), c.narrow);
    EXPECT_EQ(WideName(c.narrow), c.wide);
    EXPECT_EQ(WideName(NarrowName(c.wide)), c.wide);
}

INSTANTIATE_TEST_SUITE_P(Names, WideNamesTest,
    ::testing::Values(NameCase { "Ascii", L"C:\\Users\\ann\\a.txt", "C:\\Users\\ann\\a.txt" },
        NameCase {
            "Accented", L"\u00e1rv\u00edzt\u0171r\u0151.txt", "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91.txt" },
        NameCase { "OutsideTheBasicPlane", L"\U0001F600.dat", "\xf0\x9f\x98\x80.dat" },
        NameCase { "LoneHighSurrogate", std::wstring(L"a") + wchar_t(0xD83D) + L"b",
            "a\xed\xa0\xbd"
            "b" },
        NameCase { "LoneLowSurrogate", std::wstring(1, wchar_t(0xDE00)), "\xed\xb8\x80" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LongPathTest, AnAbsolutePathGetsThePrefixAndAShareItsOwn)
{
    EXPECT_EQ(LongPath("C:\\a\\b.txt"), L"\\\\?\\C:\\a\\b.txt");
    EXPECT_EQ(LongPath("C:/a/b.txt"), L"\\\\?\\C:\\a\\b.txt");
    EXPECT_EQ(LongPath("\\\\server\\share\\b.txt"), L"\\\\?\\UNC\\server\\share\\b.txt");
    EXPECT_EQ(LongPath("\\\\?\\C:\\a\\b. "), L"\\\\?\\C:\\a\\b. ");
}

TEST(LongPathTest, ARelativePathCountsFromTheCurrentFolder)
{
    wchar_t current[32768];
    const DWORD length = GetCurrentDirectoryW(32768, current);
    ASSERT_GT(length, 0u);
    std::wstring expected = L"\\\\?\\" + std::wstring(current, length);
    if (expected.back() != L'\\')
        expected += L'\\';
    EXPECT_EQ(LongPath("x.txt"), expected + L"x.txt");
}

} // namespace
