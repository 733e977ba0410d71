// Another program holding a file open for writing, for as long as the
// object lives: the helper program hold_for_writing, started and waited
// for by each system's own calls (tests/support/posix/, win32/).
#pragma once

#include <string>

class WriterHold {
public:
    // Returns once the helper has the file open.
    explicit WriterHold(const std::string &path);
    // Ends the helper and waits for it.
    ~WriterHold();
    WriterHold(const WriterHold &) = delete;
    WriterHold &operator=(const WriterHold &) = delete;

private:
    struct Process;
    Process *m_process;
};
