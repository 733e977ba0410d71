// What a screen reader learns of the program's windows, read back through
// Qt's accessibility interface: every control's name and role, the password
// field named by its label, the notice and the message boxes as alerts, the
// progress window and its bar named. The windows are the real ones, driven
// as a user drives them. (The offscreen platform has no accessibility bridge,
// so the events sent to one are not seen here; at-spi-check.py looks at the
// program through the real bridge.)
#include "res/resource.h"
#include "settings/FileSelection.h"
#include "tests/support/SlowIo.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ModalWatcher.h"
#include "tests/support/gui/ProgressWatch.h"
#include "tests/ui/MainWindow.h"
#include "ui/CAboutDlg.h"
#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"
#include "ui/ProgressDlg.h"
#include "window/CFileDialog.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/ProgressPane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Enter in the password field, typed into after a click, as a user does.
void EnterPassword(CDialog &dlg, const QString &password)
{
    QWidget *field = QtWidget(dlg.GetDlgItem(IDC_PASSWORD));
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, password);
    // Enter starts the work, and the call returns only after the modal windows that follow are
    // closed. Callers therefore set up their ModalWatcher first.
    QTest::keyClick(field, Qt::Key_Return);
}

// Gives null for a null object or one without an interface. Qt keeps the interface and owns it, so
// callers must not delete it, nor use it once the object is gone.
QAccessibleInterface *Accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// A missing object or interface gives an empty string, so a comparison with the expected name
// fails instead of crashing.
QString Name(QObject *object)
{
    QAccessibleInterface *iface = Accessible(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The controls of a window that a screen reader finds without a name.
QStringList Unnamed(QWidget *window)
{
    QStringList unnamed;
    QAccessibleInterface *iface = Accessible(window);
    // Reported as a problem of its own, so that an empty list means the names were really looked
    // at.
    if (!iface)
        return { QStringLiteral("the window itself has no interface") };
    if (iface->text(QAccessible::Name).isEmpty())
        unnamed << QStringLiteral("the window");
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        // Hidden children are passed over, as a reader does not present them. Only direct children
        // are visited; each one without a name is listed by its class, which tells where to look
        // when a test fails.
        if (child && !child->state().invisible && child->text(QAccessible::Name).isEmpty())
            unnamed << QString::fromLatin1(child->object()->metaObject()->className());
    }
    return unnamed;
}

} // namespace

class AccessibleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainWindow_data();
    void mainWindow();
    void passwordFieldIsLabelled();
    void pathLabelNamesTheChosenFile();
    void passwordLeavesNothingBehind_data();
    void passwordLeavesNothingBehind();
    void noticeIsAnAlert();
    void messageBoxIsAnAlert();
    void progressWindowAndBarAreNamed();
    void aboutBoxIsNamed();

private:
    std::unique_ptr<TempFolder> m_config;
    std::unique_ptr<TempFolder> m_files;
};

void AccessibleTest::initTestCase()
{
    theApp.InitApplication();
}

// Runs before each test function and each data row. Every run gets empty folders, so a path
// remembered by one test cannot show up in the next, and the user's own settings are left alone.
// The variable must be set before a main window is opened.
void AccessibleTest::init()
{
    m_config = std::make_unique<TempFolder>();
    m_files = std::make_unique<TempFolder>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config->path()));
}

void AccessibleTest::cleanup()
{
    // Keeps processing events while it waits, which gives windows time to close. The folders go
    // only after that. If a window stays, the macro returns at once and the next init() replaces
    // the folders.
    QTRY_VERIFY(VisibleWindows().isEmpty());
    m_files.reset();
    m_config.reset();
}

