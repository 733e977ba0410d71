// Mouse events through the window system, as a real click comes: only then
// does a right click turn into a context menu request.
#define QTEST_QPA_MOUSE_HANDLING

#include "window/qt/SystemMenu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

// Lies below the system's own SC_ commands, and its low four bits are clear, since the system uses
// those bits of a WM_SYSCOMMAND itself.
constexpr unsigned kAbout = 0x0010;

// A top-level window with two children, recording the commands its menu
// reports and its close events.
class Window : public QWidget {
public:
    Window()
    {
        auto *layout = new QVBoxLayout(this);
        label = new QLabel(QStringLiteral("Static"), this);
        button = new QPushButton(QStringLiteral("Exit"), this);
        layout->addWidget(label);
        layout->addWidget(button);
        resize(300, 200);
        move(50, 60);
    }
    // From now on every command of the window's menu is recorded in
    // commands, then onCommand runs.
    SystemMenu *Menu()
    {
        SystemMenu *menu = GetSystemMenu(this);
        if (menu) {
            QObject::connect(menu, &SystemMenu::commanded, this, [this](unsigned command) {
                commands.push_back(command);
                if (onCommand)
                    onCommand();
            });
        }
        return menu;
    }

    QLabel *label;
    QPushButton *button;
    int closeEvents = 0;
    std::vector<unsigned> commands;
    std::function<void()> onCommand;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

// The set-up the main window runs when it starts.
void ExtendAsTheMainWindowDoes(SystemMenu *menu)
{
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, kAbout, QStringLiteral("&About Brindlewick..."));
    // Positions count from 0 and include separators: 0 Restore, 1 Move, 2 Size, 3 Minimize, 4
    // Maximize, 5 separator, 6 Close, and then the two appended here, 7 and 8. So these two calls
    // gray Size and Maximize.
    menu->EnableMenuItem(2, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
    menu->EnableMenuItem(4, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
}

// Runs the event loop until a menu is the active popup, as it may open only after the call or
// click that asks for it. Gives null when the wait times out, which callers have to check before
// using the result.
QMenu *OpenMenu()
{
    QMenu *menu = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
        return nullptr;
    return menu;
}

// The menu as a user reads it: "-" for a separator, "(gray)" after an item
// that cannot be chosen.
QStringList Items(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            items << QStringLiteral("-");
        else
            items << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (gray)"));
    }
    return items;
}

// Compares the whole text, with its "&" and the part after the tab, so "&Close\tAlt+F4" is found
// and "Close" is not. Null when there is no such item.
QAction *ItemNamed(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

enum class Start { Normal, Minimized, HiddenMinimized, Maximized, MinimizedFromMaximized };

void Bring(QWidget &window, Start start)
{
    switch (start) {
    case Start::Normal:
        window.show();
        break;
    case Start::Minimized:
        window.showMinimized();
        break;
    // Hiding keeps the minimized state, so restoring such a window takes both showing it and
    // clearing that state.
    case Start::HiddenMinimized:
        window.showMinimized();
        window.hide();
        break;
    case Start::Maximized:
        window.showMaximized();
        break;
    // showMinimized adds its bit to the maximized one, so the window remembers what to go back to.
    case Start::MinimizedFromMaximized:
        window.showMaximized();
        window.showMinimized();
        break;
    }
}

enum class Opener { RightClickOnWindow, RightClickOnLabel, RightClickOnButton, MenuKey, ShiftF10 };
enum class Kind { ChildWidget, Frameless, NoSystemMenuHint };

} // namespace

// These make the enums usable in test data and must stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(Kind)

class SystemMenuTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void standardItemsByWindowState_data();
    void standardItemsByWindowState();
    void opens_data();
    void opens();
    void mainWindowSetUpEndsWithAbout();
    void enableMenuItemAnswersThePreviousState_data();
    void enableMenuItemAnswersThePreviousState();
    void choosingAnItemPostsItsCommand_data();
    void choosingAnItemPostsItsCommand();
    void grayedItemsCannotBeChosen_data();
    void grayedItemsCannotBeChosen();
    void theWindowKeepsItsOwnMenu();
    void windowsWithoutAMenu_data();
    void windowsWithoutAMenu();
    void defaultProcessing_data();
    void defaultProcessing();
};

void SystemMenuTest::cleanup()
{
    // A test may return with its menu still open. Popups can lie on top of each other, so they are
    // closed until none is active; any window visible after that was left by the test and is named
    // in the failure.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    for (const QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(QStringLiteral("left open: ") + w->metaObject()->className()));
}

