// A window's notification-area icon on Qt: what the area is given, what
// it refuses, and how its clicks reach the window (a fake stands in for the
// desktop's area).
#include "res/resource.h"
#include "tests/window/FakeNotifyArea.h"
#include "window/CDialog.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/Resources.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A window that counts the clicks on its icon and can act on each.
class TrayWindow : public CDialog {
public:
    TrayWindow()
        : CDialog(IDD_MAIN_DIALOG)
    {
    }
    int notified = 0;
    std::function<void()> onNotify; // after counting

protected:
    void OnTrayNotify() override
    {
        ++notified;
        if (onNotify)
            onNotify();
    }
};

enum class Refusal { NoArea, NullIcon, Twice };

} // namespace

Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(TrayMouse)

class NotifyAreaTest : public QObject {
    Q_OBJECT

private slots:
    void addShowsTheIconAndTip_data();
    void addShowsTheIconAndTip();
    void deleteTakesTheIconAway();
    void refusals_data();
    void refusals();
    void aClickArrivesOnceTheAreaIsDone_data();
    void aClickArrivesOnceTheAreaIsDone();
    void nothingArrivesFromADeletedIcon_data();
    void nothingArrivesFromADeletedIcon();
    void destroyingTheWindowTakesItsIconAway();
    void desktopWithoutAnAreaRefusesTheIcon();
};

void NotifyAreaTest::addShowsTheIconAndTip_data()
{
    QTest::addColumn<QString>("tip");
    QTest::newRow("the program's tip") << "Brindlewick v1.0";
    QTest::newRow("no tip") << "";
    QTest::newRow("a tip in UTF-8") << QString::fromUtf8("Br\xc3\xafndlewick");
}

void NotifyAreaTest::addShowsTheIconAndTip()
{
    QFETCH(QString, tip);

    FakeNotifyAreaScope fake;
    TrayWindow window;
    const Icon icon = Icon::Load(IDR_MAINFRAME);
    QVERIFY(window.AddTrayIcon(icon, tip.toStdString()));
    QCOMPARE(fake.area.icons.size(), 1u);
    QCOMPARE(fake.area.icons.front()->tip, tip);
    QCOMPARE(fake.area.icons.front()->icon.cacheKey(), QtIcon(icon).cacheKey());
}

void NotifyAreaTest::deleteTakesTheIconAway()
{
    FakeNotifyAreaScope fake;
    TrayWindow window;
    const Icon icon = Icon::Load(IDR_MAINFRAME);
    QVERIFY(window.AddTrayIcon(icon, "Brindlewick v1.0"));

    window.DeleteTrayIcon();
    QVERIFY(fake.area.icons.empty());
    window.DeleteTrayIcon(); // none there: nothing happens

    QVERIFY(window.AddTrayIcon(icon, "Brindlewick v1.0"));
    QCOMPARE(fake.area.icons.size(), 1u);
}

void NotifyAreaTest::refusals_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<int>("offered"); // icons the desktop was asked to take
    QTest::addColumn<std::size_t>("iconsLeft");

    QTest::newRow("no notification area") << Refusal::NoArea << 1 << std::size_t(0);
    // It could not be clicked: the window would stay hidden with no way back.
    QTest::newRow("null icon") << Refusal::NullIcon << 0 << std::size_t(0);
    QTest::newRow("the window's icon twice") << Refusal::Twice << 1 << std::size_t(1);
}

void NotifyAreaTest::refusals()
{
    QFETCH(Refusal, refusal);
    QFETCH(int, offered);
    QFETCH(std::size_t, iconsLeft);

    FakeNotifyAreaScope fake;
    TrayWindow window;
    Icon icon = Icon::Load(IDR_MAINFRAME);
    switch (refusal) {
    case Refusal::NoArea:
        fake.area.available = false;
        break;
    case Refusal::NullIcon:
        icon = Icon();
        break;
    case Refusal::Twice:
        QVERIFY(window.AddTrayIcon(icon, "Brindlewick v1.0"));
        break;
    }
    QVERIFY(!window.AddTrayIcon(icon, "Brindlewick v1.0"));
    QCOMPARE(fake.area.offered, offered);
    QCOMPARE(fake.area.icons.size(), iconsLeft);
}

