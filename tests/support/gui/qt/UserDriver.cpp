// The user's side on Qt: key and mouse events through QTest, the boxes found
// by ModalWatcher, and a fake notification area in place of the desktop's
// (Qt's offscreen platform has none).
#include "tests/support/gui/UserDriver.h"

#include "settings/SettingsPlace.h"
#include "tests/support/gui/ModalWatcher.h"
#include "tests/support/gui/UserInput.h"
#include "tests/window/FakeNotifyArea.h"
#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"
#include "window/qt/DialogWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString FromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

BoxIcon IconOf(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::NoIcon:
        return BoxIcon::None;
    case QMessageBox::Warning:
        return BoxIcon::Warning;
    case QMessageBox::Critical:
        return BoxIcon::Stop;
    case QMessageBox::Information:
        return BoxIcon::Information;
    case QMessageBox::Question:
        return BoxIcon::Question;
    }
    return BoxIcon::Other;
}

// Keys for ASCII; what an input method commits for anything else, as a
// keyboard gives it.
void TypeInto(QWidget *field, const QString &text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at].unicode() < 0x80) {
            QTest::keyClicks(field, QString(text[at]));
            continue;
        }
        // A character outside the BMP is one commit of its two halves.
        const qsizetype units = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        QInputMethodEvent commit;
        commit.setCommitString(text.mid(at, units));
        QApplication::sendEvent(field, &commit);
        at += units - 1;
    }
}

} // namespace

struct UserDriver::Backend {
    std::optional<FakeNotifyAreaScope> area;
};

UserDriver::UserDriver()
    : m_pBackend(std::make_unique<Backend>())
{
}

UserDriver::~UserDriver()
{
    Close();
}

void UserDriver::UseSettingsFolder(const std::string &folder)
{
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder));
}

std::string UserDriver::SettingsFile(const std::string &folder)
{
    return folder + ApplicationName() + ".INI";
}

void UserDriver::Opening()
{
    m_pBackend->area.emplace();
}

void UserDriver::Shown()
{
    if (!QTest::qWaitForWindowActive(QtWindow(*m_pDlg)))
        ADD_FAILURE() << "the main window did not become active";
    Settle();
}

void UserDriver::Gone()
{
    m_pBackend->area.reset();
}

void UserDriver::Type(int id, const std::string &text)
{
    QWidget *field = QtWidget(m_pDlg->GetDlgItem(id));
    QTest::mouseClick(field, Qt::LeftButton);
    TypeInto(field, FromUtf8(text));
    Settle();
}

void UserDriver::Click(int id)
{
    QTest::mouseClick(QtWidget(m_pDlg->GetDlgItem(id)), Qt::LeftButton);
    Settle();
}

void UserDriver::PressEnter()
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : QtWindow(*m_pDlg), Qt::Key_Return);
    Settle();
}

void UserDriver::PressEscape()
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : QtWindow(*m_pDlg), Qt::Key_Escape);
    Settle();
}

bool UserDriver::ChooseWindowMenuItem(const std::string &text)
{
    // The window menu is the window's context menu here: Shift+F10 opens it.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : QtWindow(*m_pDlg), Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = OpenedMenu();
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        if (action->text() == FromUtf8(text) && action->isEnabled()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            Settle();
            return true;
        }
    }
    menu->close();
    Settle();
    return false;
}

void UserDriver::CloseBox()
{
    // What the window manager's close box does.
    QtWindow(*m_pDlg)->windowHandle()->close();
    Settle();
}

void UserDriver::DropFiles(const std::vector<std::string> &paths)
{
    QList<QUrl> urls;
    // The bytes of each name percent-encoded, as a file manager sends
    // them: a name that is not UTF-8 stays itself.
    for (const std::string &path : paths)
        urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
    QMimeData data;
    data.setUrls(urls);
    Drag(QtWindow(*m_pDlg), data, Qt::CopyAction | Qt::MoveAction);
    Settle();
}

void UserDriver::Minimize()
{
    // As the title bar's button: the state comes from the window system.
    QtWindow(*m_pDlg)->windowHandle()->setWindowStates(Qt::WindowMinimized);
    Settle();
}

