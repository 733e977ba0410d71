// The dialog layer on its own: templates realised as widgets, the modal run,
// the message dispatch, message boxes, the open-file dialog and F1.
#include "files/FileError.h"
#include "res/resource.h"
#include "settings/FileSelection.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/HelpRecorder.h"
#include "tests/support/gui/ModalWatcher.h"
#include "window/CDialog.h"
#include "window/CWinApp.h"
#include "window/qt/Application.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/LimitedLineEdit.h"
#include "window/qt/MessageBox.h"
#include "window/qt/OpenFileDialog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtMath>

#include <memory>

namespace {

// A dialog whose OK fails the way a file operation fails.
const QString kNamedMark = QStringLiteral("named: ");

// Built on the ready-notice template. Its OK handler never returns normally, so a click on OK has
// to pass through the layer's own catching code. Dispatch is made public so that a test can also
// hand it a throwing callable without a click.
class FailingDialog : public CDialog {
public:
    FailingDialog(FileCause cause, std::string fileName)
        : CDialog(IDD_READY)
        , m_cause(cause)
        , m_fileName(std::move(fileName))
    {
    }
    // Counts presses that reached OnOK. It shows that a second press still arrives after the first
    // one failed.
    int m_nTries = 0;
    using CDialog::Dispatch;

protected:
    void OnOK() override
    {
        // Counted before the throw, since nothing after the throw would run.
        ++m_nTries;
        throw FileException(m_cause, m_fileName, 0);
    }

private:
    FileCause m_cause;
    std::string m_fileName;
};

// Reads the names from the model behind the dialog's list view, found by the object name Qt gives
// it. Without that view or its model the result is an empty list, which the callers' comparisons
// then report.
QStringList ListedNames(QFileDialog *dialog)
{
    QStringList names;
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!list || !list->model())
        return names;
    const QAbstractItemModel *model = list->model();
    // The model is a tree of the file system, so rows are counted under the view's root index,
    // which is the folder on show, and not at the top of the tree.
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
        names << model->index(row, 0, list->rootIndex()).data().toString();
    // Sorting makes the result independent of the view's own order. It goes by character code, so
    // capitals come first: "README" stands before "archive.tar.gz".
    names.sort();
    return names;
}

QLineEdit *NameField(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name. Dialogs come up in one of two ways: Create shows one
// and returns, so the test ends it with EndDialog, while DoModal blocks, so timers or a
// ModalWatcher must be in place before the call to act from inside its loop. The tests share one
// application object and the failure text set in initTestCase.
class DialogLayerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fontIsTheDesktops();
    void controlsAreWhereTheTemplateSays_data();
    void controlsAreWhereTheTemplateSays();
    void groupBoxesLetClicksThrough();
    void tabOrderIsTemplateOrder();
    void modalRunSurvivesHiding();
    void sizeChangesAreReported();
    void runEndsBy_data();
    void runEndsBy();
    void dispatchShowsFileErrors_data();
    void dispatchShowsFileErrors();
    void messageBoxes_data();
    void messageBoxes();
    void messageBoxTestHook();
    void limitedEditRefusesPastTheLimit_data();
    void limitedEditRefusesPastTheLimit();
    void localBytesTakeWholeCharacters_data();
    void localBytesTakeWholeCharacters();
    void openFileDialog_data();
    void openFileDialog();
    void openFileDialogSeam();
    void f1AsksForTheHelpFile_data();
    void f1AsksForTheHelpFile();
    void versionRecordGoesToQt();
    void appIdIsTheDesktopEntrys();
    void qtTextsInTheUsersLanguage();

private:
    // The name the program gives its application object.
    CWinApp m_app { ApplicationName() };
};

void DialogLayerTest::initTestCase()
{
    m_app.InitApplication();
    // The failures this test's application means for the user, with a text
    // of its own: the file layer's, behind a mark that shows the text is
    // the one named here (not the failure's what()).
    CDialog::SetFailureText([](const std::exception &failure) -> std::optional<std::string> {
        // The cast gives null for an exception of another type, which then falls through to
        // nullopt. A FileException for a full disk becomes "named: Disk full while accessing ...",
        // and a std::logic_error gets no text at all.
        if (const auto *e = dynamic_cast<const FileException *>(&failure))
            return (kNamedMark + QString::fromLocal8Bit(e->message())).toStdString();
        return std::nullopt;
    });
}

