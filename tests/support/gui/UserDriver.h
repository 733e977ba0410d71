// The program's main window driven as a user drives it, the same calls on
// every window system: typing, clicks, the window menu, the boxes that come
// up answered, minimizing and the notification-area icon. Each window
// system has its side (qt/UserDriver.cpp, win32/UserDriver.cpp), which also
// holds main(): the window system started as the program starts it, then
// the tests.
//
// Texts and paths are UTF-8 (names WTF-8 on Windows), as the program keeps
// them. After every action the driver lets what it queued run to the end,
// so that what a test finds undone then was not going to happen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCipherDlg;

// The icon a box shows.
enum class BoxIcon { None, Warning, Stop, Information, Question, Other };

enum class BoxKind {
    Message, // a message box
    Dialog, // one of the program's own dialogs
    FileDialog, // the open-file dialog
    Other,
};

// What a box showed when it came up.
struct BoxSeen {
    BoxKind kind = BoxKind::Other;
    int templateId = 0; // a program's dialog: its template's id
    std::string caption;
    std::vector<std::string> texts; // a message box's text, or every non-empty static text
    BoxIcon icon = BoxIcon::None;
    bool ownedByMain = false; // the main window is its owner
    bool mainBlocked = false; // the main window took no input while it was up
};

// How a box is answered.
struct BoxAnswer {
    enum How { ClickOk, Enter, Escape, Path } how = ClickOk;
    std::string path; // Path: typed into the open-file dialog's name field, then Open

    static BoxAnswer By(How how) { return { how, {} }; }
    static BoxAnswer Choose(std::string path) { return { Path, std::move(path) }; }
};

class UserDriver {
public:
    UserDriver();
    ~UserDriver(); // closes the window if it is open
    UserDriver(const UserDriver &) = delete;
    UserDriver &operator=(const UserDriver &) = delete;

    // The folder the settings file is in from the next start on; with its
    // trailing separator. SettingsFile() is the file the program keeps
    // there.
    static void UseSettingsFolder(const std::string &folder);
    static std::string SettingsFile(const std::string &folder);

    // Opens the main window as CCipherApp does, reading the settings file,
    // but shown without a run of its own (Create, not DoModal), so that the
    // test goes on between its steps; Settle() is the run. Close() lets the
    // window go, as the program does at its end.
    void Start();
    void Close();
    CCipherDlg &Window() const { return *m_pDlg; }

    // Runs the program's main window as CCipherApp::InitInstance runs it,
    // its modal run the program's only loop, and takes the steps from
    // inside that run once the window is up. True when the run ended on
    // its own within a few seconds of the steps (else it is ended).
    bool RunProgram(const std::function<void()> &steps);

    // Clicks into the control and types text, one character after the other.
    void Type(int id, const std::string &text);
    // A click on the button; nothing happens when it takes no input, as
    // for a user.
    void Click(int id);
    // Enter or Escape, with the focus where it is.
    void PressEnter();
    void PressEscape();
    // The window menu's item with text (as the menu shows it, '&' and
    // all) chosen; false when the menu has no such item or it is grayed.
    bool ChooseWindowMenuItem(const std::string &text);
    // Minimized by the title bar's button.
    void Minimize();
    // The title bar's close box.
    void CloseBox();
    // Files dropped on the middle of the window, as a file manager drops
    // them (paths as the program keeps them).
    void DropFiles(const std::vector<std::string> &paths);
    // A left click on the window's notification-area icon; false when it
    // has none there.
    bool ClickTrayIcon();

    std::string Text(int id) const;
    bool IsEnabled(int id) const;
    bool IsShown() const; // the main window on the screen
    bool IsMinimized() const;
    bool HasTrayIcon() const; // the notification area holds the window's icon

    // Runs what is queued until nothing is left (bounded).
    void Settle();

    struct Backend;

private:
    // The window system's side of a window's start and end.
    void Opening();
    void Shown();
    void Gone();

    CCipherDlg *m_pDlg = nullptr; // the window driven
    std::unique_ptr<CCipherDlg> m_pOwned; // the one Start made
    std::unique_ptr<Backend> m_pBackend;
};

// While it lives, every box that comes up over the main window is recorded
// and answered; a box that its answer leaves up is not answered twice.
class BoxWatch {
public:
    explicit BoxWatch(UserDriver &driver, BoxAnswer answer = {});
    ~BoxWatch();
    BoxWatch(const BoxWatch &) = delete;
    BoxWatch &operator=(const BoxWatch &) = delete;

    const std::vector<BoxSeen> &Seen() const;

    struct Backend;

private:
    std::unique_ptr<Backend> m_pBackend;
};
