#include "window/qt/NotifyArea.h"
#include "tests/window/FakeNotifyArea.h"
#include "tests/window/MessageLog.h"

#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTest>

#include <cstring>

namespace {

constexpr unsigned kCallback = WM_USER + 47;

QIcon RedIcon()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    return QIcon(picture);
}

NOTIFYICONDATA Record(QWidget *window)
{
    NOTIFYICONDATA nid;
    nid.cbSize = NOTIFYICONDATA_V1_SIZE;
    nid.hWnd = window;
    nid.uID = 128;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kCallback;
    nid.hIcon = RedIcon();
    std::strcpy(nid.szTip, "Brindlewick v1.0");
    return nid;
}

// The mouse messages the window got, after checking that each came as the
// record's callback message from the record's icon.
QList<unsigned> MouseMessages(const MessageLog &window)
{
    QList<unsigned> mouse;
    for (const auto &r : window.received) {
        if (r.message != kCallback || r.wParam != 128)
            return { 0xDEAD };
        mouse.push_back(static_cast<unsigned>(r.lParam));
    }
    return mouse;
}

enum class Refusal {
    NoArea,
    OtherSize,
    NoRecord,
    NoWindow,
    NoIconFlag,
    NullIcon,
    SameIdTwice,
    DeleteUnknown,
    Modify
};

} // namespace

Q_DECLARE_METATYPE(Refusal)

class NotifyAreaTest : public QObject {
    Q_OBJECT

private slots:
    void addShowsTheRecordsIconAndTip_data();
    void addShowsTheRecordsIconAndTip();
    void deleteTakesTheIconAway();
    void refusals_data();
    void refusals();
    void mouseArrivesAsPostedMessages_data();
    void mouseArrivesAsPostedMessages();
    void nothingArrivesFromADeletedIcon_data();
    void nothingArrivesFromADeletedIcon();
    void destroyingTheWindowTakesItsIconAway();
    void desktopWithoutAnAreaRefusesTheIcon();
};

void NotifyAreaTest::addShowsTheRecordsIconAndTip_data()
{
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QByteArray>("tipBytes"); // what goes into szTip, at most 64 bytes
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("messages");

    const unsigned all = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    QTest::newRow("all fields") << all << QByteArray("Brindlewick v1.0") << "Brindlewick v1.0" << true;
    QTest::newRow("no tip flag") << (NIF_MESSAGE | NIF_ICON) << QByteArray("Brindlewick v1.0") << "" << true;
    QTest::newRow("no message flag") << (NIF_ICON | NIF_TIP) << QByteArray("Brindlewick v1.0")
                                     << "Brindlewick v1.0" << false;
    QTest::newRow("tip filling the field without a NUL")
        << all << QByteArray(64, 'x') << QString(64, QLatin1Char('x')) << true;
    QTest::newRow("tip in UTF-8") << all << QByteArray("Br\xc3\xafndlewick")
                                  << QString::fromUtf8("Br\xc3\xafndlewick") << true;
}

void NotifyAreaTest::addShowsTheRecordsIconAndTip()
{
    QFETCH(unsigned, flags);
    QFETCH(QByteArray, tipBytes);
    QFETCH(QString, tip);
    QFETCH(bool, messages);

    FakeNotifyAreaScope fake;
    MessageLog window;
    NOTIFYICONDATA nid = Record(&window);
    nid.uFlags = flags;
    std::memset(nid.szTip, 0, sizeof nid.szTip);
    std::memcpy(nid.szTip, tipBytes.constData(), static_cast<std::size_t>(tipBytes.size()));

    QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));
    QCOMPARE(fake.area.icons.size(), 1u);
    QCOMPARE(fake.area.icons.front()->tip, tip);
    QCOMPARE(fake.area.icons.front()->icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

    QVERIFY(fake.area.Mouse(TrayMouse::LeftClick));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(!window.received.empty(), messages);
}

void NotifyAreaTest::deleteTakesTheIconAway()
{
    FakeNotifyAreaScope fake;
    MessageLog window;
    NOTIFYICONDATA nid = Record(&window);
    QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));

    // The window clears the flags for the delete; the record names the icon.
    nid.uFlags = 0;
    QVERIFY(Shell_NotifyIcon(NIM_DELETE, &nid));
    QVERIFY(fake.area.icons.empty());
    QVERIFY(!Shell_NotifyIcon(NIM_DELETE, &nid));

    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));
    QCOMPARE(fake.area.icons.size(), 1u);
}

void NotifyAreaTest::refusals_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<int>("offered"); // icons the desktop was asked to take
    QTest::addColumn<std::size_t>("iconsLeft");

    QTest::newRow("no notification area") << Refusal::NoArea << 1 << std::size_t(0);
    QTest::newRow("record of another size") << Refusal::OtherSize << 0 << std::size_t(0);
    QTest::newRow("no record") << Refusal::NoRecord << 0 << std::size_t(0);
    QTest::newRow("no window") << Refusal::NoWindow << 0 << std::size_t(0);
    QTest::newRow("no icon flag") << Refusal::NoIconFlag << 0 << std::size_t(0);
    QTest::newRow("null icon") << Refusal::NullIcon << 0 << std::size_t(0);
    QTest::newRow("same window and id twice") << Refusal::SameIdTwice << 1 << std::size_t(1);
    QTest::newRow("delete of an icon never added") << Refusal::DeleteUnknown << 0 << std::size_t(0);
    QTest::newRow("modify") << Refusal::Modify << 1 << std::size_t(1);
}

