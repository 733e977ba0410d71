// Starting the program while it runs, and the command line it reads, with
// real processes of the built brindlewick on Qt's offscreen platform; each
// test has its own HOME, settings folder and private runtime folder. Where a
// test needs to look inside the running window, that window is this test's
// own, serving later starts exactly as the program does; the tray is then a
// fake, as no notification area runs here.
#include "files/posix/SysIo.h"
#include "res/resource.h"
#include "settings/FileSelection.h"
#include "tests/support/Processes.h"
#include "tests/support/SlowIo.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ProgressWatch.h"
#include "tests/ui/DotDotAfterALink.h"
#include "tests/window/FakeNotifyArea.h"
#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"
#include "ui/CLaterStarts.h"
#include "window/SingleInstance.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/InstanceServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

const std::string kProgram = BRINDLEWICK_GUI;
const QString kName = QStringLiteral("brindlewick"); // the built program's name

// Whether the process has ended (a zombie not yet reaped counts).
bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

// Waits up to ms for the process to end.
bool EndsWithin(pid_t pid, int ms)
{
    return QTest::qWaitFor([pid] { return Ended(pid); }, ms);
}

bool Listening(const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(200);
}

// The user's folders for one test: HOME, the settings folder and the
// runtime folder, private as the session manager makes it.
struct UserFolders {
    TempFolder home;
    std::string config = home.file("config");
    std::string runtime = home.file("runtime");

