// brindlewick-cli.exe installed as the packages hold it, under Wine: it
// speaks the language asked for, from the catalogues under share\locale.
#include "tests/l10n/PoFile.h"
#include "tests/support/RunCli.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// What a run printed, its lines ended as in the catalogue.
std::string Lines(std::string text)
{
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

struct LanguageCase {
    const char *locale;
    const char *firstLine;
};

void PrintTo(const LanguageCase &c, std::ostream *os)
{
    *os << c.locale;
}

class StagedCli : public testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override
    {
        // Only the locale asks: nothing names another folder or language.
        SetEnvironmentVariableW(L"BRINDLEWICK_LOCALEDIR", nullptr);
        SetEnvironmentVariableW(L"LANGUAGE", nullptr);
        SetEnvironmentVariableW(L"LC_MESSAGES", nullptr);
        SetEnvironmentVariableW(L"LANG", nullptr);
    }
    void TearDown() override { SetEnvironmentVariableW(L"LC_ALL", nullptr); }
};

TEST_P(StagedCli, UsageErrorIsInTheLanguage)
{
    const std::wstring locale(GetParam().locale, GetParam().locale + std::strlen(GetParam().locale));
    SetEnvironmentVariableW(L"LC_ALL", locale.c_str());
    const CliRun run = RunCli(BRINDLEWICK_STAGED_CLI, { "--frobnicate" });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output.substr(0, run.output.find_first_of("\r\n")), GetParam().firstLine);
}

// The whole help, as the catalogue's source translates the English one
// (which is its id); a language without a catalogue gets the English.
TEST_P(StagedCli, HelpIsInTheLanguage)
{
    SetEnvironmentVariableW(L"LC_ALL", L"C");
    const CliRun english = RunCli(BRINDLEWICK_STAGED_CLI, { "--help" });
    ASSERT_EQ(english.exitCode, 0);
    const std::string help = Lines(english.output);
    ASSERT_TRUE(help.starts_with("Usage: brindlewick-cli [OPTION]... FILE...\n")) << help;

    const std::string language(GetParam().locale, 2);
    std::string expected = help;
    if (language != "fr") {
        const auto translations = ReadPoFile(BRINDLEWICK_PO_FOLDER "/" + language + ".po");
        const auto found = translations.find(help);
        ASSERT_NE(found, translations.end()) << language << ".po has no translation of the help";
        expected = found->second;
    }
    const std::wstring locale(GetParam().locale, GetParam().locale + std::strlen(GetParam().locale));
    SetEnvironmentVariableW(L"LC_ALL", locale.c_str());
    const CliRun run = RunCli(BRINDLEWICK_STAGED_CLI, { "--help" });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Lines(run.output), expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, StagedCli,
    testing::Values(LanguageCase { "de_DE.UTF-8", "brindlewick-cli: unbekannte Option „--frobnicate“" },
        LanguageCase { "ja_JP.UTF-8", "brindlewick-cli: 認識できないオプション '--frobnicate'" },
        LanguageCase { "ar_EG.UTF-8", "brindlewick-cli: خيار غير معروف '--frobnicate'" },
        LanguageCase { "fr_FR.UTF-8", "brindlewick-cli: unrecognized option '--frobnicate'" }),
    [](const testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.locale, 2); });

} // namespace
