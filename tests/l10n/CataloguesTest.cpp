// The Windows reader of the compiled catalogues: the language chosen from
// the environment, the plural form picked by the catalogue's own rule, and
// a damaged catalogue left out for the English texts.
#include "tests/support/PortableFiles.h"

#include "l10n/Translate.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char *kUnknown = "unrecognized option '%1'";

std::wstring Wide(const std::string &ascii)
{
    // Each byte becomes one wide character, which is right for ASCII alone; a folder name with
    // UTF-8 letters would come out as several wrong characters.
    return std::wstring(ascii.begin(), ascii.end());
}

void SetVariable(const wchar_t *name, const std::string &value)
{
    // An empty value removes the variable instead of setting it to nothing, so a case writes ""
    // for unset. The temporary wide string lives until the call returns, which keeps its pointer
    // valid.
    SetEnvironmentVariableW(name, value.empty() ? nullptr : Wide(value).c_str());
}

// Every variable the reader looks at, cleared before and after each test.
class Catalogues : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override
    {
        // The variables go first and the catalogues are bound again after, so that one test's
        // language is not still in force for the next one in this process.
        Clear();
        BindCatalogues();
    }
    static void Clear()
    {
        for (const wchar_t *name :
            { L"BRINDLEWICK_LOCALEDIR", L"LANGUAGE", L"LC_ALL", L"LC_MESSAGES", L"LANG" })
            SetEnvironmentVariableW(name, nullptr);
    }
    static void Bind(const std::string &folder, const std::string &language)
    {
        // Both variables have to stand before BindCatalogues runs. LANGUAGE, LC_MESSAGES and LANG
        // are unset since SetUp, so LC_ALL alone names the language.
        SetVariable(L"BRINDLEWICK_LOCALEDIR", folder);
        SetVariable(L"LC_ALL", language);
        BindCatalogues();
    }
};

struct ChoiceCase {
    const char *name;
    const char *language, *lcAll, *lcMessages, *lang;
    const char *expected; // kUnknown's text
};

void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.name;
}

class LanguageChoice : public Catalogues, public testing::WithParamInterface<ChoiceCase> { };

TEST_P(LanguageChoice, FollowsTheEnvironment)
{
    const ChoiceCase &c = GetParam();
    SetVariable(L"BRINDLEWICK_LOCALEDIR", BRINDLEWICK_BUILD_LOCALE);
    SetVariable(L"LANGUAGE", c.language);
    SetVariable(L"LC_ALL", c.lcAll);
    SetVariable(L"LC_MESSAGES", c.lcMessages);
    SetVariable(L"LANG", c.lang);
    BindCatalogues();
    EXPECT_STREQ(Tr(kUnknown), c.expected);
}

