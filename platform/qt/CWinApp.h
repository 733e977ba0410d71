// The application object: one per program, constructed before main() runs.
//
// main() calls Run(), which makes the QApplication, gives Qt the version
// record, binds F1 to the help file and calls InitInstance(). When that
// returns false the program ends without a message loop of its own: the
// main window's modal run was the loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;

    // The program's entry; returns the exit status, which means nothing.
    int Run(int argc, char **argv);

    // Needs a QApplication: the version record and names go to Qt, and F1
    // in any of the program's windows runs OnHelp().
    void InitApplication();

    virtual bool InitInstance();

    // The default help command: asks the desktop to open the help file. The
    // program only passes the name; the viewer is the desktop's business.
    virtual void OnHelp();

    // <folder of the executable>/<application name>.HLP
    static QString HelpFilePath();

    // The application object, null before it is constructed.
    static CWinApp *Current();

    QWidget *m_pMainWnd = nullptr;

private:
    QPointer<QObject> m_pHelpKey;
};
