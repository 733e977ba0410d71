// The application object: one per program, constructed before main() runs.
//
// main() calls Run(), which starts the window system, gives it the version
// record, binds F1 to the help file and calls InitInstance(). When that
// returns false the program ends without a message loop of its own: the
// main window's modal run was the loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CDialog;

class CWinApp {
public:
    // appName: the name that captions every message box and names the help
    // file (the application's settings file has it too); the executable's
    // when empty.
    explicit CWinApp(std::string appName = {});
    virtual ~CWinApp();
    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;

    // The program's entry; returns the exit status, which means nothing.
    int Run(int argc, char **argv);

    // Once the window system runs: the version record, the names and the
    // desktop entry's id go to it, its own texts are loaded in the user's
    // language, and F1 in any of the program's windows runs OnHelp().
    void InitApplication();

    virtual bool InitInstance();

    // The default help command: asks the desktop to open the help file, or
    // the installed user manual when there is no help file. The viewer is
    // the desktop's business; when there is none, a box names the file.
    virtual void OnHelp();

    // Tells the user, in a message box, that no program opens the help file
    // at path (bytes), and where it is.
    void NoHelpViewer(const std::string &path);

    // main()'s arguments as the program keeps names: argv's bytes on
    // POSIX, the WTF-8 of the UTF-16 command line on Windows.
    static std::vector<std::string> ProgramArguments(int argc, char **argv);

    // The application's name, as message boxes are captioned.
    static std::string AppName();
    // <folder of the executable>/<application name>.HLP
    static std::string HelpFilePath();
    // The user manual as installed beside the program:
    // <folder of the executable>/../share/doc/brindlewick/manual.html
    static std::string ManualPath();

    CDialog *m_pMainWnd = nullptr;

private:
    struct Backend; // what the window system keeps for the application
    std::string m_strAppName;
    std::unique_ptr<Backend> m_pBackend;
};
