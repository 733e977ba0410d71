// Reading the command-line program's password.
//
// From a terminal it is typed without echo after a prompt on standard error;
// otherwise it is the first line of standard input. It never comes from the
// command line or the environment, where other users and logs could see it.
// Bytes are read one at a time with read(2), so that no stdio buffer keeps a
// copy, straight into the key workspace's password area: at most
// KEY_SIZE - 1 bytes and a NUL, as the window's password field gives; the
// rest of the line is read and dropped.
#pragma once

#include "KeyWorkspace.h"

enum class PasswordStatus {
    Read,
    NoInput, // the input ended before the first byte: no password was given
    Failed, // a read error; errno holds its cause
};

// Reads one line from fd. The line break, and a CR just before it, are not
// part of the password.
PasswordStatus ReadPasswordLine(int fd, unsigned char (&password)[KEY_SIZE]);

// Standard input's first line or, when standard input is a terminal, a line
// typed there after a prompt, with echo off until the line is read (also
// when a signal ends the program meanwhile).
PasswordStatus ReadPassword(unsigned char (&password)[KEY_SIZE]);
