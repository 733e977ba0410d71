/*
 * Runs a program with its arguments to its end and returns its output and exit code, or -1 when it
 * did not exit normally.
 */
#include "tests/support/RunCli.h"

#include "tests/support/Processes.h"

#include <sys/wait.h>

CliRun RunCli(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> argv { program };
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult result = RunProgram(argv);
    CliRun run;
    run.output = result.output;
    run.exitCode = WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
    return run;
}
