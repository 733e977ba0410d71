// The main window's tray icon and window menu as a user meets them, with a
// fake notification area for the desktop's and the settings file in a
// temporary configuration folder.

// Mouse events through the window system, as a real click comes: only then
// does a right click turn into a context menu request, and does a modal box
// keep the mouse from its owner.
#define QTEST_QPA_MOUSE_HANDLING

#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ModalWatcher.h"
#include "tests/support/gui/UserInput.h"
#include "tests/ui/ModalHelper.h"
#include "tests/window/FakeNotifyArea.h"
#include "ui/CCipherDlg.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/MessageBox.h"
#include "window/qt/SystemMenu.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

// The window-menu commands a window gets, seen before it handles them.
class SysCommandLog : public QObject {
public:
    std::vector<unsigned> commands;

    void Watch(DialogWindow *window)
    {
        connect(window, &DialogWindow::sysCommand, this,
            [this](unsigned command) { commands.push_back(command); });
    }
};

QMenu *OpenWindowMenu(QWidget &window)
{
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(20, 20));
    return OpenedMenu();
}

bool Choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

enum class Minimize { ByTheWindowManager, ByTheWindowMenu };

bool DoMinimize(QWidget &window, Minimize how)
{
    switch (how) {
    case Minimize::ByTheWindowManager:
        // As a click on the title bar's button: the state comes from the
        // window system, and nothing shows the window again afterwards.
        window.windowHandle()->setWindowStates(Qt::WindowMinimized);
        return true;
    case Minimize::ByTheWindowMenu:
        QMenu *menu = OpenWindowMenu(window);
        return menu && Choose(menu, QStringLiteral("Mi&nimize"));
    }
    return false;
}

enum class Area { Accepting, Refusing, DesktopsOwn };
enum class Box { About, MessageBox };

} // namespace

Q_DECLARE_METATYPE(Minimize)
Q_DECLARE_METATYPE(Area)
Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(TrayMouse)

class MainWindowTrayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void minimizingPutsTheWindowInTheTray_data();
    void minimizingPutsTheWindowInTheTray();
    void leftClickBringsTheWindowBack();
    void otherMouseLeavesItInTheTray_data();
    void otherMouseLeavesItInTheTray();
    void doubleClickRestoresOnce();
    void maximizingTakesTheIconAway();
    void withoutAnAreaTheWindowStaysMinimized_data();
    void withoutAnAreaTheWindowStaysMinimized();
    void windowMenuHasTheAboutItem();
    void aboutItemOpensTheAboutBox();
    void minimizedWithABoxOpenThereIsAWayBack_data();
    void minimizedWithABoxOpenThereIsAWayBack();
    void windowMenuFromEveryControl_data();
    void windowMenuFromEveryControl();

private:
    // Shows the window and minimizes it into the fake tray.
    bool InTheTray();

    std::unique_ptr<TempFolder> m_config;
    std::optional<FakeNotifyAreaScope> m_fake;
    std::unique_ptr<CCipherDlg> m_window;
    SysCommandLog m_log;
};

void MainWindowTrayTest::initTestCase()
{
    // The main window reads the settings file as it opens.
    m_config = std::make_unique<TempFolder>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config->path()));
}

void MainWindowTrayTest::init()
{
    m_fake.emplace();
    m_window = std::make_unique<CCipherDlg>();
    m_log.Watch(QtWindow(*m_window));
    m_log.commands.clear();
    m_window->Create();
    QVERIFY(QTest::qWaitForWindowActive(QtWindow(*m_window)));
}

void MainWindowTrayTest::cleanup()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_window.reset();
    QVERIFY(m_fake->area.icons.empty());
    m_fake.reset();
    for (const QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(QStringLiteral("left open: ") + w->metaObject()->className()));
}

bool MainWindowTrayTest::InTheTray()
{
    if (!DoMinimize(*QtWindow(*m_window), Minimize::ByTheWindowManager))
        return false;
    return QTest::qWaitFor(
        [&] { return !QtWindow(*m_window)->isVisible() && m_fake->area.icons.size() == 1; });
}

void MainWindowTrayTest::minimizingPutsTheWindowInTheTray_data()
{
    QTest::addColumn<Minimize>("how");
    QTest::newRow("by the window manager") << Minimize::ByTheWindowManager;
    QTest::newRow("by the window menu") << Minimize::ByTheWindowMenu;
}