void SystemMenuTest::standardItemsByWindowState_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QStringList>("items");

    // Builds the expected list from one flag for each of the five items that depend on the
    // window's state. The separator and Close are the same in every state.
    const auto items = [](bool restore, bool move, bool size, bool minimize, bool maximize) {
        const auto item = [](const char *text, bool enabled) {
            return QString::fromLatin1(text) + (enabled ? "" : " (gray)");
        };
        return QStringList { item("&Restore", restore), item("&Move", move), item("&Size", size),
            item("Mi&nimize", minimize), item("Ma&ximize", maximize), "-", "&Close\tAlt+F4" };
    };
    QTest::newRow("normal") << Start::Normal << items(false, true, true, true, true);
    // A maximized window fills the screen, so it can be neither moved nor sized, only restored or
    // minimized.
    QTest::newRow("maximized") << Start::Maximized << items(true, false, false, true, false);
    // Size is gray because a minimized window has no border to drag, while Move stays available.
    QTest::newRow("minimized") << Start::Minimized << items(true, true, false, false, true);
}

void SystemMenuTest::standardItemsByWindowState()
{
    QFETCH(Start, start);
    QFETCH(QStringList, items);

    Window window;
    Bring(window, start);
    SystemMenu *menu = GetSystemMenu(&window);
    QVERIFY(menu);
    // Does not wait for a choice: the test goes on and looks at the menu while it is open.
    menu->TrackPopupMenu(QPoint(100, 100));
    QMenu *opened = OpenMenu();
    QVERIFY(opened);
    QCOMPARE(Items(opened), items);
}

void SystemMenuTest::opens_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::newRow("right click on the window") << Opener::RightClickOnWindow;
    QTest::newRow("right click on a label") << Opener::RightClickOnLabel;
    QTest::newRow("right click on a button") << Opener::RightClickOnButton;
    QTest::newRow("menu key") << Opener::MenuKey;
    QTest::newRow("Shift+F10") << Opener::ShiftF10;
}

