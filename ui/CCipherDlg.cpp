#include "ui/CCipherDlg.h"

#include "files/FileError.h"
#include "files/PathParts.h"
#include "files/SecretWipe.h"
#include "l10n/Translate.h"
#include "res/resource.h"
#include "ui/CAboutDlg.h"
#include "ui/CReadyDlg.h"
#include "ui/DropTarget.h"
#include "ui/TransformWatch.h"
#include "window/CFileDialog.h"
#include "window/CMenu.h"
#include "window/ShowMessageBox.h"

#include <algorithm>
#include <utility>

namespace {

// Overwrites a copy of the password before its memory is given back.
void Wipe(std::string &bytes)
{
    if (!bytes.empty())
        WipeSecret(bytes.data(), bytes.size());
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

// Sets a flag for as long as it lives.
class FlagWhile {
public:
    explicit FlagWhile(bool &flag)
        : m_flag(flag)
        , m_before(std::exchange(flag, true))
    {
    }
    ~FlagWhile() { m_flag = m_before; }
    FlagWhile(const FlagWhile &) = delete;
    FlagWhile &operator=(const FlagWhile &) = delete;

private:
    bool &m_flag;
    bool m_before;
};

} // namespace

CCipherDlg::CCipherDlg()
    : CDialog(IDD_MAIN_DIALOG)
    , m_hIcon(Icon::Load(IDR_MAINFRAME))
{
    // The file layer's failures end a command with their message; the
    // window stays for the next one.
    SetFailureText(&CCipherDlg::FileFailureText);
    DragAcceptFiles();
}

CCipherDlg::~CCipherDlg()
{
    m_keys.WipeSecrets();
}

// The message map, in the order of the original table: WM_SYSCOMMAND,
// WM_PAINT and WM_QUERYDRAGICON (no window system here asks for either),
// IDC_EXIT, WM_SIZE, IDC_BROWSE, the tray's message and WM_DROPFILES each
// reach their own handler.
void CCipherDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_EXIT:
        OnExit();
        break;
    case IDC_BROWSE:
        OnBrowse();
        break;
    default:
        CDialog::OnCommand(id);
        break;
    }
}

bool CCipherDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    m_selection.LoadSelection();
    if (!m_selection.m_strPath.empty())
        ShowPath(m_selection.m_strPath);
    else
        GetDlgItem(IDC_PATH).SetAccessibleName(Tr("No file chosen"));

    if (m_selection.m_strPath.empty())
        GetDlgItem(IDOK).EnableWindow(false);

    // The About item in the window menu; Size and Maximize grayed.
    if (CMenu pSysMenu = GetSystemMenu()) {
        const std::string strAboutMenu = LoadStringResource(IDS_ABOUTBOX);
        if (!strAboutMenu.empty()) {
            pSysMenu.AppendMenu(MF_SEPARATOR);
            pSysMenu.AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
            pSysMenu.EnableMenuItem(2, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
            pSysMenu.EnableMenuItem(4, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
        }
    }

    SetIcon(m_hIcon);

    m_keys.SetUp();
    // The field takes what the key can hold: the command line takes the
    // same bytes, so the same password gives the same key in both.
    GetDlgItem(IDC_PASSWORD).SetLimitText(KEY_SIZE - 1);

    GotoDlgCtrl(GetDlgItem(IDC_PASSWORD));
    return false;
}

void CCipherDlg::OnSysCommand(unsigned nID)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID);
    }
}

void CCipherDlg::OnBrowse()
{
    CFileDialog dialog(this, "*.*", Tr("All files (*.*)"), "*.*");
    // Where the last file was chosen, as the user will look there first.
    dialog.SetInitialDir(m_selection.m_strFolder);
    if (dialog.DoModal() != IDOK)
        return;
    Choose(dialog.GetPathName());
}

bool CCipherDlg::CanDropFiles(const std::vector<std::string> &paths) const
{
    return !CDropTarget::DroppableFile(paths).empty();
}

// A file dropped on the window is chosen exactly as "Browse Directory" does;
// its name is the one of the file the path leads to.
void CCipherDlg::OnDropFiles(const std::vector<std::string> &paths)
{
    const std::string path = CDropTarget::DroppableFile(paths);
    if (!path.empty())
        Choose(path);
}

// A file named on the command line ("Open With") too.
void CCipherDlg::OnOpenFile(const std::string &path)
{
    Dispatch([&] { Choose(path); });
}

void CCipherDlg::Choose(const std::string &path)
{
    // The file the kernel finds at path: the transform refuses a link, so a
    // link is taken as the file it leads to. A file not there, or a link
    // that leads nowhere, is kept by its own name in its real folder, and
    // the transform reports it.
    const std::string chosen = FinalTarget(path);
    m_selection.SetSelection(chosen, BaseNameOf(chosen));
    GetDlgItem(IDOK).EnableWindow(true);
    ShowPath(chosen);
}

void CCipherDlg::ShowPath(const std::string &path)
{
    const std::string text = FileNameText(path);
    SetDlgItemText(IDC_PATH, text);
    // "Static" would mean nothing to a screen reader's user.
    GetDlgItem(IDC_PATH).SetAccessibleName(Fill(Tr("Chosen file: %1"), { text }));
    ShowWholePathAside(text);
}

