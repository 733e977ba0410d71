// The program's windows driven as a user drives them: the main window, the
// open-file dialog, the completion notice, the progress window and the
// message boxes, on real files, with the settings file in a temporary
// configuration folder.
#include "tests/ui/MainWindow.h"
#include "files/posix/SysIo.h"
#include "res/resource.h"
#include "settings/FileSelection.h"
#include "tests/support/SlowIo.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ModalWatcher.h"
#include "tests/support/gui/ProgressWatch.h"
#include "tests/support/gui/UserInput.h"
#include "tests/ui/DotDotAfterALink.h"
#include "tests/window/FakeNotifyArea.h"
#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"
#include "ui/ProgressDlg.h"
#include "window/CFileDialog.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/LimitedLineEdit.h"
#include "window/qt/ProgressPane.h"
#include "window/qt/StaticText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <langinfo.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// The test tables carry these as ints, since QFETCH needs a type Qt already knows as a metatype;
// CloseBy turns the int back into an answer for ModalWatcher.
enum Close { ClickOk, PressEnter, PressEscape };

// A value outside the two cases counts as PressEnter, so a new way to close needs its own case
// here as well as an enumerator.
ModalWatcher::Answer CloseBy(int how)
{
    switch (how) {
    case ClickOk:
        return ModalWatcher::ClickOk;
    case PressEscape:
        return ModalWatcher::PressEscape;
    }
    return ModalWatcher::PressEnter;
}

// Gives null when the control under id is not a push button. Callers pass the result straight on,
// so id has to name a button.
QPushButton *Button(CDialog &dlg, int id)
{
    return qobject_cast<QPushButton *>(QtWidget(dlg.GetDlgItem(id)));
}

// The password control as the QLineEdit that Qt sees, so that tests can send it real keys and read
// text and echo mode directly.
QLineEdit *PasswordField(CDialog &dlg)
{
    return qobject_cast<QLineEdit *>(QtWidget(dlg.GetDlgItem(IDC_PASSWORD)));
}

// Clicks into the password field and types text: keys for ASCII, and what
// an input method commits for anything else, as a keyboard would give it.
void Type(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    bool ascii = true;
    // One character outside ASCII sends the whole text the other way: "secret" goes as six key
    // clicks, while a text with an accented letter goes as a single commit. Tests that count
    // refusals per character therefore send their characters themselves.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(field, text);
        return;
    }
    // sendEvent delivers before it returns, so the event can live on the stack and the text has
    // been offered to the field when Type ends.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// Every write fails as on a full disk.
class NoSpaceIo : public SysIo {
public:
    ssize_t write(int, const void *, std::size_t) override
    {
        // Callers of write learn the reason from errno, so it is set together with the -1, as the
        // system call does it.
        errno = ENOSPC;
        return -1;
    }
};

// No name can be removed, as in a folder made append-only meanwhile.
class NoUnlinkIo : public SysIo {
public:
    int unlink(const char *) override
    {
        errno = EPERM;
        return -1;
    }
};

// 8 MiB and a bit at 30 ms a write: about a second.
constexpr std::size_t kLongSize = 8 * 1024 * 1024 + 37;
// Size and delay work together: with a smaller file or a shorter delay a transform could be over
// before the progress window opens, and the tests that wait for it would see none.
constexpr std::chrono::milliseconds kSlowDelay(30);

// Works on the recorded class name, not on the window, because the tests look at the record after
// the notice has closed.
bool IsNotice(const ModalSeen &seen)
{
    return seen.className == QLatin1String("CReadyDlg");
}

bool IsProgress(const ModalSeen &seen)
{
    return seen.className == QLatin1String("CProgressDlg");
}

// The classes in the order in which the watcher recorded them. Comparing the whole list catches a
// missing window, an extra one and a wrong order in one check.
QStringList ClassesSeen(const ModalWatcher &watcher)
{
    QStringList classes;
    for (const ModalSeen &seen : watcher.seen())
        classes << seen.className;
    return classes;
}

// Cancel in the progress window. Escape and the close box end up in the same
// place; the progress tests try them all.
void ClickCancel(ProgressPane *dlg)
{
    // QVERIFY in a helper marks the test as failed but leaves just the helper; here that also
    // keeps the click from getting a null button.
    QPushButton *cancel = CancelButton(dlg);
    QVERIFY(cancel);
    ClickInWindow(cancel);
}

