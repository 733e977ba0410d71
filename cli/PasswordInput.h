// Reading the command-line program's password.
//
// When the program has a terminal (/dev/tty opens), it is typed there twice
// without echo, after a prompt on the terminal each time, so that a typing
// error cannot scramble a file with a password nobody knows; standard input
// is left alone, so that a loop's next line or xargs's input never becomes
// the password. With no terminal at all (cron, a service), it is the first
// line of standard input. A file or descriptor the user names instead gives
// its first line, and nothing is asked. It never comes from the command
// line or the environment, where other users and logs could see it.
//
// Bytes are read one at a time with read(2), so that no stdio buffer keeps
// a copy, straight into the key workspace's password area: at most
// KEY_SIZE - 1 bytes and a NUL, as the window's password field takes. A
// longer line is refused, not cut, so that the window and the command line
// always make the same key from the same password.
#pragma once

#include "coding/KeyWorkspace.h"

enum class PasswordStatus {
    Read,
    NoInput, // the input ended before the first byte: no password was given
    Failed, // a read error; errno holds its cause
    TooLong, // more than KEY_SIZE - 1 bytes
    HasNul, // a NUL byte, where the key would end the password (a line from a key file)
    Mismatch, // the two lines typed at the terminal differ
    NoTerminal, // /dev/tty could not be opened though there may be one; errno holds why
    Background, // the terminal is another job's: no prompt, no change to its settings
};

// Reads one line from fd, to its end, and not a byte past it: what follows
// is left for the next reader (a shell loop's next line). The line break,
// and a CR just before it, are not part of the password. A line already
// too long is not read further. When fd is a terminal, echo is off while
// the line is read; nothing is asked.
PasswordStatus ReadPasswordLine(int fd, unsigned char (&password)[KEY_SIZE]);

// The password when the user named no source: a line typed at the
// program's terminal after "Password: " and again after "Repeat password: ",
// with echo off until both are read (also when a signal ends the program
// meanwhile). With no terminal (opening /dev/tty fails with ENXIO), standard
// input's first line, or the same two prompts there when it is a terminal
// all the same. Anything but Read leaves password wiped.
PasswordStatus ReadPassword(unsigned char (&password)[KEY_SIZE]);
