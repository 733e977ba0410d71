// Drags over a window that takes what CDropTarget takes, as the desktop
// sends them.
#include "ui/DropTarget.h"
#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/UserInput.h"
#include "window/CDialog.h"
#include "window/qt/DialogWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

// The main window as far as drops go: its template, with the password
// field, taking the files CDropTarget takes and keeping what was dropped.
class DropWindow : public CDialog {
public:
    // The password field is looked up while the object is still being built, before Create. That
    // works only because the base class is constructed first and has the template's controls ready
    // by then.
    DropWindow()
        : CDialog(IDD_MAIN_DIALOG)
        , password(qobject_cast<QLineEdit *>(QtWidget(GetDlgItem(IDC_PASSWORD))))
    {
        DragAcceptFiles();
    }

    QLineEdit *password;
    // A drop that gets this far adds an entry even if the name is empty, so an empty vector proves
    // that OnDropFiles was not called.
    std::vector<std::string> given; // each drop's file

protected:
    bool CanDropFiles(const std::vector<std::string> &paths) const override
    {
        // The answer during the drag and the name kept at the drop come from the same function, so
        // the two cannot disagree about a list of files.
        return !CDropTarget::DroppableFile(paths).empty();
    }
    void OnDropFiles(const std::vector<std::string> &paths) override
    {
        given.push_back(CDropTarget::DroppableFile(paths));
    }
};

} // namespace

class DropTargetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drops_data();
    void drops();
    void otherWindowsAreLeftAlone();

private:
    // Made once and shared by all tests, which only read from it; the window is new for each data
    // row.
    std::unique_ptr<TempFolder> m_dir;
    std::unique_ptr<DropWindow> m_window;
};

void DropTargetTest::initTestCase()
{
    m_dir = std::make_unique<TempFolder>();
    WriteFile(m_dir->file("plain.txt"), "plain");
    WriteFile(m_dir->file("second.txt"), "second");
    QVERIFY(QDir().mkdir(QString::fromStdString(m_dir->file("folder"))));
    QCOMPARE(symlink(m_dir->file("plain.txt").c_str(), m_dir->file("link").c_str()), 0);
    // Nothing named gone is ever created, so this link leads nowhere.
    QCOMPARE(symlink(m_dir->file("gone").c_str(), m_dir->file("dangling").c_str()), 0);
}

void DropTargetTest::init()
{
    // A new window for each row, so that the list of drops and the password field start out empty.
    m_window = std::make_unique<DropWindow>();
    m_window->Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(*m_window)));
}

void DropTargetTest::cleanup()
{
    // The window has to be destroyed first, or it would itself count as one left visible.
    m_window.reset();
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!widget->isVisible());
}