// Enter, move and drop over widget, as the desktop sends them when the user
// drags urls there and lets go.
DragResult Drop(QWidget *widget, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    // Three actions are offered so that the window has to pick one: the drops test then checks
    // that it settles on a copy. The data lives on this stack, so the drag has to be over when
    // Drag returns.
    return Drag(widget, data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the test of the same name, and init and cleanup run around each row, so a row
// starts with two new folders and no settings file, and can't lean on what an earlier row left.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartWithNoSettings();
    void browseChoosesAndSavesTheFile();
    void browseCancelledChangesNothing_data();
    void browseCancelledChangesNothing();
    void transform_data();
    void transform();
    void passwordAsTheCommandLineTakesIt_data();
    void passwordAsTheCommandLineTakesIt();
    void restart_data();
    void restart();
    void typedNameThatDoesNotExist();
    void fileError_data();
    void fileError();
    void oldContentsLeftUnderTheTemporaryName();
    void runEnds_data();
    void runEnds();
    void drops_data();
    void drops();
    void aLinkIsTakenAsItsFile_data();
    void aLinkIsTakenAsItsFile();
    void aDotDotAfterALinkIsTheFileTheKernelFinds_data();
    void aDotDotAfterALinkIsTheFileTheKernelFinds();
    void aNameThatIsNotUtf8StaysItself_data();
    void aNameThatIsNotUtf8StaysItself();
    void passwordInAnIso88591Locale_data();
    void passwordInAnIso88591Locale();
    void browseOpensInTheChosenFilesFolder();
    void longTransform_data();
    void longTransform();
    void minimizeDuringATransform_data();
    void minimizeDuringATransform();
    void longPathKeepsTheFileName_data();
    void longPathKeepsTheFileName();

private:
    void Choose(CCipherDlg &dlg, const std::string &path);
    // The settings file lies in the folder that init names in XDG_CONFIG_HOME. It need not exist:
    // several tests take its absence as proof that nothing was saved.
    std::string SettingsFile() const { return m_config->file(ApplicationName() + ".INI"); }
    QStringList SettingsLines() const;

    // Kept behind pointers so that init can replace both folders for each row and cleanup can let
    // go of them at a chosen moment.
    std::unique_ptr<TempFolder> m_config;
    std::unique_ptr<TempFolder> m_files;
};

// Runs once, before the first test. The windows that the tests open themselves, and the full run
// in runEnds, build on this one call.
void MainWindowTest::initTestCase()
{
    theApp.InitApplication();
}

void MainWindowTest::init()
{
    m_config = std::make_unique<TempFolder>();
    m_files = std::make_unique<TempFolder>();
    // Has to be set before a window opens, because a start reads the settings file. The restart
    // test opens two windows within one row and so finds the same folder twice.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config->path()));
}

void MainWindowTest::cleanup()
{
    // Gives the event loop time until the last window is gone, so that none reaches into the next
    // row. If one stays, the row fails here and the resets are skipped; the next init replaces the
    // folders anyway.
    QTRY_VERIFY(VisibleWindows().isEmpty());
    m_files.reset();
    m_config.reset();
}

// Chooses path through the Browse button without a dialog to operate. The name has to be set
// first: the click is handled within mouseClick, and by its return the window has taken the file.
void MainWindowTest::Choose(CCipherDlg &dlg, const std::string &path)
{
    CFileDialog::SetNextFileName(path);
    QTest::mouseClick(Button(dlg, IDC_BROWSE), Qt::LeftButton);
}

QStringList MainWindowTest::SettingsLines() const
{
    // The line break at the end of the file would give an empty last part, which is dropped, so a
    // saved choice yields three lines. The text is decoded as UTF-8 on the way; a test with other
    // bytes in a name has to compare ReadFile instead.
    return QString::fromStdString(ReadFile(SettingsFile())).split(u'\n', Qt::SkipEmptyParts);
}

void MainWindowTest::firstStartWithNoSettings()
{
    auto dlg = OpenMainWindow();
    QCOMPARE(QtWindow(*dlg)->windowTitle(), QStringLiteral("Brindlewick"));
    QVERIFY(!dlg->GetDlgItem(IDOK).IsWindowEnabled());
    // "Static" is what the label reads while no file is chosen; other tests use the same text to
    // tell that a drop was refused or a file forgotten.
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QStringLiteral("Static"));
    QCOMPARE(QApplication::focusWidget(), PasswordField(*dlg));
    QCOMPARE(PasswordField(*dlg)->echoMode(), QLineEdit::Password);

    // Centred in the work area, fixed size, a minimize box and no maximize box.
    const QRect area = QtWindow(*dlg)->screen()->availableGeometry();
    // Halving odd and even sizes can move a centre by a pixel on each axis. The sum of both
    // distances may therefore be 2: one off across and one off down still passes.
    QVERIFY((QtWindow(*dlg)->frameGeometry().center() - area.center()).manhattanLength() <= 2);
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(QtWindow(*dlg)->minimumSize(), QtWindow(*dlg)->maximumSize());
    QVERIFY(QtWindow(*dlg)->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(QtWindow(*dlg)->windowFlags() & Qt::WindowMaximizeButtonHint));
    const QList<QSize> sizes = QtWindow(*dlg)->windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));

    // Enter with no file chosen does nothing.
    ModalWatcher watcher;
    // The password is there, so it is the missing file that stops Enter.
    Type(PasswordField(*dlg), "secret");
    QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
    // Lets waiting events run first, so that a box opened late would still be recorded before the
    // check.
    SettleEvents();
    QVERIFY(watcher.seen().empty());
    QVERIFY(QtWindow(*dlg)->isVisible());
    // A run empties the field, as the transform test checks, so text that is still there shows
    // that none was begun.
    QCOMPARE(PasswordField(*dlg)->text(), QStringLiteral("secret"));
    QVERIFY(!Exists(SettingsFile()));
}

void MainWindowTest::browseChoosesAndSavesTheFile()
{
    const std::string path = m_files->file("data.bin");
    WriteFile(path, "contents");
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);

    // The whole list is compared, so a further key or a second section would fail as well. Cucc
    // holds the name without its folder.
    QCOMPARE(SettingsLines(),
        (QStringList { "[Settings]", QString::fromStdString("Path=" + path), "Cucc=data.bin" }));
    QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QString::fromStdString(path));
}

void MainWindowTest::browseCancelledChangesNothing_data()
{
    QTest::addColumn<bool>("chosenBefore");
    QTest::newRow("no file chosen yet") << false;
    QTest::newRow("a file chosen before") << true;
}

void MainWindowTest::browseCancelledChangesNothing()
{
    QFETCH(bool, chosenBefore);

    const std::string path = m_files->file("data.bin");
    WriteFile(path, "contents");
    auto dlg = OpenMainWindow();
    if (chosenBefore)
        Choose(*dlg, path);
    // The state is taken down before the second click, so one set of checks serves both rows: with
    // no earlier choice that is no file and the empty label, otherwise the saved path.
    const bool settingsBefore = Exists(SettingsFile());
    const std::string settings = settingsBefore ? ReadFile(SettingsFile()) : std::string();
    const QString label = QString::fromStdString(dlg->GetDlgItemText(IDC_PATH));

    CFileDialog::SetNextCancel();
    QTest::mouseClick(Button(*dlg, IDC_BROWSE), Qt::LeftButton);

    QCOMPARE(Exists(SettingsFile()), settingsBefore);
    if (settingsBefore)
        QCOMPARE(ReadFile(SettingsFile()), settings);
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), label);
    // The OK button is enabled exactly when a file is chosen, so the row's own flag is also the
    // expected state.
    QCOMPARE(dlg->GetDlgItem(IDOK).IsWindowEnabled(), chosenBefore);
}

void MainWindowTest::transform_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("used"); // the bytes that make the key
    QTest::addColumn<int>("close");

    // 21 characters of three bytes make 63 bytes, the most the field takes: the limit counts
    // bytes, not characters.
    const QString han(21, QChar(0x4E2D)); // three UTF-8 bytes each
    // QString holds this character as two QChars, a surrogate pair. In the row below, 19 times 3
    // and 4 more make 61 bytes, so the whole pair has to reach the key.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes

    QTest::newRow("letters; notice closed with OK") << "secret" << QByteArray("secret") << int(ClickOk);
    QTest::newRow("empty password; closed with Enter") << "" << QByteArray() << int(PressEnter);
    QTest::newRow("accented letters; closed with Escape")
        << QString::fromUtf8("p\xC3\xA4sswörd") << QByteArray("p\xC3\xA4ssw\xC3\xB6rd") << int(PressEscape);
    QTest::newRow("three-byte characters, 63 bytes") << han.left(21) << han.left(21).toUtf8() << int(ClickOk);
    QTest::newRow("a four-byte character at the end")
        << han.left(19) + smile << (han.left(19) + smile).toUtf8() << int(PressEnter);
}