void DialogLayerTest::cleanup()
{
    // Runs after each data row, when the test's local dialogs are already gone. It polls because
    // closing may need a few more events, and a window that stays up fails the row that left it
    // instead of disturbing the next.
    QTRY_VERIFY(VisibleWindows().isEmpty());
}

// "MS Sans Serif" 8 is the system's dialog font: the desktop's own.
void DialogLayerTest::fontIsTheDesktops()
{
    const QFont before = QApplication::font();
    // A failed QCOMPARE returns from the function at once, so the guard is what puts the font back
    // for the later tests in that case too.
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    // The font is set before the dialog is built, because the dialog takes its font and its units
    // from the one in force then. With 13 points standing for the template's size 8, size 16 comes
    // out as 13 * 16 / 8 = 26.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 13));
    CDialog dlg(IDD_MAIN_DIALOG);
    // QFontInfo tells which font was really matched, not which was asked for, so the check also
    // fails if the face is not installed.
    const QFontInfo used(QtWindow(dlg)->font());
    QCOMPARE(used.pointSize(), 13);
    QCOMPARE(used.family(), QStringLiteral("DejaVu Serif"));
    // Another size of the system font scales the desktop's; another face is
    // asked for by name.
    QCOMPARE(DialogUnits::DialogFont("MS Sans Serif", 16).pointSize(), 26);
    // A face other than the system's keeps its own size: 10 stays 10 and is not scaled by the
    // desktop's 13.
    const QFont other = DialogUnits::DialogFont("DejaVu Sans Mono", 10);
    QCOMPARE(other.family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(other.pointSize(), 10);
    // Dialog units are measured on that font: in a monospaced face every
    // letter is as wide as the average, and the unit's height is the
    // line's. Twice the size, twice the units, and the window twice as big.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 12));
    CDialog mono(IDD_MAIN_DIALOG);
    const QFontMetricsF monoMetrics(QtWindow(mono)->font());
    QCOMPARE(QtWindow(mono)->Units().baseX(), qRound(monoMetrics.horizontalAdvance(QLatin1Char('x'))));
    // The unit is a whole number and the line height need not be, so a difference of up to one
    // pixel is allowed.
    QVERIFY(qAbs(QtWindow(mono)->Units().baseY() - monoMetrics.height()) <= 1);
    // mono was built before this change and has to keep the units it measured at 12 points, since
    // they are read again below for comparison.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 24));
    CDialog twice(IDD_MAIN_DIALOG);
    // Each unit is rounded by itself, so the doubled one may be off by one. A letter 7.4 pixels
    // wide gives 7, doubled 14, while at twice the size 14.8 gives 15.
    QVERIFY(qAbs(QtWindow(twice)->Units().baseX() - 2 * QtWindow(mono)->Units().baseX()) <= 1);
    QVERIFY(qAbs(QtWindow(twice)->Units().baseY() - 2 * QtWindow(mono)->Units().baseY()) <= 1);
    mono.Create();
    twice.Create();
    // One width is made a double first, as dividing two ints would drop the fraction. The range
    // around 2 leaves room for the rounding of the units.
    const double grown = double(QtWindow(twice)->width()) / QtWindow(mono)->width();
    QVERIFY2(grown > 1.8 && grown < 2.2, qPrintable(QString::number(grown)));
    mono.EndDialog(IDCANCEL);
    twice.EndDialog(IDCANCEL);
}

// The rectangles are x, y, width and height in dialog units, not pixels. IDOK names a different
// button in each of the three templates, so a row is identified by template and control id
// together.
void DialogLayerTest::controlsAreWhereTheTemplateSays_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QString>("text");

    // A '&' marks the access key, as in the template.
    QTest::newRow("Exit") << IDD_MAIN_DIALOG << IDC_EXIT << QRect(54, 148, 106, 14) << "E&xit";
    QTest::newRow("Encode / Decode") << IDD_MAIN_DIALOG << IDOK << QRect(54, 121, 106, 14)
                                     << "&Encode / Decode";
    QTest::newRow("Browse Directory")
        << IDD_MAIN_DIALOG << IDC_BROWSE << QRect(54, 94, 106, 14) << "&Browse Directory";
    QTest::newRow("password field") << IDD_MAIN_DIALOG << IDC_PASSWORD << QRect(44, 69, 126, 13) << "";
    QTest::newRow("path label") << IDD_MAIN_DIALOG << IDC_PATH << QRect(17, 18, 181, 28) << "Static";
    QTest::newRow("notice OK") << IDD_READY << IDOK << QRect(39, 49, 50, 14) << "&OK";
    QTest::newRow("About OK") << IDD_ABOUTBOX << IDOK << QRect(168, 17, 32, 25) << "&OK";
}