void AccessibleTest::mainWindow_data()
{
    QTest::addColumn<int>("id"); // 0: the window
    // Roles are carried as int, so the rows cast them here and mainWindow() casts the one it
    // reads.
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("window") << 0 << int(QAccessible::Dialog) << "Brindlewick";
    QTest::newRow("Exit") << IDC_EXIT << int(QAccessible::Button) << "Exit";
    QTest::newRow("Encode / Decode") << IDOK << int(QAccessible::Button) << "Encode / Decode";
    QTest::newRow("Browse Directory") << IDC_BROWSE << int(QAccessible::Button) << "Browse Directory";
    QTest::newRow("password field") << IDC_PASSWORD << int(QAccessible::EditableText) << "Password :";
    // What a reader hears differs from what is drawn: the label shows the text "Static", as the
    // end of mainWindow() checks.
    QTest::newRow("path label") << IDC_PATH << int(QAccessible::StaticText) << "No file chosen";
}

void AccessibleTest::mainWindow()
{
    QFETCH(int, id);
    QFETCH(int, role);
    QFETCH(QString, name);

    auto dlg = OpenMainWindow();
    // An id of 0 picks the window itself; any other is looked up as a control.
    QObject *object = id ? QtWidget(dlg->GetDlgItem(id)) : QtWindow(*dlg);
    QAccessibleInterface *iface = Accessible(object);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Repeated for each row, though it covers the whole window: a control added without a name
    // fails here even if it has no row of its own.
    QCOMPARE(Unnamed(QtWindow(*dlg)), QStringList());
    // Nothing shows of it: no access key, the label still reads "Static".
    QCOMPARE(QString::fromStdString(dlg->GetDlgItemText(IDC_PATH)), QStringLiteral("Static"));
}

void AccessibleTest::passwordFieldIsLabelled()
{
    auto dlg = OpenMainWindow();
    QAccessibleInterface *field = Accessible(QtWidget(dlg->GetDlgItem(IDC_PASSWORD)));
    // This state tells a screen reader that the content is secret and not to be spoken.
    QVERIFY(field->state().passwordEdit);
    const auto labels = field->relations(QAccessible::Label);
    // Comes before front(), which must not be called on an empty list. Each entry pairs the
    // related interface with the kind of relation, hence first below.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.front().first->text(QAccessible::Name), QStringLiteral("Password :"));
    // The typed password is not read out.
    QTest::keyClicks(QtWidget(dlg->GetDlgItem(IDC_PASSWORD)), "secret");
    // Asks only that the typed text is absent, so an empty value and a row of masking characters
    // both pass.
    QVERIFY(!field->text(QAccessible::Value).contains(QStringLiteral("secret")));
}

// Four keyboard routes to the clipboard, and one that involves no key: the questions an input
// method puts to the field that has the focus.
enum class Leak { Copy, Cut, CopyByInsert, CutByDelete, InputMethodQuery };
Q_DECLARE_METATYPE(Leak)

void AccessibleTest::passwordLeavesNothingBehind_data()
{
    QTest::addColumn<Leak>("leak");
    QTest::newRow("Ctrl+C") << Leak::Copy;
    QTest::newRow("Ctrl+X") << Leak::Cut;
    QTest::newRow("Ctrl+Insert") << Leak::CopyByInsert;
    QTest::newRow("Shift+Delete") << Leak::CutByDelete;
    QTest::newRow("an input method's questions") << Leak::InputMethodQuery;
}