    UserFolders()
    {
        ::mkdir(config.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
    }
    std::vector<std::string> Environment() const
    {
        return { "HOME=" + home.path(), "XDG_CONFIG_HOME=" + config, "XDG_RUNTIME_DIR=" + runtime,
            "QT_QPA_PLATFORM=offscreen" };
    }
    // The built program's settings file, and this test program's own.
    std::string Settings() const { return config + "/brindlewick.INI"; }
    std::string OwnSettings() const { return config + "/" + ApplicationName() + ".INI"; }
    QString Socket() const { return InstanceServer::SocketPath(QString::fromStdString(runtime), kName); }
    // Makes this test process the user's session too.
    void Enter() const
    {
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
};

// brindlewick with its standard error on the output pipe too, started in
// folder.
std::vector<std::string> Command(const std::string &folder, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", folder, kProgram };
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string SettingsPath(const std::string &settings)
{
    const std::string text = Exists(settings) ? ReadFile(settings) : std::string();
    const std::size_t at = text.find("Path=");
    return at == std::string::npos ? std::string() : text.substr(at + 5, text.find('\n', at) - at - 5);
}

// A main window of this test that serves later starts of the built program,
// as the program's own does.
struct ServingWindow {
    SingleInstance instance { kName.toStdString() };
    CCipherDlg window;
    CLaterStarts later { instance, window };

    bool Open()
    {
        if (instance.Begin(std::string()) != SingleInstance::Start::First)
            return false;
        window.Create();
        return QTest::qWaitForWindowActive(QtWindow(window));
    }
};

} // namespace

class LaterStartTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondStartEndsAndTheFirstRunsOn();
    void fileGoesToTheRunningProgram();
    void fileIsChosenInAFreshWindow();
    void runningWindowComesBackFromTheTrayWithTheFile();
    void requestWaitsForTheTransform();
    void aNameThatIsNotUtf8StaysItself_data();
    void aNameThatIsNotUtf8StaysItself();
    void aDotDotAfterALinkIsTheFileTheKernelFinds_data();
    void aDotDotAfterALinkIsTheFileTheKernelFinds();
    void badCommandLine_data();
    void badCommandLine();
    void helpAndVersion_data();
    void helpAndVersion();
    void ofTwoFilesTheFirstIsChosen();
    void socketOfAKilledRunIsTakenOver();
    void connectionFromAnotherUserIsRefused();
    void withoutAPrivateRuntimeFolderEachStartRunsAlone();

private:
    // The built program, started as the test's user; waits until it listens.
    std::unique_ptr<Child> StartFirst(const std::vector<std::string> &args = {});

    std::unique_ptr<UserFolders> m_user;
};

void LaterStartTest::init()
{
    qunsetenv("XDG_ACTIVATION_TOKEN");
    m_user = std::make_unique<UserFolders>();
    m_user->Enter();
}

void LaterStartTest::cleanup()
{
    m_user.reset();
    for (const QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(QStringLiteral("left open: ") + w->metaObject()->className()));
}

std::unique_ptr<Child> LaterStartTest::StartFirst(const std::vector<std::string> &args)
{
    auto first = std::make_unique<Child>(Command(m_user->home.path(), args), m_user->Environment());
    if (!QTest::qWaitFor([&] { return Listening(m_user->Socket()) || Ended(first->pid()); }, 20000))
        qWarning("the first start does not listen");
    return first;
}

void LaterStartTest::secondStartEndsAndTheFirstRunsOn()
{
    auto first = StartFirst();
    QVERIFY(Listening(m_user->Socket()));

    QElapsedTimer clock;
    clock.start();
    Child second(Command(m_user->home.path(), {}), m_user->Environment());
    QVERIFY(EndsWithin(second.pid(), 10000));
    const qint64 ms = clock.elapsed();
    const int status = second.wait();
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    qInfo("the second start ended after %lld ms", static_cast<long long>(ms));
    QVERIFY2(ms < 1000, "the second start must not wait for the running window");
    QVERIFY(!Ended(first->pid()));
    QVERIFY(Listening(m_user->Socket()));
}

void LaterStartTest::fileGoesToTheRunningProgram()
{
    auto first = StartFirst();
    WriteFile(m_user->home.file("notes.txt"), "plain");

    // A relative name counts from where the later start runs.
    const RunResult second = RunProgram(Command(m_user->home.path(), { "notes.txt" }), m_user->Environment());
    QVERIFY(WIFEXITED(second.status));
    QCOMPARE(WEXITSTATUS(second.status), 0);
    QTRY_COMPARE(SettingsPath(m_user->Settings()), m_user->home.file("notes.txt"));
    QVERIFY(!Ended(first->pid()));
}

void LaterStartTest::fileIsChosenInAFreshWindow()
{
    WriteFile(m_user->home.file("notes.txt"), "plain");
    {
        // The built program, alone: it chooses the file itself.
        auto first = StartFirst({ "notes.txt" });
        QTRY_COMPARE(SettingsPath(m_user->Settings()), m_user->home.file("notes.txt"));
        QVERIFY(!Ended(first->pid()));
    }

    // The same start in this process, to see the window.
    theApp.InitApplication();
    theApp.m_strFile = m_user->home.file("notes.txt");
    bool shown = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        auto *dlg = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd);
        if (!dlg || !QtWindow(*dlg)->isVisible()
            || QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)) == QStringLiteral("Static"))
            return;
        shown = QString::fromStdString(dlg->GetDlgItemText(IDC_PATH))
                == QFile::decodeName(QByteArray::fromStdString(theApp.m_strFile))
            && dlg->GetDlgItem(IDOK).IsWindowEnabled();
        dlg->DestroyWindow();
    });
    look.start(20);
    QTimer::singleShot(10000, this, [] {
        if (auto *dlg = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd))
            dlg->DestroyWindow();
    });
    QVERIFY(!theApp.InitInstance());
    theApp.m_strFile.clear();
    QVERIFY(shown);
    QCOMPARE(SettingsPath(m_user->OwnSettings()), m_user->home.file("notes.txt"));
    QCOMPARE(theApp.ExitStatus(), 0);
}

void LaterStartTest::runningWindowComesBackFromTheTrayWithTheFile()
{
    FakeNotifyAreaScope fake;
    ServingWindow serving;
    QVERIFY(serving.Open());
    CCipherDlg &window = serving.window;
    QtWindow(window)->windowHandle()->setWindowStates(Qt::WindowMinimized);
    QTRY_VERIFY(!QtWindow(window)->isVisible());
    QCOMPARE(fake.area.icons.size(), std::size_t(1));
    QVERIFY(!window.GetDlgItem(IDOK).IsWindowEnabled());

    WriteFile(m_user->home.file("notes.txt"), "plain");
    std::vector<std::string> environment = m_user->Environment();
    environment.push_back("XDG_ACTIVATION_TOKEN=token-from-the-launcher");
    Child second(Command(m_user->home.path(), { "notes.txt" }), environment);
    const QString path = QString::fromStdString(m_user->home.file("notes.txt"));
    QTRY_VERIFY(QtWindow(window)->isVisible() && !QtWindow(window)->isMinimized());
    // Where Qt's Wayland shell integration takes it to activate the window
    // (the offscreen platform leaves it there, unused).
    QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-from-the-launcher"));
    QVERIFY(fake.area.icons.empty());
    QTRY_COMPARE(QString::fromStdString(window.GetDlgItemText(IDC_PATH)), path);
    QVERIFY(window.GetDlgItem(IDOK).IsWindowEnabled());
    QCOMPARE(SettingsPath(m_user->OwnSettings()), path.toStdString());
    QVERIFY(EndsWithin(second.pid(), 10000));
    QCOMPARE(second.wait(), 0);
    window.DestroyWindow();
}

