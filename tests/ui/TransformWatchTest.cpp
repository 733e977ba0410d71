// The transform as the main window runs it: slowed down at the file layer,
// watched by CTransformWatch, with the user acting between buffers.
#include "ui/TransformWatch.h"
#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "files/posix/SysIo.h"
#include "res/resource.h"
#include "tests/support/SlowIo.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ProgressWatch.h"
#include "tests/support/gui/UserInput.h"
#include "ui/DropTarget.h"
#include "ui/ProgressDlg.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/ProgressPane.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

constexpr const char *kPassword = "slow disk";

// The watch's clock, moved on only by the disk below: a transform takes
// as long as its writes say, however fast the machine runs it.
struct TestClock {
    CTransformWatch::Clock Reader()
    {
        return [this] { return nowMs; };
    }
    std::int64_t nowMs = 0;
};

// A slow disk that counts the writes, can fail one, and can run something
// while the result is flushed. Each write moves the clock on by its delay.
class WatchedIo : public SysIo {
public:
    WatchedIo(TestClock &clock, int delayMs)
        : m_clock(clock)
        , m_delayMs(delayMs)
    {
    }

    ssize_t write(int fd, const void *buffer, std::size_t count) override
    {
        if (++writes == failWrite) {
            errno = EIO;
            return -1;
        }
        m_clock.nowMs += m_delayMs;
        return SysIo::write(fd, buffer, count);
    }

    int fsync(int fd) override
    {
        if (onFsync)
            std::exchange(onFsync, nullptr)();
        return SysIo::fsync(fd);
    }

    int writes = 0;
    int failWrite = -1; // the write call that fails with EIO, counted from 1
    std::function<void()> onFsync;

private:
    TestClock &m_clock;
    int m_delayMs;
};

class CountingReporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal) override { ++refusals; }
    int refusals = 0;
};

// Stands in for the main window: its template, whose default button counts
// its clicks, taking the drops the main window takes.
class OwnerWindow : public CDialog {
public:
    OwnerWindow()
        : CDialog(IDD_MAIN_DIALOG)
        , button(qobject_cast<QPushButton *>(QtWidget(GetDlgItem(IDOK))))
    {
        DragAcceptFiles();
    }

    QPoint ButtonCentre() const { return button->geometry().center(); }

    QPushButton *button;
    int clicks = 0;
    int drops = 0;

protected:
    void OnOK() override { ++clicks; }
    bool CanDropFiles(const std::vector<std::string> &paths) const override
    {
        return !CDropTarget::DroppableFile(paths).empty();
    }
    void OnDropFiles(const std::vector<std::string> &) override { ++drops; }
};

// Also counts the progress window's showings and records where it stood and
// what it said.
class Observer : public ProgressWatch {
public:
    explicit Observer(const TestClock &clock)
        : m_clock(clock)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    int shows = 0;
    qint64 shownAtMs = -1;
    QStringList bytes;
    QString name;
    QWidget *parent = nullptr;
    QPoint centre;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<ProgressPane *>(watched)) {
            if (++shows == 1)
                shownAtMs = m_clock.nowMs;
        }
        return false;
    }

    void Seen(ProgressPane *dlg) override
    {
        if (bars.isEmpty()) {
            name = dlg->findChild<QLabel *>(QStringLiteral("fileName"))->text();
            parent = dlg->parentWidget();
            centre = dlg->geometry().center();
        }
        bytes << dlg->findChild<QLabel *>(QStringLiteral("bytes"))->text();
    }

private:
    const TestClock &m_clock;
};

// Runs the action as the main window does.
TransformResult Watched(const CDialog &owner, const std::string &path, const std::string &folder,
    TransformReporter &reporter, TestClock &clock)
{
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword(kPassword);
    ws.DeriveKey();
    CTransformWatch watch(owner, "data.bin", clock.Reader());
    return TransformFile(path, folder, ws.m_key, reporter, &watch);
}

bool Grows(const QList<int> &values)
{
    return std::is_sorted(values.begin(), values.end()) && values.front() < values.back();
}

// 8 MiB and a bit, at 30 ms a buffer: about a second.
constexpr std::size_t kLongSize = 8 * 1024 * 1024 + 37;
constexpr int kLongDelayMs = 30;
// 1 MiB at 40 ms a buffer: ends well within half a second.
constexpr std::size_t kShortSize = 1024 * 1024;
constexpr int kShortDelayMs = 40;

} // namespace