void SystemMenuTest::opens()
{
    QFETCH(Opener, opener);

    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(GetSystemMenu(&window));
    // The key presses go to a child, not to the window, and still have to bring up the window's
    // menu.
    window.button->setFocus();

    // Where the menu belongs when a key opens it: the top left corner inside the frame. A right
    // click replaces this with the clicked point.
    QPoint expected = window.mapToGlobal(QPoint(0, 0));
    const auto rightClick = [&](QWidget *widget) {
        const QPoint at(5, 5);
        // Mapped from the widget clicked, since a point on the label or the button is not the same
        // point in the window.
        expected = widget->mapToGlobal(at);
        QTest::mouseClick(widget, Qt::RightButton, {}, at);
    };
    switch (opener) {
    case Opener::RightClickOnWindow:
        rightClick(&window);
        break;
    case Opener::RightClickOnLabel:
        rightClick(window.label);
        break;
    case Opener::RightClickOnButton:
        rightClick(window.button);
        break;
    case Opener::MenuKey:
        QTest::keyClick(window.button, Qt::Key_Menu);
        break;
    case Opener::ShiftF10:
        QTest::keyClick(window.button, Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
    QMenu *opened = OpenMenu();
    QVERIFY(opened);
    QCOMPARE(opened->pos(), expected);
    // Gray Restore as the first item shows that this is the window's menu, in its state for a
    // normal window, and not one of the child's own.
    QCOMPARE(Items(opened).first(), QStringLiteral("&Restore (gray)"));
}

void SystemMenuTest::mainWindowSetUpEndsWithAbout()
{
    Window window;
    window.show();
    SystemMenu *menu = GetSystemMenu(&window);
    QVERIFY(menu);
    ExtendAsTheMainWindowDoes(menu);

    menu->TrackPopupMenu(QPoint(100, 100));
    QMenu *opened = OpenMenu();
    QVERIFY(opened);
    // Restore is gray because of the window's state, Size and Maximize because of the set-up.
    // Opening the menu must apply the first without losing the others.
    QCOMPARE(Items(opened),
        (QStringList { "&Restore (gray)", "&Move", "&Size (gray)", "Mi&nimize", "Ma&ximize (gray)", "-",
            "&Close\tAlt+F4", "-", "&About Brindlewick..." }));
}

void SystemMenuTest::enableMenuItemAnswersThePreviousState_data()
{
    QTest::addColumn<unsigned>("first"); // item, then flags
    QTest::addColumn<unsigned>("firstFlags");
    QTest::addColumn<unsigned>("second");
    QTest::addColumn<unsigned>("secondFlags");
    QTest::addColumn<int>("answer"); // of the second call

    const unsigned gray = MF_DISABLED | MF_GRAYED;
    // The answer tells the state before the call, not after it: the first call grays Close and
    // answers 0, the second finds it gray and answers both flags.
    QTest::newRow("grayed again by command") << SC_CLOSE << gray << SC_CLOSE << gray << int(gray);
    // Position 6 is Close, so both ways of naming an item must reach the same one.
    QTest::newRow("enabled again by position")
        << 6u << (MF_BYPOSITION | gray) << SC_CLOSE << MF_ENABLED << int(gray);
    // Position 1 is Move. The answer holds just the flag that was set, so disabled and grayed have
    // to be remembered separately.
    QTest::newRow("disabled only") << SC_MOVE << MF_DISABLED << 1u << (MF_BYPOSITION | MF_ENABLED)
                                   << int(MF_DISABLED);
    QTest::newRow("an enabled item") << SC_MOVE << MF_ENABLED << SC_MOVE << gray << 0;
    // A menu not extended has 7 items at positions 0 to 6, which makes 7 the first one outside.
    QTest::newRow("position past the end") << SC_MOVE << gray << 7u << (MF_BYPOSITION | gray) << -1;
    QTest::newRow("unknown command") << SC_MOVE << gray << 0x1234u << gray << -1;
    // By command a position is not a command: 2 names no item.
    QTest::newRow("position taken for a command") << SC_MOVE << gray << 2u << gray << -1;
}

void SystemMenuTest::enableMenuItemAnswersThePreviousState()
{
    QFETCH(unsigned, first);
    QFETCH(unsigned, firstFlags);
    QFETCH(unsigned, second);
    QFETCH(unsigned, secondFlags);
    QFETCH(int, answer);

    Window window;
    SystemMenu *menu = GetSystemMenu(&window);
    QVERIFY(menu);
    // In every row the first call names an item that is still enabled in a new menu, hence 0 each
    // time.
    QCOMPARE(menu->EnableMenuItem(first, firstFlags), 0);
    QCOMPARE(menu->EnableMenuItem(second, secondFlags), answer);
}

void SystemMenuTest::choosingAnItemPostsItsCommand_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("byAccessKey");
    QTest::addColumn<unsigned>("command");

    QTest::newRow("Move by mouse") << "&Move" << false << SC_MOVE;
    QTest::newRow("Minimize by mouse") << "Mi&nimize" << false << SC_MINIMIZE;
    QTest::newRow("Close by mouse") << "&Close\tAlt+F4" << false << SC_CLOSE;
    QTest::newRow("About by mouse") << "&About Brindlewick..." << false << kAbout;
    QTest::newRow("About by its access key") << "&About Brindlewick..." << true << kAbout;
    QTest::newRow("Close by its access key") << "&Close\tAlt+F4" << true << SC_CLOSE;
}

void SystemMenuTest::choosingAnItemPostsItsCommand()
{
    QFETCH(QString, item);
    QFETCH(bool, byAccessKey);
    QFETCH(unsigned, command);

    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ExtendAsTheMainWindowDoes(window.Menu());
    bool menuOpenAtCommand = true;
    window.onCommand = [&] { menuOpenAtCommand = QApplication::activePopupWidget() != nullptr; };

    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(10, 10));
    QMenu *opened = OpenMenu();
    QVERIFY(opened);
    QAction *action = ItemNamed(opened, item);
    QVERIFY(action);
    if (byAccessKey)
        QTest::keyClick(opened, item.at(item.indexOf('&') + 1).toLower().toLatin1());
    else
        QTest::mouseClick(opened, Qt::LeftButton, {}, opened->actionGeometry(action).center());

    QTRY_COMPARE(window.commands, std::vector<unsigned> { command });
    QVERIFY(!menuOpenAtCommand);
}

void SystemMenuTest::grayedItemsCannotBeChosen_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("Restore of a normal window") << "&Restore";
    QTest::newRow("Size") << "&Size";
    QTest::newRow("Maximize") << "Ma&ximize";
}

void SystemMenuTest::grayedItemsCannotBeChosen()
{
    QFETCH(QString, item);

    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ExtendAsTheMainWindowDoes(window.Menu());

    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(10, 10));
    QMenu *opened = OpenMenu();
    QVERIFY(opened);
    QAction *action = ItemNamed(opened, item);
    QVERIFY(action);
    QTest::mouseClick(opened, Qt::LeftButton, {}, opened->actionGeometry(action).center());
    QTest::keyClick(opened, item.at(item.indexOf('&') + 1).toLower().toLatin1());
    QCoreApplication::sendPostedEvents();
    QVERIFY(window.commands.empty());
}

