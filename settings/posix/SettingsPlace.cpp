#include "settings/SettingsPlace.h"

#include "files/PathParts.h"
#include "files/posix/ExclusiveFile.h"
#include "settings/FileSelection.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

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

bool MakeSettingsFolder(const std::string &folder)
{
    return makeFolder(folder);
}

bool OpensExclusively(const std::string &path)
{
    // The test handle closes at the end of the statement.
    int error = 0;
    return ExclusiveFile::openForReading(path, error).isOpen();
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
