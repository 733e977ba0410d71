#include "ui/CCipherDlg.h"

#include "files/FileError.h"
#include "files/PathParts.h"
#include "l10n/Translate.h"
#include "res/resource.h"
#include "ui/CAboutDlg.h"
#include "ui/CReadyDlg.h"
#include "ui/DropTarget.h"
#include "ui/TransformWatch.h"
#include "window/LimitedLineEdit.h"
#include "window/MessageBox.h"
#include "window/OpenFileDialog.h"
#include "window/Resources.h"
#include "window/StaticText.h"
#include "window/SystemMenu.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdio>
#include <string.h>
#include <utility>
#include <vector>

namespace {

// The modal boxes open over window, the top one first: each box is owned by
// the window below it.
std::vector<QWidget *> BoxesOver(QWidget *window)
{
    std::vector<QWidget *> boxes;
    for (QWidget *box = QApplication::activeModalWidget(); box && box != window;
         box = box->parentWidget() ? box->parentWidget()->window() : nullptr)
        boxes.push_back(box);
    return boxes;
}

// Overwrites a copy of the password before its memory is given back.
void Wipe(QString &text)
{
    if (!text.isEmpty())
        explicit_bzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void Wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

// The key areas hold the password and the key only during the action.
class WipeOnExit {
public:
    explicit WipeOnExit(KeyWorkspace &keys)
        : m_keys(keys)
    {
    }
    ~WipeOnExit() { m_keys.WipeSecrets(); }
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    KeyWorkspace &m_keys;
};

} // namespace

CCipherDlg::CCipherDlg(QWidget *parent)
    : CDialog(IDD_MAIN_DIALOG, parent)
    , m_hIcon(LoadIcon(IDR_MAINFRAME))
{
    // The file layer's failures end a command with their message; the
    // window stays for the next one.
    SetFailureText(&CCipherDlg::FileFailureText);
    // Message map, in the order of the original table. WM_SYSCOMMAND and
    // WM_TRAYNOTIFY come through event(). No window system here asks for a
    // drag icon: OnQueryDragIcon has no message to answer.
    connect(qobject_cast<QPushButton *>(GetDlgItem(IDC_EXIT)), &QPushButton::clicked, this,
        Handler(&CCipherDlg::OnExit));
    // The size message is queued: a minimize through QWidget::showMinimized()
    // shows the window again after its state change, so hiding must wait
    // until the change is over.
    connect(
        this, &CDialog::sized, this,
        [this] { Dispatch([this] { OnSize(SizeKind(windowState()), width(), height()); }); },
        Qt::QueuedConnection);
    connect(qobject_cast<QPushButton *>(GetDlgItem(IDC_BROWSE)), &QPushButton::clicked, this,
        Handler(&CCipherDlg::OnBrowse));
    connect(new CDropTarget(this), &CDropTarget::FileDropped, this, Handler(&CCipherDlg::OnDropFiles));
}

CCipherDlg::~CCipherDlg()
{
    m_keys.WipeSecrets();
}

bool CCipherDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    m_selection.LoadSelection();
    if (!m_selection.m_strPath.empty())
        ShowPath(QFile::decodeName(QByteArray::fromStdString(m_selection.m_strPath)));
    else
        GetDlgItem(IDC_PATH)->setAccessibleName(QString::fromUtf8(Tr("No file chosen")));

    if (m_selection.m_strPath.empty())
        GetDlgItem(IDOK)->setEnabled(false);

    // The About item in the window menu; Size and Maximize grayed.
    if (SystemMenu *pSysMenu = GetSystemMenu(this)) {
        const QString strAboutMenu = LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.isEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
            pSysMenu->EnableMenuItem(2, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
            pSysMenu->EnableMenuItem(4, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
        }
    }

    setWindowIcon(m_hIcon);

    m_keys.SetUp();
    // The field takes what the key can hold: the command line takes the
    // same bytes, so the same password gives the same key in both.
    if (auto *password = qobject_cast<LimitedLineEdit *>(GetDlgItem(IDC_PASSWORD)))
        password->SetLimitText(static_cast<qsizetype>(KEY_SIZE - 1));

    GotoDlgCtrl(GetDlgItem(IDC_PASSWORD));
    return false;
}

bool CCipherDlg::event(QEvent *event)
{
    if (event->type() != WindowMessage::EventType())
        return CDialog::event(event);
    auto *message = static_cast<WindowMessage *>(event);
    switch (message->message) {
    case WM_SYSCOMMAND:
        Dispatch([&] { OnSysCommand(static_cast<unsigned>(message->wParam), message->lParam); });
        return true;
    case WM_TRAYNOTIFY:
        Dispatch([&] { message->result = OnTrayNotify(message->wParam, message->lParam); });
        return true;
    }
    return CDialog::event(event);
}

void CCipherDlg::OnSysCommand(unsigned nID, LPARAM)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
    } else {
        DefaultSysCommand(this, nID);
    }
}

