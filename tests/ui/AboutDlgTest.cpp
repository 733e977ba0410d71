// Mouse events through the window system, so that a modal box keeps the
// mouse from its owner as it does for a user.
#define QTEST_QPA_MOUSE_HANDLING

#include "res/resource.h"
#include "tests/ui/ModalHelper.h"
#include "ui/CAboutDlg.h"
#include "window/qt/DialogWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

// A window of the program's to own the box, its Exit button counting clicks.
class Owner : public CDialog {
public:
    // The CDialog base is constructed before the members, so the Exit button can already be looked
    // up here, before anyone calls Create() on the owner.
    Owner()
        : CDialog(IDD_MAIN_DIALOG)
        , button(qobject_cast<QPushButton *>(QtWidget(GetDlgItem(IDC_EXIT))))
    {
        // The lambda reaches the counter through this, so an Owner has to stay at the address
        // where it was built. The connection ends when the button is destroyed.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    QPushButton *button;
    int clicks = 0;
};

// Searches the whole tree below the dialog, not just its direct children, and leaves out labels
// with no text, such as the one that holds the icon.
QStringList Texts(const QWidget &dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

enum class Ending { OkButton, Enter, Escape, CloseBox };

} // namespace

// The macro specialises a template of Qt's, so it has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Ending)

class AboutDlgTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void showsTheTemplate();
    void ends_data();
    void ends();
    void opensCentredOnItsOwner_data();
    void opensCentredOnItsOwner();
    void ownerTakesNoInputUntilItIsClosed();
};

// Qt Test calls this after each test function and after each data row, so a window left visible is
// reported against the row that left it.
void AboutDlgTest::cleanup()
{
    for (const QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(QStringLiteral("left open: ") + w->metaObject()->className()));
}

void AboutDlgTest::showsTheTemplate()
{
    Owner owner;
    owner.Create();
    CAboutDlg about(&owner);
    // Create() comes back without waiting for the box to close, unlike DoModal(), so the checks
    // can simply follow it.
    about.Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(about)));

    QCOMPARE(QtWindow(about)->windowTitle(), QStringLiteral("About Brindlewick"));
    const QStringList texts = Texts(*QtWindow(about));
    QCOMPARE(texts.size(), 3);
    QVERIFY(texts.contains(QStringLiteral("Brindlewick Version 1.0")));
    // The maker's notice and contact lines name no site and no address.
    for (const QString &text : texts) {
        QVERIFY2(!text.contains('@') && !text.contains(QStringLiteral("http"))
                && !text.contains(QStringLiteral("www.")),
            qPrintable(text));
    }

    auto *ok = qobject_cast<QPushButton *>(QtWidget(about.GetDlgItem(IDOK)));
    // The cast gives null when the control is missing or is no push button; stopping here keeps
    // the lines below from using a null pointer.
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(QApplication::focusWidget(), ok);

    // The icon at its own size, and one frame around everything else.
    int icons = 0;
    for (const QLabel *label : QtWindow(about)->findChildren<QLabel *>()) {
        // A label that shows text has a null pixmap, so this counts the picture labels alone.
        if (!label->pixmap().isNull()) {
            ++icons;
            QCOMPARE(label->pixmap().size(), QSize(32, 32));
        }
    }
    QCOMPARE(icons, 1);
    const auto groups = QtWindow(about)->findChildren<QGroupBox *>();
    QCOMPARE(groups.size(), 1);
    // geometry() is relative to the parent, so the frame and the controls can be compared only as
    // children of the same widget.
    for (const QWidget *child : QtWindow(about)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != groups.front())
            QVERIFY2(groups.front()->geometry().contains(child->geometry()), qPrintable(child->objectName()));
    }
    QCOMPARE(QtWindow(about)->minimumSize(), QtWindow(about)->maximumSize()); // a fixed frame
    about.EndDialog(IDOK);
}

void AboutDlgTest::ends_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << Ending::OkButton << IDOK;
    QTest::newRow("Enter") << Ending::Enter << IDOK;
    QTest::newRow("Escape") << Ending::Escape << IDCANCEL;
    QTest::newRow("close box") << Ending::CloseBox << IDCANCEL;
}