// The selection must not change under a running transform: the later start
// gets its answer at once, and its file is chosen when the transform is over.
void LaterStartTest::requestWaitsForTheTransform()
{
    const std::string busy = m_user->home.file("busy.bin");
    // Long enough (96 writes) for a start of the program meanwhile.
    const std::string plain = PatternBytes(24 * 1024 * 1024 + 37, 4);
    WriteFile(busy, plain);
    WriteFile(m_user->home.file("next.txt"), "next");

    ServingWindow serving;
    QVERIFY(serving.Open());
    CCipherDlg &window = serving.window;
    window.OnOpenFile(busy);

    std::unique_ptr<Child> second;
    bool answeredDuringTheTransform = false;
    QString pathWhenAnswered;
    {
        SlowIo io(std::chrono::milliseconds(30));
        ScopedSysIo scoped(io);
        ProgressWatch watch;
        watch.atFirstLook = [&] {
            second = std::make_unique<Child>(
                Command(m_user->home.path(), { "next.txt" }), m_user->Environment());
        };
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            if (second && !answeredDuringTheTransform && Ended(second->pid()) && window.IsTransforming()) {
                answeredDuringTheTransform = true;
                pathWhenAnswered = QString::fromStdString(window.GetDlgItemText(IDC_PATH));
            }
        });
        look.start(10);
        // The completion notice (or an error box, so that a failure does not
        // hang the test) closed as soon as it shows.
        QTimer closeNotice;
        connect(&closeNotice, &QTimer::timeout, this, [] {
            if (QWidget *modal = QApplication::activeModalWidget(); modal && !modal->inherits("CProgressDlg"))
                QTest::keyClick(modal, Qt::Key_Return);
        });
        closeNotice.start(20);
        QTest::keyClicks(QtWidget(window.GetDlgItem(IDC_PASSWORD)), QStringLiteral("secret"));
        QTest::keyClick(QtWidget(window.GetDlgItem(IDC_PASSWORD)), Qt::Key_Return);
    }
    QVERIFY(second);
    QVERIFY(answeredDuringTheTransform);
    QCOMPARE(pathWhenAnswered, QString::fromStdString(busy));
    QCOMPARE(second->wait(), 0);
    QVERIFY(ReadFile(busy) == ExpectedTransform(plain, "secret"));
    QCOMPARE(ReadFile(m_user->home.file("next.txt")), std::string("next"));
    QTRY_COMPARE(QString::fromStdString(window.GetDlgItemText(IDC_PATH)),
        QString::fromStdString(m_user->home.file("next.txt")));
    window.DestroyWindow();
}

void LaterStartTest::aNameThatIsNotUtf8StaysItself_data()
{
    QTest::addColumn<bool>("later"); // a later start, else the first one
    QTest::newRow("the command line of a fresh start") << false;
    QTest::newRow("a later start, through the socket") << true;
}

// a\xff.txt given to the built program is saved byte for byte; "Encode /
// Decode" then scrambles that file, never a\xef\xbf\xbd.txt beside it (its
// UTF-8 reading).
void LaterStartTest::aNameThatIsNotUtf8StaysItself()
{
    QFETCH(bool, later);
    const std::string name = "a\xff.txt";
    const std::string path = m_user->home.file(name);
    const std::string lookAlike = m_user->home.file("a\xef\xbf\xbd.txt");
    const std::string plain = PatternBytes(300, 9);
    WriteFile(path, plain);
    WriteFile(lookAlike, "the other file");
    const std::string saved = "[Settings]\nPath=" + path + "\nCucc=" + name + "\n";

    if (!later) {
        // The built program alone; this test's window is its next start.
        auto first = StartFirst({ name });
        QTRY_COMPARE(Exists(m_user->Settings()) ? ReadFile(m_user->Settings()) : std::string(), saved);
        first->kill(SIGTERM);
        first->wait();
        WriteFile(m_user->OwnSettings(), ReadFile(m_user->Settings()));
    }
    ServingWindow serving;
    QVERIFY(serving.Open());
    CCipherDlg &window = serving.window;
    if (later) {
        // This process's loop must run meanwhile to answer it.
        Child second(Command(m_user->home.path(), { name }), m_user->Environment());
        QTRY_COMPARE(Exists(m_user->OwnSettings()) ? ReadFile(m_user->OwnSettings()) : std::string(), saved);
        QVERIFY(EndsWithin(second.pid(), 10000));
        QCOMPARE(second.wait(), 0);
    }
    QVERIFY(window.GetDlgItem(IDOK).IsWindowEnabled());

    QTimer closeNotice;
    connect(&closeNotice, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            QTest::keyClick(modal, Qt::Key_Return);
    });
    closeNotice.start(20);
    QTest::keyClicks(QtWidget(window.GetDlgItem(IDC_PASSWORD)), QStringLiteral("secret"));
    QTest::keyClick(QtWidget(window.GetDlgItem(IDC_PASSWORD)), Qt::Key_Return);
    QVERIFY(ReadFile(path) == ExpectedTransform(plain, "secret"));
    QCOMPARE(ReadFile(lookAlike), std::string("the other file"));
    window.DestroyWindow();
}