void CCipherDlg::OnBrowse()
{
    OpenFileDialog dialog(
        this, QStringLiteral("*.*"), QString::fromUtf8(Tr("All files (*.*)")), QStringLiteral("*.*"));
    // Where the last file was chosen, as the user will look there first.
    dialog.SetInitialDir(QFile::decodeName(QByteArray::fromStdString(m_selection.m_strFolder)));
    if (dialog.DoModal() != IDOK)
        return;
    Choose(QFile::encodeName(dialog.GetPathName()));
}

// A file dropped on the window is chosen exactly as "Browse Directory" does;
// its name is the one of the file the path leads to.
void CCipherDlg::OnDropFiles(const QByteArray &path, const QByteArray &)
{
    Choose(path);
}

// A file named on the command line ("Open With") too.
void CCipherDlg::OnOpenFile(const QByteArray &path)
{
    Dispatch([&] { Choose(path); });
}

void CCipherDlg::Choose(const QByteArray &path)
{
    // The file the kernel finds at path: the transform refuses a link, so a
    // link is taken as the file it leads to. A file not there, or a link
    // that leads nowhere, is kept by its own name in its real folder, and
    // the transform reports it.
    const std::string chosen = FinalTarget(path.toStdString());
    m_selection.SetSelection(chosen, BaseNameOf(chosen));
    GetDlgItem(IDOK)->setEnabled(true);
    ShowPath(QFile::decodeName(QByteArray::fromStdString(chosen)));
}

void CCipherDlg::ShowPath(const QString &path)
{
    SetDlgItemText(IDC_PATH, path);
    // "Static" would mean nothing to a screen reader's user.
    GetDlgItem(IDC_PATH)->setAccessibleName(QString::fromUtf8(Tr("Chosen file: %1")).arg(path));
    ShowWholePathAside(path);
}

// A path too long for the label is cut in its middle there; the whole of
// it is in the tooltip and told to screen readers.
void CCipherDlg::ShowWholePathAside(const QString &path)
{
    QWidget *label = GetDlgItem(IDC_PATH);
    if (auto *text = qobject_cast<StaticText *>(label))
        text->SetShowsPath(true);
    label->setToolTip(path);
    label->setAccessibleDescription(path);
}

void CCipherDlg::OnOK()
{
    {
        WipeOnExit wipe(m_keys);
        QString typed = GetDlgItemText(IDC_PASSWORD);
        ReadPassword(typed);
        SetDlgItemText(IDC_PASSWORD, QString()); // whatever happens next
        Wipe(typed); // the field has let go of the text: this is its last copy
        m_keys.DeriveKey();
        // Minimizing meanwhile does not hide the window into the tray: it
        // goes there once the transform is over.
        const QScopedValueRollback<bool> transforming(m_bTransforming, true);
        const TrayWhenDone tray(*this);
        // Answers the desktop between buffers, drops input to this window and,
        // after half a second, shows the progress window; closed at the end of
        // this block, before the notice or an error box.
        CTransformWatch watch(this, QFile::decodeName(QByteArray::fromStdString(m_selection.m_strName)));
        m_leftovers.clear();
        if (TransformFile(m_selection.m_strPath, m_selection.m_strFolder, m_keys.m_key, *this, &watch)
            != TransformResult::Replaced)
            return; // Refused: already reported. Cancelled: no notice, no box.
    }
    // Done all the same: what could not be removed is told before the notice.
    for (const std::string &text : std::exchange(m_leftovers, {}))
        MessageBox::Show(this, QString::fromLocal8Bit(text), MessageBox::Kind::Warning);
    CReadyDlg ready(this);
    ready.DoModal();
}

// A window minimized while the transform ran goes into the tray as soon as
// it is over, before the notice or a message box shows: without a taskbar
// nothing else would bring it back.
CCipherDlg::TrayWhenDone::~TrayWhenDone()
{
    if (m_dlg.isMinimized() && m_dlg.isVisible() && m_dlg.TrayNotify(NIM_ADD))
        m_dlg.hide();
}

