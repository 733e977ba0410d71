// Reading the command-line program's password.
//
// From a terminal it is typed twice without echo, after a prompt on standard
// error each time, so that a typing error cannot scramble a file with a
// password nobody knows; otherwise it is the first line of standard input.
// It never comes from the command line or the environment, where other users
// and logs could see it. Bytes are read one at a time with read(2), so that
// no stdio buffer keeps a copy, straight into the key workspace's password
// area: at most KEY_SIZE - 1 bytes and a NUL, as the window's password field
// takes. A longer line is refused, not cut, so that the window and the
// command line always make the same key from the same password.
#pragma once

#include "coding/KeyWorkspace.h"

enum class PasswordStatus {
    Read,
    NoInput, // the input ended before the first byte: no password was given
    Failed, // a read error; errno holds its cause
    TooLong, // more than KEY_SIZE - 1 bytes
    HasNul, // a NUL byte, where the key would end the password (a line from a key file)
    Mismatch, // the two lines typed at the terminal differ
};

// Reads one line from fd, to its end. The line break, and a CR just before
// it, are not part of the password.
PasswordStatus ReadPasswordLine(int fd, unsigned char (&password)[KEY_SIZE]);

// Standard input's first line or, when standard input is a terminal, a line
// typed there after "Password: " and again after "Repeat password: ", with
// echo off until both are read (also when a signal ends the program
// meanwhile). Anything but Read leaves password wiped.
PasswordStatus ReadPassword(unsigned char (&password)[KEY_SIZE]);
