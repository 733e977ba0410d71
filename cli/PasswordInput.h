// Reading the command-line program's password.
//
// With no source named it is asked for at the program's terminal, typed
// twice without echo, so that a typing error cannot scramble a file with a
// password nobody knows; standard input is left alone, so that a loop's
// next line or xargs's input never becomes the password. With no terminal
// at all (cron, a service), it is the first line of standard input. A
// file or descriptor the user names instead gives its first line, and
// nothing is asked. It never comes from the command line or the
// environment, where other users and logs could see it.
//
// Each system reads it its own way (cli/posix/PasswordInput.cpp,
// cli/win32/PasswordInput.cpp), straight into the key workspace's password
// area: at most KEY_SIZE - 1 bytes and a NUL, as the window's password
// field takes. A longer line is refused, not cut, so that the window and
// the command line always make the same key from the same password.
#pragma once

#include "coding/KeyWorkspace.h"

#include <string>

enum class PasswordStatus {
    Read,
    NoInput, // the input ended before the first byte: no password was given
    Failed, // a read error; error holds its cause
    TooLong, // more than KEY_SIZE - 1 bytes
    HasNul, // a NUL byte, where the key would end the password (a line from a key file)
    Mismatch, // the two lines typed at the terminal differ
    NoTerminal, // the terminal could not be opened though there may be one; error holds why
    Background, // the terminal is another job's: no prompt, no change to its settings
};

// Where the password comes from: unnamed (the terminal, or standard input
// when there is none), a file, or a descriptor.
struct PasswordSource {
    enum Kind { Unnamed, File, Descriptor } kind = Unnamed;
    std::string file; // "-": standard input
    int fd = -1;

    // " from ...", for messages; "" when unnamed.
    std::string from() const;
};

// Whether --password-fd names something on this system: a descriptor
// another program opened for it is POSIX's; Windows hands on handles.
bool PasswordDescriptorsPassed();

// The password from source. Anything but Read leaves password wiped;
// error is then the system's code of a failure (SystemErrorText).
PasswordStatus ReadPasswordFrom(
    const PasswordSource &source, unsigned char (&password)[KEY_SIZE], int &error);

// The rules of a password's line, the same wherever it comes from: fed
// byte by byte, it ends at the line break, which is not part of it, nor a
// CR just before it (a line from a Windows text file). A line already too
// long is not read further (from /dev/zero it would never end).
class PasswordLine {
public:
    explicit PasswordLine(unsigned char (&password)[KEY_SIZE]);
    PasswordLine(const PasswordLine &) = delete;
    PasswordLine &operator=(const PasswordLine &) = delete;

    // Takes the next byte; false once nothing more is to be read.
    bool take(unsigned char c);
    // What was read, once the input ended or take() said no more; failed:
    // the read itself failed. Anything but Read wipes the password.
    PasswordStatus finish(bool failed = false);

private:
    unsigned char (&m_password)[KEY_SIZE];
    std::size_t m_kept = 0;
    std::size_t m_length = 0; // of the whole line, read to its end
    bool m_any = false;
    bool m_endsInCr = false;
    bool m_nul = false;
    bool m_tooLong = false;
};
