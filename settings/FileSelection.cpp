#include "settings/FileSelection.h"

#include "files/DisplayText.h"
#include "files/ExclusiveFile.h"
#include "files/PathParts.h"
#include "settings/Profile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char *kSection = "Settings";
constexpr const char *kPathKey = "Path";
constexpr const char *kNameKey = "Cucc";

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string homeFolder()
{
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return home;
}

// Creates the folder and any missing parents, private as a new
// configuration folder should be. Returns whether it exists afterwards.
bool makeFolder(const std::string &folder)
{
    if (folder.empty())
        return true;
    struct stat st { };
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = folder.find_last_not_of('/');
    const std::size_t parentEnd = slash == std::string::npos ? std::string::npos : folder.rfind('/', slash);
    if (parentEnd != std::string::npos && parentEnd > 0 && !makeFolder(folder.substr(0, parentEnd)))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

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

    // The test handle closes at the end of the statement. A path that fails
    // is forgotten for this run only; the settings file keeps it.
    // Resolved as when it was chosen: a link is taken as the file it leads
    // to (a settings file written by hand or by an older run may hold one).
    // A path that does not open keeps the name read.
    int error = 0;
    const std::string real = FinalTarget(m_strPath);
    if (m_strPath.empty() || !ExclusiveFile::openForReading(real, error).isOpen()) {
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
        folder != "." && folder != "/" && !makeFolder(folder))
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

std::string ApplicationName()
{
    std::string exe;
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n > 0 && static_cast<std::size_t>(n) < buffer.size())
        exe.assign(buffer.data(), static_cast<std::size_t>(n));
    else
        exe = program_invocation_name;

    // The link of an executable replaced while it runs.
    constexpr std::string_view deleted = " (deleted)";
    if (exe.ends_with(deleted))
        exe.resize(exe.size() - deleted.size());

    std::string name = BaseNameOf(exe);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string SettingsFilePath()
{
    // Relative values are ignored, as the XDG base directory rules say.
    std::string folder = environment("XDG_CONFIG_HOME");
    if (folder.empty() || folder.front() != '/') {
        const std::string home = homeFolder();
        if (home.empty())
            return {}; // nowhere to keep it: nothing is remembered
        folder = home + "/.config";
    }
    if (folder.back() != '/')
        folder += '/';
    return folder + ApplicationName() + ".INI";
}
