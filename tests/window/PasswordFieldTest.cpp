// What reaches the password field of a window built from the main template:
// only typed text. Key chords with Alt, Super or Ctrl type nothing, the
// buttons' access keys click them, and a paste, a drop or an input method's
// text that holds a control character is refused whole.
#include "res/resource.h"
#include "tests/support/gui/ModalWatcher.h"
#include "window/CDialog.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/LimitedLineEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The main template's window, shown and active, the focus in its password
// field, which holds "se" typed key by key.
struct MainWindowFixture {
    MainWindowFixture()
    {
        dlg->Create();
        field = qobject_cast<LimitedLineEdit *>(QtWidget(dlg->GetDlgItem(IDC_PASSWORD)));
        // As the program limits it: the bytes of the key.
        field->SetLimitText(63);
        dlg->GotoDlgCtrl(WndOf(field));
    }
    ~MainWindowFixture() { dlg->EndDialog(IDCANCEL); }

    bool Ready()
    {
        if (!field || !QTest::qWaitForWindowActive(QtWindow(*dlg)))
            return false;
        QTest::keyClicks(field, QStringLiteral("se"));
        return field->text() == QStringLiteral("se") && QApplication::focusWidget() == field;
    }

    std::unique_ptr<CDialog> dlg = std::make_unique<CDialog>(IDD_MAIN_DIALOG);
    LimitedLineEdit *field = nullptr;
};

enum class Way { CtrlV, ShiftInsert, Drop, InputMethod };

} // namespace
Q_DECLARE_METATYPE(Way)

class PasswordFieldTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void chordsTypeNothing_data();
    void chordsTypeNothing();
    void accessKeysClickTheirButton_data();
    void accessKeysClickTheirButton();
    void accessKeysAreUnderlinedAndDistinct_data();
    void accessKeysAreUnderlinedAndDistinct();
    void controlCharactersAreRefusedWhole_data();
    void controlCharactersAreRefusedWhole();
};

void PasswordFieldTest::cleanup()
{
    QTRY_VERIFY(VisibleWindows().isEmpty());
}

void PasswordFieldTest::chordsTypeNothing_data()
{
    QTest::addColumn<char>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("after"); // "se", the chord, then "t"
    QTest::addColumn<int>("beeps");

    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers meta = Qt::MetaModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Letters in no label, a letter of a label that is not its access key,
    // access keys' letters with Super or Ctrl, a digit.
    for (char key : { 'q', 'z', 'k', 's', '1' })
        QTest::addRow("Alt+%c", key) << key << alt << "set" << 1;
    QTest::newRow("Alt+Shift+Q") << 'Q' << (alt | Qt::ShiftModifier) << "set" << 1;
    for (char key : { 'q', 'b', 'e', 'x' })
        QTest::addRow("Super+%c", key) << key << meta << "set" << 1;
    QTest::newRow("Ctrl+q") << 'q' << ctrl << "set" << 1;
    QTest::newRow("Ctrl+Alt+q") << 'q' << (ctrl | alt) << "set" << 1;
    QTest::newRow("Super+Alt+q") << 'q' << (meta | alt) << "set" << 1;
    // The field's own keys still work.
    QTest::newRow("Ctrl+A selects all") << 'a' << ctrl << "t" << 0;
    QTest::newRow("Ctrl+Z undoes") << 'z' << ctrl << "t" << 0;
}

void PasswordFieldTest::chordsTypeNothing()
{
    QFETCH(char, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, after);
    QFETCH(int, beeps);

    MainWindowFixture w;
    QVERIFY(w.Ready());
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (int id : { IDC_EXIT, IDOK, IDC_BROWSE })
        clicks.push_back(std::make_unique<QSignalSpy>(
            qobject_cast<QPushButton *>(QtWidget(w.dlg->GetDlgItem(id))), &QPushButton::clicked));
    QSignalSpy refusedChords(QtWindow(*w.dlg), &DialogWindow::chordRefused);

    QTest::keyClick(w.field, key, modifiers);
    QTest::keyClick(w.field, 't');
    QCOMPARE(w.field->text(), after);
    QCOMPARE(refusedChords.count(), beeps);
    // An access key animates its click: give it the time to come.
    QTest::qWait(300);
    for (const auto &spy : clicks)
        QCOMPARE(spy->count(), 0);
    QVERIFY(QtWindow(*w.dlg)->isVisible());
}

void PasswordFieldTest::accessKeysClickTheirButton_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<char>("key");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("Alt+B: Browse Directory") << IDD_MAIN_DIALOG << 'b' << IDC_BROWSE << true;
    QTest::newRow("Alt+E: Encode / Decode") << IDD_MAIN_DIALOG << 'e' << IDOK << true;
    QTest::newRow("Alt+X: Exit") << IDD_MAIN_DIALOG << 'x' << IDC_EXIT << true;
    QTest::newRow("Alt+E with no file chosen beeps") << IDD_MAIN_DIALOG << 'e' << IDOK << false;
    QTest::newRow("Alt+O: the About box's OK") << IDD_ABOUTBOX << 'o' << IDOK << true;
    QTest::newRow("Alt+O: the notice's OK") << IDD_READY << 'o' << IDOK << true;
}

