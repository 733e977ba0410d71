// Text from outside (file names, arguments) made safe to show on a terminal
// or in a one-line message: each control character (below 0x20, and DEL)
// becomes '?', so that the text cannot break the line or drive the terminal.
// Bytes from 0x80 up are kept, so UTF-8 names show as they are.
#pragma once

#include <string>

std::string TerminalSafe(std::string text);
