// The application object: reads the command line, keeps to one main window
// per user, starts that window and ends the program when its run ends.
//
// The command line holds at most one file, as a file manager's "Open With"
// passes it. A start while the window runs hands the file to that window
// (SingleInstance) and ends; CLaterStarts serves such requests in the
// window.
#pragma once

#include "CWinApp.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <string>

class CCipherDlg;
class SingleInstance;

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

    QString m_strFile;

private:
    int m_nExitStatus = 0;
};

// The one application object.
extern CCipherApp theApp;

// Later starts of the program, served by its main window: each brings the
// window back (out of the tray too, as the tray click does) and raises it,
// then chooses the file it names, if any. While a transform runs, requests
// wait for its end: the selection must not change under the transform.
class CLaterStarts : public QObject {
public:
    CLaterStarts(SingleInstance &instance, CCipherDlg &window);

    // file: an absolute path, or empty.
    void Serve(const QString &file);

    static constexpr int kRetryMs = 100; // how often a waiting request looks again

private:
    void ServeWaiting();

    CCipherDlg &m_window;
    QStringList m_waiting; // in the order they came
    QTimer m_retry;
};
