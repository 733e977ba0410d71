// Qt's own file dialog as the program opens it: it stores nothing about the
// user's folders, and at a large desktop font it opens big enough for the
// folder's path and its columns' titles.
#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ModalWatcher.h"
#include "window/CDialog.h"
#include "window/CWinApp.h"
#include "window/qt/Application.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/OpenFileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTreeView>

#include <memory>

// Runs the open-file dialog in a home directory of its own and looks at two things: which files
// the run leaves there, and whether the dialog is large enough for its contents at a large font.
// Each test opens the dialog with DoModal, which blocks, so a ModalWatcher set up beforehand
// drives and measures it. The temporary folders and the application object are shared by the tests
// and all their rows.
class FileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nothingOfTheFoldersIsStored_data();
    void nothingOfTheFoldersIsStored();
    void fitsALargeFont();

private:
    QStringList FilesInHome() const;

    // HOME and XDG_CONFIG_HOME of their own from the start, before Qt reads
    // where the user's settings go.
    std::unique_ptr<TempFolder> m_home;
    // Kept apart from the home directory, so the files that a test makes for the dialog to show
    // are not taken for something the dialog stored.
    std::unique_ptr<TempFolder> m_files;
    CWinApp m_app;
};

void FileDialogTest::initTestCase()
{
    m_home = std::make_unique<TempFolder>();
    m_files = std::make_unique<TempFolder>();
    // The environment has to be changed before InitApplication and the first dialog, as Qt works
    // out its settings paths from it. The configuration directory lies inside the home, so one
    // search of the home covers both.
    qputenv("HOME", QByteArray::fromStdString(m_home->path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home->file("config")));
    m_app.InitApplication();
}

void FileDialogTest::cleanup()
{
    QTRY_VERIFY(VisibleWindows().isEmpty());
}

QStringList FileDialogTest::FilesInHome() const
{
    QStringList files;
    // Settings often sit in files whose names begin with a dot, so hidden entries are included.
    // Directories are not listed: an empty one does not count as something stored.
    QDirIterator it(QString::fromStdString(m_home->path()), QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The rows share one home directory, so the last one also runs after a file has been chosen, when
// there would be a folder worth remembering.
void FileDialogTest::nothingOfTheFoldersIsStored_data()
{
    QTest::addColumn<bool>("choose"); // else cancel
    QTest::newRow("Cancel") << false;
    QTest::newRow("a file chosen") << true;
    QTest::newRow("Cancel again") << false;
}

void FileDialogTest::nothingOfTheFoldersIsStored()
{
    QFETCH(bool, choose);
    const QString folder = QString::fromStdString(m_files->path()) + QStringLiteral("/private-folder");
    // mkpath also succeeds when the folder exists already, which it does from the second row on.
    QVERIFY(QDir().mkpath(folder));
    WriteFile((folder + QStringLiteral("/letter.txt")).toStdString(), "text");

    CDialog owner(IDD_MAIN_DIALOG);
    owner.Create();
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (dialog && choose) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("letter.txt"));
            QTest::keyClick(name, Qt::Key_Return);
        }
        // A chosen file has closed the dialog by now. Escape is for the cancelling rows, and for a
        // choice that was not accepted, so that DoModal returns in any case.
        if (modal->isVisible())
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    OpenFileDialog dialog(
        QtWindow(owner), QStringLiteral("*.*"), QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
    dialog.SetInitialDir(folder);
    const int answer = dialog.DoModal();
    owner.EndDialog(IDCANCEL);
    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QCOMPARE(answer, choose ? IDOK : IDCANCEL);
    if (choose)
        QCOMPARE(dialog.GetPathName(), folder + QStringLiteral("/letter.txt"));
    // Checked after DoModal has returned, because QFileDialog writes its settings when it is
    // destroyed.
    QCOMPARE(FilesInHome(), QStringList());
}

// 18 points, as a desktop set large: the folder's path shows whole in the
// folder box and no column title is cut.
void FileDialogTest::fitsALargeFont()
{
    const QFont before = QApplication::font();
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPointSize(18);
    QApplication::setFont(large);

    const QString folder = QString::fromStdString(m_files->path()) + QStringLiteral("/Documents/2026");
    QVERIFY(QDir().mkpath(folder));
    CDialog owner(IDD_MAIN_DIALOG);
    owner.Create();
    QString path;
    QString shownPath;
    QStringList cutTitles;
    QRect geometry;
    ModalWatcher watcher([&](QWidget *modal) {
        // Measured with the window's frame, since title bar and borders have to fit on the screen
        // as well.
        geometry = modal->frameGeometry();
        if (auto *combo = modal->findChild<QComboBox *>(QStringLiteral("lookInCombo"))) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // An editable box lays out its text field differently, so the option must say which
            // kind it is before the style is asked for the field's rectangle.
            option.editable = combo->isEditable();
            const QRect field = combo->style()->subControlRect(
                QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            path = combo->currentText();
            // elidedText gives the text back unchanged if it fits the width, and otherwise puts
            // dots in the middle. Equality with the full path therefore means that nothing is cut.
            shownPath = combo->fontMetrics().elidedText(path, Qt::ElideMiddle, field.width());
        }
        if (auto *tree = modal->findChild<QTreeView *>(QStringLiteral("treeView"))) {
            const QHeaderView *header = tree->header();
            for (int i = 0; i < header->count(); ++i) {
                const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
                // Hidden columns are passed over. For the others the section must be at least as
                // wide as its title in the header's own font.
                if (!header->isSectionHidden(i)
                    && header->sectionSize(i) < header->fontMetrics().horizontalAdvance(title))
                    cutTitles << title;
            }
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    OpenFileDialog dialog(
        QtWindow(owner), QStringLiteral("*.*"), QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
    dialog.SetInitialDir(folder);
    dialog.DoModal();
    owner.EndDialog(IDCANCEL);
    // Put back before the comparisons, since a failed one would return and leave the large font in
    // force.
    QApplication::setFont(before);

    QCOMPARE(watcher.seen().size(), std::size_t(1));
    QCOMPARE(path, folder);
    QCOMPARE(shownPath, path);
    QVERIFY2(cutTitles.isEmpty(), qPrintable(cutTitles.join(u',')));
    QVERIFY(QtWindow(owner)->screen()->availableGeometry().contains(geometry));
}

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
