#include "CCipherDlg.h"

#include "CReadyDlg.h"
#include "MessageBox.h"
#include "OpenFileDialog.h"
#include "Resources.h"
#include "resource.h"

#include <QFile>
#include <QPushButton>
#include <QStringEncoder>

#include <string.h>

namespace {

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
    // Message map, in the order of the original table. The window menu
    // (WM_SYSCOMMAND) comes with the About box, the size message (WM_SIZE,
    // CDialog::sized) and WM_TRAYNOTIFY with the tray icon. No window system
    // here asks for a drag icon: OnQueryDragIcon has no message to answer.
    connect(qobject_cast<QPushButton *>(GetDlgItem(IDC_EXIT)), &QPushButton::clicked, this,
        Handler(&CCipherDlg::OnExit));
    connect(qobject_cast<QPushButton *>(GetDlgItem(IDC_BROWSE)), &QPushButton::clicked, this,
        Handler(&CCipherDlg::OnBrowse));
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
        SetDlgItemText(IDC_PATH, QFile::decodeName(QByteArray::fromStdString(m_selection.m_strPath)));

    if (m_selection.m_strPath.empty())
        GetDlgItem(IDOK)->setEnabled(false);

    // The window menu gets its About item here, with the About box.

    setWindowIcon(m_hIcon);

    m_keys.SetUp();

    GotoDlgCtrl(GetDlgItem(IDC_PASSWORD));
    return false;
}

void CCipherDlg::OnBrowse()
{
    OpenFileDialog dialog(
        this, QStringLiteral("*.*"), QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
    if (dialog.DoModal() != IDOK)
        return;

    m_selection.SetSelection(QFile::encodeName(dialog.GetPathName()).toStdString(),
        QFile::encodeName(dialog.GetFileName()).toStdString());
    GetDlgItem(IDOK)->setEnabled(true);
    SetDlgItemText(IDC_PATH, dialog.GetPathName());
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
        if (TransformFile(m_selection.m_strPath, m_selection.m_strFolder, m_keys.m_key, *this)
            != TransformResult::Replaced)
            return;
    }
    CReadyDlg ready(this);
    ready.DoModal();
}

void CCipherDlg::OnExit()
{
    DestroyWindow();
}

QIcon CCipherDlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

void CCipherDlg::ReportRefusal(TransformRefusal refusal)
{
    MessageBox::Show(this, QString::fromUtf8(TransformRefusalMessage(refusal)), MessageBox::Kind::Warning);
}

// The password goes in as the bytes of the user's locale encoding, at most
// KEY_SIZE - 1 of them, and only whole characters: a character whose bytes
// would not all fit is left out with everything after it.
void CCipherDlg::ReadPassword(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::System);
    QByteArray bytes;
    bytes.reserve(KEY_SIZE);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray character = encoder.encode(QStringView(text).mid(i, units));
        const bool fits = bytes.size() + character.size() <= static_cast<qsizetype>(KEY_SIZE - 1);
        if (fits)
            bytes.append(character);
        Wipe(character);
        if (!fits)
            break;
        i += units;
    }
    m_keys.SetPassword(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    Wipe(bytes);
}
