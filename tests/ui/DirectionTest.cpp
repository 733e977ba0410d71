// The program's windows in a right-to-left language, with Qt's Arabic
// translations loaded as the user's locale loads them: the program's own
// windows, message boxes and window menu stay left to right (their texts
// are English), while Qt's file dialog follows the language.
#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ModalWatcher.h"
#include "ui/CAboutDlg.h"
#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"
#include "ui/CReadyDlg.h"
#include "ui/ProgressDlg.h"
#include "window/qt/Application.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/MessageBox.h"
#include "window/qt/OpenFileDialog.h"
#include "window/qt/ProgressPane.h"
#include "window/qt/SystemMenu.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The window and every widget in it that does not run left to right.
QStringList RightToLeft(QWidget *window)
{
    // Holds class names, the window's own first and then those of its offending children. An empty
    // list means that everything runs left to right, so it is also what a caller has when nothing
    // was looked at.
    QStringList found;
    if (window->isRightToLeft())
        found << QString::fromLatin1(window->metaObject()->className());
    for (const QWidget *child : window->findChildren<QWidget *>()) {
        // The search goes through all depths and also finds dialogs and popups that have this
        // window as parent. Those are windows of their own and are left out, so a failure names
        // only what sits inside the window asked about.
        if (child->isRightToLeft() && !child->isWindow())
            found << QString::fromLatin1(child->metaObject()->className());
    }
    return found;
}

// One value for each data row of ownWindowsStayLeftToRight.
enum class Window { Main, About, Notice, Progress, MessageBox, WindowMenu };

} // namespace

// Lets Window be a column type for QTest::addColumn and QFETCH. It stands outside the namespaces
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Window)

class DirectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ownWindowsStayLeftToRight_data();
    void ownWindowsStayLeftToRight();
    void windowMenuIsDrawnAsInEnglish();
    void fileDialogFollowsTheLanguage();

private:
    // The settings folder of the test now running: init makes a new one for each test or data row.
    std::unique_ptr<TempFolder> m_config;
};

void DirectionTest::initTestCase()
{
    theApp.InitApplication();
    // The default locale has to be Arabic before the translations are loaded, as they are chosen
    // by language.
    QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));
    LoadQtTranslations();
    QCoreApplication::processEvents();
    // Qt takes the application's direction from the loaded translation, not from the locale.
    // Without the Arabic file it stays left to right and the windows would pass without proving
    // anything, so a skip here skips every test.
    if (!QGuiApplication::isRightToLeft())
        QSKIP("Qt's Arabic translations are not installed (package qt6-translations-l10n)");
}

void DirectionTest::init()
{
    m_config = std::make_unique<TempFolder>();
    // Set before the test makes a window, so that settings go to the temporary folder and not to
    // those of the user running the test.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config->path()));
}

void DirectionTest::cleanup()
{
    // Retries while events are handled, as a closed window may take a moment to go. If one stays
    // open, cleanup returns here and the folder is replaced by the next init.
    QTRY_VERIFY(VisibleWindows().isEmpty());
    m_config.reset();
}

void DirectionTest::ownWindowsStayLeftToRight_data()
{
    QTest::addColumn<Window>("window");
    QTest::newRow("main window") << Window::Main;
    QTest::newRow("About box") << Window::About;
    QTest::newRow("notice") << Window::Notice;
    QTest::newRow("progress window") << Window::Progress;
    QTest::newRow("message box") << Window::MessageBox;
    QTest::newRow("window menu") << Window::WindowMenu;
}