enum class Input { Click, ReturnKey, EscapeKey, CloseBox, FileDrop, ClickWhileFlushing };
Q_DECLARE_METATYPE(Input)

namespace {

// A click on the window's button, a key or its close box, as the user gives
// them.
void Press(Input input, QWidget *window, QPushButton *button)
{
    switch (input) {
    case Input::Click:
        ClickInWindow(button);
        break;
    case Input::ReturnKey:
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        break;
    case Input::EscapeKey:
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        break;
    case Input::CloseBox:
        window->windowHandle()->close();
        break;
    case Input::FileDrop:
    case Input::ClickWhileFlushing:
        QFAIL("not a click, key or close box");
    }
}

} // namespace

class TransformWatchTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slowTransformShowsGrowingProgressAndCompletes();
    void cancelLeavesTheSourceAsItWas_data();
    void cancelLeavesTheSourceAsItWas();
    void shortTransformOpensNoWindow_data();
    void shortTransformOpensNoWindow();
    void inputToTheOwnerIsNotActedOn_data();
    void inputToTheOwnerIsNotActedOn();
    void fileErrorClosesTheWindowFirst();
    void refusalBoxTakesInput();
    void cancelHasItsAccessKey_data();
    void cancelHasItsAccessKey();

private:
    void Give(Input input, OwnerWindow &owner);
    static bool Acted(Input input, const OwnerWindow &owner);

    TestClock m_clock;
    std::unique_ptr<TempFolder> m_dir;
    std::unique_ptr<OwnerWindow> m_owner;
    std::string m_path;
    std::string m_plain;
};

void TransformWatchTest::init()
{
    m_clock = {};
    m_dir = std::make_unique<TempFolder>();
    m_path = m_dir->file("data.bin");
    m_owner = std::make_unique<OwnerWindow>();
    QtWindow(*m_owner)->show();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(*m_owner)));
}

void TransformWatchTest::cleanup()
{
    QVERIFY(QtWindow(*m_owner)->findChildren<ProgressPane *>().isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    m_owner.reset();
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->windowTitle()));
    m_dir.reset();
}

void TransformWatchTest::slowTransformShowsGrowingProgressAndCompletes()
{
    m_plain = PatternBytes(kLongSize);
    WriteFile(m_path, m_plain);
    WatchedIo io(m_clock, kLongDelayMs);
    ScopedSysIo scoped(io);
    CountingReporter reporter;
    Observer observer(m_clock);
    // Enter, still held from starting the transform, must not stop it.
    bool returned = false;
    observer.onWindow = [&](ProgressPane *dlg) {
        QTest::keyClick(dlg->windowHandle(), Qt::Key_Return);
        returned = true;
    };

    QCOMPARE(Watched(*m_owner, m_path, m_dir->folder(), reporter, m_clock), TransformResult::Replaced);

    QVERIFY(returned);
    QVERIFY(ReadFile(m_path) == ExpectedTransform(m_plain, kPassword));
    QCOMPARE(observer.shows, 1);
    QVERIFY(observer.shownAtMs >= CTransformWatch::kShowAfterMs);
    QCOMPARE(observer.parent, QtWindow(*m_owner));
    QVERIFY((observer.centre - QtWindow(*m_owner)->geometry().center()).manhattanLength() <= 2);
    QCOMPARE(observer.name, QStringLiteral("data.bin"));
    QVERIFY(observer.bars.size() >= 5);
    QVERIFY(Grows(observer.bars));
    QVERIFY2(observer.bytes.back().endsWith(QLatin1String(" of 8.0 MiB")), qPrintable(observer.bytes.back()));

    // The window is gone and the owner takes input again.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(QtWindow(*m_owner)->windowHandle(), Qt::LeftButton, {}, m_owner->ButtonCentre());
    QCOMPARE(m_owner->clicks, 1);
}

void TransformWatchTest::cancelLeavesTheSourceAsItWas_data()
{
    QTest::addColumn<Input>("by");
    QTest::newRow("Cancel button") << Input::Click;
    QTest::newRow("Escape") << Input::EscapeKey;
    QTest::newRow("close box") << Input::CloseBox;
}

