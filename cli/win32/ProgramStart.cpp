/*
 * Readies the command-line program for a Windows console and supplies its arguments and help text.
 * PrepareProgram keeps the console's output code page in s_outputCodePage before switching to
 * UTF-8, and restoreCodePage reads it back at exit. ProgramArguments builds the argument list from
 * the system's own command line and ignores its two parameters. HelpText runs the Windows help
 * through Tr when it is asked for, not when the program loads.
 */
#include "cli/ProgramStart.h"

#include "files/win32/WideNames.h"
#include "l10n/Translate.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include <clocale>
#include <cstdlib>

namespace {

// Adjacent literals join into one string, so each line needs its own \n or it runs into the next.
// The text repeats facts that the code decides and has to change with them: the limit of 63 bytes
// is KEY_SIZE - 1, and -1073741510 is 0xC000013A read as a signed 32-bit number.
constexpr const char *kWindowsHelp
    = TrLater("Usage: brindlewick-cli [OPTION]... FILE...\n"
              "Scramble or unscramble each FILE in place with a password, as the\n"
              "Brindlewick window does: the same password applied again restores it.\n"
              "\n"
              "The password is read once for all FILEs, from:\n"
              "- with --password-file=FILE, the first line of FILE ('-' for standard\n"
              "  input), its bytes as they are. Nothing is asked. (--password-fd is\n"
              "  not available on Windows.)\n"
              "- otherwise, at the console: it is typed there (CONIN$) without echo,\n"
              "  twice, whatever standard input is; nothing changes when the two differ.\n"
              "  What is typed counts as its bytes in the ANSI code page, as in the\n"
              "  32-bit Windows program, so that it makes the same key there.\n"
              "- otherwise, with no console at all (a service, a scheduled task): the\n"
              "  first line of standard input.\n"
              "A password longer than 63 bytes or holding a NUL byte is refused.\n"
              "\n"
              "      --batch=N             accepted for scripts written for Linux; on\n"
              "                            Windows each FILE is flushed and replaced\n"
              "                            before the next is read\n"
              "      --password-file=FILE  the password is FILE's first line ('-': standard\n"
              "                            input's)\n"

              "  -q, --quiet               print only errors: no progress, and no warning\n"
              "                            about a FILE that was done all the same\n"
              "  -v, --verbose             also name each FILE on standard error as it is\n"
              "                            done\n"
              "  -h, --help                display this help and exit\n"
              "      --version             output version information and exit\n"
              "  --                        treat every later argument as a FILE\n"
              "\n"
              "Each FILE is written to NetTemp.dat in its folder (NetTemp.dat.XXXXXX\n"
              "when that name is taken), which then replaces it (ReplaceFileW: the\n"
              "file keeps its security, attributes and creation time); on a failure or\n"
              "an interrupt it is removed. A FILE another program has open for writing\n"
              "is refused. A FILE named twice is transformed once. A FILE that takes\n"
              "longer than half a second shows its progress on standard error when that\n"
              "is a console. The rules of Linux about owners, file leases, extended\n"
              "attributes and /dev/tty do not apply on Windows.\n"
              "\n"
              "Interrupted (Ctrl+C, Ctrl+Break, or its console closed), it finishes or\n"
              "undoes the FILE in hand, so that each FILE holds its whole old or whole\n"
              "new contents, names on standard error every FILE it changed (\"changed:\n"
              "FILE\", in the order they were done) and ends with the exit status\n"
              "STATUS_CONTROL_C_EXIT (0xC000013A, -1073741510), as Windows ends a\n"
              "console program on Ctrl+C.\n"
              "\n"
              "Exit status: 0 if every FILE was transformed, 1 if any was not (the\n"
              "others are still tried) or standard error could not be written, 2 for a\n"
              "usage error, 0xC000013A when interrupted.\n"
              "\n"
              "This is scrambling, not encryption: anyone who knows 64 bytes of the\n"
              "plain file can undo it.\n");

// The code page to give back. It lives at file level because an atexit handler takes no arguments.
UINT s_outputCodePage = 0;

// Runs on a return from main or a call of exit. The code page belongs to the console, which the
// shell goes on using, so leaving it changed would affect the programs run there afterwards.
void restoreCodePage()
{
    SetConsoleOutputCP(s_outputCodePage);
}

} // namespace

// Has to run before the first message, which would otherwise be shown in the console's old code
// page.
void PrepareProgram()
{
    // Only LC_CTYPE is set, so character handling may change while number formatting, such as the
    // decimal point, stays as in the C locale.
    std::setlocale(LC_CTYPE, "");
    // Messages are UTF-8, names in them too: a console shows them so while
    // the program runs, and is given back its own code page at the end.
    if (DWORD mode = 0; GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        // Read before the switch, after which the old value could no longer be asked for.
        // GetConsoleMode fails on a file or a pipe, so redirected standard error leaves the code
        // page alone.
        s_outputCodePage = GetConsoleOutputCP();
        // The handler is registered only after a switch that worked. A console at 850 goes to
        // 65001 and back to 850 at exit; one already at 65001 is not touched.
        if (s_outputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            std::atexit(restoreCodePage);
    }
}

// The command line as the system keeps it, UTF-16, so that any name comes
// through; argv is the ANSI code page's, which loses what it lacks.
std::vector<std::string> ProgramArguments(int, char **)
{
    int count = 0;
    // Gives null on failure; the loop's test of wide then leaves the list empty.
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Starts at 1 to leave out the program's name: "brindlewick-cli -q a.txt" has count 3 and
    // gives "-q" and "a.txt".
    for (int i = 1; wide && i < count; ++i)
        args.push_back(NarrowName(wide[i]));
    // The pointers and their strings are one block, freed by this one call, so it must come after
    // the last NarrowName. LocalFree accepts null.
    LocalFree(wide);
    return args;
}

const char *HelpText()
{
    return Tr(kWindowsHelp);
}