// Works out the pixel rectangle from the template units independently of the layer and compares it
// with the real widget. The window's fixed size is checked by the same arithmetic.
void DialogLayerTest::controlsAreWhereTheTemplateSays()
{
    QFETCH(int, templateId);
    QFETCH(int, id);
    QFETCH(QRect, units);
    QFETCH(QString, text);

    CDialog dlg(templateId);
    const DialogUnits &du = QtWindow(dlg)->Units();
    // Without a title bar the dialog draws its own frame around the area.
    const int frame = (dlg.Template().style & DialogStyle::Caption) ? 0 : 2;
    // A horizontal unit is a quarter of the base width, and adding 2 before dividing by 4 rounds
    // to the nearest pixel, halves upwards. With a base width of 7, 54 units are 378 quarters, or
    // 94.5, which gives 380 / 4 = 95.
    auto across = [&](int u) { return (u * du.baseX() + 2) / 4; };
    // A vertical unit is an eighth of the base height, so half the divisor is 4. With a base
    // height of 15, 148 units give (2220 + 4) / 8 = 278.
    auto down = [&](int u) { return (u * du.baseY() + 4) / 8; };

    QWidget *control = QtWidget(dlg.GetDlgItem(id));
    QVERIFY(control);
    // Position and size are converted separately, so the right edge is not the converted sum. At a
    // base width of 7, x 54 gives 95 and width 106 gives 186, together 281, while 160 units
    // converted at once would give 280.
    QCOMPARE(control->geometry(),
        QRect(
            across(units.x()) + frame, down(units.y()) + frame, across(units.width()), down(units.height())));
    QCOMPARE(QString::fromStdString(dlg.GetDlgItemText(id)), text);
    // The frame lies on both sides of the area, so it counts twice: 4 extra pixels each way
    // without a title bar, none with one.
    const QSize area(across(dlg.Template().cx) + 2 * frame, down(dlg.Template().cy) + 2 * frame);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(QtWindow(dlg)->minimumSize(), area);
    QCOMPARE(QtWindow(dlg)->maximumSize(), area);
}

void DialogLayerTest::groupBoxesLetClicksThrough()
{
    CDialog dlg(IDD_MAIN_DIALOG);
    for (int id : { IDC_EXIT, IDOK, IDC_BROWSE, IDC_PASSWORD }) {
        QWidget *control = QtWidget(dlg.GetDlgItem(id));
        // childAt names the topmost child that takes the mouse at a point. A group box lying over
        // the control and accepting clicks would be returned in the control's place.
        QCOMPARE(QtWindow(dlg)->childAt(control->geometry().center()), control);
    }
}

void DialogLayerTest::tabOrderIsTemplateOrder()
{
    CDialog dlg(IDD_MAIN_DIALOG);
    dlg.Create();
    // QApplication::focusWidget() is null while none of the program's windows is active, so the
    // test waits for activation before it reads the focus.
    QVERIFY(QTest::qWaitForWindowActive(QtWindow(dlg)));
    // Without a handler of its own the first tab stop takes the focus.
    const QList<QWidget *> expected { QtWidget(dlg.GetDlgItem(IDC_EXIT)), QtWidget(dlg.GetDlgItem(IDOK)),
        QtWidget(dlg.GetDlgItem(IDC_BROWSE)), QtWidget(dlg.GetDlgItem(IDC_PASSWORD)),
        QtWidget(dlg.GetDlgItem(IDC_EXIT)) };
    QCOMPARE(QApplication::focusWidget(), expected.first());
    // Starts at 1 because the initial focus has just been checked. The list names the Exit button
    // at both ends, so the fourth Tab has to wrap round from the password field.
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // The key goes to whichever widget has the focus now, so each step builds on the one
        // before. A wrong stop ends the test at the comparison below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected[i]);
    }
    dlg.EndDialog(IDCANCEL);
}

