#include "settings/FileSelection.h"

#include "files/DisplayText.h"
#include "files/PathParts.h"
#include "settings/Profile.h"
#include "settings/SettingsPlace.h"

#include <cstdio>

namespace {

constexpr const char *kSection = "Settings";
constexpr const char *kPathKey = "Path";
constexpr const char *kNameKey = "Cucc";

} // namespace

FileSelection::FileSelection()
    : m_settingsFile(SettingsFilePath())
{
}

bool FileSelection::settingsTooLarge()
{
    if (m_toldTooLarge)
        return true;
    if (m_settingsFile.empty() || !ProfileTooLarge(m_settingsFile))
        return false;
    m_toldTooLarge = true;
    const std::string line = ApplicationName() + ": " + TerminalSafe(m_settingsFile)
        + " is larger than 1 MiB and so not a settings file of this program: it is left as it is, and "
          "nothing is remembered in this run\n";
    std::fputs(line.c_str(), stderr);
    return true;
}

void FileSelection::LoadSelection()
{
    if (settingsTooLarge()) {
        m_strPath.clear();
        m_strName.clear();
        m_strFolder.clear();
        return;
    }
    m_strPath = ReadProfileString(m_settingsFile, kSection, kPathKey);
    m_strName = ReadProfileString(m_settingsFile, kSection, kNameKey);

    // A path that fails
    // is forgotten for this run only; the settings file keeps it.
    // Resolved as when it was chosen: a link is taken as the file it leads
    // to (a settings file written by hand or by an older run may hold one).
    // A path that does not open keeps the name read.
    const std::string real = FinalTarget(m_strPath);
    if (m_strPath.empty() || !OpensExclusively(real)) {
        m_strPath.clear();
    } else if (real != m_strPath) {
        m_strPath = real;
        m_strName = BaseNameOf(m_strPath);
    }

    m_strFolder = DeriveFolder(m_strPath, m_strName);
}

void FileSelection::SetSelection(const std::string &path, const std::string &name)
{
    m_strPath = path;
    m_strName = name;
    m_strFolder = DeriveFolder(m_strPath, m_strName);
    SaveSelection();
}

void FileSelection::SaveSelection()
{
    if (m_settingsFile.empty() || settingsTooLarge())
        return;
    // A file in the root or a bare name has no folder to make.
    if (const std::string folder = FolderOf(m_settingsFile);
        folder != "." && folder != "/" && !MakeSettingsFolder(folder))
        return;
    // "Cucc" only follows a "Path" that went in, so that the file never pairs
    // a new name with an old path (which would derive a wrong folder).
    const ProfileWrite path = WriteProfileString(m_settingsFile, kSection, kPathKey, m_strPath);
    if (path == ProfileWrite::Written)
        WriteProfileString(m_settingsFile, kSection, kNameKey, m_strName);
    else if (path == ProfileWrite::TooLarge)
        settingsTooLarge(); // grown since the look above
}

std::string DeriveFolder(const std::string &path, const std::string &name)
{
    if (name.size() > path.size())
        return {};
    return path.substr(0, path.size() - name.size());
}
