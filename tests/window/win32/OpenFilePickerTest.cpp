#include "window/win32/OpenFilePicker.h"

#include "files/win32/WideNames.h"
#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

#include <dlgs.h>

#include <optional>

namespace {

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A folder of its own under the temporary folder, with a wide name, and a
// file in it; removed after.
class PickerTest : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        m_temp = temp;
        m_folder = m_temp + L"picker \u00E4\U0001D11E " + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        m_file = m_folder + L"\\there \u2603.txt";
        HANDLE file = CreateFileW(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        m_owner.onMessage = [this](UINT m, WPARAM w, LPARAM l, LRESULT *) {
            if (m != WM_ENTERIDLE || w != MSGF_DIALOGBOX || m_seen)
                return false;
            m_seen = true;
            OnDialog(reinterpret_cast<HWND>(l));
            return true;
        };
        m_window = m_owner.Create(nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        // The dialog left the process in the folder, which holds it.
        SetCurrentDirectoryW(m_temp.c_str());
        DeleteFileW(m_file.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    // What the user does in the dialog: a name typed, then OK or Cancel.
    std::optional<std::string> Pick(const OpenFilePicker &picker, const std::wstring &typed, int button)
    {
        m_typed = typed;
        m_button = button;
        m_seen = false;
        return picker.Run(m_window);
    }
    OpenFilePicker Picker(const std::string &extension = "*.*") const
    {
        OpenFilePicker picker;
        picker.m_filters = { { "All files (*.*)", "*.*" } };
        picker.m_strInitialFolder = NarrowName(m_folder);
        picker.m_strFileName = "*.*";
        picker.m_strDefaultExtension = extension;
        return picker;
    }

    std::wstring m_temp;
    std::wstring m_folder;
    std::wstring m_file;
    std::wstring m_filterShown;
    std::wstring m_nameShown;
    bool m_seen = false;

private:
    void OnDialog(HWND dialog)
    {
        // Explorer-style: the name field is an edit, or a combo box holding one.
        HWND name = GetDlgItem(dialog, cmb13);
        if (!name)
            name = GetDlgItem(dialog, edt1);
        m_nameShown = WindowText(name);
        wchar_t shown[256] = {};
        HWND types = GetDlgItem(dialog, cmb1);
        SendMessageW(
            types, CB_GETLBTEXT, SendMessageW(types, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(shown));
        m_filterShown = shown;
        SetWindowTextW(name, m_typed.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(m_button, BN_CLICKED), 0);
    }

    TestDialog m_owner;
    HWND m_window = nullptr;
    std::wstring m_typed;
    int m_button = IDOK;
};

TEST_F(PickerTest, ChosenFileOfTheInitialFolderComesBackAsItsFullPath)
{
    const std::optional<std::string> chosen = Pick(Picker(), L"there \u2603.txt", IDOK);
    ASSERT_TRUE(m_seen);
    EXPECT_EQ(m_filterShown, L"All files (*.*)");
    EXPECT_EQ(m_nameShown, L"*.*");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(WideName(*chosen), m_file);
}

struct TypedCase {
    const char *name;
    const char *extension;
    std::wstring typed;
    std::wstring result; // in the folder
};

class PickerTyped : public PickerTest, public testing::WithParamInterface<TypedCase> { };

// A typed name need not exist; the default extension goes to a name
// without one, and "*.*" names none.
TEST_P(PickerTyped, TypedNameNeedNotExist)
{
    if (GetParam().result != GetParam().typed && UnderWine())
        GTEST_SKIP() << "Wine's open-file dialog adds no default extension to a typed name";
    const std::optional<std::string> chosen = Pick(Picker(GetParam().extension), GetParam().typed, IDOK);
    ASSERT_TRUE(m_seen);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(WideName(*chosen), m_folder + L"\\" + GetParam().result);
}

const TypedCase kTyped[] = {
    { "NewWithExtension", "*.*", L"new.bin", L"new.bin" },
    { "NoDefaultExtension", "*.*", L"plain", L"plain" },
    { "DefaultExtensionAdded", "*.dat", L"plain", L"plain.dat" },
};

INSTANTIATE_TEST_SUITE_P(Names, PickerTyped, testing::ValuesIn(kTyped),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PickerTest, CancelChoosesNothing)
{
    EXPECT_FALSE(Pick(Picker(), L"there \u2603.txt", IDCANCEL).has_value());
    EXPECT_TRUE(m_seen);
}

} // namespace