void MainWindowTrayTest::minimizingPutsTheWindowInTheTray()
{
    QFETCH(Minimize, how);

    QVERIFY(DoMinimize(*QtWindow(*m_window), how));
    QTRY_COMPARE(m_fake->area.icons.size(), 1u);
    QTRY_VERIFY(!QtWindow(*m_window)->isVisible());
    QVERIFY(QtWindow(*m_window)->isMinimized());
    QCOMPARE(m_fake->area.icons.front()->tip, QStringLiteral("Brindlewick v1.0"));
    QVERIFY(!m_fake->area.icons.front()->icon.isNull());
    // And it stays there: nothing shows it again once the events are done.
    SettleEvents();
    QVERIFY(!QtWindow(*m_window)->isVisible());
}

void MainWindowTrayTest::leftClickBringsTheWindowBack()
{
    const QRect before = QtWindow(*m_window)->geometry();
    QVERIFY(InTheTray());
    // Meanwhile the user works in another window.
    QWidget other;
    other.setGeometry(400, 300, 200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    QVERIFY(m_fake->area.Mouse(TrayMouse::LeftClick));
    QTRY_VERIFY(QtWindow(*m_window)->isVisible());
    QTRY_VERIFY(!QtWindow(*m_window)->isMinimized());
    QVERIFY(m_fake->area.icons.empty());
    QCOMPARE(QtWindow(*m_window)->geometry(), before);
    QTRY_VERIFY(QtWindow(*m_window)->isActiveWindow());
    QCOMPARE(m_log.commands, std::vector<unsigned> { SC_RESTORE });
}

void MainWindowTrayTest::otherMouseLeavesItInTheTray_data()
{
    QTest::addColumn<TrayMouse>("mouse");
    QTest::newRow("right click") << TrayMouse::RightClick;
    QTest::newRow("middle click") << TrayMouse::MiddleClick;
    QTest::newRow("move") << TrayMouse::Move;
}

void MainWindowTrayTest::otherMouseLeavesItInTheTray()
{
    QFETCH(TrayMouse, mouse);
    QVERIFY(InTheTray());

    QVERIFY(m_fake->area.Mouse(mouse));
    SettleEvents();
    QVERIFY(!QtWindow(*m_window)->isVisible());
    QCOMPARE(m_fake->area.icons.size(), 1u);
    QVERIFY(!QApplication::activePopupWidget()); // no context menu either
    QVERIFY(m_log.commands.empty());
}

void MainWindowTrayTest::doubleClickRestoresOnce()
{
    QVERIFY(InTheTray());

    // As a desktop reports a double click: a click, then the double click.
    QVERIFY(m_fake->area.Mouse(TrayMouse::LeftClick));
    QVERIFY(m_fake->area.Mouse(TrayMouse::LeftDoubleClick));
    QTRY_VERIFY(QtWindow(*m_window)->isVisible());
    SettleEvents();
    QCOMPARE(m_log.commands, std::vector<unsigned> { SC_RESTORE });
    QVERIFY(m_fake->area.icons.empty());
    QVERIFY(!QtWindow(*m_window)->isMinimized());
}

void MainWindowTrayTest::maximizingTakesTheIconAway()
{
    QVERIFY(InTheTray());

    QtWindow(*m_window)->showMaximized();
    QTRY_VERIFY(m_fake->area.icons.empty());
    QVERIFY(QtWindow(*m_window)->isVisible());
}

void MainWindowTrayTest::withoutAnAreaTheWindowStaysMinimized_data()
{
    QTest::addColumn<Area>("area");
    QTest::newRow("an area that refuses the icon") << Area::Refusing;
    QTest::newRow("this desktop's own area") << Area::DesktopsOwn;
}

void MainWindowTrayTest::withoutAnAreaTheWindowStaysMinimized()
{
    QFETCH(Area, area);
    if (area == Area::DesktopsOwn) {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a notification area");
        SetNotifyAreaHost(nullptr);
    }
    m_fake->area.available = false;

    const QRect before = QtWindow(*m_window)->geometry();
    QVERIFY(DoMinimize(*QtWindow(*m_window), Minimize::ByTheWindowManager));
    QTRY_VERIFY(QtWindow(*m_window)->isMinimized());
    SettleEvents();
    QVERIFY(QtWindow(*m_window)->isVisible()); // in the taskbar, minimized
    if (area == Area::Refusing)
        QCOMPARE(m_fake->area.offered, 1);
    QWidget other;
    other.setGeometry(400, 300, 200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    // The taskbar button restores it.
    QtWindow(*m_window)->windowHandle()->setWindowStates(Qt::WindowNoState);
    QTRY_VERIFY(!QtWindow(*m_window)->isMinimized());
    QVERIFY(QtWindow(*m_window)->isVisible());
    QCOMPARE(QtWindow(*m_window)->geometry(), before);
    QTRY_VERIFY(QtWindow(*m_window)->isActiveWindow());
}

void MainWindowTrayTest::windowMenuHasTheAboutItem()
{
    QMenu *menu = OpenWindowMenu(*QtWindow(*m_window));
    QVERIFY(menu);
    QStringList items;
    for (const QAction *action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + (action->isEnabled() ? "" : " (gray)"));
    QCOMPARE(items,
        (QStringList { "&Restore (gray)", "&Move", "&Size (gray)", "Mi&nimize", "Ma&ximize (gray)", "-",
            "&Close\tAlt+F4", "-", "&About Brindlewick..." }));
}

void MainWindowTrayTest::aboutItemOpensTheAboutBox()
{
    QMenu *menu = OpenWindowMenu(*QtWindow(*m_window));
    QVERIFY(menu);

    QString title;
    QStringList texts;
    bool menuOpenedMeanwhile = true;
    WhenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        for (const QLabel *label : modal->findChildren<QLabel *>())
            texts << label->text();
        // The main window does not react: its menu does not open.
        QTest::mouseClick(QtWindow(*m_window), Qt::RightButton, {}, QPoint(20, 20));
        SettleEvents();
        menuOpenedMeanwhile = QApplication::activePopupWidget() != nullptr;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QVERIFY(Choose(menu, QStringLiteral("&About Brindlewick...")));
    QTRY_COMPARE(title, QStringLiteral("About Brindlewick"));
    QVERIFY(texts.contains(QStringLiteral("Brindlewick Version 1.0")));
    QVERIFY(!menuOpenedMeanwhile);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_log.commands, std::vector<unsigned> { IDM_ABOUTBOX });

    // Closed, the main window takes the mouse again.
    QVERIFY(OpenWindowMenu(*QtWindow(*m_window)));
}

// How the window and its box stood after the minimize, and after a click on
// the icon when there was one.
struct BoxMinimized {
    std::size_t icons = 0;
    bool windowShown = false;
    bool windowMinimized = false;
    bool boxShown = false;
    bool boxMinimized = false;
    bool boxActive = false;
    bool clicked = false;
    bool windowShownAfter = false;
    bool windowMinimizedAfter = false;
    bool boxShownAfter = false;
    bool boxMinimizedAfter = false;
    bool boxActiveAfter = false;
    std::size_t iconsAfter = 0;
};

void MainWindowTrayTest::minimizedWithABoxOpenThereIsAWayBack_data()
{
    QTest::addColumn<Area>("area");
    QTest::addColumn<Box>("box");
    QTest::addColumn<bool>("intoTheTray");
    QTest::newRow("About box, notification area") << Area::Accepting << Box::About << true;
    QTest::newRow("About box, no notification area") << Area::Refusing << Box::About << false;
    // A message box's run ends when it is hidden: it stays on the screen.
    QTest::newRow("message box, notification area") << Area::Accepting << Box::MessageBox << false;
    QTest::newRow("message box, no notification area") << Area::Refusing << Box::MessageBox << false;
}

// Minimized while a modal box is open on it, as a desktop minimizes a
// window with its box: the window never ends up hidden with no icon, nor
// minimized with its box where no taskbar may bring it back. The box keeps
// the mouse from every other window of the program, the icon's included:
// either it goes into the tray with the window, and the icon brings both
// back, the box on top with the input, or the window is not minimized.
void MainWindowTrayTest::minimizedWithABoxOpenThereIsAWayBack()
{
    QFETCH(Area, area);
    QFETCH(Box, box);
    QFETCH(bool, intoTheTray);
    m_fake->area.available = area == Area::Accepting;

    BoxMinimized seen;
    bool sawBox = false;
    WhenModal([&](QWidget *modal) {
        sawBox = true;
        DoMinimize(*QtWindow(*m_window), Minimize::ByTheWindowManager);
        modal->windowHandle()->setWindowStates(Qt::WindowMinimized);
        SettleEvents();
        seen.icons = m_fake->area.icons.size();
        seen.windowShown = QtWindow(*m_window)->isVisible();
        seen.windowMinimized = QtWindow(*m_window)->isMinimized();
        seen.boxShown = modal->isVisible();
        seen.boxMinimized = modal->isMinimized();
        seen.boxActive = QApplication::activeWindow() == modal;
        if (seen.icons == 1) {
            seen.clicked = m_fake->area.Mouse(TrayMouse::LeftClick);
            seen.boxActiveAfter = QTest::qWaitFor(
                [&] { return modal->isVisible() && QApplication::activeWindow() == modal; });
            SettleEvents();
            seen.windowShownAfter = QtWindow(*m_window)->isVisible();
            seen.windowMinimizedAfter = QtWindow(*m_window)->isMinimized();
            seen.boxShownAfter = modal->isVisible();
            seen.boxMinimizedAfter = modal->isMinimized();
            seen.boxActiveAfter = QApplication::activeWindow() == modal;
            seen.iconsAfter = m_fake->area.icons.size();
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    if (box == Box::About) {
        QMenu *menu = OpenWindowMenu(*QtWindow(*m_window));
        QVERIFY(menu);
        QVERIFY(Choose(menu, QStringLiteral("&About Brindlewick...")));
    } else {
        MessageBox::Show(QtWindow(*m_window),
            QStringLiteral("Cannot open source file! Try to browse it again!"), MessageBox::Kind::Warning);
    }
    QTRY_VERIFY(sawBox);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    if (intoTheTray) {
        QCOMPARE(seen.icons, 1u);
        QVERIFY(!seen.windowShown);
        QVERIFY(!seen.boxShown);
        QVERIFY(seen.clicked);
        QVERIFY(seen.windowShownAfter);
        QVERIFY(!seen.windowMinimizedAfter);
        QVERIFY(seen.boxShownAfter);
        QVERIFY(!seen.boxMinimizedAfter);
        QVERIFY(seen.boxActiveAfter);
        QCOMPARE(seen.iconsAfter, 0u);
    } else {
        QCOMPARE(seen.icons, 0u);
        // A message box leaves no icon to offer.
        QCOMPARE(m_fake->area.offered, box == Box::About ? 1 : 0);
        QVERIFY(seen.windowShown);
        QVERIFY(!seen.windowMinimized);
        QVERIFY(seen.boxShown);
        QVERIFY(!seen.boxMinimized);
        QVERIFY(seen.boxActive);
    }
    // The box gone, the window is as before it.
    QVERIFY(QtWindow(*m_window)->isVisible());
    QVERIFY(!QtWindow(*m_window)->isMinimized());
}

enum class MenuKeys { MenuKey, ShiftF10 };
Q_DECLARE_METATYPE(MenuKeys)

void MainWindowTrayTest::windowMenuFromEveryControl_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<MenuKeys>("keys");
    const std::pair<const char *, int> controls[] = {
        { "password field", IDC_PASSWORD },
        { "Encode / Decode", IDOK },
        { "Browse Directory", IDC_BROWSE },
        { "Exit", IDC_EXIT },
    };
    for (const auto &[name, id] : controls) {
        QTest::addRow("%s, menu key", name) << id << MenuKeys::MenuKey;
        QTest::addRow("%s, Shift+F10", name) << id << MenuKeys::ShiftF10;
    }
}

// The keyboard's way to the window menu works wherever the focus is; the
// password field, where it starts, has no edit menu of its own to open.
void MainWindowTrayTest::windowMenuFromEveryControl()
{
    QFETCH(int, control);
    QFETCH(MenuKeys, keys);

    QWidget *focus = QtWidget(m_window->GetDlgItem(control));
    QVERIFY(focus);
    focus->setEnabled(true);
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    if (keys == MenuKeys::MenuKey) {
        // The X11 platform turns the menu key into a keyboard context menu
        // request to the focus widget, then passes the key on.
        QContextMenuEvent request(
            QContextMenuEvent::Keyboard, QPoint(2, 2), focus->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(focus, &request);
        QTest::keyClick(focus, Qt::Key_Menu);
    } else
        QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
    QStringList items;
    for (const QAction *action : menu->actions())
        items << action->text();
    QCOMPARE(items.first(), QStringLiteral("&Restore"));
    QCOMPARE(items.last(), QStringLiteral("&About Brindlewick..."));
    QCOMPARE(menu->pos(), QtWindow(*m_window)->mapToGlobal(QPoint(0, 0)));
}

QTEST_MAIN(MainWindowTrayTest)
#include "MainWindowTrayTest.moc"
