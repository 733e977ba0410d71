// Sizes in the user's language on Win32, against the table the Qt backend
// is tested with. The user's locale is fixed for a process: under Wine it
// follows LC_ALL given to wine (or, where the host has that locale,
// LC_MESSAGES or LANG). So each locale is a run of its own, which checks
// the rows of the locale BRINDLEWICK_TEST_LOCALE names, after checking that
// Wine took it.
#include "tests/window/DataSizeCases.h"

#include "l10n/Translate.h"
#include "window/ProgressWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string Named()
{
    const char *named = std::getenv("BRINDLEWICK_TEST_LOCALE");
    return named ? named : "";
}

// "de_DE" as Windows names it; C is en-US, as Wine makes it.
std::wstring WindowsName(const std::string &locale)
{
    std::wstring name = locale == "C" ? L"en-US" : std::wstring(locale.begin(), locale.end());
    for (wchar_t &c : name)
        if (c == L'_')
            c = L'-';
    return name;
}

TEST(DataSize, IsWrittenAsTheUserLocaleWritesIt)
{
    const std::string locale = Named();
    ASSERT_FALSE(locale.empty()) << "BRINDLEWICK_TEST_LOCALE names no locale";
    wchar_t user[LOCALE_NAME_MAX_LENGTH] {};
    ASSERT_GT(GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH), 0);
    ASSERT_EQ(std::wstring(user), WindowsName(locale)) << "the user's locale is not the one asked for";

    _putenv_s("BRINDLEWICK_LOCALEDIR", BRINDLEWICK_BUILD_LOCALE);
    BindCatalogues();
    int rows = 0;
    for (const DataSizeCase &c : kDataSizeCases) {
        if (locale != c.locale)
            continue;
        ++rows;
        EXPECT_EQ(FormatDataSize(c.bytes), c.onWindows ? c.onWindows : c.expected) << c.bytes << " bytes";
    }
    EXPECT_GT(rows, 0) << "no rows for " << locale;
}

} // namespace