void AboutDlgTest::ends()
{
    QFETCH(Ending, ending);
    QFETCH(int, result);

    Owner owner;
    owner.Create();
    CAboutDlg about(&owner);
    bool wasOurs = false;
    // Has to be set up before DoModal(), which does not return until the box is closed. The lambda
    // runs while the box is open and must end it.
    WhenModal([&](QWidget *modal) {
        // Noted here and checked after DoModal(): a failing QVERIFY in the lambda would return
        // from the lambda, not from the test.
        wasOurs = modal == QtWindow(about);
        switch (ending) {
        case Ending::OkButton:
            QTest::mouseClick(QtWidget(about.GetDlgItem(IDOK)), Qt::LeftButton);
            break;
        case Ending::Enter:
            // The key goes to the dialog, not to the OK button, so this tests what the dialog
            // itself makes of Enter.
            QTest::keyClick(QtWindow(about), Qt::Key_Return);
            break;
        case Ending::Escape:
            QTest::keyClick(QtWindow(about), Qt::Key_Escape);
            break;
        case Ending::CloseBox:
            // Closes the native window instead of calling the widget's close(), to come in the way
            // a click on the frame's close box does. The handle exists because the box is already
            // on the screen.
            QtWindow(about)->windowHandle()->close();
            break;
        }
    });
    QCOMPARE(about.DoModal(), result);
    QVERIFY(wasOurs);
    // The CAboutDlg object outlives its modal run, so its window can still be asked for here.
    QVERIFY(!QtWindow(about)->isVisible());
}

void AboutDlgTest::opensCentredOnItsOwner_data()
{
    // Between the rows the owner moves 230 pixels across and 150 down, far more than a frame is
    // thick, so a box that opened at one fixed place would fail.
    QTest::addColumn<QPoint>("ownerAt");
    QTest::newRow("owner near the top left") << QPoint(20, 30);
    QTest::newRow("owner further in") << QPoint(250, 180);
}

void AboutDlgTest::opensCentredOnItsOwner()
{
    QFETCH(QPoint, ownerAt);

    Owner owner;
    owner.Create();
    // The owner must be in its place before the box is created, since the box takes its position
    // from it.
    QtWindow(owner)->move(ownerAt);
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(owner)));
    CAboutDlg about(&owner);
    about.Create();
    // Centred to within the thickness of the window frame, which the window
    // system adds around the dialog once it is shown.
    const QPoint offset
        = QtWindow(about)->frameGeometry().center() - QtWindow(owner)->frameGeometry().center();
    const QMargins frame = QtWindow(about)->windowHandle()->frameMargins();
    // With margins of 4 left and 4 right the box may be 8 pixels off across. Without a frame the
    // sum is 0 and one pixel is still allowed, because centres are whole numbers and halves get
    // rounded.
    QVERIFY2(std::abs(offset.x()) <= std::max(1, frame.left() + frame.right())
            && std::abs(offset.y()) <= std::max(1, frame.top() + frame.bottom()),
        qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
    about.EndDialog(IDOK);
}

void AboutDlgTest::ownerTakesNoInputUntilItIsClosed()
{
    Owner owner;
    owner.Create();
    QVERIFY(QTest::qWaitForWindowActive(QtWindow(owner)));
    CAboutDlg about(&owner);
    // Starts at -1, so that a callback that did not run cannot pass for a count of no clicks.
    int clicksWhileOpen = -1;
    WhenModal([&](QWidget *) {
        QTest::mouseClick(owner.button, Qt::LeftButton);
        clicksWhileOpen = owner.clicks;
        QTest::mouseClick(QtWidget(about.GetDlgItem(IDOK)), Qt::LeftButton);
    });
    QCOMPARE(about.DoModal(), IDOK);
    QCOMPARE(clicksWhileOpen, 0);

    // The same click now counts, which shows that the zero above came from the open box and not
    // from a button that ignores the mouse.
    QTest::mouseClick(owner.button, Qt::LeftButton);
    QCOMPARE(owner.clicks, 1);
}

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// below.
QTEST_MAIN(AboutDlgTest)
#include "AboutDlgTest.moc"
