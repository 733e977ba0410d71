// Sizes in the user's language on Qt: the number's separators and digits
// from QLocale(), the count of bytes from the catalogue of the language
// (LANGUAGE, with the C.UTF-8 locale set again so that gettext looks anew).
#include "tests/window/DataSizeCases.h"

#include "l10n/Translate.h"
#include "window/ProgressWindow.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

class DataSize : public testing::TestWithParam<DataSizeCase> {
protected:
    static void SetUpTestSuite()
    {
        setenv("BRINDLEWICK_LOCALEDIR", BRINDLEWICK_BUILD_LOCALE, 1);
        BindCatalogues();
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        unsetenv("LANGUAGE");
        std::setlocale(LC_ALL, "C.UTF-8");
    }
};

std::string CaseName(const testing::TestParamInfo<DataSizeCase> &info)
{
    return std::string(info.param.locale) + "_" + std::to_string(info.param.bytes);
}

TEST_P(DataSize, IsWrittenAsTheLocaleWritesIt)
{
    const DataSizeCase &c = GetParam();
    const std::string locale = c.locale;
    QLocale::setDefault(locale == "C" ? QLocale::system() : QLocale(QString::fromStdString(locale)));
    setenv("LANGUAGE", locale.substr(0, locale.find('_')).c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(FormatDataSize(c.bytes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DataSize, testing::ValuesIn(kDataSizeCases), CaseName);

} // namespace
