/*
 * Checks where the settings file is placed on Windows and that a selection survives a trip through
 * it. Each test points APPDATA at a folder of its own, and the code under test works out the path
 * from there. The variable belongs to the process, so it is put back afterwards.
 */
#include "files/win32/WideNames.h"
#include "settings/FileSelection.h"
#include "settings/Profile.h"
#include "tests/support/PortableFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

class AppDataFolder {
public:
    explicit AppDataFolder(const std::string &folder)
    {
        SetEnvironmentVariableW(L"APPDATA", WideName(folder).c_str());
    }
    ~AppDataFolder() { SetEnvironmentVariableW(L"APPDATA", m_old.empty() ? nullptr : m_old.c_str()); }

private:
    // This initializer runs before the constructor body, so it still sees the old value. A missing
    // variable gives length 0 and an empty string, which the destructor turns into nullptr to
    // remove the variable again.
    std::wstring m_old = [] {
        wchar_t value[32768];
        const DWORD length = GetEnvironmentVariableW(L"APPDATA", value, 32768);
        return std::wstring(value, length < 32768 ? length : 0);
    }();
};

TEST(SettingsPlaceTest, TheSettingsFileIsTheProgramsNameInTheRoamingApplicationData)
{
    ScratchFolder dir;
    const AppDataFolder appData(dir.file("Roaming"));
    EXPECT_EQ(SettingsFilePath(), dir.file("Roaming") + "\\settings_tests.INI");
}

TEST(SettingsPlaceTest, ARelativeApplicationDataFolderKeepsNothing)
{
    const AppDataFolder appData("Roaming");
    EXPECT_EQ(SettingsFilePath(), "");
}

// A name outside ASCII and the code page goes to the settings file and
// comes back as the system gave it.
TEST(SettingsPlaceTest, TheSelectionComesBackWithItsWideName)
{
    ScratchFolder dir;
    const AppDataFolder appData(dir.file("Roaming\\New"));
    // UTF-8 sequences of two, three and four bytes; the last needs a surrogate pair in UTF-16.
    const std::string name = "\xc5\x91r \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80.txt";
    const std::string path = dir.file(name);
    WriteBytes(path, "x");
    {
        FileSelection saved;
        saved.SetSelection(path, name);
    }
    const std::string settings = dir.file("Roaming\\New\\settings_tests.INI");
    EXPECT_EQ(ReadProfileString(settings, "Settings", "Path"), path);
    EXPECT_EQ(ReadProfileString(settings, "Settings", "Cucc"), name);

    // A second object, so the values can only have come from the file.
    FileSelection loaded;
    loaded.LoadSelection();
    EXPECT_EQ(loaded.m_strPath, path);
    EXPECT_EQ(loaded.m_strName, name);
}

} // namespace