void NotifyAreaTest::aClickArrivesOnceTheAreaIsDone_data()
{
    QTest::addColumn<QList<int>>("actions");
    QTest::addColumn<int>("notified");

    QTest::newRow("left click") << QList<int> { int(TrayMouse::LeftClick) } << 1;
    QTest::newRow("move") << QList<int> { int(TrayMouse::Move) } << 0;
    QTest::newRow("right click") << QList<int> { int(TrayMouse::RightClick) } << 0;
    QTest::newRow("middle click") << QList<int> { int(TrayMouse::MiddleClick) } << 0;
    // The window keeps its icon here, so both halves arrive.
    QTest::newRow("double click") << QList<int> { int(TrayMouse::LeftClick), int(TrayMouse::LeftDoubleClick) }
                                  << 2;
}

void NotifyAreaTest::aClickArrivesOnceTheAreaIsDone()
{
    QFETCH(QList<int>, actions);
    QFETCH(int, notified);

    FakeNotifyAreaScope fake;
    TrayWindow window;
    QVERIFY(window.AddTrayIcon(Icon::Load(IDR_MAINFRAME), "Brindlewick v1.0"));

    for (const int action : actions)
        QVERIFY(fake.area.Mouse(TrayMouse(action)));
    // Nothing runs while the desktop is still reporting: the handler may
    // take the icon away.
    QCOMPARE(window.notified, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(window.notified, notified);
}

void NotifyAreaTest::nothingArrivesFromADeletedIcon_data()
{
    QTest::addColumn<bool>("addAgain");
    QTest::newRow("deleted") << false;
    QTest::newRow("deleted and added again") << true;
}

// A double click reported at once: the window takes the icon away at the
// first click, and the rest of the double click must not reach it.
void NotifyAreaTest::nothingArrivesFromADeletedIcon()
{
    QFETCH(bool, addAgain);

    FakeNotifyAreaScope fake;
    TrayWindow window;
    const Icon icon = Icon::Load(IDR_MAINFRAME);
    window.onNotify = [&] {
        window.DeleteTrayIcon();
        if (addAgain)
            window.AddTrayIcon(icon, "Brindlewick v1.0");
    };
    QVERIFY(window.AddTrayIcon(icon, "Brindlewick v1.0"));
    QVERIFY(fake.area.Mouse(TrayMouse::LeftClick));
    QVERIFY(fake.area.Mouse(TrayMouse::LeftDoubleClick));

    QCoreApplication::sendPostedEvents();
    QCOMPARE(window.notified, 1);
    QCOMPARE(fake.area.icons.size(), addAgain ? 1u : 0u);
}

void NotifyAreaTest::destroyingTheWindowTakesItsIconAway()
{
    FakeNotifyAreaScope fake;
    auto window = std::make_unique<TrayWindow>();
    QVERIFY(window->AddTrayIcon(Icon::Load(IDR_MAINFRAME), "Brindlewick v1.0"));
    QVERIFY(fake.area.Mouse(TrayMouse::LeftClick));

    window.reset();
    QVERIFY(fake.area.icons.empty());
    QCoreApplication::sendPostedEvents(); // the queued click finds no window
}

// The real desktop side, on a desktop without a notification area (the
// offscreen platform has none).
void NotifyAreaTest::desktopWithoutAnAreaRefusesTheIcon()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this desktop has a notification area");
    TrayWindow window;
    QVERIFY(!window.AddTrayIcon(Icon::Load(IDR_MAINFRAME), "Brindlewick v1.0"));
    window.DeleteTrayIcon();
}

QTEST_MAIN(NotifyAreaTest)
#include "NotifyAreaTest.moc"
