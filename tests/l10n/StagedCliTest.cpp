// brindlewick-cli.exe installed as the packages hold it, under Wine: it
// speaks the language asked for, from the catalogues under share\locale.
#include "tests/support/RunCli.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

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

INSTANTIATE_TEST_SUITE_P(Languages, StagedCli,
    testing::Values(LanguageCase { "de_DE.UTF-8", "brindlewick-cli: unbekannte Option „--frobnicate“" },
        LanguageCase { "ja_JP.UTF-8", "brindlewick-cli: 認識できないオプション '--frobnicate'" },
        LanguageCase { "ar_EG.UTF-8", "brindlewick-cli: خيار غير معروف '--frobnicate'" },
        LanguageCase { "fr_FR.UTF-8", "brindlewick-cli: unrecognized option '--frobnicate'" }),
    [](const testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.locale, 2); });

} // namespace
