// The application object: reads the command line, keeps to one main window
// per user, starts that window and ends the program when its run ends.
//
// The command line holds at most one file, as a file manager's "Open With"
// passes it. A start while the window runs hands the file to that window
// (SingleInstance) and ends; CLaterStarts serves such requests in the
// window.
#pragma once

#include "CWinApp.h"

#include <QByteArray>

#include <string>

class CCipherApp : public CWinApp {
public:
    // Before the QApplication, so that a usage error opens no window: false,
    // with the lines to show in error. Takes at most one argument, a file,
    // which m_strFile then holds as an absolute path.
    bool ParseCommandLine(int argc, char **argv, std::string &error);

    // Hands the file to the running window, or runs the main window modally;
    // returns false, so no message loop follows and the program ends.
    bool InitInstance() override;

    // 0, or 1 when a running window did not take the request.
    int ExitStatus() const { return m_nExitStatus; }

    QByteArray m_strFile; // the bytes of the name, as the command line gave them

    // How often the window looks for an ending signal sent to a thread other
    // than the main one.
    static constexpr int kSignalLookMs = 250;

private:
    int m_nExitStatus = 0;
};

// The one application object.
extern CCipherApp theApp;
