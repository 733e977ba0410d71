// Runs one transform in its own process, for tests that need another user,
// strace or SIGKILL. Usage:
//
//   coding_transform_helper PATH FOLDER PASSWORD [--announce|--pause WHEN:OP[:N]]...
//
// WHEN is "before" or "after", OP a file call ("rename", "fsync", ...), N
// the how-manieth call of it (default 1). --announce prints "at WHEN:OP PID"
// at that moment and goes on; --pause prints "paused PID" and waits to be
// killed. The outcome is one line on standard output:
//   replaced | cancelled | refused <refusal> | error <cause> <errno><TAB><message>
#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "tests/support/RecordingIo.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void say(const std::string &line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

struct Stop {
    bool pause = false;
    bool after = false;
    std::string op;
    int nth = 1;
    int seen = 0;
    std::string label;
};

bool parseStop(const std::string &arg, bool pause, Stop &stop)
{
    const auto colon = arg.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string when = arg.substr(0, colon);
    std::string rest = arg.substr(colon + 1);
    const auto second = rest.find(':');
    if (second != std::string::npos) {
        stop.nth = std::stoi(rest.substr(second + 1));
        rest = rest.substr(0, second);
    }
    if (when != "before" && when != "after")
        return false;
    stop.pause = pause;
    stop.after = when == "after";
    stop.op = rest;
    stop.label = when + ":" + rest;
    return true;
}

void reach(Stop &stop)
{
    if (!stop.pause) {
        say("at " + stop.label + " " + std::to_string(getpid()));
        return;
    }
    say("paused " + std::to_string(getpid()));
    for (;;)
        pause();
}

class Reporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override
    {
        say("refused " + std::to_string(static_cast<int>(refusal)));
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PATH FOLDER PASSWORD [--announce|--pause WHEN:OP[:N]]...\n", argv[0]);
        return 2;
    }
    std::vector<Stop> stops;
    for (int i = 4; i + 1 < argc; i += 2) {
        Stop stop;
        const std::string flag = argv[i];
        if ((flag != "--announce" && flag != "--pause") || !parseStop(argv[i + 1], flag == "--pause", stop)) {
            std::fprintf(stderr, "bad stop: %s %s\n", argv[i], argv[i + 1]);
            return 2;
        }
        stops.push_back(stop);
    }

    RecordingIo io;
    auto check = [&](const IoCall &call, bool after) {
        for (Stop &stop : stops) {
            if (stop.after == after && stop.op == IoOpName(call.op) && ++stop.seen == stop.nth)
                reach(stop);
        }
    };
    io.before = [&](const IoCall &call) { check(call, false); };
    io.after = [&](const IoCall &call, long) { check(call, true); };
    ScopedSysIo scoped(io);

    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(argv[3]);
    ws.DeriveKey();
    Reporter reporter;
    try {
        switch (TransformFile(argv[1], argv[2], ws.m_key, reporter)) {
        case TransformResult::Replaced:
            say("replaced");
            break;
        case TransformResult::Cancelled:
            say("cancelled");
            break;
        case TransformResult::Refused:
            break; // the reporter has said it
        }
    } catch (const FileException &e) {
        say("error " + std::to_string(static_cast<int>(e.cause())) + " " + std::to_string(e.osError()) + "\t"
            + e.message());
    }
    ws.WipeSecrets();
    return 0;
}