// A plain QDialog::exec() returns as soon as its window is hidden. The layer's run must go on
// until EndDialog, which is shown here by hiding the window in mid-run and bringing it back.
void DialogLayerTest::modalRunSurvivesHiding()
{
    CDialog dlg(IDD_READY);
    bool stillRunningWhileHidden = false;
    // The timers are set before DoModal because that call blocks, and its loop is what fires them.
    // The window as context object cancels a timer if the window is destroyed first, so the
    // captured references cannot dangle.
    QTimer::singleShot(0, QtWindow(dlg), [&] { QtWindow(dlg)->hide(); });
    // Needs a running event loop. If hiding had ended the run, DoModal would have returned before
    // this fired, and the flag would still be false.
    QTimer::singleShot(100, QtWindow(dlg), [&] {
        stillRunningWhileHidden = !QtWindow(dlg)->isVisible();
        QtWindow(dlg)->show();
        // The odd result shows that DoModal hands back exactly the value given to EndDialog.
        QTimer::singleShot(50, QtWindow(dlg), [&] { dlg.EndDialog(42); });
    });
    QCOMPARE(dlg.DoModal(), 42);
    QVERIFY(stillRunningWhileHidden);
    // Ending the run hides the window again, although it was shown a second time meanwhile.
    QVERIFY(!QtWindow(dlg)->isVisible());
}

void DialogLayerTest::sizeChangesAreReported()
{
    CDialog dlg(IDD_MAIN_DIALOG);
    // The spy is connected before Create, so a signal sent while the window first appears would
    // count too. The count of 1 after minimizing therefore also shows that merely opening reports
    // nothing.
    QSignalSpy sized(QtWindow(dlg), &DialogWindow::sized);
    dlg.Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(dlg)));
    QtWindow(dlg)->showMinimized();
    // The state change is confirmed by the window system some time after the call, so the count is
    // polled. Each report carries the new state as its first argument.
    QTRY_COMPARE(sized.size(), 1);
    QCOMPARE(sized.at(0).at(0).value<Qt::WindowStates>(), Qt::WindowStates(Qt::WindowMinimized));
    QtWindow(dlg)->showNormal();
    QTRY_COMPARE(sized.size(), 2);
    QCOMPARE(sized.at(1).at(0).value<Qt::WindowStates>(), Qt::WindowStates(Qt::WindowNoState));
    dlg.EndDialog(IDCANCEL);
}

// The action numbers are the cases of the switch in runEndsBy.
void DialogLayerTest::runEndsBy_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << 0 << IDOK;
    QTest::newRow("Enter") << 1 << IDOK;
    QTest::newRow("Escape") << 2 << IDCANCEL;
    QTest::newRow("close box") << 3 << IDCANCEL;
}

void DialogLayerTest::runEndsBy()
{
    QFETCH(int, action);
    QFETCH(int, result);

    CDialog dlg(IDD_READY);
    // Fires inside DoModal's loop, once the run has begun. The locals captured by reference stay
    // alive because DoModal does not return before the dialog has ended.
    QTimer::singleShot(0, QtWindow(dlg), [&] {
        QWidget *ok = QtWidget(dlg.GetDlgItem(IDOK));
        switch (action) {
        case 0:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(ok, Qt::Key_Return);
            break;
        case 2:
            QTest::keyClick(ok, Qt::Key_Escape);
            break;
        case 3:
            QtWindow(dlg)->windowHandle()->close(); // what the window manager's close box does
            break;
        }
    });
    // -99 is no row's expected result, so a way of closing that does nothing shows up as a failed
    // comparison after ten seconds.
    QTimer::singleShot(10000, QtWindow(dlg), [&] { dlg.EndDialog(-99); }); // never hang
    QCOMPARE(dlg.DoModal(), result);
}

void DialogLayerTest::dispatchShowsFileErrors_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    // The failure's file name is worked into the sentence. An empty name, as in the next row,
    // turns into "an unnamed file".
    QTest::newRow("disk full, named") << int(FileCause::DiskFull) << "/some/folder/NetTemp.dat"
                                      << "Disk full while accessing /some/folder/NetTemp.dat.";
    QTest::newRow("access denied, unnamed") << int(FileCause::AccessDenied) << ""
                                            << "Access to an unnamed file was denied.";
}

