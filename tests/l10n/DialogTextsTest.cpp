// The Windows window's texts in the user's language, under Wine: each
// dialog of the program's resources is made as the program makes it, and
// its caption and its controls' texts read back are the translations the
// catalogue's source gives for the template's English (access keys where
// the translation puts them); in English, or in a language with no
// catalogue, they are the template's own. The progress window's button
// too. Like the Qt windows, every one is laid out left to right.
// The system's headers first, as the window layer's backend has them.
#include "window/win32/WinApi.h"

#include "l10n/Translate.h"
#include "res/resource.h"
#include "tests/l10n/PoFile.h"
#include "window/CDialog.h"
#include "window/DialogTemplate.h"
#include "window/ProgressWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring Wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n
        = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string TextOf(HWND window)
{
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), int(text.size())));
    return Narrow(text);
}

// A plain function: a 32-bit build cannot call back a lambda.
BOOL CALLBACK CollectChild(HWND child, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

std::vector<HWND> Children(HWND dialog)
{
    std::vector<HWND> children;
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

bool LaidOutRightToLeft(HWND window)
{
    return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

struct LanguageCase {
    const char *name;
    const char *language; // LANGUAGE
    const char *catalogue; // po/<catalogue>.po, or null for English
};

void PrintTo(const LanguageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DialogTexts : public testing::TestWithParam<LanguageCase> {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS };
        InitCommonControlsEx(&controls);
    }

    void SetUp() override
    {
        SetEnvironmentVariableW(L"BRINDLEWICK_LOCALEDIR", Wide(BRINDLEWICK_BUILD_LOCALE).c_str());
        // The language asked for by LANGUAGE alone, in a locale of another.
        SetEnvironmentVariableW(L"LANGUAGE", Wide(GetParam().language).c_str());
        SetEnvironmentVariableW(L"LC_ALL", L"en_US.UTF-8");
        SetEnvironmentVariableW(L"LC_MESSAGES", nullptr);
        SetEnvironmentVariableW(L"LANG", nullptr);
        BindCatalogues();
        if (GetParam().catalogue) {
            m_translations
                = ReadPoFile(std::string(BRINDLEWICK_PO_FOLDER "/") + GetParam().catalogue + ".po");
            ASSERT_FALSE(m_translations.empty()) << "no translations in " << GetParam().catalogue << ".po";
        }
    }

    void TearDown() override
    {
        SetEnvironmentVariableW(L"LANGUAGE", nullptr);
        SetEnvironmentVariableW(L"LC_ALL", nullptr);
        BindCatalogues();
    }

    // What the window shows for a template's English text.
    std::string Expected(std::string_view english) const
    {
        const auto found = m_translations.find(std::string(english));
        return found == m_translations.end() ? std::string(english) : found->second;
    }

    std::map<std::string, std::string> m_translations;
};

TEST_P(DialogTexts, CaptionAndControlsAreInTheLanguage)
{
    int dialogs = 0;
    for (int id = 1; id <= 0xFFFF; ++id) {
        const DialogTemplate *t = FindDialogTemplate(id);
        if (!t)
            continue;
        ++dialogs;
        SCOPED_TRACE("dialog " + std::to_string(id));
        CDialog dialog(id);
        dialog.Create();
        const auto window = static_cast<HWND>(dialog.GetSafeWnd().GetSafeHwnd());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(TextOf(window), Expected(t->caption));
        EXPECT_FALSE(LaidOutRightToLeft(window));
        const std::vector<HWND> controls = Children(window);
        ASSERT_EQ(controls.size(), t->controls.size());
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ControlTemplate &c = t->controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " \"" + std::string(c.text) + "\"");
            ASSERT_EQ(GetDlgCtrlID(controls[i]), c.id);
            if (c.kind != ControlClass::Icon) {
                EXPECT_EQ(TextOf(controls[i]), Expected(c.text));
            }
        }
    }
    EXPECT_GT(dialogs, 0) << "the program's resources hold no dialog";
}

TEST_P(DialogTexts, ProgressWindowsButtonIsInTheLanguage)
{
    if (GetParam().catalogue) {
        ASSERT_TRUE(m_translations.contains("&Cancel")) << "the catalogue lacks the button's text";
    }
    CDialog owner(IDD_MAIN_DIALOG);
    owner.Create();
    ProgressWindow progress(owner, "letter.txt", "");
    HWND window = FindWindowW(L"BrindlewickProgress", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(window, IDCANCEL)), Expected("&Cancel"));
    EXPECT_FALSE(LaidOutRightToLeft(window));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogTexts,
    testing::Values(LanguageCase { "German", "de", "de" }, LanguageCase { "Japanese", "ja", "ja" },
        LanguageCase { "Arabic", "ar", "ar" }, LanguageCase { "English", "", nullptr },
        LanguageCase { "NoCatalogue", "fr", nullptr }),
    [](const testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.name); });

} // namespace
