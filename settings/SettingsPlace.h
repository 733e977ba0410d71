// Where the settings live and what the selection asks of the system: each
// system's own (settings/posix/, settings/win32/). ApplicationName and
// SettingsFilePath are declared with FileSelection.
#pragma once

#include <string>

// Creates the folder and any missing parents, private as a new
// configuration folder should be. Returns whether it exists afterwards.
bool MakeSettingsFolder(const std::string &folder);

// Whether the file at path can be opened for reading with exclusive
// access, as the transform opens its source.
bool OpensExclusively(const std::string &path);
