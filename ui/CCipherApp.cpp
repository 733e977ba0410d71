#include "ui/CCipherApp.h"

#include "files/DisplayText.h"
#include "files/Interruption.h"
#include "files/PathParts.h"
#include "l10n/Translate.h"
#include "res/VersionInfo.h"
#include "ui/CCipherDlg.h"
#include "ui/CLaterStarts.h"
#include "ui/TransformWatch.h"
#include "window/MessageLoop.h"
#include "window/SingleInstance.h"

#include <cstdio>
#include <memory>

CCipherApp theApp;

// The executable's name, as the settings file has it.
CCipherApp::CCipherApp()
    : CWinApp(ApplicationName())
{
}

namespace {

void Complain(const std::string &text)
{
    std::fprintf(stderr, "%s: %s\n", CWinApp::AppName().c_str(), text.c_str());
}

// The last component of a command's name, as the shell shows it.
std::string ProgramName(const char *argv0)
{
    const std::string name = argv0;
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

bool CCipherApp::ParseCommandLine(int argc, char **argv, std::string &error)
{
    const std::string program = argc > 0 ? ProgramName(argv[0]) : std::string("brindlewick");
    const std::string usage = Fill(Tr("Usage: %1 [FILE]"), { program });
    auto refuse = [&](const std::string &why) {
        error = program + ": " + why + "\n" + usage;
        return false;
    };
    // --help and --version alone are read; a file whose name starts with
    // "-" is ./-name.
    if (argc == 2 && AnswerOption(program, argv[1]))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            return refuse(Fill(Tr("unrecognized option '%1'"), { TerminalSafe(argv[i]) }));
    }
    if (argc < 2)
        return true;
    const std::string arg = argv[1];
    if (arg.empty())
        return refuse(Tr("the FILE name is empty"));
    // The file the kernel finds from this start's folder, as cat would read
    // it: a later start's window has another folder. The name's bytes stay
    // as they are: one that is not UTF-8 must not turn into another's name.
    const std::string path = FinalTarget(arg);
    // "Browse Directory" chooses files, never a folder.
    // A name that cannot be looked at is no folder.
    if (KindAt(path) == PathKind::Folder)
        return refuse(Fill(Tr("%1 is a folder, not a file"), { TerminalSafe(arg) }));
    m_strFile = path;
    NameFilesNotTaken(program, argc, argv);
    return true;
}

bool CCipherApp::AnswerOption(const std::string &program, const std::string &arg)
{
    if (arg == "--help") {
        m_strAnswer = Fill(Tr("Usage: %1 [FILE]\n"
                              "Scramble or unscramble one file at a time, in place, with a password.\n"
                              "\n"
                              "FILE is chosen as \"Browse Directory\" chooses it, in the window that is\n"
                              "already running if there is one. Of more than one FILE the first is\n"
                              "chosen and the others are named on standard error.\n"
                              "\n"
                              "      --help     display this help and exit\n"
                              "      --version  output version information and exit\n"
                              "\n"
                              "F1 in the window opens the manual; see also brindlewick(1) and\n"
                              "brindlewick-cli(1).\n"),
            { program });
        return true;
    }
    if (arg == "--version") {
        m_strAnswer = program + " " + kVersionRecord.fileVersion + "\n";
        return true;
    }
    return false;
}

// A file manager's "Open With" on several files may pass them all: the
// window takes one, and says which it did not take.
void CCipherApp::NameFilesNotTaken(const std::string &program, int argc, char **argv)
{
    for (int i = 2; i < argc; ++i)
        std::fputs(
            (Fill(Tr("%1: only the first FILE is chosen; not taken: %2"), { program, TerminalSafe(argv[i]) })
                + '\n')
                .c_str(),
            stderr);
}

bool CCipherApp::Answered() const
{
    if (m_strAnswer.empty())
        return false;
    std::fputs(m_strAnswer.c_str(), stdout);
    return true;
}

bool CCipherApp::InitInstance()
{
    // Nothing to switch on first: no dialog holds an embedded control, and
    // Qt draws every control in the style of the desktop.
    SingleInstance instance(AppName());
    std::string whyNot;
    switch (instance.Begin(m_strFile, &whyNot)) {
    case SingleInstance::Start::Handed:
        return false;
    case SingleInstance::Start::NoAnswer:
        // A second window on the same settings file is worse than none.
        Complain(whyNot);
        m_nExitStatus = 1;
        return false;
    case SingleInstance::Start::Alone:
        Complain(Fill(Tr("%1; a later start opens a window of its own"), { whyNot }));
        break;
    case SingleInstance::Start::First:
        break;
    }

    // Ended by the session at log-out (SIGTERM, SIGHUP), by Ctrl+C in the
    // terminal it was started from or by any other ending signal, it leaves
    // no temporary file. The signals wait for the main thread (one aimed at
    // another thread is passed on to it) and are taken here, in whichever
    // loop runs, a message box's too; during a transform, once the file is
    // undone or replaced (CTransformWatch).
    std::unique_ptr<DescriptorWatch> signalCame;
    if (InterruptDescriptor() >= 0) {
        signalCame = std::make_unique<DescriptorWatch>(InterruptDescriptor(), [] {
            if (const int signal = InterruptCame(); signal != 0 && !CTransformWatch::Watching())
                EndByInterrupt(signal);
        });
    }

    CCipherDlg dlg;
    m_pMainWnd = &dlg;
    CLaterStarts later(instance, dlg);
    // Once the window is up, exactly as if a later start had asked.
    CTimer opening;
    if (!m_strFile.empty())
        opening.StartOnce(0, [&] { later.Serve(m_strFile); });
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
