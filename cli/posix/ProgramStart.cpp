/*
 * Readies the process for a command-line run and supplies what it starts from: signal and locale
 * setup, the argument list and the help text. PrepareProgram changes state of the whole process,
 * and HelpText depends on it: the help is stored untranslated and goes through Tr only when asked
 * for, so the locale has to be set first. ProgramArguments needs neither and only copies argv.
 */
#include "cli/ProgramStart.h"

#include "files/posix/SignalCleanup.h"
#include "l10n/Translate.h"

#include <signal.h>

#include <clocale>

namespace {

// The adjacent literals join into one string, so each printed line needs its own \n, and the
// quotes in the shell example are escaped. The figures in it (512, 63 bytes, half a second) are
// plain text that nothing here computes; a change to the behaviour they describe has to be
// repeated by hand. The 130 for Ctrl+C is 128 + 2, the number of SIGINT.
constexpr const char *kHelp
    = TrLater("Usage: brindlewick-cli [OPTION]... FILE...\n"
              "Scramble or unscramble each FILE in place with a password, as the\n"
              "Brindlewick window does: the same password applied again restores it.\n"
              "\n"
              "The password is read once for all FILEs, from:\n"
              "- with --password-file=FILE, the first line of FILE ('-' for standard\n"
              "  input); with --password-fd=N, the first line read from descriptor N.\n"
              "  Nothing is asked.\n"
              "- otherwise, at a terminal: it is typed there (/dev/tty) without echo,\n"
              "  twice, whatever standard input is; nothing changes when the two differ.\n"
              "- otherwise, with no terminal at all (cron, a service): the first line of\n"
              "  standard input.\n"
              "So in a loop or under xargs it is asked at the terminal, never taken from\n"
              "the list of files:\n"
              "  ls *.txt | while read -r f; do brindlewick-cli \"$f\"; done\n"
              "  find . -name '*.txt' -print0 | xargs -0 brindlewick-cli\n"
              "and --password-file=KEYFILE asks nothing. A password longer than 63 bytes\n"
              "or holding a NUL byte is refused.\n"
              "\n"
              "      --batch=N             flush up to N small FILEs together (default 512;\n"
              "                            fewer when the open-files limit, ulimit -n,\n"
              "                            leaves no room for N); 1 flushes each FILE\n"
              "                            before the next is read\n"
              "      --password-file=FILE  the password is FILE's first line ('-': standard\n"
              "                            input's)\n"
              "      --password-fd=N       the password is the first line read from file\n"
              "                            descriptor N\n"
              "  -q, --quiet               print only errors: no progress, and no warning\n"
              "                            about a FILE that was done all the same\n"
              "  -v, --verbose             also name each FILE on standard error as it is\n"
              "                            done\n"
              "  -h, --help                display this help and exit\n"
              "      --version             output version information and exit\n"
              "  --                        treat every later argument as a FILE\n"
              "\n"
              "Each FILE is written to NetTemp.dat in its folder (NetTemp.dat.XXXXXX\n"
              "when that name is taken), which then replaces it; on a failure or an\n"
              "interrupt it is removed. A FILE named twice is transformed once.\n"
              "Small FILEs are written a batch at a time, their temporary files\n"
              "flushed together and then each renamed; none is left half done.\n"
              "A FILE that takes longer than half a second shows its progress on\n"
              "standard error when that is a terminal.\n"
              "\n"
              "Interrupted (Ctrl+C, SIGTERM, SIGHUP or any other signal that would end\n"
              "it), it finishes or undoes the FILE in hand, so that each FILE holds its\n"
              "whole old or whole new contents, names on standard error every FILE it\n"
              "changed (\"changed: FILE\", in the order they were done) and ends by the\n"
              "signal (exit status 128 + its number, 130 for Ctrl+C).\n"
              "\n"
              "Exit status: 0 if every FILE was transformed, 1 if any was not (the\n"
              "others are still tried) or standard error could not be written, 2 for a\n"
              "usage error, 128 + N when ended by signal N.\n"
              "\n"
              "This is scrambling, not encryption: anyone who knows 64 bytes of the\n"
              "plain file can undo it.\n");

} // namespace

// Call it before other threads start, as setlocale acts on the whole process, and before the first
// message is translated or written.
void PrepareProgram()
{
    // A closed standard error is a failed write, not the end of the run
    // in the middle of a batch.
    TurnIntoErrors({ SIGPIPE });
    // The messages' language and the terminal's character set; numbers
    // and the rest stay as C has them.
    std::setlocale(LC_CTYPE, "");
    // LC_NUMERIC is left alone, so 0.5 keeps its point where the user's language writes a comma.
    // When the locale is not installed, setlocale changes nothing and the program goes on with the
    // one it had.
    std::setlocale(LC_MESSAGES, "");
}

// Names are bytes: argv as the kernel gave it.
std::vector<std::string> ProgramArguments(int argc, char **argv)
{
    // Skips the program's name: with argc 3 the result holds argv[1] and argv[2]. A process can be
    // started with argc 0; the range then begins and ends at argv and is empty, where argv + 1
    // would begin past its end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const char *HelpText()
{
    return Tr(kHelp);
}