void MainWindowTest::transform()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, used);
    QFETCH(int, close);

    const std::string path = m_files->file("letter.txt");
    const std::string plain = PatternBytes(1000);
    WriteFile(path, plain);
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);

    // The transform undoes itself: the first round has to give the scrambled bytes, and the
    // second, with the same password on that result, the plain ones. It also shows that the window
    // can go again without a new choice of file.
    for (const std::string &expected : { ExpectedTransform(plain, used.toStdString()), plain }) {
        bool ownerWaited = false;
        // The callback runs while the key click below is still being handled, since the notice
        // holds that call until it is closed. The state of the main window behind a modal notice
        // can be seen from here.
        ModalWatcher watcher([&](QWidget *notice) {
            // The main window takes no input while the notice is up: a
            // click on its Exit button goes nowhere.
            QPushButton *exit = Button(*dlg, IDC_EXIT);
            ClickInWindow(exit);
            // Had the click got through, Exit would have closed the main window. The result goes
            // into a variable and is checked after the notice is gone.
            ownerWaited = QtWindow(*dlg)->isVisible();
            // Comes last, because it closes the notice and so ends the state under test.
            CloseBy(close)(notice);
        });
        Type(PasswordField(*dlg), password);
        // Checked before Enter, so that a field that dropped a character fails here and not later
        // as a puzzling difference in the file.
        QCOMPARE(PasswordField(*dlg)->text(), password);
        QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);

        // No waiting is needed: the key click returns after the transform is done and the notice
        // closed.
        QCOMPARE(ReadFile(path), expected);
        QCOMPARE(watcher.seen().size(), std::size_t(1));
        const ModalSeen &notice = watcher.seen().front();
        QVERIFY(IsNotice(notice));
        QVERIFY(notice.modal);
        QCOMPARE(notice.texts, QStringList { QStringLiteral("OK man, I'm ready.") });
        QVERIFY(notice.flags & Qt::FramelessWindowHint);
        QCOMPARE(notice.owner, QtWindow(*dlg));
        QVERIFY((notice.geometry.center() - notice.ownerGeometry.center()).manhattanLength() <= 2);
        QVERIFY(ownerWaited);

        // The emptied field is also what the second round relies on, as Type adds to what is
        // there.
        QVERIFY(PasswordField(*dlg)->text().isEmpty());
        QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());
        // The temporary name beside the file has to be free again after a good run.
        QVERIFY(!Exists(m_files->file("NetTemp.dat")));
    }
}

void MainWindowTest::passwordAsTheCommandLineTakesIt_data()
{
    QTest::addColumn<QString>("typed"); // key by key
    QTest::addColumn<QString>("pasted"); // then with Ctrl+V
    QTest::addColumn<QString>("taken"); // what the field then holds
    QTest::addColumn<int>("refusals"); // beeps

    const QString ae = QString::fromUtf8("\xC3\xA4"); // two bytes
    // Letters from a to z, then from a again. A shorter text is thus the beginning of a longer
    // one, so ascii(63) is what remains of ascii(64) when the last key is refused.
    auto ascii = [](int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += QChar(u'a' + i % 26);
        return text;
    };
    // More than a field of this width shows: the field scrolls.
    QTest::newRow("22 characters") << ascii(22) << QString() << ascii(22) << 0;
    QTest::newRow("40 characters") << ascii(40) << QString() << ascii(40) << 0;
    QTest::newRow("63 characters") << ascii(63) << QString() << ascii(63) << 0;
    // 61 single bytes and one character of two make 63, which just fits; the row with 62 before
    // the same character comes to 64 and loses it whole, with no half of it kept.
    QTest::newRow("63 bytes ending in a two-byte character")
        << ascii(61) + ae << QString() << ascii(61) + ae << 0;
    QTest::newRow("63 bytes pasted") << QString() << ascii(61) + ae << ascii(61) + ae << 0;
    QTest::newRow("64 characters typed: the last is refused") << ascii(64) << QString() << ascii(63) << 1;
    QTest::newRow("a two-byte character after 62 bytes is refused")
        << ascii(62) + ae << QString() << ascii(62) << 1;
    // Typing loses one character at the limit, but a paste counts as one piece: none of the 64
    // characters stays, and there is one beep, not 64.
    QTest::newRow("64 characters pasted: refused whole") << QString() << ascii(64) << QString() << 1;
    // Each part would fit alone; 60 and 4 make 64, so the paste is refused and the typed 60 stay.
    QTest::newRow("a paste past 63 bytes: refused whole") << ascii(60) << ascii(4) << ascii(60) << 1;
    // The command line reads one line: what it cannot be given, the field refuses.
    QTest::newRow("a paste with a line break: refused whole") << "ab"
                                                              << "xyz\n"
                                                              << "ab" << 1;
    QTest::newRow("a paste with CR LF: refused whole") << "ab"
                                                       << "xyz\r\n"
                                                       << "ab" << 1;
    QTest::newRow("a paste with a tab: refused whole") << "ab"
                                                       << "x\tyz"
                                                       << "ab" << 1;
}

// The window takes the password as brindlewick-cli does: for every text the
// field takes, both turn a file into the same bytes; what it refuses is never
// cut down to some other password.
void MainWindowTest::passwordAsTheCommandLineTakesIt()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, taken);
    QFETCH(int, refusals);

    const std::string path = m_files->file("data.bin");
    const std::string copy = m_files->file("copy.bin");
    const std::string plain = PatternBytes(300, 7);
    WriteFile(path, plain);
    WriteFile(copy, plain);
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);

    auto *field = qobject_cast<LimitedLineEdit *>(PasswordField(*dlg));
    QVERIFY(field);
    // Has to be connected before the first key, or early refusals would go uncounted.
    QSignalSpy beeps(field, &LimitedLineEdit::refused);
    QTest::mouseClick(field, Qt::LeftButton);
    // Sent one at a time, unlike in Type. As a single commit, 62 letters and the two-byte
    // character would arrive as one piece of 64 bytes, and the row could not show that just the
    // last one is refused.
    for (QChar c : typed) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QApplication::sendEvent(field, &commit);
        }
    }
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        // Goes through the field's own paste key, so the limit is tried on the path that a user's
        // paste takes.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(field->text(), taken);
    QCOMPARE(beeps.count(), refusals);

    ModalWatcher watcher;
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(ClassesSeen(watcher), QStringList { "CReadyDlg" });
    // The expected bytes come from the text the field held, not from what was typed: a refused
    // character must have no part in the key.
    QVERIFY(ReadFile(path) == ExpectedTransform(plain, taken.toStdString()));

    QProcess cli;
    // The lone dash makes the command line read the password from its standard input. It works on
    // the second copy, so that two results from the same plain bytes can be compared.
    cli.start(QStringLiteral(BRINDLEWICK_CLI),
        { QStringLiteral("--password-file=-"), QString::fromStdString(copy) });
    QVERIFY(cli.waitForStarted());
    // The line break ends the password and is not part of it. Closing the channel afterwards tells
    // the program that no more input comes.
    cli.write(taken.toUtf8() + '\n');
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(30000));
    // Checked before the exit code, which means nothing if the program crashed.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(ReadFile(copy) == ReadFile(path), "the command line made other bytes of the same password");
}

void MainWindowTest::restart_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("file still there: preselected") << false;
    QTest::newRow("file deleted: nothing chosen") << true;
}

void MainWindowTest::restart()
{
    QFETCH(bool, deleted);

    const std::string path = m_files->file("kept.dat");
    WriteFile(path, "remember me");
    {
        // The inner block destroys the first window before the second is made, so what the second
        // one knows can come from the settings file.
        auto first = OpenMainWindow();
        Choose(*first, path);
    }
    // Taken down before the file is deleted, to be compared once the second window is open.
    const std::string settings = ReadFile(SettingsFile());
    if (deleted)
        QVERIFY(std::remove(path.c_str()) == 0);

    auto again = OpenMainWindow();
    QCOMPARE(again->GetDlgItem(IDOK).IsWindowEnabled(), !deleted);
    // The settings still name the deleted file, so the label and the button show that a start
    // checks whether the file is there.
    QCOMPARE(QString::fromStdString(again->GetDlgItemText(IDC_PATH)),
        deleted ? QStringLiteral("Static") : QString::fromStdString(path));
    QCOMPARE(QApplication::focusWidget(), PasswordField(*again));
    // A file that is gone is forgotten for this run only.
    QCOMPARE(ReadFile(SettingsFile()), settings);
}

