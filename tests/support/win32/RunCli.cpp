/*
 * Builds a quoted command line, starts the program on it and gathers what it writes until the pipe
 * ends, then takes its exit code. Standard output and error share one pipe, so the two arrive
 * mixed in the order written, and input comes from NUL. A program that cannot be started throws
 * instead of giving a result.
 */
#include "tests/support/RunCli.h"

#include "tests/support/win32/CommandLine.h"

#include "files/win32/WideNames.h"

#include <windows.h>

#include <stdexcept>

namespace {

// One argument as CommandLineToArgvW takes it back: quoted, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring &arg)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: a\b keeps its one, while a\"b gets 2 *
        // 1 + 1 = 3, two for the backslash and one for the quote.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

} // namespace

std::wstring CommandLine(const std::string &program, const std::vector<std::string> &args)
{
    std::wstring command = quoted(WideName(program));
    for (const std::string &arg : args)
        command += L" " + quoted(WideName(arg));
    return command;
}

CliRun RunCli(const std::string &program, const std::vector<std::string> &args)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE outRead, outWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe");
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(
        L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    std::wstring command = CommandLine(program, args);
    PROCESS_INFORMATION info {};
    const BOOL started = CreateProcessW(
        nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // The parent's write end must go before the reading starts, or ReadFile would wait forever for
    // an end of the pipe.
    CloseHandle(outWrite);
    CloseHandle(input);
    CliRun run;
    if (!started) {
        CloseHandle(outRead);
        throw std::runtime_error("cannot start " + program);
    }
    char buffer[4096];
    // Drained before the wait below, since a child blocked on a full pipe would never exit.
    for (DWORD n = 0; ReadFile(outRead, buffer, sizeof buffer, &n, nullptr) && n > 0;)
        run.output.append(buffer, n);
    CloseHandle(outRead);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    run.exitCode = code;
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return run;
}