// From the password field where there is one, else from the focused button.
void PasswordFieldTest::accessKeysClickTheirButton()
{
    QFETCH(int, templateId);
    QFETCH(char, key);
    QFETCH(int, id);
    QFETCH(bool, enabled);

    CDialog dlg(templateId);
    auto *button = qobject_cast<QPushButton *>(QtWidget(dlg.GetDlgItem(id)));
    QVERIFY(button);
    button->setEnabled(enabled);
    dlg.Create();
    QVERIFY(QTest::qWaitForWindowActive(QtWindow(dlg)));
    auto *field = qobject_cast<QLineEdit *>(QtWidget(dlg.GetDlgItem(IDC_PASSWORD)));
    if (field) {
        dlg.GotoDlgCtrl(WndOf(field));
        QTest::keyClicks(field, QStringLiteral("se"));
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy refusedChords(QtWindow(dlg), &DialogWindow::chordRefused);

    QTest::keyClick(focus, key, Qt::AltModifier);
    if (enabled) {
        QVERIFY(clicked.wait(2000));
        QCOMPARE(refusedChords.count(), 0);
    } else {
        QTest::qWait(300);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(refusedChords.count(), 1);
    }
    if (field)
        QCOMPARE(field->text(), QStringLiteral("se"));
    dlg.EndDialog(IDCANCEL);
}

void PasswordFieldTest::accessKeysAreUnderlinedAndDistinct_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QStringList>("shown"); // each button's text, as the user reads it
    QTest::newRow("main window") << IDD_MAIN_DIALOG
                                 << QStringList { "Exit", "Encode / Decode", "Browse Directory" };
    QTest::newRow("About box") << IDD_ABOUTBOX << QStringList { "OK" };
    QTest::newRow("notice") << IDD_READY << QStringList { "OK" };
}

// Every button has an access key of its own, its text is shown as it was,
// and a screen reader hears it without the '&'.
void PasswordFieldTest::accessKeysAreUnderlinedAndDistinct()
{
    QFETCH(int, templateId);
    QFETCH(QStringList, shown);

    CDialog dlg(templateId);
    QStringList texts;
    QSet<int> keys;
    for (const ControlTemplate &c : dlg.Template().controls) {
        auto *button = qobject_cast<QPushButton *>(QtWidget(dlg.GetDlgItem(c.id)));
        if (!button)
            continue;
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        QVERIFY2(!key.isEmpty(), qPrintable(button->text()));
        QVERIFY2(!keys.contains(key[0].toCombined()), qPrintable(button->text()));
        keys.insert(key[0].toCombined());
        texts << QString(button->text()).remove(u'&');
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), texts.last());
    }
    QCOMPARE(texts, shown);
}

void PasswordFieldTest::controlCharactersAreRefusedWhole_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");

    const std::pair<const char *, Way> ways[] = {
        { "Ctrl+V", Way::CtrlV },
        { "Shift+Insert", Way::ShiftInsert },
        { "drop", Way::Drop },
        { "input method", Way::InputMethod },
    };
    const std::pair<const char *, QString> refused[] = {
        { "a line break", QStringLiteral("xyz\n") },
        { "CR LF", QStringLiteral("xyz\r\n") },
        { "a CR", QStringLiteral("xyz\r") },
        { "a tab", QStringLiteral("x\tyz") },
        { "a line break alone", QStringLiteral("\n") },
        { "ESC", QStringLiteral("x\x1by") },
        { "DEL", QStringLiteral("xy\x7f") },
        { "NEL (C1)", QString::fromUtf8("xy\xc2\x85") },
        { "CSI (C1)", QString::fromUtf8("\xc2\x9bxy") },
        { "a line separator", QString::fromUtf8("xy\xe2\x80\xa8") },
        { "a paragraph separator", QString::fromUtf8("xy\xe2\x80\xa9") },
    };
    const std::pair<const char *, QString> plain[] = {
        { "letters", QStringLiteral("xyz") },
        { "spaces and signs", QStringLiteral("x y-z!") },
        { "accented letters", QString::fromUtf8("x\xc3\xa4\xc3\xbc") },
    };
    for (const auto &[how, way] : ways) {
        for (const auto &[what, text] : refused)
            QTest::addRow("%s of %s: refused", how, what) << way << text << false;
        for (const auto &[what, text] : plain)
            QTest::addRow("%s of %s: taken", how, what) << way << text << true;
    }
}

// The command line reads one line of plain text: the field takes no text it
// could not be given.
void PasswordFieldTest::controlCharactersAreRefusedWhole()
{
    QFETCH(Way, way);
    QFETCH(QString, text);
    QFETCH(bool, taken);

    MainWindowFixture w;
    QVERIFY(w.Ready());
    QSignalSpy refused(w.field, &LimitedLineEdit::refused);

    switch (way) {
    case Way::CtrlV:
        QApplication::clipboard()->setText(text);
        QTest::keyClick(w.field, Qt::Key_V, Qt::ControlModifier);
        break;
    case Way::ShiftInsert:
        QApplication::clipboard()->setText(text);
        QTest::keyClick(w.field, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case Way::Drop: {
        QMimeData data;
        data.setText(text);
        const QPoint at = w.field->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.field, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.field, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.field, &drop);
        break;
    }
    case Way::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(w.field, &commit);
        break;
    }
    }
    QCOMPARE(w.field->text(), taken ? QStringLiteral("se") + text : QStringLiteral("se"));
    QCOMPARE(refused.count(), taken ? 0 : 1);

    // Refused or not, the field goes on taking keys.
    QTest::keyClick(w.field, 't');
    QCOMPARE(w.field->text(), (taken ? QStringLiteral("se") + text : QStringLiteral("se")) + u't');
}

QTEST_MAIN(PasswordFieldTest)
#include "PasswordFieldTest.moc"