void TransformWatchTest::cancelLeavesTheSourceAsItWas()
{
    QFETCH(Input, by);
    m_plain = PatternBytes(kLongSize);
    WriteFile(m_path, m_plain);
    WatchedIo io(m_clock, kLongDelayMs);
    ScopedSysIo scoped(io);
    CountingReporter reporter;
    Observer observer(m_clock);
    int writesAtCancel = -1;
    observer.onWindow = [&](ProgressPane *dlg) {
        writesAtCancel = io.writes;
        QPushButton *cancel = CancelButton(dlg);
        QVERIFY(cancel);
        Press(by, dlg, cancel);
    };

    QCOMPARE(Watched(*m_owner, m_path, m_dir->folder(), reporter, m_clock), TransformResult::Cancelled);

    QVERIFY(writesAtCancel > 0);
    QCOMPARE(io.writes, writesAtCancel); // stopped at the buffer it was cancelled in
    QVERIFY(ReadFile(m_path) == m_plain);
    QVERIFY(!Exists(m_dir->file(kTempFileName)));
    QVERIFY(Grows(observer.bars));
    QVERIFY(observer.bars.back() < 1000);
    QCOMPARE(reporter.refusals, 0);
}

void TransformWatchTest::shortTransformOpensNoWindow_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("fast disk") << 0;
    QTest::newRow("slow disk, under half a second") << kShortDelayMs;
}

void TransformWatchTest::shortTransformOpensNoWindow()
{
    QFETCH(int, delayMs);
    m_plain = PatternBytes(kShortSize);
    WriteFile(m_path, m_plain);
    WatchedIo io(m_clock, delayMs);
    ScopedSysIo scoped(io);
    CountingReporter reporter;
    Observer observer(m_clock);

    QCOMPARE(Watched(*m_owner, m_path, m_dir->folder(), reporter, m_clock), TransformResult::Replaced);

    QVERIFY(ReadFile(m_path) == ExpectedTransform(m_plain, kPassword));
    QCOMPARE(observer.shows, 0);
}

void TransformWatchTest::Give(Input input, OwnerWindow &owner)
{
    switch (input) {
    case Input::Click:
    case Input::ReturnKey:
    case Input::EscapeKey:
    case Input::CloseBox:
        Press(input, QtWindow(owner), owner.button);
        break;
    case Input::FileDrop: {
        const std::string other = m_dir->file("other.txt");
        if (!Exists(other))
            WriteFile(other, "other");
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(other)) });
        Drag(QtWindow(owner), data, Qt::CopyAction);
        break;
    }
    case Input::ClickWhileFlushing: {
        // Queued like input the desktop sends while the program is busy.
        const QPointF at = owner.button->rect().center();
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
            QCoreApplication::postEvent(owner.button,
                new QMouseEvent(type, at, owner.button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {}));
        break;
    }
    }
}

bool TransformWatchTest::Acted(Input input, const OwnerWindow &owner)
{
    switch (input) {
    case Input::EscapeKey:
    case Input::CloseBox:
        return !QtWindow(owner)->isVisible();
    case Input::FileDrop:
        return owner.drops > 0;
    case Input::Click:
    case Input::ReturnKey:
    case Input::ClickWhileFlushing:
        break;
    }
    return owner.clicks > 0;
}

void TransformWatchTest::inputToTheOwnerIsNotActedOn_data()
{
    QTest::addColumn<Input>("input");
    QTest::newRow("click on the button") << Input::Click;
    QTest::newRow("Return key") << Input::ReturnKey;
    QTest::newRow("Escape key") << Input::EscapeKey;
    QTest::newRow("close box") << Input::CloseBox;
    QTest::newRow("file dropped") << Input::FileDrop;
    QTest::newRow("click queued while flushing") << Input::ClickWhileFlushing;
}