void DirectionTest::ownWindowsStayLeftToRight()
{
    QFETCH(Window, window);

    // Every row opens the main window, which owns the other windows or is the one looked at.
    CCipherDlg main;
    main.Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(main)));
    QStringList found;
    // Runs while DoModal or Show is still waiting, so it notes the result first and then closes
    // the window, which lets the waiting call return.
    const auto look = [&](QWidget *modal) {
        found = RightToLeft(modal);
        ModalWatcher::PressEscape(modal);
    };
    switch (window) {
    case Window::Main:
        found = RightToLeft(QtWindow(main));
        break;
    case Window::About: {
        // The watcher has to exist before DoModal, which returns only once the box is closed.
        ModalWatcher watcher(look);
        CAboutDlg(&main).DoModal();
        // An empty list is also the passing result, so this makes sure that exactly one window was
        // really looked at.
        QCOMPARE(watcher.seen().size(), 1u);
        break;
    }
    case Window::Notice: {
        ModalWatcher watcher([&](QWidget *modal) {
            found = RightToLeft(modal);
            ModalWatcher::PressEnter(modal);
        });
        CReadyDlg(&main).DoModal();
        QCOMPARE(watcher.seen().size(), 1u);
        break;
    }
    case Window::Progress: {
        // Not run modally: the window is looked at directly and goes at the end of the block,
        // before its owner.
        CProgressDlg progress(main, "p1.bin");
        found = RightToLeft(&progress.Window());
        break;
    }
    case Window::MessageBox: {
        ModalWatcher watcher(look);
        MessageBox::Show(QtWindow(main), QStringLiteral("Cannot open source file! Try to browse it again!"),
            MessageBox::Kind::Warning);
        QCOMPARE(watcher.seen().size(), 1u);
        break;
    }
    case Window::WindowMenu: {
        GetSystemMenu(QtWindow(main))->TrackPopupMenu(QtWindow(main)->mapToGlobal(QPoint(0, 0)));
        QMenu *menu = nullptr;
        // The condition itself stores the menu. The cast gives null both while no popup is open
        // and when the popup is not a QMenu, so after the wait menu is usable.
        QVERIFY(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
        found = RightToLeft(menu);
        menu->close();
        break;
    }
    }
    // On failure the message lists the class names of the widgets that run right to left.
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u' ')));
    main.EndDialog(IDCANCEL);
}

// Runs left to right is not drawn left to right: a painter's text follows
// the application's direction. The window menu as drawn in Arabic must be,
// pixel for pixel, the one drawn with the application left to right.
void DirectionTest::windowMenuIsDrawnAsInEnglish()
{
    CCipherDlg main;
    main.Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(main)));
    // Opens the menu, takes its picture and closes it again, so that it can be called once for
    // each direction. A menu that never shows gives a null image, as QVERIFY cannot be used in a
    // lambda that returns a value.
    const auto drawn = [&] {
        GetSystemMenu(QtWindow(main))->TrackPopupMenu(QtWindow(main)->mapToGlobal(QPoint(0, 0)));
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
            return QImage();
        // grab renders the widget itself and not the screen, so a window lying over the menu does
        // not show in the picture.
        QImage image = menu->grab().toImage();
        menu->close();
        return image;
    };
    const QImage arabic = drawn();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    const QImage english = drawn();
    // Put back before the first check: a failing check leaves the method at once, and
    // fileDialogFollowsTheLanguage needs the application right to left.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    // Two null images are equal, so without this check the test would pass when the menu never
    // opened. If only the English one is null, the sizes differ.
    QVERIFY(!arabic.isNull());
    QCOMPARE(arabic.size(), english.size());
    if (arabic != english) {
        const QString where = QDir::temp().filePath(QStringLiteral("window-menu-arabic.png"));
        arabic.save(where);
        QFAIL(qPrintable(QStringLiteral("the window menu is drawn otherwise than in English: ") + where));
    }
    main.EndDialog(IDCANCEL);
}

void DirectionTest::fileDialogFollowsTheLanguage()
{
    CCipherDlg main;
    main.Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(main)));
    bool rightToLeft = false;
    QString className;
    {
        ModalWatcher watcher([&](QWidget *modal) {
            // Both values are copied out here, because the dialog may no longer exist when DoModal
            // has returned.
            rightToLeft = modal->isRightToLeft();
            className = QString::fromLatin1(modal->metaObject()->className());
            ModalWatcher::PressEscape(modal);
        });
        OpenFileDialog dialog(
            QtWindow(main), QStringLiteral("*.*"), QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
        QCOMPARE(dialog.DoModal(), IDCANCEL);
    }
    // Makes sure that the direction was read from a file dialog and not from some other modal
    // window.
    QVERIFY(className.contains(QStringLiteral("FileDialog")));
    QVERIFY(rightToLeft);
    main.EndDialog(IDCANCEL);
}

QTEST_MAIN(DirectionTest)
#include "DirectionTest.moc"