void MainWindowTest::typedNameThatDoesNotExist()
{
    const std::string path = m_files->file("missing.txt");
    auto dlg = OpenMainWindow();

    {
        // Operates the real dialog, since no name was set for it beforehand. The block ends this
        // watcher before the next one starts, so the dialog and the warning box are recorded
        // apart.
        ModalWatcher browse([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            // The typed name has no folder of its own; the dialog's folder completes it, and this
            // makes it the path expected below.
            dialog->setDirectory(QString::fromStdString(m_files->path()));
            // The object name that Qt's own file dialog gives to its name field.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The field may already hold a text; selecting it makes the typed name replace it.
            name->selectAll();
            QTest::keyClicks(name, "missing.txt");
            QTest::keyClick(name, Qt::Key_Return);
            // If the dialog did not take the name, Escape closes it so that the click on Browse
            // can return. The test then fails at the settings check and doesn't hang.
            if (dialog->isVisible())
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(Button(*dlg, IDC_BROWSE), Qt::LeftButton);
        QCOMPARE(browse.seen().size(), std::size_t(1));
    }
    // A name typed in the dialog is chosen and saved though no such file exists; that it is
    // missing comes out when the transform tries to open it.
    QCOMPARE(SettingsLines(),
        (QStringList { "[Settings]", QString::fromStdString("Path=" + path), "Cucc=missing.txt" }));
    QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QString::fromStdString(path));

    ModalWatcher transform(ModalWatcher::PressEnter);
    Type(PasswordField(*dlg), "secret");
    // Starts with the button, where most tests press Enter in the field, so both ways into the
    // same action are tried.
    QTest::mouseClick(Button(*dlg, IDOK), Qt::LeftButton);
    QCOMPARE(transform.seen().size(), std::size_t(1));
    const ModalSeen &box = transform.seen().front();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.texts, QStringList { QStringLiteral("Cannot open source file! Try to browse it again!") });
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.caption, QString::fromStdString(ApplicationName()));
    QCOMPARE(box.owner, QtWindow(*dlg));
    QVERIFY(PasswordField(*dlg)->text().isEmpty());
    // A failed attempt must not leave an empty file under the name.
    QVERIFY(!Exists(path));
}

// After a swap of names the temporary name holds the old file. When it
// cannot be removed, the file is done all the same: a warning names where
// the old contents stay, whole, and the notice follows.
void MainWindowTest::oldContentsLeftUnderTheTemporaryName()
{
    const std::string path = m_files->file("data.bin");
    const std::string temp = m_files->file("NetTemp.dat");
    const std::string plain = PatternBytes(300, 4);
    WriteFile(path, plain);
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);

    // Declared outside the block, so it outlives the scope object that puts it in place of the
    // normal calls.
    NoUnlinkIo noUnlink;
    ModalWatcher watcher(ModalWatcher::ClickOk);
    {
        // The fault covers just the run; the checks below, and whatever removes the files later,
        // work with normal calls again.
        const ScopedSysIo fault(noUnlink);
        Type(PasswordField(*dlg), "secret");
        QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
    }
    // No leftover and a plain notice together mean that the file was replaced without a swap, and
    // there is nothing to test. Any other outcome goes on to the checks, so a real failure is not
    // skipped.
    if (!Exists(temp) && ClassesSeen(watcher) == QStringList { "CReadyDlg" })
        QSKIP("the filesystem of $TMPDIR cannot swap two names: a rename leaves nothing");
    // The warning has to come before the notice, and both have to come: a leftover does not make
    // the run a failure.
    QCOMPARE(ClassesSeen(watcher), (QStringList { "QMessageBox", "CReadyDlg" }));
    const ModalSeen &box = watcher.seen().front();
    QCOMPARE(box.texts,
        QStringList { QString::fromStdString("The file was replaced, but its old contents stay in " + temp
            + ", which could not be removed.") });
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.owner, QtWindow(*dlg));
    QVERIFY(ReadFile(path) == ExpectedTransform(plain, "secret"));
    QVERIFY(ReadFile(temp) == plain);
}

void MainWindowTest::fileError_data()
{
    QTest::addColumn<int>("cause"); // 0: disk full, 1: a source nobody may write to, 2: a second name
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full") << 0 << "Disk full while accessing %1/NetTemp.dat.";
    QTest::newRow("a source that may not be replaced") << 1 << "Access to an unnamed file was denied.";
    QTest::newRow("a source with a second name")
        << 2
        << "The file has more than one name (a hard link), and the other names would keep its old contents. "
           "Nothing was changed.";
}

void MainWindowTest::fileError()
{
    QFETCH(int, cause);
    QFETCH(QString, message);
    // Just this cause needs replaced system calls; the other two are set up on the real file.
    const bool diskFull = cause == 0;

    const std::string path = m_files->file("data.bin");
    const std::string plain = PatternBytes(300, 3);
    WriteFile(path, plain);
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);
    const std::string otherName = m_files->file("other name.bin");
    // Done after the choice, so the obstacle appears between choosing the file and the transform.
    if (cause == 1)
        QCOMPARE(chmod(path.c_str(), 0444), 0);
    if (cause == 2)
        QCOMPARE(link(path.c_str(), otherName.c_str()), 0);

    {
        NoSpaceIo noSpace;
        // A null pointer leaves the normal calls in place for the other two causes. noSpace is
        // declared first because the scope object has to go before it.
        std::unique_ptr<ScopedSysIo> fault = diskFull ? std::make_unique<ScopedSysIo>(noSpace) : nullptr;
        ModalWatcher watcher(ModalWatcher::ClickOk);
        Type(PasswordField(*dlg), "secret");
        QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);

        QCOMPARE(watcher.seen().size(), std::size_t(1));
        const ModalSeen &box = watcher.seen().front();
        QCOMPARE(box.className, QStringLiteral("QMessageBox"));
        // Puts the test's folder in for %1; a message without %1 stays as it is.
        QCOMPARE(box.texts, QStringList { message.arg(QString::fromStdString(m_files->path())) });
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.caption, QString::fromStdString(ApplicationName()));
        QCOMPARE(box.owner, QtWindow(*dlg));
    }
    // Whatever the cause, a failed run leaves the source byte for byte as it was.
    QCOMPARE(ReadFile(path), plain);
    QVERIFY(QtWindow(*dlg)->isVisible());
    QVERIFY(PasswordField(*dlg)->text().isEmpty());
    QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());

    // Both names lead to one file, so the second has to show the plain bytes too.
    if (cause == 2)
        QCOMPARE(ReadFile(otherName), plain);
    // Still usable: once the cause is gone the same action goes through.
    QCOMPARE(chmod(path.c_str(), 0644), 0);
    // Back to a single name. The mode is reset for each cause, which does no harm where it was not
    // changed, and the full disk ended with the block above.
    if (cause == 2)
        QCOMPARE(unlink(otherName.c_str()), 0);
    ModalWatcher watcher;
    Type(PasswordField(*dlg), "secret");
    QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QVERIFY(IsNotice(watcher.seen().front()));
    QCOMPARE(ReadFile(path), ExpectedTransform(plain, "secret"));
}