void CCipherDlg::OnExit()
{
    DestroyWindow();
}

QIcon CCipherDlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

bool CCipherDlg::TrayNotify(unsigned action)
{
    m_nid.cbSize = NOTIFYICONDATA_V1_SIZE;
    m_nid.hWnd = this;
    m_nid.uID = 128;
    m_nid.uFlags = action == NIM_ADD ? NIF_MESSAGE | NIF_ICON | NIF_TIP : 0;
    m_nid.uCallbackMessage = WM_TRAYNOTIFY;
    m_nid.hIcon = m_hIcon;
    std::snprintf(m_nid.szTip, sizeof m_nid.szTip, "%s", Tr("Brindlewick v1.0"));
    return Shell_NotifyIcon(action, &m_nid);
}

void CCipherDlg::OnSize(unsigned nType, int, int)
{
    switch (nType) {
    case SIZE_MINIMIZED:
        // During a transform the window keeps its taskbar button, so the
        // progress window keeps its owner; it goes into the tray when the
        // transform is over.
        if (!m_bTransforming)
            IntoTheTray();
        break;
    case SIZE_MAXIMIZED:
        TrayNotify(NIM_DELETE);
        show();
        ShowBoxesAgain();
        BringToFront();
        break;
    default:
        BringToFront();
        break;
    }
}

// Without an icon to come back by, the window stays minimized in the
// taskbar. A modal box open on it keeps the mouse from every other window
// of the program, the icon's included, and a desktop minimizes the box
// with its owner: the boxes hide into the tray with the window and come
// back with it. A box that would end when hidden (a message box, the file
// dialog), or no icon while a box is open, leaves the window on the
// screen: on a desktop without a taskbar nothing else would bring it back.
void CCipherDlg::IntoTheTray()
{
    const std::vector<QWidget *> boxes = BoxesOver(this);
    const bool boxesCanHide = std::all_of(
        boxes.begin(), boxes.end(), [](QWidget *box) { return qobject_cast<CDialog *>(box) != nullptr; });
    if (boxesCanHide && TrayNotify(NIM_ADD)) {
        for (QWidget *box : boxes) {
            box->hide();
            m_boxesInTray.insert(m_boxesInTray.begin(), box);
        }
        hide();
    } else if (!boxes.empty()) {
        SendMessage(this, WM_SYSCOMMAND, SC_RESTORE, 0);
        BringToFront();
    }
}

// The boxes that went into the tray with the window, bottom first, each as
// it was before the desktop minimized it.
void CCipherDlg::ShowBoxesAgain()
{
    for (const QPointer<QWidget> &box : std::exchange(m_boxesInTray, {})) {
        if (!box)
            continue;
        box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
        box->show();
    }
}

// The window in the foreground, and a box open on it above it with the
// input: the box was minimized with the window.
void CCipherDlg::BringToFront()
{
    raise();
    activateWindow();
    const std::vector<QWidget *> boxes = BoxesOver(this);
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
        if ((*box)->isMinimized())
            (*box)->setWindowState((*box)->windowState() & ~Qt::WindowMinimized);
        (*box)->raise();
        (*box)->activateWindow();
    }
}

LRESULT CCipherDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if (static_cast<unsigned>(lParam) != WM_LBUTTONUP)
        return 0;
    show();
    TrayNotify(NIM_DELETE);
    show();
    raise();
    activateWindow();
    SendMessage(this, WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowBoxesAgain();
    BringToFront();
    return 0;
}

void CCipherDlg::ReportLeftover(const Leftover &leftover)
{
    m_leftovers.push_back(LeftoverText(leftover));
}

void CCipherDlg::ReportRefusal(TransformRefusal refusal)
{
    MessageBox::Show(this, QString::fromUtf8(TransformRefusalMessage(refusal)), MessageBox::Kind::Warning);
}

// The password goes in as the bytes of the locale's character set, at most
// KEY_SIZE - 1 of them, and only whole characters. The field takes no more
// than that; were it to, a character whose bytes would not all fit would be
// left out with everything after it.
void CCipherDlg::ReadPassword(const QString &text)
{
    QByteArray bytes = LimitedLineEdit::LocalBytes(text, static_cast<qsizetype>(KEY_SIZE - 1));
    m_keys.SetPassword(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    Wipe(bytes);
}

std::optional<QString> CCipherDlg::FileFailureText(const std::exception &failure)
{
    if (const auto *e = dynamic_cast<const FileException *>(&failure))
        return QString::fromLocal8Bit(e->message());
    return std::nullopt;
}