// The path under test: the click calls OnOK, which throws, the layer catches the exception, asks
// the function set in initTestCase for a text and shows it in a box owned by the dialog.
void DialogLayerTest::dispatchShowsFileErrors()
{
    QFETCH(int, cause);
    QFETCH(QString, fileName);
    QFETCH(QString, message);

    FailingDialog dlg(static_cast<FileCause>(cause), fileName.toStdString());
    dlg.Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(dlg)));
    for (int press = 1; press <= 2; ++press) {
        // Must exist before the click, since the click does not return until the box has been
        // closed. A new watcher for each press starts with an empty record, so exactly one box is
        // expected each time.
        ModalWatcher watcher(ModalWatcher::ClickOk);
        QTest::mouseClick(QtWidget(dlg.GetDlgItem(IDOK)), Qt::LeftButton);
        QCOMPARE(watcher.seen().size(), std::size_t(1));
        const ModalSeen &box = watcher.seen().front();
        QCOMPARE(box.className, QStringLiteral("QMessageBox"));
        // The mark in front proves that the text came from the application's function. The box
        // does not make up a text of its own.
        QCOMPARE(box.texts, QStringList { kNamedMark + message });
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.caption, QCoreApplication::applicationName());
        QCOMPARE(box.owner, QtWindow(dlg));
        // The window stays open and takes the next press.
        QVERIFY(QtWindow(dlg)->isVisible());
        QCOMPARE(dlg.m_nTries, press);
    }
    // A failure the application does not name is not the user's to read:
    // it goes on out of the handler, and no box shows.
    ModalWatcher watcher(ModalWatcher::ClickOk);
    // std::logic_error gets nullopt from the failure text function. Dispatch is called directly
    // here so that the exception reaches this frame without crossing Qt's event delivery, which
    // does not support exceptions passing through.
    QVERIFY_THROWS_EXCEPTION(
        std::logic_error, dlg.Dispatch([] { throw std::logic_error("a fault of ours"); }));
    QVERIFY(watcher.seen().empty());
    QVERIFY(QtWindow(dlg)->isVisible());
    dlg.EndDialog(IDCANCEL);
}

void DialogLayerTest::messageBoxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::newRow("own message: exclamation") << int(MessageBox::Kind::Warning) << int(QMessageBox::Warning);
    QTest::newRow("file error: stop") << int(MessageBox::Kind::Stop) << int(QMessageBox::Critical);
}

void DialogLayerTest::messageBoxes()
{
    QFETCH(int, kind);
    QFETCH(int, icon);

    CDialog owner(IDD_MAIN_DIALOG);
    owner.Create();
    // Show blocks until the box closes, so the watcher that presses Enter has to be set up first.
    ModalWatcher watcher(ModalWatcher::PressEnter);
    // Plain text: a file name with markup in it is shown as it is.
    MessageBox::Show(QtWindow(owner), QStringLiteral("<b>a</b> & b"), static_cast<MessageBox::Kind>(kind));
    QCOMPARE(watcher.seen().size(), std::size_t(1));
    const ModalSeen &box = watcher.seen().front();
    QCOMPARE(box.texts, QStringList { QStringLiteral("<b>a</b> & b") });
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.caption, QCoreApplication::applicationName());
    QCOMPARE(box.owner, QtWindow(owner));
    owner.EndDialog(IDCANCEL);
}

// An answer set in advance makes Show return without opening a box and keep a record of what it
// would have shown. Tests of other parts can then run without a real window.
void DialogLayerTest::messageBoxTestHook()
{
    CDialog owner(IDD_READY);
    ModalWatcher watcher;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::Show(QtWindow(owner), QStringLiteral("answered"), MessageBox::Kind::Stop);
    // Gives a box that was merely queued the chance to appear before the test claims that there
    // was none.
    SettleEvents();
    QVERIFY(watcher.seen().empty());
    const auto record = MessageBox::takeLastAnswered();
    QVERIFY(record);
    QCOMPARE(record->text, QStringLiteral("answered"));
    QCOMPARE(record->icon, QMessageBox::Critical);
    QCOMPARE(record->owner, QtWindow(owner));
    // Taking the record also clears it, so a second take finds nothing and one test's answer
    // cannot be mistaken for another's.
    QVERIFY(!MessageBox::takeLastAnswered());
}

// The limit is 10 bytes throughout. Ten letters fill it, and eight leave room for two more bytes.
void DialogLayerTest::limitedEditRefusesPastTheLimit_data()
{
    QTest::addColumn<QString>("before"); // typed first
    QTest::addColumn<QString>("typed"); // then typed key by key, or
    QTest::addColumn<QString>("pasted"); // pasted with Ctrl+V
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("refusals");

    const QString ten(10, u'W');
    const QString eight(8, u'W');
    const QString ae = QString::fromUtf8("\xC3\xA4"); // two bytes
    QTest::newRow("up to the limit") << QString() << ten << QString() << ten << 0;
    QTest::newRow("keys past the limit are refused one by one")
        << QString() << ten + "xyz" << QString() << ten << 3;
    // Nine bytes and two make 11, so the character is refused as a whole. In the next row eight
    // and two make exactly 10, and it is taken.
    QTest::newRow("a two-byte character one byte past the limit")
        << QString(9, u'W') << ae << QString() << QString(9, u'W') << 1;
    QTest::newRow("a two-byte character at the end") << eight << ae << QString() << eight + ae << 0;
    QTest::newRow("a paste that fits") << eight << QString() << "ab" << eight + "ab" << 0;
    // Eight and three make 11. The paste is not shortened to "ab", and it counts as one refusal
    // however many characters it holds.
    QTest::newRow("a paste that does not fit is refused whole") << eight << QString() << "abc" << eight << 1;
    QTest::newRow("a long paste into an empty field")
        << QString() << QString() << QString(11, u'W') << QString() << 1;
}