// A path too long for the label is cut in its middle there; the whole of
// it is in the tooltip and told to screen readers.
void CCipherDlg::ShowWholePathAside(const std::string &text)
{
    CWnd label = GetDlgItem(IDC_PATH);
    label.SetShowsPath(true);
    label.SetToolTip(text);
    label.SetAccessibleDescription(text);
}

void CCipherDlg::OnOK()
{
    {
        WipeOnExit wipe(m_keys);
        // The password goes in as the bytes of the locale's character set,
        // at most KEY_SIZE - 1 of them, and only whole characters. The field
        // takes no more than that; were it to, a character whose bytes would
        // not all fit would be left out with everything after it.
        std::string password = GetDlgItem(IDC_PASSWORD).GetLocalText(KEY_SIZE - 1);
        m_keys.SetPassword(password);
        SetDlgItemText(IDC_PASSWORD, {}); // whatever happens next
        Wipe(password); // the field has let go of the text: this is its last copy
        m_keys.DeriveKey();
        // Minimizing meanwhile does not hide the window into the tray: it
        // goes there once the transform is over.
        const FlagWhile transforming(m_bTransforming);
        const TrayWhenDone tray(*this);
        // Answers the desktop between buffers, drops input to this window and,
        // after half a second, shows the progress window; closed at the end of
        // this block, before the notice or an error box.
        CTransformWatch watch(*this, FileNameText(m_selection.m_strName));
        m_leftovers.clear();
        if (TransformFile(m_selection.m_strPath, m_selection.m_strFolder, m_keys.m_key, *this, &watch)
            != TransformResult::Replaced)
            return; // Refused: already reported. Cancelled: no notice, no box.
    }
    // Done all the same: what could not be removed is told before the notice.
    for (const std::string &text : std::exchange(m_leftovers, {}))
        ShowMessageBox(this, LocaleText(text), MessageKind::Warning);
    CReadyDlg ready(this);
    ready.DoModal();
}

// A window minimized while the transform ran goes into the tray as soon as
// it is over, before the notice or a message box shows: without a taskbar
// nothing else would bring it back.
CCipherDlg::TrayWhenDone::~TrayWhenDone()
{
    CWnd window = m_dlg.GetSafeWnd();
    if (window.IsIconic() && window.IsWindowVisible() && m_dlg.TrayNotify(true))
        window.ShowWindow(SW_HIDE);
}

void CCipherDlg::OnExit()
{
    DestroyWindow();
}

Icon CCipherDlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

bool CCipherDlg::TrayNotify(bool add)
{
    if (!add) {
        DeleteTrayIcon();
        return true;
    }
    return AddTrayIcon(m_hIcon, Tr("Brindlewick v1.0"));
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
        TrayNotify(false);
        GetSafeWnd().ShowWindow(SW_SHOW);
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
    const std::vector<CWnd> boxes = BoxesOver();
    const bool boxesCanHide
        = std::all_of(boxes.begin(), boxes.end(), [](const CWnd &box) { return box.IsDialogWindow(); });
    if (boxesCanHide && TrayNotify(true)) {
        for (CWnd box : boxes) {
            box.ShowWindow(SW_HIDE);
            m_boxesInTray.insert(m_boxesInTray.begin(), box);
        }
        GetSafeWnd().ShowWindow(SW_HIDE);
    } else if (!boxes.empty()) {
        SendSysCommand(SC_RESTORE);
        BringToFront();
    }
}

// The boxes that went into the tray with the window, bottom first, each as
// it was before the desktop minimized it. A box that ended meanwhile is no
// longer over the window.
void CCipherDlg::ShowBoxesAgain()
{
    const std::vector<CWnd> hidden = std::exchange(m_boxesInTray, {});
    for (CWnd box : hidden) {
        if (box.IsWindow())
            box.ShowWindow(SW_RESTORE);
    }
}

// The window in the foreground, and a box open on it above it with the
// input: the box was minimized with the window.
void CCipherDlg::BringToFront()
{
    GetSafeWnd().SetForegroundWindow();
    const std::vector<CWnd> boxes = BoxesOver();
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
        CWnd wnd = *box;
        if (wnd.IsIconic())
            wnd.ShowWindow(SW_RESTORE);
        wnd.SetForegroundWindow();
    }
}

void CCipherDlg::OnTrayNotify()
{
    CWnd window = GetSafeWnd();
    window.ShowWindow(SW_SHOW);
    TrayNotify(false);
    window.SetForegroundWindow();
    SendSysCommand(SC_RESTORE);
    ShowBoxesAgain();
    BringToFront();
}

void CCipherDlg::ReportLeftover(const Leftover &leftover)
{
    m_leftovers.push_back(LeftoverText(leftover));
}

void CCipherDlg::ReportRefusal(TransformRefusal refusal)
{
    ShowMessageBox(this, TransformRefusalMessage(refusal), MessageKind::Warning);
}

std::optional<std::string> CCipherDlg::FileFailureText(const std::exception &failure)
{
    if (const auto *e = dynamic_cast<const FileException *>(&failure))
        return LocaleText(e->message());
    return std::nullopt;
}