bool UserDriver::ClickTrayIcon()
{
    if (!m_pBackend->area || !m_pBackend->area->area.Mouse(TrayMouse::LeftClick))
        return false;
    Settle();
    return true;
}

std::string UserDriver::Text(int id) const
{
    QWidget *widget = QtWidget(m_pDlg->GetDlgItem(id));
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return ToUtf8(edit->text());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return ToUtf8(button->text());
    return m_pDlg->GetDlgItemText(id);
}

bool UserDriver::IsEnabled(int id) const
{
    return QtWidget(m_pDlg->GetDlgItem(id))->isEnabled();
}

bool UserDriver::IsShown() const
{
    return QtWindow(*m_pDlg)->isVisible();
}

bool UserDriver::IsMinimized() const
{
    return QtWindow(*m_pDlg)->isMinimized();
}

bool UserDriver::HasTrayIcon() const
{
    return m_pBackend->area && m_pBackend->area->area.icons.size() == 1;
}

void UserDriver::Settle()
{
    SettleEvents();
}

// --- Boxes -----------------------------------------------------------------

struct BoxWatch::Backend {
    std::vector<BoxSeen> seen;
    std::unique_ptr<ModalWatcher> watcher;
};

BoxWatch::BoxWatch(UserDriver &driver, BoxAnswer answer)
    : m_pBackend(std::make_unique<Backend>())
{
    DialogWindow *main = QtWindow(driver.Window());
    m_pBackend->watcher = std::make_unique<ModalWatcher>([this, main, answer](QWidget *modal) {
        BoxSeen seen;
        seen.caption = ToUtf8(modal->windowTitle());
        seen.ownedByMain = modal->parentWidget() && modal->parentWidget()->window() == main;
        seen.mainBlocked = QApplication::activeModalWidget() == modal;
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen.kind = BoxKind::Message;
            seen.texts.push_back(ToUtf8(box->text()));
            seen.icon = IconOf(box->icon());
        } else {
            if (auto *dialog = qobject_cast<DialogWindow *>(modal)) {
                seen.kind = BoxKind::Dialog;
                seen.templateId = dialog->Dialog().Template().id;
            } else if (fileDialog) {
                seen.kind = BoxKind::FileDialog;
            }
            if (!fileDialog) {
                for (QLabel *label : modal->findChildren<QLabel *>()) {
                    if (!label->text().isEmpty())
                        seen.texts.push_back(ToUtf8(label->text()));
                }
            }
        }
        m_pBackend->seen.push_back(seen);

        switch (answer.how) {
        case BoxAnswer::ClickOk:
            ModalWatcher::ClickOk(modal);
            break;
        case BoxAnswer::Enter:
            ModalWatcher::PressEnter(modal);
            break;
        case BoxAnswer::Escape:
            ModalWatcher::PressEscape(modal);
            break;
        case BoxAnswer::Path:
            if (auto *name = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                name && fileDialog) {
                // To the file's folder, then its name typed (a whole path
                // typed makes the dialog change folders as it reads them,
                // when it will), and Open once the dialog has the file.
                const QString wanted = FromUtf8(answer.path);
                const QFileInfo file(wanted);
                fileDialog->setDirectory(file.absolutePath());
                SettleEvents();
                // The name completer's list comes up once the folder has
                // been read, and would take the keys.
                name->setCompleter(nullptr);
                name->selectAll();
                TypeInto(name, file.fileName());
                if (!QTest::qWaitFor([&] { return fileDialog->selectedFiles().value(0) == wanted; }))
                    ADD_FAILURE() << "the open-file dialog did not take " << answer.path;
                auto *buttons = modal->findChild<QDialogButtonBox *>();
                if (QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr)
                    QTest::mouseClick(open, Qt::LeftButton);
            }
            break;
        }
    });
}

BoxWatch::~BoxWatch() = default;

const std::vector<BoxSeen> &BoxWatch::Seen() const
{
    return m_pBackend->seen;
}

// --- The program's start ---------------------------------------------------

int main(int argc, char **argv)
{
    // The window system first, then what CWinApp::Run gives it.
    QApplication app(argc, argv);
    theApp.InitApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