void LaterStartTest::aDotDotAfterALinkIsTheFileTheKernelFinds_data()
{
    QTest::addColumn<bool>("later"); // a later start, else the first one
    QTest::newRow("the command line of a fresh start") << false;
    QTest::newRow("a later start, through the socket") << true;
}

// work/ln/../f.txt, with work/ln leading to other/sub, is chosen, shown,
// saved and scrambled as work/other/f.txt, the file cat would read; work/f.txt
// (what a clean-up of the text would make of it) stays as it was.
void LaterStartTest::aDotDotAfterALinkIsTheFileTheKernelFinds()
{
    QFETCH(bool, later);
    const DotDotAfterALink files(m_user->home.path());
    QVERIFY(files.made);
    const QString meant = QFile::decodeName(QByteArray::fromStdString(files.meant));

    // What the user sees, then "Encode / Decode" with a password; the
    // completion notice closed as it shows.
    QTimer closeNotice;
    connect(&closeNotice, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            QTest::keyClick(modal, Qt::Key_Return);
    });
    closeNotice.start(20);
    QString shown;
    bool enabled = false;
    const auto look = [&](CCipherDlg &dlg) {
        shown = QString::fromStdString(dlg.GetDlgItemText(IDC_PATH));
        enabled = dlg.GetDlgItem(IDOK).IsWindowEnabled();
        QTest::keyClicks(QtWidget(dlg.GetDlgItem(IDC_PASSWORD)), QStringLiteral("secret"));
        QTest::keyClick(QtWidget(dlg.GetDlgItem(IDC_PASSWORD)), Qt::Key_Return);
        dlg.DestroyWindow();
    };

    if (!later) {
        {
            // The built program alone, started where the name counts from.
            auto first = StartFirst({ DotDotAfterALink::kGiven });
            QTRY_COMPARE(SettingsPath(m_user->Settings()), files.meant);
            QVERIFY(!Ended(first->pid()));
        }
        // The same start in this process, to see the window and use it.
        const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0 && ::chdir(m_user->home.path().c_str()) == 0);
        char program[] = "brindlewick";
        char given[] = "work/ln/../f.txt";
        char *argv[] = { program, given, nullptr };
        std::string error;
        const bool parsed = theApp.ParseCommandLine(2, argv, error);
        QVERIFY(::fchdir(folder) == 0 && ::close(folder) == 0);
        QVERIFY2(parsed, error.c_str());
        QCOMPARE(theApp.m_strFile, files.meant);

        theApp.InitApplication();
        QTimer wait;
        connect(&wait, &QTimer::timeout, this, [&] {
            auto *dlg = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd);
            if (!dlg || !QtWindow(*dlg)->isVisible()
                || QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)) == QStringLiteral("Static"))
                return;
            wait.stop();
            look(*dlg);
        });
        wait.start(20);
        QTimer::singleShot(10000, this, [] {
            if (auto *dlg = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd))
                dlg->DestroyWindow();
        });
        QVERIFY(!theApp.InitInstance());
        theApp.m_strFile.clear();
        QCOMPARE(theApp.ExitStatus(), 0);
    } else {
        ServingWindow serving;
        QVERIFY(serving.Open());
        // This process's loop must run meanwhile to answer it.
        Child second(Command(m_user->home.path(), { DotDotAfterALink::kGiven }), m_user->Environment());
        QTRY_VERIFY(
            QString::fromStdString(serving.window.GetDlgItemText(IDC_PATH)) != QStringLiteral("Static"));
        QVERIFY(EndsWithin(second.pid(), 10000));
        QCOMPARE(second.wait(), 0);
        look(serving.window);
    }
    QCOMPARE(shown, meant);
    QVERIFY(enabled);
    QCOMPARE(SettingsPath(m_user->OwnSettings()), files.meant);
    QVERIFY(ReadFile(files.meant) == ExpectedTransform(files.plain, "secret"));
    QVERIFY(files.lookAlikeUntouched());
}