void NotifyAreaTest::refusals()
{
    QFETCH(Refusal, refusal);
    QFETCH(int, offered);
    QFETCH(std::size_t, iconsLeft);

    FakeNotifyAreaScope fake;
    MessageLog window;
    NOTIFYICONDATA nid = Record(&window);
    NOTIFYICONDATA *record = &nid;
    unsigned message = NIM_ADD;
    switch (refusal) {
    case Refusal::NoArea:
        fake.area.available = false;
        break;
    case Refusal::OtherSize:
        nid.cbSize = NOTIFYICONDATA_V1_SIZE + 4;
        break;
    case Refusal::NoRecord:
        record = nullptr;
        break;
    case Refusal::NoWindow:
        nid.hWnd = nullptr;
        break;
    case Refusal::NoIconFlag:
        nid.uFlags &= ~NIF_ICON;
        break;
    case Refusal::NullIcon:
        nid.hIcon = QIcon();
        break;
    case Refusal::SameIdTwice:
        QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));
        break;
    case Refusal::DeleteUnknown:
        message = NIM_DELETE;
        break;
    case Refusal::Modify:
        QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));
        message = 1;
        break;
    }
    QVERIFY(!Shell_NotifyIcon(message, record));
    QCOMPARE(fake.area.offered, offered);
    QCOMPARE(fake.area.icons.size(), iconsLeft);
}

void NotifyAreaTest::mouseArrivesAsPostedMessages_data()
{
    QTest::addColumn<QList<int>>("actions");
    QTest::addColumn<QList<unsigned>>("messages");

    QTest::newRow("move") << QList<int> { int(TrayMouse::Move) } << QList<unsigned> { WM_MOUSEMOVE };
    QTest::newRow("left click") << QList<int> { int(TrayMouse::LeftClick) }
                                << QList<unsigned> { WM_LBUTTONDOWN, WM_LBUTTONUP };
    QTest::newRow("double click") << QList<int> { int(TrayMouse::LeftClick), int(TrayMouse::LeftDoubleClick) }
                                  << QList<unsigned> { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                         WM_LBUTTONUP };
    QTest::newRow("right click") << QList<int> { int(TrayMouse::RightClick) }
                                 << QList<unsigned> { WM_RBUTTONDOWN, WM_RBUTTONUP };
    QTest::newRow("middle click") << QList<int> { int(TrayMouse::MiddleClick) }
                                  << QList<unsigned> { WM_MBUTTONDOWN, WM_MBUTTONUP };
}

void NotifyAreaTest::mouseArrivesAsPostedMessages()
{
    QFETCH(QList<int>, actions);
    QFETCH(QList<unsigned>, messages);

    FakeNotifyAreaScope fake;
    MessageLog window;
    NOTIFYICONDATA nid = Record(&window);
    QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));

    for (const int action : actions)
        QVERIFY(fake.area.Mouse(TrayMouse(action)));
    // Nothing is sent while the desktop is still reporting.
    QVERIFY(window.received.empty());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(MouseMessages(window), messages);
}

void NotifyAreaTest::nothingArrivesFromADeletedIcon_data()
{
    QTest::addColumn<bool>("addAgain");
    QTest::newRow("deleted") << false;
    QTest::newRow("deleted and added again") << true;
}

// A double click reported at once: the window takes the icon away at the
// first release, and the rest of the double click must not reach it.
void NotifyAreaTest::nothingArrivesFromADeletedIcon()
{
    QFETCH(bool, addAgain);

    FakeNotifyAreaScope fake;
    MessageLog window;
    NOTIFYICONDATA nid = Record(&window);
    window.onMessage = [&](const MessageLog::Received &r) {
        if (r.lParam != WM_LBUTTONUP)
            return;
        Shell_NotifyIcon(NIM_DELETE, &nid);
        if (addAgain)
            Shell_NotifyIcon(NIM_ADD, &nid);
    };
    QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));
    QVERIFY(fake.area.Mouse(TrayMouse::LeftClick));
    QVERIFY(fake.area.Mouse(TrayMouse::LeftDoubleClick));

    QCoreApplication::sendPostedEvents();
    QCOMPARE(MouseMessages(window), (QList<unsigned> { WM_LBUTTONDOWN, WM_LBUTTONUP }));
    QCOMPARE(fake.area.icons.size(), addAgain ? 1u : 0u);
}

void NotifyAreaTest::destroyingTheWindowTakesItsIconAway()
{
    FakeNotifyAreaScope fake;
    auto *window = new MessageLog;
    NOTIFYICONDATA nid = Record(window);
    QVERIFY(Shell_NotifyIcon(NIM_ADD, &nid));
    QVERIFY(fake.area.Mouse(TrayMouse::LeftClick));

    delete window;
    QVERIFY(fake.area.icons.empty());
    QCoreApplication::sendPostedEvents(); // the queued click finds no window
}

// The real desktop side, on a desktop without a notification area (the
// offscreen platform has none).
void NotifyAreaTest::desktopWithoutAnAreaRefusesTheIcon()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this desktop has a notification area");
    MessageLog window;
    NOTIFYICONDATA nid = Record(&window);
    QVERIFY(!Shell_NotifyIcon(NIM_ADD, &nid));
    QVERIFY(!Shell_NotifyIcon(NIM_DELETE, &nid));
}

QTEST_MAIN(NotifyAreaTest)
#include "NotifyAreaTest.moc"
