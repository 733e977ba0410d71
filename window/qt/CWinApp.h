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

#include <string>

class QTranslator;
class QWidget;

class CWinApp {
public:
    // appName: the name that captions every message box and names the help
    // file (the application's settings file has it too); Qt's own, the
    // executable's, when empty.
    explicit CWinApp(std::string appName = {});
    virtual ~CWinApp();
    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;

    // The program's entry; returns the exit status, which means nothing.
    int Run(int argc, char **argv);

    // Needs a QApplication: the version record, the names and the desktop
    // entry's id go to Qt, Qt's own translations for the user's locale are
    // loaded, and F1 in any of the program's windows runs OnHelp().
    void InitApplication();

    // Qt's translations (qtbase) for QLocale(), in place of any loaded
    // before; none when Qt has none for that language.
    void LoadQtTranslations();

    virtual bool InitInstance();

    // The default help command: asks the desktop to open the help file, or
    // the installed user manual when there is no help file. The viewer is
    // the desktop's business; when there is none, a box names the file.
    virtual void OnHelp();

    // Tells the user, in a message box, that no program opens the help file
    // at path, and where it is.
    void NoHelpViewer(const QString &path);

    // <folder of the executable>/<application name>.HLP
    static QString HelpFilePath();
    // The user manual as installed beside the program:
    // <folder of the executable>/../share/doc/brindlewick/manual.html
    static QString ManualPath();

    QWidget *m_pMainWnd = nullptr;

private:
    std::string m_strAppName;
    QPointer<QObject> m_pHelpKey;
    QPointer<QTranslator> m_pQtTranslator;
};