// LanguageListSkipsMissing ends in Arabic: fr has no catalogue, ar is next in the list, and
// LANGUAGE goes before the German LC_ALL. CLocaleIsEnglish shows the limit, where LANGUAGE=de
// counts for nothing under the C locale.
INSTANTIATE_TEST_SUITE_P(Environment, LanguageChoice,
    testing::Values(ChoiceCase { "LcAll", "", "de_DE.UTF-8", "", "", "unbekannte Option „%1“" },
        ChoiceCase { "LcAllOverLang", "", "de_DE.UTF-8", "", "ja_JP.UTF-8", "unbekannte Option „%1“" },
        ChoiceCase { "LcMessages", "", "", "ja_JP.UTF-8", "", "認識できないオプション '%1'" },
        ChoiceCase { "Lang", "", "", "", "ar_EG.UTF-8", "خيار غير معروف '%1'" },
        ChoiceCase { "WindowsName", "", "de-AT", "", "", "unbekannte Option „%1“" },
        ChoiceCase { "LanguageListSkipsMissing", "fr:ar", "de_DE.UTF-8", "", "", "خيار غير معروف '%1'" },
        ChoiceCase { "CLocaleIsEnglish", "de", "C.UTF-8", "", "", kUnknown },
        ChoiceCase { "NoCatalogue", "", "fr_FR.UTF-8", "", "", kUnknown }),
    [](const testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

struct PluralCase {
    const char *language;
    // Wide enough for 4294967299, which is 2^32 + 3: cut to 32 bits it would be 3 and take the
    // form for 3 to 10, while its last two digits, 99, call for the form for 11 to 99.
    unsigned long long n;
    const char *expected;
};

void PrintTo(const PluralCase &c, std::ostream *os)
{
    *os << c.language << " " << c.n;
}

class PluralForms : public Catalogues, public testing::WithParamInterface<PluralCase> { };

TEST_P(PluralForms, TakeTheLanguagesRule)
{
    Bind(BRINDLEWICK_BUILD_LOCALE, GetParam().language);
    EXPECT_STREQ(TrN("it has %1 name", "it has %1 names", GetParam().n), GetParam().expected);
}

// Arabic: none, one, two, 3 to 10, 11 to 99 and the rest, by the last two
// digits past 100.
INSTANTIATE_TEST_SUITE_P(Counts, PluralForms,
    testing::Values(PluralCase { "ar", 0, "ليس له أي اسم" }, PluralCase { "ar", 1, "له اسم واحد" },
        PluralCase { "ar", 2, "له اسمان" }, PluralCase { "ar", 3, "له %1 أسماء" },
        PluralCase { "ar", 10, "له %1 أسماء" }, PluralCase { "ar", 11, "له %1 اسمًا" },
        PluralCase { "ar", 99, "له %1 اسمًا" }, PluralCase { "ar", 100, "له %1 اسم" },
        PluralCase { "ar", 102, "له %1 اسم" }, PluralCase { "ar", 103, "له %1 أسماء" },
        PluralCase { "ar", 111, "له %1 اسمًا" },
        // Past 32 bits: as one with the same last six digits, 1967299.
        PluralCase { "ar", 4294967299ULL, "له %1 اسمًا" }, PluralCase { "de", 1, "sie hat %1 Namen" },
        PluralCase { "de", 5, "sie hat %1 Namen" }, PluralCase { "ja", 1, "名前が %1 個あります" },
        PluralCase { "ja", 7, "名前が %1 個あります" }, PluralCase { "en", 1, "it has %1 name" },
        PluralCase { "en", 2, "it has %1 names" }));

std::uint32_t ReadWord(const std::string &bytes, std::size_t at)
{
    std::uint32_t value;
    // Copying works at an offset of any alignment and takes the word in the machine's byte order.
    // The caller keeps at + 4 within the bytes, since nothing is checked here.
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void WriteWord(std::string &bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Header words: 8 the count, 12 the originals' table, 16 the translations';
// a table entry is a length and an offset. Entry 0 is the header, so entry
// 1 is a text.
struct DamageCase {
    const char *name;
    void (*damage)(std::string &mo);
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedCatalogue : public Catalogues, public testing::WithParamInterface<DamageCase> { };

TEST_P(DamagedCatalogue, LeavesTheTextsInEnglish)
{
    const std::string good
        = ReadBytes(std::string(BRINDLEWICK_BUILD_LOCALE) + "/de/LC_MESSAGES/brindlewick.mo");
    ScratchFolder dir;
    // CreateDirectoryW makes one level at a time, so de has to exist before the folder inside it.
    CreateDirectoryW(Wide(dir.file("de")).c_str(), nullptr);
    CreateDirectoryW(Wide(dir.file("de/LC_MESSAGES")).c_str(), nullptr);
    const std::string mo = dir.file("de/LC_MESSAGES/brindlewick.mo");
    // The copy as it is is read: the damage is what leaves it out.
    WriteBytes(mo, good);
    Bind(dir.folder(), "de_DE.UTF-8");
    ASSERT_STREQ(Tr(kUnknown), "unbekannte Option „%1“");

    std::string bad = good;
    GetParam().damage(bad);
    WriteBytes(mo, bad);
    // The second binding has to drop the German catalogue that the first one loaded; a text still
    // held from it would fail the checks below.
    Bind(dir.folder(), "de_DE.UTF-8");
    EXPECT_STREQ(Tr(kUnknown), kUnknown);
    EXPECT_STREQ(TrN("it has %1 name", "it has %1 names", 1), "it has %1 name");
}

// CountPastTheFile claims 0x10000000 entries, which at 8 bytes each need 2 GiB. OffsetWrapsAround
// tests the sum: 0xfffffff0 plus a length of 32 is 16 in 32 bits, which would look like a place
// inside the file.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedCatalogue,
    testing::Values(DamageCase { "NotACatalogue", [](std::string &mo) { mo[0] = 'X'; } },
        DamageCase { "Empty", [](std::string &mo) { mo.clear(); } },
        DamageCase { "CutInTheHeader", [](std::string &mo) { mo.resize(20); } },
        DamageCase { "CutInTheStrings", [](std::string &mo) { mo.resize(mo.size() - 40); } },
        DamageCase { "UnknownRevision", [](std::string &mo) { WriteWord(mo, 4, 0x20000); } },
        DamageCase { "CountPastTheFile", [](std::string &mo) { WriteWord(mo, 8, 0x10000000); } },
        DamageCase { "TablePastTheFile",
            [](std::string &mo) { WriteWord(mo, 16, static_cast<std::uint32_t>(mo.size() - 4)); } },
        DamageCase { "OffsetPastTheFile",
            [](std::string &mo) {
                // From the table's start, 8 skips entry 0 and 4 more skips entry 1's length to
                // reach its offset. Set to the file's size, the text would begin just past the
                // last byte.
                WriteWord(mo, ReadWord(mo, 16) + 8 + 4, static_cast<std::uint32_t>(mo.size()));
            } },
        DamageCase { "OffsetWrapsAround",
            [](std::string &mo) { WriteWord(mo, ReadWord(mo, 16) + 8 + 4, 0xfffffff0); } },
        DamageCase {
            "LengthPastTheFile", [](std::string &mo) { WriteWord(mo, ReadWord(mo, 12) + 8, 0xfffffff0); } },
        DamageCase { "StringWithoutItsNul",
            [](std::string &mo) {
                // This is where entry 1's length word stands, not the length itself. With the
                // length one less, the byte where the closing NUL is due is the text's last
                // character: for "abc", length 2 leads to the c.
                const std::uint32_t length = ReadWord(mo, 12) + 8;
                WriteWord(mo, length, ReadWord(mo, length) - 1);
            } }),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

} // namespace