// What the window appended is there every time the menu opens.
void SystemMenuTest::theWindowKeepsItsOwnMenu()
{
    Window window;
    SystemMenu *menu = GetSystemMenu(&window);
    QVERIFY(menu);
    ExtendAsTheMainWindowDoes(menu);
    // Asking again must give the same object, as a new menu would lack the appended items.
    QCOMPARE(GetSystemMenu(&window), menu);

    window.show();
    // The count is the 7 standard items plus a separator and About. The second round would show
    // items that were lost, or added twice, on reopening.
    for (int round = 0; round < 2; ++round) {
        menu->TrackPopupMenu(QPoint(100, 100));
        QMenu *opened = OpenMenu();
        QVERIFY(opened);
        QCOMPARE(Items(opened).size(), 9);
        QCOMPARE(Items(opened).last(), QStringLiteral("&About Brindlewick..."));
        // Otherwise the next OpenMenu could find this menu still active and take it for the new
        // one.
        opened->close();
    }
}

void SystemMenuTest::windowsWithoutAMenu_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("child widget") << Kind::ChildWidget;
    QTest::newRow("frameless window") << Kind::Frameless;
    QTest::newRow("title bar without a window menu") << Kind::NoSystemMenuHint;
}

void SystemMenuTest::windowsWithoutAMenu()
{
    QFETCH(Kind, kind);

    Window window;
    QWidget *subject = &window;
    switch (kind) {
    case Kind::ChildWidget:
        subject = window.button;
        break;
    case Kind::Frameless:
        window.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        break;
    case Kind::NoSystemMenuHint:
        // CustomizeWindowHint switches off the default title bar parts, so only those listed
        // remain, and the system menu is not among them.
        window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        break;
    }
    QVERIFY(!GetSystemMenu(subject));
    // In all three rows the command goes to the button, a child without a window menu, so nothing
    // must be carried out.
    QVERIFY(!DefaultSysCommand(window.button, SC_MINIMIZE));
}

void SystemMenuTest::defaultProcessing_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<Qt::WindowStates>("states"); // minimized and maximized bits afterwards
    QTest::addColumn<int>("closeEvents");

    const Qt::WindowStates normal = Qt::WindowNoState;
    QTest::newRow("minimize") << Start::Normal << SC_MINIMIZE << true << true
                              << Qt::WindowStates(Qt::WindowMinimized) << 0;
    // The low four bits of the command belong to the system and may be set, so they have to be
    // masked off before the command is compared.
    QTest::newRow("minimize, low bits set")
        << Start::Normal << (SC_MINIMIZE | 0x3) << true << true << Qt::WindowStates(Qt::WindowMinimized) << 0;
    QTest::newRow("restore a minimized window")
        << Start::Minimized << SC_RESTORE << true << true << normal << 0;
    // Restoring must make the window visible again as well as clear the minimized state.
    QTest::newRow("restore a window hidden while minimized")
        << Start::HiddenMinimized << SC_RESTORE << true << true << normal << 0;
    QTest::newRow("restore a maximized window")
        << Start::Maximized << SC_RESTORE << true << true << normal << 0;
    // Only the minimized bit goes. The window returns to being maximized, not to its normal size.
    QTest::newRow("restore a window minimized from maximized")
        << Start::MinimizedFromMaximized << SC_RESTORE << true << true
        << Qt::WindowStates(Qt::WindowMaximized) << 0;
    // The window gets exactly one close event and is hidden because it accepts it.
    QTest::newRow("close") << Start::Normal << SC_CLOSE << true << false << normal << 1;
    // False means that nothing was done: the window stays visible, in the same state and without a
    // close event. The two rows after this expect the same.
    QTest::newRow("size is not carried out") << Start::Normal << SC_SIZE << false << true << normal << 0;
    QTest::newRow("maximize is not carried out")
        << Start::Normal << SC_MAXIMIZE << false << true << normal << 0;
    QTest::newRow("a window's own command") << Start::Normal << kAbout << false << true << normal << 0;
}

void SystemMenuTest::defaultProcessing()
{
    QFETCH(Start, start);
    QFETCH(unsigned, command);
    QFETCH(bool, done);
    QFETCH(bool, visible);
    QFETCH(Qt::WindowStates, states);
    QFETCH(int, closeEvents);

    Window window;
    Bring(window, start);
    // Called directly, without a menu or a posted message, so the effect can be checked right
    // after it returns.
    QCOMPARE(DefaultSysCommand(&window, command), done);
    QCOMPARE(window.isVisible(), visible);
    // The mask drops other bits, such as the one for the active window, which depend on the
    // desktop and not on the command.
    QCOMPARE(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), states);
    QCOMPARE(window.closeEvents, closeEvents);
}

QTEST_MAIN(SystemMenuTest)
#include "SystemMenuTest.moc"