void DropTargetTest::drops_data()
{
    // %1 stands for the test folder.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::DropActions>("actions");
    QTest::addColumn<bool>("onPassword"); // dragged over the password field
    QTest::addColumn<QString>("dropped"); // the name given on, empty when refused

    const QString plain = QStringLiteral("file://%1/plain.txt");
    // The source offers all three actions, so the row also shows which one the window picks; drops
    // expects a copy.
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("one local file") << QStringList { plain } << QString() << all << false << "plain.txt";
    QTest::newRow("one local file on the password field")
        << QStringList { plain } << QString() << all << true << "plain.txt";
    // The host name localhost means this computer, so the file is taken, while the same path on
    // the host elsewhere is refused further down.
    QTest::newRow("file URL with localhost") << QStringList { QStringLiteral("file://localhost%1/plain.txt") }
                                             << QString() << all << false << "plain.txt";
    QTest::newRow("two files") << QStringList { plain, QStringLiteral("file://%1/second.txt") } << QString()
                               << all << false << QString();
    // Two entries are refused even when they name one file: the list is not reduced to its
    // distinct names.
    QTest::newRow("the same file twice")
        << QStringList { plain, plain } << QString() << all << false << QString();
    QTest::newRow("a folder") << QStringList { QStringLiteral("file://%1/folder") } << QString() << all
                              << false << QString();
    // Given on as the link: the window resolves it.
    QTest::newRow("a link to a file")
        << QStringList { QStringLiteral("file://%1/link") } << QString() << all << false << "link";
    QTest::newRow("a link that leads nowhere")
        << QStringList { QStringLiteral("file://%1/dangling") } << QString() << all << false << QString();
    QTest::newRow("a file that is gone")
        << QStringList { QStringLiteral("file://%1/gone.txt") } << QString() << all << false << QString();
    // The path exists but is not a regular file. It has no %1, so drops uses the address as it
    // stands.
    QTest::newRow("a device") << QStringList { QStringLiteral("file:///dev/null") } << QString() << all
                              << false << QString();
    QTest::newRow("remote address") << QStringList { QStringLiteral("http://example.com/plain.txt") }
                                    << QString() << all << false << QString();
    QTest::newRow("file on another host") << QStringList { QStringLiteral("file://elsewhere%1/plain.txt") }
                                          << QString() << all << false << QString();
    QTest::newRow("plain text") << QStringList() << QStringLiteral("%1/plain.txt") << all << false
                                << QString();
    // A line edit takes dropped text by default, so this row shows that the password field does
    // not fill itself from a drag.
    QTest::newRow("plain text on the password field")
        << QStringList() << QStringLiteral("%1/plain.txt") << all << true << QString();
    // The source deletes the file after a move.
    QTest::newRow("move only") << QStringList { plain } << QString() << Qt::DropActions(Qt::MoveAction)
                               << false << QString();
}

void DropTargetTest::drops()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(Qt::DropActions, actions);
    QFETCH(bool, onPassword);
    QFETCH(QString, dropped);
    // The expected name also tells the expected answer: an empty one means that the drag is
    // refused.
    const bool accepted = !dropped.isEmpty();

    const QString folder = QString::fromStdString(m_dir->path());
    QMimeData data;
    QList<QUrl> list;
    for (const QString &url : urls)
        list << QUrl(url.contains(QLatin1String("%1")) ? url.arg(folder) : url);
    // Set only when there is something to set, so that the plain text rows offer no list of
    // addresses at all.
    if (!list.isEmpty())
        data.setUrls(list);
    if (!text.isEmpty())
        data.setText(text.arg(folder));

    const std::vector<std::string> &given = m_window->given;
    // With onPassword the events go to the child widget, and the outcome must be the same as over
    // the window itself.
    const DragResult result
        = Drag(onPassword ? static_cast<QWidget *>(m_window->password) : QtWindow(*m_window), data, actions);

    // Entering, moving and dropping are checked one by one, so a refused drag must be refused at
    // each stage and not only at the end.
    QCOMPARE(result.enterAccepted, accepted);
    QCOMPARE(result.moveAccepted, accepted);
    QCOMPARE(result.dropAccepted, accepted);
    // Holds for every row, taken or refused: neither an address nor text may end up in the
    // password.
    QVERIFY(m_window->password->text().isEmpty());
    if (!accepted) {
        QCOMPARE(given.size(), 0u);
        return;
    }
    // Copy is expected although moving and linking were offered too.
    QCOMPARE(result.action, Qt::CopyAction);
    QCOMPARE(given.size(), 1u);
    const QString path = QString::fromStdString(given.front());
    // For the link row this is the folder followed by /link, not the plain.txt it leads to.
    QCOMPARE(path, folder + u'/' + dropped);
    QCOMPARE(path.mid(path.lastIndexOf(u'/') + 1), dropped);
}

// Drags over another window of the program are not ours to judge.
void DropTargetTest::otherWindowsAreLeftAlone()
{
    // A line edit without a parent, shown while the test's own window is open too. The text must
    // land in it as Qt does by default, and nothing may reach the drop window.
    QLineEdit other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QMimeData data;
    data.setText(QStringLiteral("typed elsewhere"));

    const DragResult result = Drag(&other, data, Qt::CopyAction);

    QVERIFY(result.dropAccepted);
    QCOMPARE(other.text(), QStringLiteral("typed elsewhere"));
    QVERIFY(m_window->given.empty());
}

QTEST_MAIN(DropTargetTest)
#include "DropTargetTest.moc"