// Before the progress window is up nothing modal guards the owner.
void TransformWatchTest::inputToTheOwnerIsNotActedOn()
{
    QFETCH(Input, input);
    {
        // The same input without a transform is acted on.
        OwnerWindow control;
        QtWindow(control)->show();
        QVERIFY(QTest::qWaitForWindowExposed(QtWindow(control)));
        Give(input, control);
        QCoreApplication::processEvents();
        QVERIFY(Acted(input, control));
    }

    m_plain = PatternBytes(kShortSize);
    WriteFile(m_path, m_plain);
    WatchedIo io(m_clock, kShortDelayMs);
    ScopedSysIo scoped(io);
    CountingReporter reporter;
    Observer observer(m_clock);
    bool given = false;
    auto give = [&] {
        Give(input, *m_owner);
        given = true;
    };
    if (input == Input::ClickWhileFlushing)
        io.onFsync = give;
    else
        observer.atFirstLook = give;

    QCOMPARE(Watched(*m_owner, m_path, m_dir->folder(), reporter, m_clock), TransformResult::Replaced);
    // Input still queued would reach the owner now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QVERIFY(given);
    QCOMPARE(observer.shows, 0);
    QVERIFY(!Acted(input, *m_owner));
    QVERIFY(ReadFile(m_path) == ExpectedTransform(m_plain, kPassword));
}

// The main window shows its error box after the exception: by then the
// progress window must be gone and the owner must take input.
void TransformWatchTest::fileErrorClosesTheWindowFirst()
{
    m_plain = PatternBytes(kLongSize);
    WriteFile(m_path, m_plain);
    WatchedIo io(m_clock, kLongDelayMs);
    io.failWrite = 25;
    ScopedSysIo scoped(io);
    CountingReporter reporter;
    Observer observer(m_clock);

    bool thrown = false;
    try {
        Watched(*m_owner, m_path, m_dir->folder(), reporter, m_clock);
    } catch (const FileException &) {
        thrown = true;
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(QtWindow(*m_owner)->findChildren<ProgressPane *>().isEmpty());
        QTest::mouseClick(QtWindow(*m_owner)->windowHandle(), Qt::LeftButton, {}, m_owner->ButtonCentre());
        QCOMPARE(m_owner->clicks, 1);
    }
    QVERIFY(thrown);
    QCOMPARE(observer.shows, 1);
    QVERIFY(ReadFile(m_path) == m_plain);
}

// The transform's own refusal box comes up inside TransformFile, before the
// first buffer; the user must be able to answer it.
void TransformWatchTest::refusalBoxTakesInput()
{
    class BoxReporter : public TransformReporter {
    public:
        explicit BoxReporter(QWidget *owner)
            : m_owner(owner)
        {
        }
        void ReportRefusal(TransformRefusal refusal) override
        {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("owner"), TransformRefusalMessage(refusal),
                QMessageBox::Ok, m_owner);
            int tries = 0;
            QTimer answer;
            connect(&answer, &QTimer::timeout, &box, [&] {
                if (QApplication::activeModalWidget() != &box)
                    return;
                if (++tries > 50)
                    box.hide(); // input never arrived: give up
                else
                    QTest::keyClick(&box, Qt::Key_Return);
            });
            answer.start(20);
            answered = box.exec() == QMessageBox::Ok;
        }
        bool answered = false;

    private:
        QWidget *m_owner;
    };

    BoxReporter reporter(QtWindow(*m_owner));
    QCOMPARE(Watched(*m_owner, m_dir->file("missing"), m_dir->folder(), reporter, m_clock),
        TransformResult::Refused);
    QVERIFY(reporter.answered);
}

void TransformWatchTest::cancelHasItsAccessKey_data()
{
    QTest::addColumn<char>("key");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("Alt+C cancels") << 'c' << true;
    QTest::newRow("Alt+Q is no access key") << 'q' << false;
}

// Alt with the underlined letter, as in the program's other windows.
void TransformWatchTest::cancelHasItsAccessKey()
{
    QFETCH(char, key);
    QFETCH(bool, cancels);

    CProgressDlg dlg(*m_owner, "data.bin");
    QPushButton *cancel = CancelButton(&dlg.Window());
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
    dlg.ShowWindow(true);
    QVERIFY(QTest::qWaitForWindowActive(&dlg.Window()));
    QSignalSpy clicked(cancel, &QPushButton::clicked);
    QTest::keyClick(dlg.Window().windowHandle(), Qt::Key(Qt::Key_A + (key - 'a')), Qt::AltModifier);
    if (cancels)
        QVERIFY(clicked.wait(2000));
    else
        QVERIFY(!clicked.wait(300));
    QCOMPARE(dlg.IsCancelled(), cancels);
    dlg.ShowWindow(false);
}

QTEST_MAIN(TransformWatchTest)
#include "TransformWatchTest.moc"
