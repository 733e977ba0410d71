// The profile's tables through real files, on every system: reading a key
// and changing one line.
#include "settings/Profile.h"
#include "tests/support/PortableFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// ---- reading ---------------------------------------------------------------

struct ReadCase {
    const char *name;
    std::optional<std::string> contents; // nothing: no file
    std::string section;
    std::string key;
    std::string expected;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProfileReadTest : public ::testing::TestWithParam<ReadCase> { };

TEST_P(ProfileReadTest, ReadsTheValueFromTheFile)
{
    const ReadCase &c = GetParam();
    ScratchFolder dir;
    const std::string path = dir.file("app.INI");
    if (c.contents)
        WriteBytes(path, *c.contents);
    EXPECT_EQ(ReadProfileString(path, c.section, c.key), c.expected);
}

const std::string kLong(5000, 'v');

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadTest,
    ::testing::Values(
        ReadCase { "Exact", "[Settings]\nPath=/home/ann/a.txt\n", "Settings", "Path", "/home/ann/a.txt" },
        ReadCase { "SectionAndKeyInOtherCase", "[sETTINGS]\npATH=/a\n", "Settings", "Path", "/a" },
        ReadCase { "NamesAndValueTrimmed", "  [ Settings ]  \n \t Path \t=  /a b \t \n", "Settings", "Path",
            "/a b" },
        ReadCase { "FirstKeyWins", "[Settings]\nPath=/first\nPATH=/second\n", "Settings", "Path", "/first" },
        ReadCase { "FirstSectionWins", "[Settings]\nPath=/first\n[settings]\nPath=/second\n", "Settings",
            "Path", "/first" },
        ReadCase { "OnlyTheFirstSectionIsSearched", "[Settings]\nCucc=n\n[Settings]\nPath=/second\n",
            "Settings", "Path", "" },
        ReadCase { "KeyInAnotherSection", "[Other]\nPath=/a\n[Settings]\nCucc=n\n", "Settings", "Path", "" },
        ReadCase { "KeyBeforeAnySection", "Path=/a\n[Settings]\nCucc=n\n", "Settings", "Path", "" },
        ReadCase { "MissingFile", std::nullopt, "Settings", "Path", "" },
        ReadCase { "EmptyFile", "", "Settings", "Path", "" },
        ReadCase { "MissingSection", "[Other]\nPath=/a\n", "Settings", "Path", "" },
        ReadCase { "MissingKey", "[Settings]\nCucc=n\n", "Settings", "Path", "" },
        ReadCase { "KeyIsNotAPrefix", "[Settings]\nPathname=/a\n", "Settings", "Path", "" },
        ReadCase { "EmptyValue", "[Settings]\nPath=\n", "Settings", "Path", "" },
        ReadCase { "CommentedOut", "[Settings]\n;Path=/a\n# Path=/b\n", "Settings", "Path", "" },
        ReadCase { "CrLfLines", "[Settings]\r\nPath=/a\r\nCucc=n\r\n", "Settings", "Path", "/a" },
        ReadCase { "NoFinalLineFeed", "[Settings]\nPath=/a", "Settings", "Path", "/a" },
        ReadCase { "EqualsAndSemicolonInValue", "[Settings]\nPath=/a=b;c\n", "Settings", "Path", "/a=b;c" },
        ReadCase {
            "BytesAsTheyAre", "[Settings]\nPath=/d\xe9j\xe0\xff\n", "Settings", "Path", "/d\xe9j\xe0\xff" },
        ReadCase { "DoubleQuotesTakenOff", "[Settings]\nPath=\"/home/me/a.txt\"\n", "Settings", "Path",
            "/home/me/a.txt" },
        ReadCase { "SingleQuotesTakenOff", "[Settings]\nPath = '/a b' \n", "Settings", "Path", "/a b" },
        ReadCase { "OnlyAMatchingPairIsTakenOff", "[Settings]\nPath=\"/a'\n", "Settings", "Path", "\"/a'" },
        ReadCase {
            "AQuoteInsideStays", "[Settings]\nPath=/it's \"here\"\n", "Settings", "Path", "/it's \"here\"" },
        ReadCase {
            "ByteOrderMarkIsReadPast", "\xEF\xBB\xBF[Settings]\r\nPath=/a\r\n", "Settings", "Path", "/a" },
        ReadCase { "ByteOrderMarkOnlyAtTheTop", "[Other]\n\xEF\xBB\xBF[Settings]\nPath=/a\n", "Settings",
            "Path", "" },
        ReadCase { "TextAfterSectionName", "[Settings] ; main\nPath=/a\n", "Settings", "Path", "/a" },
        ReadCase { "Exactly4095", "[Settings]\nPath=" + kLong.substr(0, 4095) + "\n", "Settings", "Path",
            kLong.substr(0, 4095) },
        ReadCase { "LongerThan4095", "[Settings]\nPath=" + kLong + "\n", "Settings", "Path",
            kLong.substr(0, 4095) }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- writing ---------------------------------------------------------------

struct WriteCase {
    const char *name;
    std::optional<std::string> before; // nothing: no file
    std::string section;
    std::string key;
    std::string value;
    std::optional<std::string> after;
    ProfileWrite result;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProfileWriteTest : public ::testing::TestWithParam<WriteCase> { };

TEST_P(ProfileWriteTest, ChangesOnlyTheKeysLine)
{
    const WriteCase &c = GetParam();
    ScratchFolder dir;
    const std::string path = dir.file("app.INI");
    if (c.before)
        WriteBytes(path, *c.before);

    EXPECT_EQ(WriteProfileString(path, c.section, c.key, c.value), c.result);
    if (c.after) {
        ASSERT_TRUE(IsThere(path));
        EXPECT_EQ(ReadBytes(path), *c.after);
    } else {
        EXPECT_FALSE(IsThere(path));
    }
    if (c.result == ProfileWrite::Written) {
        EXPECT_EQ(ReadProfileString(path, c.section, c.key), c.value);
    }
    // No new file is left beside it.
    EXPECT_EQ(dir.names().size(), c.after ? 1u : 0u);
}

const std::string kRest = "; written by hand\n\n[Window]\nx=1\n";

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteTest,
    ::testing::Values(WriteCase { "CreatesTheFile", std::nullopt, "Settings", "Path", "/a",
                          "[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheSectionAtTheEnd", kRest, "Settings", "Path", "/a",
            kRest + "\n[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheSectionAfterALastLineWithoutLineFeed", "[Window]\nx=1", "Settings", "Path", "/a",
            "[Window]\nx=1\n\n[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheSectionAfterABlankLine", "[Window]\nx=1\n\n", "Settings", "Path", "/a",
            "[Window]\nx=1\n\n[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheKeyAtTheEndOfItsSection", "[Settings]\nCucc=a\n" + kRest, "Settings", "Path",
            "/a", "[Settings]\nCucc=a\nPath=/a\n" + kRest, ProfileWrite::Written },
        WriteCase { "AddsTheKeyToAnEmptySection", "[Settings]\n[Window]\n", "Settings", "Path", "/a",
            "[Settings]\nPath=/a\n[Window]\n", ProfileWrite::Written },
        WriteCase { "AddsTheKeyAfterALastLineWithoutLineFeed", "[Settings]\nCucc=a", "Settings", "Path", "/a",
            "[Settings]\nCucc=a\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "AddsTheKeyToTheFirstOfTwoSections", "[Settings]\nCucc=a\n[SETTINGS]\nPath=/old\n",
            "Settings", "Path", "/a", "[Settings]\nCucc=a\nPath=/a\n[SETTINGS]\nPath=/old\n",
            ProfileWrite::Written },
        WriteCase { "ReplacesTheValueWhereItStands",
            "[Other]\nPath=/other\n\n[settings]\n  path = /old  \nCucc=a\n" + kRest, "Settings", "Path",
            "/new", "[Other]\nPath=/other\n\n[settings]\n  path = /new\nCucc=a\n" + kRest,
            ProfileWrite::Written },
        WriteCase { "ReplacesTheFirstOfTwoKeys", "[Settings]\nPath=/1\nPATH=/2\n", "Settings", "Path", "/new",
            "[Settings]\nPath=/new\nPATH=/2\n", ProfileWrite::Written },
        WriteCase { "KeepsCrLfLines", "[Settings]\r\nPath=/old\r\nCucc=a\r\n", "Settings", "Path", "/new",
            "[Settings]\r\nPath=/new\r\nCucc=a\r\n", ProfileWrite::Written },
        WriteCase { "KeepsAByteOrderMarkAndTheSectionAfterIt", "\xEF\xBB\xBF[Settings]\nPath=/old\n",
            "Settings", "Path", "/new", "\xEF\xBB\xBF[Settings]\nPath=/new\n", ProfileWrite::Written },
        WriteCase { "AFileOfOnlyAByteOrderMarkGetsTheSectionAfterIt", "\xEF\xBB\xBF", "Settings", "Path",
            "/a", "\xEF\xBB\xBF[Settings]\nPath=/a\n", ProfileWrite::Written },
        WriteCase { "WritesAnEmptyValue", "[Settings]\nPath=/old\n", "Settings", "Path", "",
            "[Settings]\nPath=\n", ProfileWrite::Written },
        WriteCase { "WritesALongValueWhole", std::nullopt, "Settings", "Path", kLong.substr(0, 4095),
            "[Settings]\nPath=" + kLong.substr(0, 4095) + "\n", ProfileWrite::Written },
        WriteCase { "AQuotedValueGetsOneMorePair", "[Settings]\nPath=/old\n", "Settings", "Path", "\"/a\"",
            "[Settings]\nPath=\"\"/a\"\"\n", ProfileWrite::Written },
        WriteCase { "ValueWithLineFeedNotWritten", "[Settings]\nPath=/old\n", "Settings", "Path",
            "/a\nCucc=x", "[Settings]\nPath=/old\n", ProfileWrite::Refused },
        WriteCase { "ValueWithCarriageReturnNotWritten", "[Settings]\nPath=/old\n", "Settings", "Path",
            "/a\r", "[Settings]\nPath=/old\n", ProfileWrite::Refused },
        WriteCase { "ValueWithLineBreakCreatesNoFile", std::nullopt, "Settings", "Path", "/a\n[Other]",
            std::nullopt, ProfileWrite::Refused },
        WriteCase { "SectionWithBracketNotWritten", "[Settings]\n", "Set]tings", "Path", "/a", "[Settings]\n",
            ProfileWrite::Refused },
        WriteCase { "KeyWithEqualsSignNotWritten", "[Settings]\n", "Settings", "Pa=th", "/a", "[Settings]\n",
            ProfileWrite::Refused }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