void LaterStartTest::badCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("an option") << QStringList { "--frobnicate" }
                               << "brindlewick: unrecognized option '--frobnicate'";
    QTest::newRow("--help with a file")
        << QStringList { "--help", "notes.txt" } << "brindlewick: unrecognized option '--help'";
    QTest::newRow("a short option before a file")
        << QStringList { "-x", "notes.txt" } << "brindlewick: unrecognized option '-x'";
    QTest::newRow("a folder") << QStringList { "." } << "brindlewick: . is a folder, not a file";
    QTest::newRow("an empty name") << QStringList { "" } << "brindlewick: the FILE name is empty";
}

// Refused before any window: nothing opens, nothing listens, and the
// settings stay as they were, with the first start running or not.
void LaterStartTest::badCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    WriteFile(m_user->home.file("notes.txt"), "plain");
    const std::string settings = "[Settings]\nPath=/nowhere/kept.txt\nCucc=kept.txt\n";
    WriteFile(m_user->Settings(), settings);
    std::vector<std::string> argv;
    for (const QString &arg : args)
        argv.push_back(arg.toStdString());

    const RunResult alone = RunProgram(Command(m_user->home.path(), argv), m_user->Environment());
    QVERIFY(WIFEXITED(alone.status));
    QCOMPARE(WEXITSTATUS(alone.status), 2);
    QCOMPARE(QString::fromStdString(alone.output), message + "\nUsage: brindlewick [FILE]\n");
    QVERIFY(NamesIn(m_user->runtime).empty()); // it never looked for a running one
    QCOMPARE(ReadFile(m_user->Settings()), settings);

    auto first = StartFirst();
    const RunResult later = RunProgram(Command(m_user->home.path(), argv), m_user->Environment());
    QVERIFY(WIFEXITED(later.status));
    QCOMPARE(WEXITSTATUS(later.status), 2);
    QTest::qWait(200); // what a request would have written by now
    QCOMPARE(ReadFile(m_user->Settings()), settings);
}

void LaterStartTest::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << "--help"
                            << "Usage: brindlewick [FILE]";
    QTest::newRow("--version") << "--version"
                               << "brindlewick 1.0.0.1";
}

// Answered on standard output, with status 0, as desktop programs answer
// them, and no window opens: nothing listens, nothing is read or written.
void LaterStartTest::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, firstLine);
    const std::string settings = "[Settings]\nPath=/nowhere/kept.txt\nCucc=kept.txt\n";
    WriteFile(m_user->Settings(), settings);
    const std::string folder = m_user->home.path();
    const auto run = [&](const char *redirect) {
        return RunProgram({ "/bin/sh", "-c", std::string("cd \"$0\" && exec \"$@\" ") + redirect, folder,
                              kProgram, option.toStdString() },
            m_user->Environment());
    };
    const RunResult out = run("2>/dev/null");
    QVERIFY(WIFEXITED(out.status));
    QCOMPARE(WEXITSTATUS(out.status), 0);
    QCOMPARE(QString::fromStdString(out.output).section(u'\n', 0, 0), firstLine);
    const RunResult err = run("2>&1 >/dev/null");
    QCOMPARE(err.status, 0);
    QCOMPARE(err.output, std::string());
    QVERIFY(NamesIn(m_user->runtime).empty());
    QCOMPARE(ReadFile(m_user->Settings()), settings);
}

// As a file manager may pass the files of one "Open With": the first is
// chosen in the running window, and the others are named.
void LaterStartTest::ofTwoFilesTheFirstIsChosen()
{
    auto first = StartFirst();
    WriteFile(m_user->home.file("notes.txt"), "plain");
    WriteFile(m_user->home.file("other.txt"), "other");
    const RunResult second
        = RunProgram(Command(m_user->home.path(), { "notes.txt", "other.txt" }), m_user->Environment());
    QVERIFY(WIFEXITED(second.status));
    QCOMPARE(WEXITSTATUS(second.status), 0);
    QCOMPARE(QString::fromStdString(second.output),
        QStringLiteral("brindlewick: only the first FILE is chosen; not taken: other.txt\n"));
    QTRY_COMPARE(SettingsPath(m_user->Settings()), m_user->home.file("notes.txt"));
    QVERIFY(!Ended(first->pid()));
}

