// Names on Windows are UTF-16, and any sequence of 16-bit units is a name,
// unpaired surrogates too. The program keeps every name as a std::string
// of WTF-8 (UTF-8 that also encodes a lone surrogate as its three bytes),
// so that a name goes from the system to the program and back unchanged,
// which a conversion through the code page or strict UTF-8 would not do.
#pragma once

#include <string>

// The name as the system's calls take it.
std::wstring WideName(const std::string &name);

// A name the system gave, as the program keeps it.
std::string NarrowName(const std::wstring &name);

// WideName as an absolute path with the \\?\ prefix (\\?\UNC\ for a
// share), so that no limit of MAX_PATH applies. A path without it is made
// absolute first by the system (GetFullPathNameW), as any call would;
// one that has it is taken as it is.
std::wstring LongPath(const std::string &path);