// The limit counts bytes of the locale's encoding, not the width of the
// field: the field scrolls, and takes text much wider than itself.
void DialogLayerTest::limitedEditRefusesPastTheLimit()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    QFETCH(int, refusals);

    LimitedLineEdit edit;
    edit.setEchoMode(QLineEdit::Password);
    edit.SetLimitText(10);
    // Far narrower than ten letters W, so a limit that went by the visible width would refuse much
    // too early.
    edit.setFixedWidth(30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy refused(&edit, &LimitedLineEdit::refused);

    // Feeds the text in one UTF-16 unit at a time, which suits the rows here because none holds a
    // surrogate pair. ASCII goes in as key presses, and anything above as committed text.
    auto type = [&](const QString &text) {
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(&edit, c.toLatin1());
            } else {
                // What an input method or a keyboard layout commits.
                QInputMethodEvent commit;
                commit.setCommitString(c);
                QApplication::sendEvent(&edit, &commit);
            }
        }
    };
    type(before);
    // The first part has to go in whole. Otherwise the refusals counted at the end would not all
    // belong to the part under test.
    QCOMPARE(edit.text(), before);
    type(typed);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(edit.text(), after);
    QCOMPARE(refused.count(), refusals);

    // Room freed is room to type again.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, 'x');
    // Backspace removes a character, not a byte: after eight letters and the two-byte one it
    // leaves eight, and x makes nine. In an empty field it does nothing, and x is then the whole
    // text.
    QCOMPARE(edit.text(), after.isEmpty() ? QStringLiteral("x") : after.chopped(1) + u'x');
}

void DialogLayerTest::localBytesTakeWholeCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");

    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, four bytes
    // A limit of 0 means that there is no limit, not that nothing may pass.
    QTest::newRow("no limit") << QStringLiteral("abc") << 0 << QByteArray("abc") << true;
    QTest::newRow("cut at the limit") << QStringLiteral("abc") << 2 << QByteArray("ab") << false;
    QTest::newRow("a two-byte character that just fits")
        << QString::fromUtf8("a\xC3\xA4") << 3 << QByteArray("a\xC3\xA4") << true;
    QTest::newRow("a two-byte character one byte past")
        << QString::fromUtf8("\xC3\xA4") << 1 << QByteArray() << false;
    // After "a" three bytes are left and the next character needs four, so the cut comes there.
    // The "b" behind it would fit but is not taken: the result is always a leading part of the
    // text.
    QTest::newRow("a surrogate pair is not split") << "a" + grin + "b" << 4 << QByteArray("a") << false;
    // One and four bytes fill the limit of 5 exactly. The flag is still false because "b" is left
    // over.
    QTest::newRow("a surrogate pair taken whole")
        << "a" + grin + "b" << 5 << QByteArray("a\xF0\x9F\x98\x80") << false;
    QTest::newRow("empty") << QString() << 5 << QByteArray() << true;
}

// The bytes the program reads as the password (in the C.UTF-8 locale the
// tests run in; an 8-bit locale is tried through the main window).
void DialogLayerTest::localBytesTakeWholeCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);

    // Starts as the opposite of what is expected, so a call that leaves the flag untouched fails.
    bool gotWhole = !whole;
    QCOMPARE(LimitedLineEdit::LocalBytes(text, limit, &gotWhole), bytes);
    QCOMPARE(gotWhole, whole);
}

void DialogLayerTest::openFileDialog_data()
{
    QTest::addColumn<QString>("typed"); // empty: only cancel
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("a name that does not exist") << "missing.bin" << IDOK << "missing.bin";
    QTest::newRow("a file without a dot") << "README" << IDOK << "README";
    QTest::newRow("a file with dots") << "archive.tar.gz" << IDOK << "archive.tar.gz";
    // A pattern does not end the dialog. The test closes it with Escape afterwards, hence the
    // cancelled result.
    QTest::newRow("the initial *.* is a pattern") << "*.*" << IDCANCEL << "";
    QTest::newRow("another pattern") << "*.txt" << IDCANCEL << "";
    QTest::newRow("cancelled") << "" << IDCANCEL << "";
}

