/*
 * Starts the helper program with two pipes and returns from the constructor once six bytes have
 * come back from it. The write end of its input is kept as the means to end it: the destructor
 * closes that, waits for the process and then releases its handles. Failure to start or to report
 * ready throws.
 */
#include "tests/support/WriterHold.h"

#include "files/win32/WideNames.h"

#include <windows.h>

#include <stdexcept>

struct WriterHold::Process {
    PROCESS_INFORMATION info {};
    HANDLE input = nullptr; // the helper's standard input
};

WriterHold::WriterHold(const std::string &path)
    : m_process(new Process)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE inRead, inWrite, outRead, outWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe");
    // The helper must not inherit the parent's ends: with its own copy of inWrite, its input would
    // not end when the destructor closes this one.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The helper is built beside the test program.
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring helper(self, length);
    // Keeps the folder with its separator: C:\t\tests.exe is cut to C:\t\, the last separator
    // being at index 4.
    helper.resize(helper.find_last_of(L"\\/") + 1);
    helper += WideName(BRINDLEWICK_HOLD_HELPER);
    std::wstring command = L"\"" + helper + L"\" \"" + WideName(path) + L"\"";
    const BOOL started = CreateProcessW(
        nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &m_process->info);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    m_process->input = inWrite;
    char ready[6] = {};
    DWORD got = 0;
    // Only the number of bytes counts, not their content; a helper that exits early ends the pipe
    // and leaves got below six.
    for (DWORD n = 0; started && got < sizeof ready
         && ReadFile(outRead, ready + got, sizeof ready - got, &n, nullptr) && n > 0;)
        got += n;
    CloseHandle(outRead);
    if (!started || got != sizeof ready)
        throw std::runtime_error("hold_for_writing did not open " + path);
}

WriterHold::~WriterHold()
{
    // Closed before the wait, as the end of its input is all that tells the helper to finish.
    CloseHandle(m_process->input);
    WaitForSingleObject(m_process->info.hProcess, INFINITE);
    CloseHandle(m_process->info.hProcess);
    CloseHandle(m_process->info.hThread);
    delete m_process;
}
