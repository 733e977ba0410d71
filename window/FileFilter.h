// One line of the open-file dialog's type list, as the program writes it:
// the name the list shows and its patterns, several separated by ';'
// ("*.txt;*.doc"), spaces around each ignored. "*.*" lists every file,
// with or without a dot in its name. Each backend writes the patterns in
// its own dialog's form from this one reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct FileFilter {
    std::string name; // what the list shows
    std::vector<std::string> patterns; // in order, none empty
};

FileFilter ParseFileFilter(std::string name, std::string_view patterns);

// The patterns joined by separator, each "*.*" written as everyFile: a
// dialog that matches names as they are would ask "*.*" for a dot.
std::string PatternList(
    const FileFilter &filter, std::string_view separator, std::string_view everyFile = "*.*");
