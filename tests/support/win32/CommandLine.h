// Starting the build's programs from a test under Wine.
#pragma once

#include <string>
#include <vector>

// The program and its arguments as one command line that
// CommandLineToArgvW splits back into them.
std::wstring CommandLine(const std::string &program, const std::vector<std::string> &args);