void MainWindowTest::runEnds_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Exit") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

// InitInstance does not return while the main window is open, so the user's action has to come
// from a timer that fires inside its event loop.
void MainWindowTest::runEnds()
{
    QFETCH(int, how);

    bool acted = false;
    bool timedOut = false;
    std::unique_ptr<ModalWatcher> watcher; // no prompt of any kind
    QTimer act;
    act.setSingleShot(true);
    connect(&act, &QTimer::timeout, this, [&] {
        auto *dlg = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd);
        // The first tick may come before the window is made or shown. The timer is single-shot, so
        // it starts itself again every 10 ms until the window is there.
        if (!dlg || !QtWindow(*dlg)->isVisible()) {
            act.start(10);
            return;
        }
        acted = true;
        // Started once the main window is up, so that it records what the closing brings and not
        // the start.
        watcher = std::make_unique<ModalWatcher>();
        switch (how) {
        case 0:
            QTest::mouseClick(Button(*dlg, IDC_EXIT), Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(PasswordField(*dlg), Qt::Key_Escape);
            break;
        case 2:
            QtWindow(*dlg)->windowHandle()->close(); // what the window manager's close box does
            break;
        }
    });
    act.start(0);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&] {
        timedOut = true;
        // A safety net: if the action does not end the run, the dialog is ended after ten seconds,
        // and the test fails on timedOut where it would otherwise hang.
        if (auto *dlg = dynamic_cast<CCipherDlg *>(theApp.m_pMainWnd))
            dlg->EndDialog(-1);
    });
    guard.start(10000);

    // Returns once the window is gone. False is the expected answer, not an error: there is
    // nothing left to run.
    QVERIFY(!theApp.InitInstance());
    // Has to stand before the check on watcher, which is still null if the timer never got to act.
    QVERIFY(acted);
    QVERIFY(!timedOut);
    QVERIFY(watcher->seen().empty());
    QCOMPARE(theApp.m_pMainWnd, nullptr);
    QVERIFY(!Exists(SettingsFile())); // nothing is saved at exit
}

void MainWindowTest::drops_data()
{
    // %1 stands for the folder of the test's files.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("onPassword"); // over the password field, else over the path label

    const QString file = QStringLiteral("file://%1/data.bin");
    QTest::newRow("one file: chosen and saved") << QStringList { file } << true << false;
    QTest::newRow("one file on the password field") << QStringList { file } << true << true;
    QTest::newRow("two files: refused")
        << QStringList { file, QStringLiteral("file://%1/other.bin") } << false << false;
    QTest::newRow("a folder: refused")
        << QStringList { QStringLiteral("file://%1/folder") } << false << false;
    // Bears the same file name as the local file, so a window that looked at the name alone would
    // be caught.
    QTest::newRow("a remote address: refused")
        << QStringList { QStringLiteral("https://example.org/data.bin") } << false << true;
    // Here the text before the folder's first slash becomes the host. The path part leads to a
    // file that does exist on this machine, so the refusal has to come from the host.
    QTest::newRow("a file on another host: refused")
        << QStringList { QStringLiteral("file://elsewhere%1/data.bin") } << false << false;
}

void MainWindowTest::drops()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, chosen);
    QFETCH(bool, onPassword);

    const std::string path = m_files->file("data.bin");
    WriteFile(path, "contents");
    WriteFile(m_files->file("other.bin"), "other");
    // The second file and the folder really exist, so their rows are refused for what they are and
    // not for being missing.
    QVERIFY(QDir().mkdir(QString::fromStdString(m_files->file("folder"))));
    auto dlg = OpenMainWindow();
    QList<QUrl> dropped;
    // A copy of each text, because replace changes it in place.
    for (QString url : urls)
        dropped << QUrl(url.replace(QLatin1String("%1"), QString::fromStdString(m_files->path())));

    ModalWatcher watcher; // a drop opens nothing
    const DragResult result
        = Drop(onPassword ? PasswordField(*dlg) : QtWidget(dlg->GetDlgItem(IDC_PATH)), dropped);

    // Refused on entering already, so that the desktop can show that nothing can be dropped here,
    // and refused again if the drop comes all the same.
    QCOMPARE(result.enterAccepted, chosen);
    QCOMPARE(result.dropAccepted, chosen);
    SettleEvents();
    QVERIFY(watcher.seen().empty());
    QVERIFY(PasswordField(*dlg)->text().isEmpty()); // no text dropped into the field
    if (chosen) {
        QCOMPARE(result.action, Qt::CopyAction); // the drag's source keeps its file
        QCOMPARE(SettingsLines(),
            (QStringList { "[Settings]", QString::fromStdString("Path=" + path), "Cucc=data.bin" }));
        QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());
        QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QString::fromStdString(path));
    } else {
        QVERIFY(!Exists(SettingsFile()));
        QVERIFY(!dlg->GetDlgItem(IDOK).IsWindowEnabled());
        QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QStringLiteral("Static"));
    }
    // Choosing a file by a drop must not start a transform or touch its contents.
    QCOMPARE(ReadFile(path), std::string("contents"));
}

void MainWindowTest::aLinkIsTakenAsItsFile_data()
{
    QTest::addColumn<bool>("dropped"); // else chosen in the open-file dialog
    QTest::newRow("chosen with Browse Directory") << false;
    QTest::newRow("dropped") << true;
}

// The transform refuses a link; the window chooses the file it leads to, so
// that choosing a link works, and shows and keeps that file's real path.
void MainWindowTest::aLinkIsTakenAsItsFile()
{
    QFETCH(bool, dropped);

    QVERIFY(QDir().mkdir(QString::fromStdString(m_files->file("real"))));
    const std::string real = m_files->file("real/data.bin");
    const std::string link = m_files->file("shortcut.lnk");
    const std::string plain = PatternBytes(500, 11);
    WriteFile(real, plain);
    // The target is relative, so it is looked up from the folder of the link, which is the test's
    // own folder.
    QCOMPARE(symlink("real/data.bin", link.c_str()), 0);
    auto dlg = OpenMainWindow();
    if (dropped) {
        QVERIFY(
            Drop(QtWidget(dlg->GetDlgItem(IDC_PATH)), { QUrl::fromLocalFile(QString::fromStdString(link)) })
                .dropAccepted);
    } else {
        Choose(*dlg, link);
    }

    // Path and name are both those of the file behind the link; shortcut.lnk appears nowhere.
    QCOMPARE(SettingsLines(),
        (QStringList { "[Settings]", QString::fromStdString("Path=" + real), "Cucc=data.bin" }));
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QString::fromStdString(real));

    ModalWatcher watcher;
    Type(PasswordField(*dlg), "secret");
    QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
    QCOMPARE(ClassesSeen(watcher), QStringList { "CReadyDlg" });
    QVERIFY(ReadFile(real) == ExpectedTransform(plain, "secret"));
    // lstat looks at the link itself, where stat would follow it. A transform that put its result
    // under the link's name would have left a regular file here.
    struct stat st { };
    QVERIFY(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)); // still the link
}