void LaterStartTest::socketOfAKilledRunIsTakenOver()
{
    {
        auto crashed = StartFirst();
        crashed->kill(SIGKILL);
        crashed->wait();
    }
    QVERIFY(Exists(m_user->Socket().toStdString()));
    QVERIFY(!Listening(m_user->Socket()));

    auto next = StartFirst();
    QVERIFY(!Ended(next->pid()));
    QVERIFY(Listening(m_user->Socket()));
    const RunResult third = RunProgram(Command(m_user->home.path(), {}), m_user->Environment());
    QCOMPARE(third.status, 0);
    QVERIFY(!Ended(next->pid()));
}

// The runtime folder already keeps other users out; the peer check holds
// even where it does not. Root stands for the other user here: the program
// runs as nobody, and a connection from root is closed unread, while one
// from nobody is taken.
void LaterStartTest::connectionFromAnotherUserIsRefused()
{
    if (!IsRoot())
        QSKIP("needs root to run the program as nobody (setpriv)");
    const std::string setpriv = FindProgram("setpriv");
    if (setpriv.empty())
        QSKIP("setpriv (util-linux) is not installed");
    const std::vector<std::string> asNobody
        = { setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
    if (RunProgram({ setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "test", "-x", kProgram })
            .status
        != 0)
        QSKIP("nobody cannot run the built program from this folder");
    for (const std::string &folder : { m_user->home.path(), m_user->config, m_user->runtime })
        QVERIFY(::chown(folder.c_str(), 65534, 65534) == 0);
    std::vector<std::string> nobodyCommand = asNobody;
    for (const std::string &arg : Command(m_user->home.path(), {}))
        nobodyCommand.push_back(arg);
    Child first(nobodyCommand, m_user->Environment());
    QVERIFY(QTest::qWaitFor([&] { return Listening(m_user->Socket()); }, 20000));

    WriteFile(m_user->home.file("root.txt"), "root's");
    QLocalSocket socket;
    socket.connectToServer(m_user->Socket());
    QVERIFY(socket.waitForConnected(2000));
    socket.write(QFile::encodeName(QString::fromStdString(m_user->home.file("root.txt"))) + '\0');
    QVERIFY(socket.waitForBytesWritten(2000));
    QByteArray answer;
    while (socket.waitForReadyRead(2000))
        answer += socket.readAll();
    QCOMPARE(answer, QByteArray());
    QCOMPARE(socket.state(), QLocalSocket::UnconnectedState);

    // The same request from the program's own user is taken.
    std::vector<std::string> later = asNobody;
    for (const std::string &arg : Command(m_user->home.path(), { "nobody.txt" }))
        later.push_back(arg);
    const RunResult own = RunProgram(later, m_user->Environment());
    QCOMPARE(own.status, 0);
    QTRY_COMPARE(SettingsPath(m_user->Settings()), m_user->home.file("nobody.txt"));
    first.kill(SIGTERM);
    first.wait();
}

// A runtime folder others may enter is no place for the socket: each start
// then opens its own window, says why, and leaves nothing in the folder.
void LaterStartTest::withoutAPrivateRuntimeFolderEachStartRunsAlone()
{
    QVERIFY(::chmod(m_user->runtime.c_str(), 0755) == 0);
    Child first(Command(m_user->home.path(), {}), m_user->Environment());
    // The first has looked at the folder once it says why it runs alone.
    bool said = false;
    for (std::string line = first.readLine(); !said && !line.empty(); line = first.readLine())
        said = line.find("a later start opens a window of its own") != std::string::npos;
    QVERIFY2(said, "the first start did not say that it runs alone");
    Child second(Command(m_user->home.path(), {}), m_user->Environment());
    QVERIFY(!EndsWithin(second.pid(), 2000));
    QVERIFY(!Ended(first.pid()));
    QVERIFY(NamesIn(m_user->runtime).empty());
    second.kill(SIGTERM);
    second.wait();
    const QString note = QString::fromStdString(second.readAll());
    QVERIFY2(note.contains(QStringLiteral(
                 "is not a private folder of this user; a later start opens a window of its own")),
        qPrintable(note));
}

QTEST_MAIN(LaterStartTest)
#include "LaterStartTest.moc"
