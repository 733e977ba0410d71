// F1 as a user meets it: the help file beside the program when there is
// one, else the user manual, installed two folders up as the package puts
// it (in the build folder, where the build copies it). The desktop's opener
// is caught with a URL handler; nothing is opened.
#include "res/resource.h"
#include "settings/FileSelection.h"
#include "tests/support/gui/HelpRecorder.h"
#include "ui/CCipherApp.h"
#include "window/CDialog.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/MessageBox.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <optional>

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void f1_data();
    void f1();
};

void HelpTest::initTestCase()
{
    theApp.InitApplication();
}

void HelpTest::f1_data()
{
    QTest::addColumn<bool>("helpFile");
    QTest::addColumn<bool>("opener"); // else nothing on the desktop opens it
    QTest::newRow("no help file: the manual") << false << true;
    QTest::newRow("a help file beside the program") << true << true;
    QTest::newRow("nothing to open the manual with: a box names it") << false << false;
}

void HelpTest::f1()
{
    QFETCH(bool, helpFile);
    QFETCH(bool, opener);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString hlp = folder + u'/' + QString::fromStdString(ApplicationName()) + QStringLiteral(".HLP");
    const QString manual = QDir::cleanPath(folder + QStringLiteral("/../share/doc/brindlewick/manual.html"));
    QFile manualFile(manual);
    QVERIFY2(manualFile.open(QIODevice::ReadOnly), qPrintable(manual));
    QVERIFY(manualFile.readAll().contains("<title>Brindlewick"));
    QFile::remove(hlp);
    if (helpFile) {
        QFile file(hlp);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    HelpRecorder recorder;
    // The offscreen platform opens nothing: without the handler F1 finds
    // no program, as on a desktop without xdg-open.
    if (opener)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    else
        MessageBox::setNextAnswer(QMessageBox::Ok);
    CDialog dlg(IDD_MAIN_DIALOG);
    dlg.Create();
    QVERIFY(QTest::qWaitForWindowActive(QtWindow(dlg)));
    QTest::keyClick(QtWidget(dlg.GetDlgItem(IDC_PASSWORD)), Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    dlg.EndDialog(IDCANCEL);
    QFile::remove(hlp);

    const std::optional<MessageBox::Record> box = MessageBox::takeLastAnswered();
    if (opener) {
        QCOMPARE(recorder.opened, QList<QUrl> { QUrl::fromLocalFile(helpFile ? hlp : manual) });
        QVERIFY(!box);
    } else {
        QVERIFY(recorder.opened.isEmpty());
        QVERIFY(box);
        QCOMPARE(box->owner, QtWindow(dlg));
        QVERIFY2(box->text.endsWith(QStringLiteral("The manual is ") + manual), qPrintable(box->text));
        QVERIFY(box->text.contains(QStringLiteral("xdg-utils")));
        QCOMPARE(box->icon, QMessageBox::Warning);
    }
}

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
