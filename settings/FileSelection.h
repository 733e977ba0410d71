// The chosen file: full path, name and work folder, remembered between runs
// in section "Settings" of the settings file ("Path" and "Cucc").
//
// The folder is always derived from the lengths of path and name, never by
// looking for a separator: it is the first (path length - name length)
// characters of the path, or empty when that count is negative.
#pragma once

#include <string>

struct FileSelection {
    std::string m_strPath; // full path; empty when no usable file is chosen
    std::string m_strName; // the file's name, extension included
    std::string m_strFolder; // work folder, with its trailing separator

    // Where the settings file is; SettingsFilePath() unless a test says
    // otherwise.
    std::string m_settingsFile;

    FileSelection();

    // Reads path and name from the settings file, resolves the path as a
    // chosen one is (FinalTarget: a link is taken as the file it leads to),
    // and keeps it only if the file can be opened for reading with exclusive
    // access.
    void LoadSelection();

    // Sets the three members and saves path and name.
    void SetSelection(const std::string &path, const std::string &name);

    // Writes "Path", then "Cucc". A failed write is not reported, but for
    // a settings file too large to be ours (kProfileFileMax), which is left
    // alone: that is said once per run on standard error.
    void SaveSelection();

private:
    // True (and said once on standard error) when the settings file is too
    // large to be read or written: the defaults hold for the run.
    bool settingsTooLarge();
    bool m_toldTooLarge = false;
};

// Folder derivation on its own, for the rule above.
std::string DeriveFolder(const std::string &path, const std::string &name);

// The application's name: the executable's file name without folder and
// extension ("brindlewick").
std::string ApplicationName();

// <configuration folder>/<application name>.INI, the configuration folder
// being $XDG_CONFIG_HOME, or $HOME/.config when that is unset or empty.
std::string SettingsFilePath();