void MainWindowTest::aDotDotAfterALinkIsTheFileTheKernelFinds_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("chosen with Browse Directory") << 0;
    QTest::newRow("dropped") << 1;
    QTest::newRow("remembered in the settings file") << 2;
}

// work/ln/../f.txt, with work/ln leading to other/sub, is work/other/f.txt
// however it comes in: that file is shown, kept and scrambled, and
// work/f.txt stays as it was.
void MainWindowTest::aDotDotAfterALinkIsTheFileTheKernelFinds()
{
    QFETCH(int, how);
    const DotDotAfterALink files(m_files->path());
    QVERIFY(files.made);
    const QString given = QFile::decodeName(QByteArray::fromStdString(files.given));
    const QString remembered = QString::fromStdString("Path=" + files.given);
    // The settings have to be there before the window opens, as they are read at the start.
    if (how == 2)
        WriteFile(SettingsFile(), "[Settings]\n" + remembered.toStdString() + "\nCucc=f.txt\n");
    auto dlg = OpenMainWindow();
    if (how == 0)
        Choose(*dlg, files.given);
    else if (how == 1)
        QVERIFY(Drop(QtWidget(dlg->GetDlgItem(IDC_PATH)), { QUrl::fromLocalFile(given) }).dropAccepted);

    // A start does not write the settings file; a choice saves the file's
    // real path and name.
    QCOMPARE(SettingsLines(),
        (QStringList { "[Settings]", how == 2 ? remembered : QString::fromStdString("Path=" + files.meant),
            QStringLiteral("Cucc=f.txt") }));
    // The label shows the real path in all three cases, also when the settings file still holds
    // the path with the dots.
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QString::fromStdString(files.meant));
    QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());

    ModalWatcher watcher;
    Type(PasswordField(*dlg), "secret");
    QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
    QCOMPARE(ClassesSeen(watcher), QStringList { "CReadyDlg" });
    QVERIFY(ReadFile(files.meant) == ExpectedTransform(files.plain, "secret"));
    // Shortening the path as text would turn work/ln/../f.txt into work/f.txt. That file exists
    // too, so such a mistake would scramble it without any error.
    QVERIFY(files.lookAlikeUntouched());
}

void MainWindowTest::aNameThatIsNotUtf8StaysItself_data()
{
    QTest::addColumn<bool>("dropped"); // else named by a later start
    QTest::newRow("dropped") << true;
    QTest::newRow("named by a later start") << false;
}

// a\xff.txt (an old USB stick's name) is chosen, saved and transformed as
// itself; the file whose name is its UTF-8 reading, beside it, stays as it
// was.
void MainWindowTest::aNameThatIsNotUtf8StaysItself()
{
    QFETCH(bool, dropped);
    const std::string path = m_files->file("a\xff.txt");
    // These three bytes are U+FFFD, which a decoder puts in place of a byte that is not UTF-8. If
    // the name went through such a decoding on its way, the transform would hit this file.
    const std::string lookAlike = m_files->file("a\xef\xbf\xbd.txt");
    const std::string plain = PatternBytes(300, 5);
    WriteFile(path, plain);
    WriteFile(lookAlike, "the other file");
    auto dlg = OpenMainWindow();
    if (dropped) {
        // As a file manager puts it on the drag: the bytes percent-encoded.
        QMimeData data;
        // Written as raw data, because a QUrl made from a QString could not carry the byte. 0xff
        // becomes %FF, the slashes stay, and CR LF ends the entry as the list format wants it.
        data.setData(QStringLiteral("text/uri-list"),
            "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n");
        QVERIFY(Drag(QtWidget(dlg->GetDlgItem(IDC_PATH)), data, Qt::CopyAction).dropAccepted);
    } else {
        // Hands over the bytes directly, with no Qt text in between.
        dlg->OnOpenFile(path);
    }

    // Compares raw bytes: SettingsLines would decode both names to the same text and hide a
    // mix-up.
    QCOMPARE(ReadFile(SettingsFile()), "[Settings]\nPath=" + path + "\nCucc=a\xff.txt\n");
    QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());
    ModalWatcher watcher;
    Type(PasswordField(*dlg), "secret");
    QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
    QCOMPARE(ClassesSeen(watcher), QStringList { "CReadyDlg" });
    QVERIFY(ReadFile(path) == ExpectedTransform(plain, "secret"));
    QCOMPARE(ReadFile(lookAlike), std::string("the other file"));
}

void MainWindowTest::passwordInAnIso88591Locale_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("taken"); // the bytes of the key's password; empty: refused
    const QChar eAcute(0xe9);
    QTest::newRow("accented letters, one byte each")
        << QStringLiteral("p\u00e4ssw\u00f6rd") << QByteArray("p\xe4ssw\xf6rd");
    // 126 bytes in UTF-8: only a count in the locale's bytes lets them in.
    QTest::newRow("63 accented letters fit") << QString(63, eAcute) << QByteArray(63, '\xe9');
    // The euro sign is not in ISO-8859-1, so it has to be refused and not replaced by some other
    // character.
    QTest::newRow("a character the locale has no byte for") << QStringLiteral("\u20ac") << QByteArray();
}