void DialogLayerTest::openFileDialog()
{
    QFETCH(QString, typed);
    QFETCH(int, result);
    QFETCH(QString, chosen);

    TempFolder folder;
    WriteFile(folder.file("README"), "no dot");
    WriteFile(folder.file("notes.txt"), "one dot");
    WriteFile(folder.file("archive.tar.gz"), "two dots");
    QVERIFY(QDir().mkdir(QString::fromStdString(folder.file("sub"))));
    // The working directory belongs to the whole process, so the old one is kept and put back
    // before the temporary folder goes away.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.path()));

    CDialog owner(IDD_MAIN_DIALOG);
    owner.Create();
    QStringList listed;
    QStringList listedAfterPattern;
    QString filter;
    QString initialName;
    bool stayedOpen = false;
    // Runs while DoModal is blocked and just collects what it sees. The comparisons come after the
    // directory is restored and the owner ended, because a failed one leaves the function at once.
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // Whatever fails in here, the dialog is closed, so the test goes on.
        [&] {
            dialog->setDirectory(QString::fromStdString(folder.path()));
            // Qt reads a folder in the background, so the names arrive after setDirectory has
            // returned. Four entries are expected: three files and the subfolder.
            QTRY_COMPARE(ListedNames(dialog).size(), 4);
            listed = ListedNames(dialog);
            filter = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText();
            QLineEdit *name = NameField(dialog);
            initialName = name->text();
            if (typed.isEmpty())
                return;
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, typed);
            QTest::keyClick(name, Qt::Key_Return);
            // A name that is accepted closes the dialog during the Return key. If the dialog is
            // still visible, it took the text as a filter, and the short wait lets the list catch
            // up.
            if (dialog->isVisible()) {
                stayedOpen = true;
                QTest::qWait(200);
                listedAfterPattern = ListedNames(dialog);
            }
        }();
        if (dialog->isVisible())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });

    OpenFileDialog dialog(
        QtWindow(owner), QStringLiteral("*.*"), QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
    const int answer = dialog.DoModal();
    QDir::setCurrent(previous);
    owner.EndDialog(IDCANCEL);

    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QCOMPARE(watcher.seen().front().owner, QtWindow(owner));
    // Every file, with or without a dot in its name, and the folder.
    QCOMPARE(listed, (QStringList { "README", "archive.tar.gz", "notes.txt", "sub" }));
    QCOMPARE(filter, QStringLiteral("All files (*.*)"));
    QCOMPARE(initialName, QStringLiteral("*.*"));
    QCOMPARE(answer, result);
    if (result == IDOK) {
        // The name is kept as typed: "README" gains no extension, and "archive.tar.gz" keeps both
        // of its dots.
        QCOMPARE(dialog.GetFileName(), chosen);
        QCOMPARE(dialog.GetPathName(), QString::fromStdString(folder.file(chosen.toStdString())));
    } else if (typed.contains(u'*')) {
        QVERIFY(stayedOpen);
        // Filtering by name leaves folders in the list, so "sub" stays beside "notes.txt". With
        // "*.*" nothing drops out, not even "README", which has no dot.
        if (typed == QLatin1String("*.txt"))
            QCOMPARE(listedAfterPattern, (QStringList { "notes.txt", "sub" }));
        else
            QCOMPARE(listedAfterPattern, listed);
    }
}

void DialogLayerTest::openFileDialogSeam()
{
    ModalWatcher watcher;
    // The name set in advance answers the next DoModal without a window, so neither an owner nor
    // an existing file is needed. The file name is the part after the last slash.
    OpenFileDialog::setNextFileName(QStringLiteral("/a/b/c.d"));
    OpenFileDialog chosen(nullptr, "*.*", "All files (*.*)", "*.*");
    QCOMPARE(chosen.DoModal(), IDOK);
    QCOMPARE(chosen.GetPathName(), QStringLiteral("/a/b/c.d"));
    QCOMPARE(chosen.GetFileName(), QStringLiteral("c.d"));

    OpenFileDialog::setNextCancel();
    OpenFileDialog cancelled(nullptr, "*.*", "All files (*.*)", "*.*");
    QCOMPARE(cancelled.DoModal(), IDCANCEL);
    QVERIFY(watcher.seen().empty());
}