// Typed, selected and then taken out of the field by the keyboard, the
// password goes nowhere: the clipboard keeps what it had, the field keeps
// the text, and an input method learns nothing of it.
void AccessibleTest::passwordLeavesNothingBehind()
{
    QFETCH(Leak, leak);
    const QString password = QStringLiteral("QZXJY#W");
    // One character of the password is enough to count as a leak, not just the whole of it: "abX"
    // is caught by its X. An empty text passes, and so does "before", which shares no character
    // with the password.
    const auto leaks = [&](const QString &text) {
        return std::any_of(password.begin(), password.end(), [&](QChar c) { return text.contains(c); });
    };

    auto dlg = OpenMainWindow();
    auto *field = qobject_cast<QLineEdit *>(QtWidget(dlg->GetDlgItem(IDC_PASSWORD)));
    QTest::keyClicks(field, password);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Without a selection, copy and cut would have nothing to take, and those rows would pass
    // without testing anything.
    QVERIFY(field->hasSelectedText());
    // Set after the typing and just before the attempt, so any other content found later was put
    // there by the switch below.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    switch (leak) {
    case Leak::Copy:
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        break;
    case Leak::Cut:
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        break;
    case Leak::CopyByInsert:
        QTest::keyClick(field, Qt::Key_Insert, Qt::ControlModifier);
        break;
    case Leak::CutByDelete:
        QTest::keyClick(field, Qt::Key_Delete, Qt::ShiftModifier);
        break;
    case Leak::InputMethodQuery: {
        // One event carries all four questions, and the field writes its answers into it. As
        // everything is selected, the current selection would be the full password if the field
        // gave it out.
        QInputMethodQueryEvent query(
            Qt::ImSurroundingText | Qt::ImCurrentSelection | Qt::ImTextBeforeCursor | Qt::ImTextAfterCursor);
        QApplication::sendEvent(field, &query);
        for (const Qt::InputMethodQuery q :
            { Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor })
            QVERIFY2(!leaks(query.value(q).toString()), qPrintable(query.value(q).toString()));
        // The input method is told to keep nothing and suggest nothing.
        const auto hints = Qt::InputMethodHints(field->inputMethodQuery(Qt::ImHints).toInt());
        // Each flag is checked on its own line, so a failure names the one that is missing.
        QVERIFY(hints & Qt::ImhSensitiveData);
        QVERIFY(hints & Qt::ImhNoPredictiveText);
        QVERIFY(hints & Qt::ImhHiddenText);
        break;
    }
    }
    // Reached by each row, the input method's too, since both checks hold whatever was tried.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(field->text(), password); // a refused cut takes nothing away
    QTest::keyClick(field, Qt::Key_Escape); // closes the window
}

void AccessibleTest::pathLabelNamesTheChosenFile()
{
    const std::string path = m_files->file("letter.txt");
    WriteFile(path, "text");
    auto dlg = OpenMainWindow();
    // Supplies the answer for the next file dialog, so it has to come before the click on Browse
    // that opens one.
    CFileDialog::SetNextFileName(path);
    QTest::mouseClick(qobject_cast<QPushButton *>(QtWidget(dlg->GetDlgItem(IDC_BROWSE))), Qt::LeftButton);
    QCOMPARE(Name(QtWidget(dlg->GetDlgItem(IDC_PATH))),
        QStringLiteral("Chosen file: ") + QString::fromStdString(path));

    // And at the next start, from the settings.
    dlg.reset();
    // The settings folder made by init() is still in place, so this second window finds the path
    // that the first one stored.
    auto again = OpenMainWindow();
    QCOMPARE(Name(QtWidget(again->GetDlgItem(IDC_PATH))),
        QStringLiteral("Chosen file: ") + QString::fromStdString(path));
}

void AccessibleTest::noticeIsAnAlert()
{
    const std::string path = m_files->file("letter.txt");
    WriteFile(path, "text");
    auto dlg = OpenMainWindow();
    CFileDialog::SetNextFileName(path);
    QTest::mouseClick(qobject_cast<QPushButton *>(QtWidget(dlg->GetDlgItem(IDC_BROWSE))), Qt::LeftButton);

    // No role has the value -1, so the comparison fails if the notice does not come up.
    int role = -1;
    QString name;
    QStringList unnamed;
    // Name and role are copied out while the notice is open, because its interface does not
    // outlive it. Pressing Enter then closes the notice and lets EnterPassword() return.
    ModalWatcher watcher([&](QWidget *notice) {
        QAccessibleInterface *iface = Accessible(notice);
        role = iface->role();
        name = iface->text(QAccessible::Name);
        unnamed = Unnamed(notice);
        ModalWatcher::PressEnter(notice);
    });
    EnterPassword(*dlg, QStringLiteral("secret"));
    // Also protects the later checks: front() needs an entry, and the list of unnamed controls
    // starts out empty, so it would look right even if the callback had not run.
    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QCOMPARE(watcher.seen().front().className, QStringLiteral("CReadyDlg"));
    QCOMPARE(role, int(QAccessible::AlertMessage));
    QCOMPARE(name, QStringLiteral("OK man, I'm ready."));
    QCOMPARE(unnamed, QStringList());
}

