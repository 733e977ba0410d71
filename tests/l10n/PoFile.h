// The translations of a catalogue's source (po/<language>.po), read here
// apart from the programs' reader of the compiled catalogues, so that a
// test takes what it expects from the translators' own file.
#pragma once

#include <map>
#include <string>

// Each plain text's translation by its English text; the header, counted
// texts and fuzzy entries (which msgfmt leaves out) are not among them.
// Empty when the file cannot be read.
std::map<std::string, std::string> ReadPoFile(const std::string &path);