void DialogLayerTest::f1AsksForTheHelpFile_data()
{
    QTest::addColumn<bool>("inMessageBox");
    QTest::newRow("in a dialog") << false;
    QTest::newRow("in a message box") << true;
}

void DialogLayerTest::f1AsksForTheHelpFile()
{
    QFETCH(bool, inMessageBox);

    HelpRecorder recorder;
    // Sends requests to open a file: URL to the recorder's open slot instead of the desktop, so no
    // help viewer starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    CDialog dlg(IDD_MAIN_DIALOG);
    dlg.Create();
    QVERIFY(QTest::qWaitForWindowActive(QtWindow(dlg)));
    if (inMessageBox) {
        ModalWatcher watcher([](QWidget *box) {
            // F1 goes in while the box is still open. Enter has to follow, as Show would otherwise
            // never return.
            QTest::keyClick(box, Qt::Key_F1);
            ModalWatcher::PressEnter(box);
        });
        MessageBox::Show(QtWindow(dlg), QStringLiteral("help?"), MessageBox::Kind::Warning);
        QCOMPARE(watcher.seen().size(), std::size_t(1));
    } else {
        QTest::keyClick(QtWidget(dlg.GetDlgItem(IDC_PASSWORD)), Qt::Key_F1);
    }
    // Taken out before the comparison, which may return early, and before the recorder that the
    // handler points to is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    dlg.EndDialog(IDCANCEL);

    const QString expected
        = QCoreApplication::applicationDirPath() + u'/' + QString::fromStdString(ApplicationName()) + ".HLP";
    QCOMPARE(recorder.opened, QList<QUrl> { QUrl::fromLocalFile(expected) });
}

void DialogLayerTest::versionRecordGoesToQt()
{
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.1"));
    QCOMPARE(QCoreApplication::applicationName(), QString::fromStdString(ApplicationName()));
    QCOMPARE(QCoreApplication::organizationName(), QString());
}

// Wayland's app id must name the desktop entry the build installs, or the
// desktop cannot match the window to its launcher and icon.
void DialogLayerTest::appIdIsTheDesktopEntrys()
{
    const QFileInfo entry(QStringLiteral(BRINDLEWICK_DESKTOP_ENTRY));
    QVERIFY2(entry.exists(), qPrintable(entry.filePath()));
    // completeBaseName drops just the last suffix, so "invalid.example.brindlewick.desktop" keeps
    // its dots. baseName would stop at the first dot and give "invalid".
    QCOMPARE(QGuiApplication::desktopFileName(), entry.completeBaseName());
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("invalid.example.brindlewick"));
}

// With a German locale Qt's own dialogs speak German; the texts the program
// gives them stay as they are.
void DialogLayerTest::qtTextsInTheUsersLanguage()
{
    // The default locale must be changed before the translations are loaded. The guard below keeps
    // the same order when it goes back to the C locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LoadQtTranslations();
    const auto restore = qScopeGuard([] {
        QLocale::setDefault(QLocale::c());
        LoadQtTranslations();
    });

    CDialog owner(IDD_MAIN_DIALOG);
    owner.Create();
    QString lookIn;
    QStringList buttons;
    QString filter;
    // A part that is not found leaves its variable empty, and the comparisons below then fail on
    // it. The ampersands are stripped because they mark access keys and are no part of the word.
    ModalWatcher watcher([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel")))
                lookIn = label->text();
            if (auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))) {
                for (QAbstractButton *button : box->buttons())
                    buttons << button->text().remove(u'&');
            }
            if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                filter = types->currentText();
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    OpenFileDialog dialog(
        QtWindow(owner), QStringLiteral("*.*"), QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
    QCOMPARE(dialog.DoModal(), IDCANCEL);
    owner.EndDialog(IDCANCEL);

    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QCOMPARE(watcher.seen().front().caption, QStringLiteral("Öffnen"));
    QCOMPARE(lookIn, QStringLiteral("Suchen in:"));
    // The order of buttons in a button box depends on the desktop's style, so both sides are
    // compared sorted.
    buttons.sort();
    QCOMPARE(buttons, (QStringList { QStringLiteral("Abbrechen"), QStringLiteral("Öffnen") }));
    QCOMPARE(filter, QStringLiteral("All files (*.*)"));
    QCOMPARE(QString::fromStdString(owner.GetDlgItemText(IDC_BROWSE)), QStringLiteral("&Browse Directory"));
}

QTEST_MAIN(DialogLayerTest)
#include "DialogLayerTest.moc"
