// The application object: reads the command line, keeps to one main window
// per user, starts that window and ends the program when its run ends.
//
// The command line holds a file, as a file manager's "Open With" passes it
// (of several, the first), or --help or --version alone. A start while the
// window runs hands the file to that window (SingleInstance) and ends;
// CLaterStarts serves such requests in the window.
#pragma once

#include "window/CWinApp.h"

#include <string>

class CCipherApp : public CWinApp {
public:
    CCipherApp();

    // Before the QApplication, so that a usage error opens no window: false,
    // with the lines to show in error. Takes files, of which m_strFile then
    // holds the first as the kernel resolves it from the current folder
    // (FinalTarget), or --help or --version alone.
    bool ParseCommandLine(int argc, char **argv, std::string &error);

    // After ParseCommandLine: --help or --version was asked for, and its
    // answer is now on standard output. No window is to open.
    bool Answered() const;

    // Hands the file to the running window, or runs the main window modally;
    // returns false, so no message loop follows and the program ends.
    bool InitInstance() override;

    // 0, or 1 when a running window did not take the request.
    int ExitStatus() const { return m_nExitStatus; }

    std::string m_strFile; // the bytes of the file's resolved path; its name's bytes as given

private:
    bool AnswerOption(const std::string &program, const std::string &arg);
    static void NameFilesNotTaken(const std::string &program, int argc, char **argv);

    int m_nExitStatus = 0;
    std::string m_strAnswer; // for --help and --version
};

// The one application object.
extern CCipherApp theApp;