// In an ISO-8859-1 locale the terminal gives brindlewick-cli one byte for
// an accented letter; the window takes the same bytes, so that the two make
// the same key.
void MainWindowTest::passwordInAnIso88591Locale()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, taken);

    // The locale, made into a private folder when the system has none.
    const char *name = "en_US.ISO-8859-1";
    TempFolder locales;
    // Copied at once, since a later setlocale may overwrite the string it returned.
    const QByteArray oldLocale = std::setlocale(LC_ALL, nullptr);
    // The C library then looks for locales in this folder first. It has to be set before setlocale
    // is asked for the new one.
    qputenv("LOCPATH", QByteArray::fromStdString(locales.path()));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
        { QStringLiteral("-i"), QStringLiteral("en_US"), QStringLiteral("-f"), QStringLiteral("ISO-8859-1"),
            QString::fromStdString(locales.file(name)) });
    // The outcome is not checked here: if localedef is missing or fails, setlocale or the codeset
    // below shows it, and the test is skipped.
    localedef.waitForFinished(60000);
    const bool inLocale = std::setlocale(LC_ALL, name) != nullptr;
    const QByteArray codeset = inLocale ? nl_langinfo(CODESET) : "";
    // Puts the locale and the environment back however the function ends: a skip, a failed check
    // and the early return for a refused text all leave by a plain return. The window is made
    // later and so destroyed earlier, still in the test's locale.
    struct Restore {
        QByteArray locale;
        ~Restore()
        {
            std::setlocale(LC_ALL, locale.constData());
            qunsetenv("LOCPATH");
        }
    } restore { oldLocale };
    if (codeset != "ISO-8859-1")
        QSKIP("no ISO-8859-1 locale: localedef (package locales) could not make en_US.ISO-8859-1");

    const std::string path = m_files->file("data.bin");
    const std::string copy = m_files->file("copy.bin");
    const std::string plain = PatternBytes(300, 7);
    WriteFile(path, plain);
    WriteFile(copy, plain);
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);
    auto *field = qobject_cast<LimitedLineEdit *>(PasswordField(*dlg));
    QVERIFY(field);
    QSignalSpy beeps(field, &LimitedLineEdit::refused);
    QTest::mouseClick(field, Qt::LeftButton);
    // Each character goes as its own commit, so a refused one gives one beep and the count can be
    // compared with the length.
    for (QChar c : typed) {
        QInputMethodEvent commit;
        commit.setCommitString(c);
        QApplication::sendEvent(field, &commit);
    }
    // Nothing of the text was taken, so there is no password to compare and the row ends here.
    if (taken.isEmpty()) {
        QCOMPARE(field->text(), QString());
        QCOMPARE(beeps.count(), typed.size());
        return;
    }
    QCOMPARE(field->text(), typed);
    QCOMPARE(beeps.count(), 0);
    ModalWatcher watcher;
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(ClassesSeen(watcher), QStringList { "CReadyDlg" });
    // The key comes from the locale's bytes; the same letters in UTF-8 would give other contents.
    QVERIFY(ReadFile(path) == ExpectedTransform(plain, taken.toStdString()));

    QProcess cli;
    // setlocale affects this process alone, so the child gets the locale by name in LC_ALL,
    // together with the folder where it can be found.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(name));
    environment.insert(QStringLiteral("LOCPATH"), QString::fromStdString(locales.path()));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(BRINDLEWICK_CLI),
        { QStringLiteral("--password-file=-"), QString::fromStdString(copy) });
    QVERIFY(cli.waitForStarted());
    // Written as the locale's bytes, one for each letter, just as a terminal in this locale would
    // send them.
    cli.write(taken + '\n');
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(ReadFile(copy) == ReadFile(path), "the command line made other bytes of the same password");
}

// Qt's own dialog here (no desktop offers one under the test's platform).
void MainWindowTest::browseOpensInTheChosenFilesFolder()
{
    QVERIFY(QDir().mkdir(QString::fromStdString(m_files->file("deep"))));
    const std::string path = m_files->file("deep/data.bin");
    WriteFile(path, "contents");
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);

    QString folder;
    QString name;
    // Reads the dialog while it is open and then cancels it. The values go into the variables
    // outside and are compared after the click has returned.
    ModalWatcher watcher([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            folder = dialog->directory().absolutePath();
            if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name = field->text();
        }
        // Sent for whatever window came up, so that an unexpected one does not block the test
        // either.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::mouseClick(Button(*dlg, IDC_BROWSE), Qt::LeftButton);
    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QCOMPARE(watcher.seen().front().caption, QStringLiteral("Open"));
    QCOMPARE(folder, QString::fromStdString(m_files->file("deep")));
    QCOMPARE(name, QStringLiteral("*.*"));
    // Cancelling leaves the earlier choice as it was.
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QString::fromStdString(path));
}

void MainWindowTest::longTransform_data()
{
    QTest::addColumn<int>("delayMs"); // before each write
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("cancelled");

    const int slow = int(kSlowDelay.count());
    QTest::newRow("fast: no progress window") << 0 << 1024 * 1024 << false;
    QTest::newRow("slow: progress, then the notice") << slow << int(kLongSize) << false;
    QTest::newRow("slow: cancelled") << slow << int(kLongSize) << true;
}

void MainWindowTest::longTransform()
{
    QFETCH(int, delayMs);
    QFETCH(int, size);
    QFETCH(bool, cancelled);
    const bool slow = delayMs > 0;

    const std::string path = m_files->file("data.bin");
    const std::string plain = PatternBytes(static_cast<std::size_t>(size), 5);
    WriteFile(path, plain);
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);

    // Starts as true, so that a run whose notice did not come fails the check below.
    bool progressUpAtNotice = true;
    {
        SlowIo io { std::chrono::milliseconds(delayMs) };
        // Must end before io, which it puts in place of the normal calls, and therefore is
        // declared after it.
        ScopedSysIo scoped(io);
        ProgressWatch log;
        if (cancelled)
            log.onWindow = ClickCancel;
        // The progress window is modal too and comes through this callback. It is left alone,
        // since a key sent to it could interfere with the run.
        ModalWatcher watcher([&](QWidget *modal) {
            if (qobject_cast<ProgressPane *>(modal))
                return; // left to the transform, or to the log's cancel
            // When the notice is up, the progress window has to be gone already, not just hidden
            // behind it.
            progressUpAtNotice = !QtWindow(*dlg)->findChildren<ProgressPane *>().isEmpty();
            ModalWatcher::PressEnter(modal);
        });
        Type(PasswordField(*dlg), "secret");
        QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);

        if (!slow) {
            QCOMPARE(ClassesSeen(watcher), QStringList { "CReadyDlg" });
            QVERIFY(log.bars.isEmpty());
        } else {
            // The progress window first; after a cancel nothing else.
            QCOMPARE(ClassesSeen(watcher),
                cancelled ? QStringList { "CProgressDlg" } : (QStringList { "CProgressDlg", "CReadyDlg" }));
            // There is a first entry: the comparison above has left the function if the list was
            // empty.
            const ModalSeen &progress = watcher.seen().front();
            QVERIFY(IsProgress(progress));
            QVERIFY(progress.modal);
            QCOMPARE(progress.owner, QtWindow(*dlg));
            QVERIFY(progress.texts.contains(QStringLiteral("data.bin")));
            QVERIFY((progress.geometry.center() - progress.ownerGeometry.center()).manhattanLength() <= 2);
            // At least three readings, in rising order: the bar moves during the run and does not
            // jump back.
            QVERIFY(log.bars.size() >= 3);
            QVERIFY(std::is_sorted(log.bars.begin(), log.bars.end()));
            // A cancelled run may end before the bar has moved, so growth is demanded just of a
            // full one.
            QVERIFY(log.bars.front() < log.bars.back() || cancelled);
        }
    }
    if (!cancelled)
        QVERIFY(!progressUpAtNotice);

    QVERIFY(ReadFile(path) == (cancelled ? plain : ExpectedTransform(plain, "secret")));
    // A cancel has to clear away the half-written temporary file as well.
    QVERIFY(!Exists(m_files->file("NetTemp.dat")));
    QVERIFY(QtWindow(*dlg)->findChildren<ProgressPane *>().isEmpty());
    QVERIFY(PasswordField(*dlg)->text().isEmpty());
    QVERIFY(dlg->GetDlgItem(IDOK).IsWindowEnabled());
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QString::fromStdString(path));

    // Ready for the next action: the same password turns the file over again.
    ModalWatcher watcher;
    Type(PasswordField(*dlg), "secret");
    QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
    QCOMPARE(ClassesSeen(watcher), QStringList { "CReadyDlg" });
    // After a cancel the file was still plain, so this run scrambles it; after a full run it was
    // scrambled and comes back plain. The slow calls ended with the block above, so no progress
    // window is expected.
    QVERIFY(ReadFile(path) == (cancelled ? ExpectedTransform(plain, "secret") : plain));
}

