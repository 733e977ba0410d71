/*
 * Starts a helper process on a path and waits until it reports ready through a pipe. The helper's
 * input pipe stays open for the object's lifetime, and the destructor closes it, then reaps the
 * process.
 */
#include "tests/support/WriterHold.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

struct WriterHold::Process {
    pid_t pid = -1;
    int input = -1; // the helper's standard input
};

WriterHold::WriterHold(const std::string &path)
    : m_process(new Process)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        throw std::runtime_error("pipe");
    m_process->pid = fork();
    if (m_process->pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Left open here, this copy of the write end would keep the helper's input from ever
        // ending.
        close(in[1]);
        close(out[0]);
        execl(BRINDLEWICK_HOLD_HELPER, BRINDLEWICK_HOLD_HELPER, path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_process->input = in[1];
    char ready[6] = { };
    std::size_t got = 0;
    // A pipe may deliver the six bytes in pieces, say 2 then 4; an early end leaves got short.
    for (ssize_t n; got < sizeof ready && (n = read(out[0], ready + got, sizeof ready - got)) > 0;)
        got += static_cast<std::size_t>(n);
    close(out[0]);
    if (got != sizeof ready)
        throw std::runtime_error("hold_for_writing did not open " + path);
}

WriterHold::~WriterHold()
{
    close(m_process->input);
    int status = 0;
    waitpid(m_process->pid, &status, 0);
    delete m_process;
}