void AccessibleTest::messageBoxIsAnAlert()
{
    auto dlg = OpenMainWindow();
    // No file of this name is written, so opening the source fails and the program shows its error
    // box in place of the notice.
    CFileDialog::SetNextFileName(m_files->file("missing.txt"));
    QTest::mouseClick(qobject_cast<QPushButton *>(QtWidget(dlg->GetDlgItem(IDC_BROWSE))), Qt::LeftButton);

    int role = -1;
    QString description;
    ModalWatcher watcher([&](QWidget *box) {
        QAccessibleInterface *iface = Accessible(box);
        role = iface->role();
        // In a message box the message is read from the description, not from the name as in the
        // notice.
        description = iface->text(QAccessible::Description);
        ModalWatcher::PressEnter(box);
    });
    // An empty password does not get in the way here: the box that appears is about the source
    // file.
    EnterPassword(*dlg, QString());
    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QCOMPARE(watcher.seen().front().className, QStringLiteral("QMessageBox"));
    QCOMPARE(role, int(QAccessible::AlertMessage));
    QCOMPARE(description, QStringLiteral("Cannot open source file! Try to browse it again!"));
}

void AccessibleTest::progressWindowAndBarAreNamed()
{
    const std::string path = m_files->file("big.bin");
    // 8 * 1024 * 1024 + 1 is 8388609 bytes, which together with the slowed file access below keeps
    // the job going long enough for the progress window to be seen.
    WriteFile(path, PatternBytes(8 * 1024 * 1024 + 1, 3));
    auto dlg = OpenMainWindow();
    CFileDialog::SetNextFileName(path);
    QTest::mouseClick(qobject_cast<QPushButton *>(QtWidget(dlg->GetDlgItem(IDC_BROWSE))), Qt::LeftButton);

    QString window;
    QString bar;
    QStringList unnamed;
    {
        // Locals are destroyed in reverse order, so at the closing brace the watchers go first,
        // then the scoped replacement, and last the io object it was given.
        SlowIo io(std::chrono::milliseconds(30));
        ScopedSysIo scoped(io);
        ProgressWatch look;
        look.onWindow = [&](ProgressPane *progress) {
            window = Name(progress);
            // If there is no bar, findChild() gives null and Name() an empty string, so the
            // comparison below reports it.
            bar = Name(progress->findChild<QProgressBar *>());
            unnamed = Unnamed(progress);
        };
        // The progress window is left alone so that the job can run to its end. Any other modal
        // window is answered with Enter, as EnterPassword() could not return otherwise.
        ModalWatcher watcher([](QWidget *modal) {
            if (!qobject_cast<ProgressPane *>(modal))
                ModalWatcher::PressEnter(modal);
        });
        EnterPassword(*dlg, QString());
    }
    QCOMPARE(window, QGuiApplication::applicationDisplayName());
    // The bar is named after the file alone, without its folder, although the full path was
    // chosen.
    QCOMPARE(bar, QStringLiteral("Progress of big.bin"));
    // An empty list is also the starting value; the two names above show that the progress window
    // was really examined.
    QCOMPARE(unnamed, QStringList());
}

void AccessibleTest::aboutBoxIsNamed()
{
    auto dlg = OpenMainWindow();
    CAboutDlg about(dlg.get());
    // Opened without a modal loop, so the names can be read directly and no ModalWatcher is
    // needed.
    about.Create();
    QCOMPARE(Name(QtWindow(about)), QStringLiteral("About Brindlewick"));
    QCOMPARE(Unnamed(QtWindow(about)), QStringList());
    about.EndDialog(IDOK);
}

// Makes the QApplication before the test object, so initTestCase() already finds one when it sets
// up theApp.
QTEST_MAIN(AccessibleTest)
#include "AccessibleTest.moc"