void MainWindowTest::minimizeDuringATransform_data()
{
    QTest::addColumn<bool>("progressUp"); // else before the progress window opens
    QTest::newRow("before the progress window") << false;
    QTest::newRow("while the progress window is up") << true;
}

// A window hidden in the tray in the middle of a transform would take its
// progress window away with it: it just minimizes, and goes into the tray
// once the transform is over, so that something can bring it back.
void MainWindowTest::minimizeDuringATransform()
{
    QFETCH(bool, progressUp);

    // Takes the place of the desktop's tray before the window opens, so that the test can see the
    // icons and click on them.
    FakeNotifyAreaScope fake;
    const std::string path = m_files->file("data.bin");
    const std::string plain = PatternBytes(kLongSize, 9);
    WriteFile(path, plain);
    auto dlg = OpenMainWindow();
    Choose(*dlg, path);

    bool minimized = false;
    {
        SlowIo io(kSlowDelay);
        ScopedSysIo scoped(io);
        ProgressWatch log;
        // Minimizes as the window manager would, lets events run for 50 ms and notes the state
        // while the transform is still going: minimized yet visible means not hidden in the tray.
        auto minimize = [&] {
            QtWindow(*dlg)->windowHandle()->setWindowStates(Qt::WindowMinimized);
            QTest::qWait(50);
            minimized = QtWindow(*dlg)->isMinimized() && QtWindow(*dlg)->isVisible();
        };
        // The two hooks of the log set the moment: with the progress window up, or at the first
        // look, before it has opened.
        if (progressUp)
            log.onWindow = [&](ProgressPane *) { minimize(); };
        else
            log.atFirstLook = minimize;
        ModalWatcher watcher([&](QWidget *modal) {
            if (!qobject_cast<ProgressPane *>(modal))
                ModalWatcher::PressEnter(modal);
        });
        Type(PasswordField(*dlg), "secret");
        QTest::keyClick(PasswordField(*dlg), Qt::Key_Return);
        QCOMPARE(ClassesSeen(watcher), (QStringList { "CProgressDlg", "CReadyDlg" }));
    }
    QVERIFY(minimized);
    QCOMPARE(fake.area.offered, 1);
    // The transform is over by now, so the window has gone from minimized to hidden, with one icon
    // to bring it back.
    QCOMPARE(fake.area.icons.size(), 1u);
    QVERIFY(!QtWindow(*dlg)->isVisible());
    QVERIFY(ReadFile(path) == ExpectedTransform(plain, "secret"));
    QVERIFY(fake.area.Mouse(TrayMouse::LeftClick));
    // Showing the window, lifting the minimized state and removing the icon may each need some
    // turns of the event loop, so the checks wait for them.
    QTRY_VERIFY(QtWindow(*dlg)->isVisible());
    QTRY_VERIFY(!QtWindow(*dlg)->isMinimized());
    QTRY_VERIFY(fake.area.icons.empty());

    // Once restored, minimizing hides it into the tray again.
    QtWindow(*dlg)->windowHandle()->setWindowStates(Qt::WindowMinimized);
    QTRY_COMPARE(fake.area.icons.size(), 1u);
    QTRY_VERIFY(!QtWindow(*dlg)->isVisible());
    QVERIFY(fake.area.Mouse(TrayMouse::LeftClick));
    QTRY_VERIFY(QtWindow(*dlg)->isVisible());
    QTRY_VERIFY(fake.area.icons.empty());
}

void MainWindowTest::longPathKeepsTheFileName_data()
{
    QTest::addColumn<int>("pathLength"); // about, counted from the temporary folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("end"); // empty: the whole name
    QTest::newRow("short: shown whole") << 0 << "p1.bin" << false << "";
    QTest::newRow("172 characters: cut in the middle") << 172 << "p1.bin" << true << "";
    QTest::newRow("a long name in a long path")
        << 240 << "the-quarterly-report-final-version.ods" << true << "";
    // Ten parts of 9 characters and ten of 10 make 190, and with "final.ods" the name has 199: too
    // long for the label even without a folder. For these rows just the extension is expected at
    // the end.
    QString longName;
    for (int i = 0; i < 20; ++i)
        longName += QStringLiteral("chapter%1-").arg(i);
    QTest::newRow("a name longer than the label") << 0 << longName + "final.ods" << true << ".ods";
    QTest::newRow("and in a longer path") << 240 << longName + "final.ods" << true << ".ods";
}

// The label holds three lines or so: a longer path loses the middle of its
// folder, never the file's name, and the tooltip has the whole of it.
void MainWindowTest::longPathKeepsTheFileName()
{
    QFETCH(int, pathLength);
    QFETCH(QString, name);
    QFETCH(bool, cut);
    QFETCH(QString, end);

    QString folder = QString::fromStdString(m_files->path());
    // Adds folders until the whole path has at least pathLength characters. With a folder of 11
    // characters, "p1.bin" and 172, it starts at 18, gains 8 for each of the first ten and 9 for
    // each further one, and stops at 179 after 19 folders. With 0 it adds none.
    for (int i = 0; folder.size() + name.size() + 1 < pathLength; ++i)
        folder += QStringLiteral("/folder%1").arg(i);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u'/' + name;
    WriteFile(path.toStdString(), "text");

    auto dlg = OpenMainWindow();
    Choose(*dlg, path.toStdString());
    auto *label = qobject_cast<StaticText *>(QtWidget(dlg->GetDlgItem(IDC_PATH)));
    QVERIFY(label);
    // The label keeps the whole path as its text; the shortening concerns just what it draws,
    // which ShownText gives.
    QCOMPARE(label->text(), path);
    const QString shown = label->ShownText();
    const QRect area = label->contentsRect();
    // Measures the drawn text wrapped to the label's width. If it needs no more height than there
    // is, no line is cut off at the bottom.
    const QRect needed = label->fontMetrics().boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft, shown);
    QVERIFY2(needed.height() <= area.height(), qPrintable(shown));
    // U+2026, the ellipsis, stands where the middle was taken out, so it has to appear in the cut
    // rows and nowhere else.
    QCOMPARE(shown.contains(QChar(0x2026)), cut);
    QVERIFY2(shown.endsWith(end.isEmpty() ? u'/' + name : end), qPrintable(shown));
    if (end.isEmpty()) {
        // The beginning of the path stays readable too: what goes missing is from the middle.
        QVERIFY(shown.startsWith(path.left(5)));
    } else {
        // The start of the name, after what is left of the folder.
        QVERIFY2(shown.startsWith(QChar(0x2026) + QStringLiteral("/") + name.left(8)), qPrintable(shown));
    }
    if (cut)
        QVERIFY(shown.size() > path.size() / 2); // no more is cut than needs to be
    else
        QCOMPARE(shown, path);
    QCOMPARE(label->toolTip(), path);
    QCOMPARE(label->accessibleDescription(), path);
    QTest::keyClick(QtWindow(*dlg), Qt::Key_Escape);
}

// Supplies a main with a QApplication that runs the slots. The include below it is needed because
// a class with Q_OBJECT defined in a .cpp file has its generated code compiled along with that
// file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
