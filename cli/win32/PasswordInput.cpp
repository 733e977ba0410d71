#include "cli/PasswordInput.h"

#include "cli/win32/ConsolePassword.h"
#include "files/SecretWipe.h"
#include "files/win32/OwnHandle.h"
#include "files/win32/WideNames.h"
#include "l10n/Translate.h"

#include <windows.h>

#include <cstring>

namespace {

// The console's input mode while echo is off, given back by the handler
// when Ctrl+C ends the program at the prompt: the console outlives it.
HANDLE s_silenced = nullptr;
DWORD s_savedMode = 0;

BOOL WINAPI restoreEcho(DWORD)
{
    if (s_silenced)
        SetConsoleMode(s_silenced, s_savedMode);
    return FALSE; // the program ends as it would have
}

// Echo off on the console input for as long as the object lives.
class SilentConsole {
public:
    explicit SilentConsole(HANDLE input)
        : m_input(input)
    {
        if (!GetConsoleMode(m_input, &m_saved))
            return;
        s_silenced = m_input;
        s_savedMode = m_saved;
        SetConsoleCtrlHandler(restoreEcho, TRUE);
        m_quiet = SetConsoleMode(
            m_input, (m_saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
        if (!m_quiet)
            forget();
    }
    ~SilentConsole() { restore(); }
    SilentConsole(const SilentConsole &) = delete;
    SilentConsole &operator=(const SilentConsole &) = delete;

    bool quiet() const { return m_quiet; }

    void restore()
    {
        if (!m_quiet)
            return;
        m_quiet = false;
        SetConsoleMode(m_input, m_saved);
        forget();
    }

private:
    void forget()
    {
        SetConsoleCtrlHandler(restoreEcho, FALSE);
        s_silenced = nullptr;
    }

    HANDLE m_input;
    DWORD m_saved = 0;
    bool m_quiet = false;
};

void say(HANDLE output, const std::string &text)
{
    const std::wstring wide = WideName(text);
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// One line typed at the console, read to its end, made the password's
// bytes. A line longer than the password can hold is still read to its
// end, so that the rest is not taken as the next answer.
PasswordStatus typedLine(HANDLE input, unsigned char (&password)[KEY_SIZE], int &error)
{
    wchar_t typed[KEY_SIZE + 2];
    std::size_t length = 0;
    bool ended = false;
    while (!ended) {
        wchar_t chunk[64];
        DWORD got = 0;
        if (!ReadConsoleW(input, chunk, static_cast<DWORD>(std::size(chunk)), &got, nullptr)) {
            error = static_cast<int>(GetLastError());
            WipeSecret(chunk, sizeof chunk);
            WipeSecret(typed, sizeof typed);
            WipeSecret(password, sizeof password);
            return PasswordStatus::Failed;
        }
        if (got == 0) // the input was closed
            break;
        for (DWORD i = 0; i < got && !ended; ++i) {
            if (chunk[i] == L'\n')
                ended = true;
            else if (length < std::size(typed))
                typed[length++] = chunk[i];
            else
                length = std::size(typed); // too long however it ends
        }
        WipeSecret(chunk, sizeof chunk);
    }
    if (!ended && length == 0) {
        WipeSecret(password, sizeof password);
        return PasswordStatus::NoInput;
    }
    const PasswordStatus status = PasswordFromTyped(typed, length, password);
    WipeSecret(typed, sizeof typed);
    return status;
}

PasswordStatus askTwice(HANDLE input, HANDLE output, unsigned char (&password)[KEY_SIZE], int &error)
{
    SilentConsole console(input);
    if (!console.quiet()) {
        error = static_cast<int>(GetLastError());
        return PasswordStatus::Failed;
    }
    WipeSecret(password, sizeof password);
    say(output, Tr("Password: "));
    PasswordStatus status = typedLine(input, password, error);
    say(output, "\n");
    if (status == PasswordStatus::Read) {
        unsigned char again[KEY_SIZE] {};
        say(output, Tr("Repeat password: "));
        status = typedLine(input, again, error);
        say(output, "\n");
        // A repeat that is too long differs from the first, which was not.
        if (status == PasswordStatus::TooLong || status == PasswordStatus::HasNul
            || (status == PasswordStatus::Read && std::memcmp(password, again, sizeof again) != 0))
            status = PasswordStatus::Mismatch;
        WipeSecret(again, sizeof again);
        if (status != PasswordStatus::Read)
            WipeSecret(password, sizeof password);
    }
    return status;
}

// The first line of a file, a pipe or a console named as the source, one
// byte a call, so that nothing past it is read; a console's line is read
// without echo, and nothing is asked.
PasswordStatus lineOf(HANDLE from, unsigned char (&password)[KEY_SIZE], int &error)
{
    if (DWORD mode = 0; GetConsoleMode(from, &mode)) {
        SilentConsole console(from);
        if (!console.quiet()) {
            error = static_cast<int>(GetLastError());
            return PasswordStatus::Failed;
        }
        return typedLine(from, password, error);
    }
    PasswordLine line(password);
    unsigned char c = 0;
    bool failed = false;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, &c, 1, &got, nullptr)) {
            const DWORD code = GetLastError();
            // The writer of a pipe went away: its input ended.
            if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) {
                error = static_cast<int>(code);
                failed = true;
            }
            break;
        }
        if (got == 0 || !line.take(c))
            break;
    }
    WipeSecret(&c, sizeof c);
    return line.finish(failed);
}

} // namespace

bool PasswordDescriptorsPassed()
{
    return false;
}

PasswordStatus ReadPasswordFrom(const PasswordSource &source, unsigned char (&password)[KEY_SIZE], int &error)
{
    error = 0;
    if (source.kind == PasswordSource::File && source.file != "-") {
        const OwnHandle file(CreateFileW(LongPath(source.file).c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            error = static_cast<int>(GetLastError());
            return PasswordStatus::Failed;
        }
        return lineOf(file.get(), password, error);
    }
    if (source.kind == PasswordSource::File)
        return lineOf(GetStdHandle(STD_INPUT_HANDLE), password, error);
    // The console, whatever standard input is: in a loop standard input is
    // the list of files, not the user. With no console (a service, a
    // scheduled task), standard input's first line.
    const OwnHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    const OwnHandle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (input && output)
        if (DWORD mode = 0; GetConsoleMode(input.get(), &mode))
            return askTwice(input.get(), output.get(), password, error);
    return lineOf(GetStdHandle(STD_INPUT_HANDLE), password, error);
}
