#include "window/qt/OpenFileDialog.h"

#include "window/CFileDialog.h"
#include "window/FileFilter.h"
#include "window/WinConstants.h"
#include "window/qt/DialogWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

std::optional<std::optional<QString>> OpenFileDialog::s_nextAnswer;

namespace {

bool IsPattern(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// QFileDialog with the name field's wildcards read as a pattern.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget *owner, QString filterName)
        : QFileDialog(owner)
        , m_filterName(std::move(filterName))
    {
    }

    void SetPattern(const QString &pattern)
    {
        // The shown name stays ours; the pattern in the last parentheses is
        // the one QFileDialog matches (the details are hidden).
        setNameFilter(m_filterName + QStringLiteral(" (") + OpenFileDialog::QtPattern(pattern) + u')');
    }

    void accept() override
    {
        // A desktop's own dialog has closed by now and reads its name field
        // itself: only Qt's own is kept open for a pattern. Qt keeps this
        // object off the screen while a desktop's dialog stands in for it.
        if (testAttribute(Qt::WA_DontShowOnScreen)) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            const QFileInfo chosen(files.first());
            if (!chosen.exists() && IsPattern(chosen.fileName())) {
                SetPattern(chosen.fileName());
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_filterName;
};

// Qt's file dialog keeps the folders browsed, its history and its layout in
// the user's QtProject.conf, even on Cancel; the program stores nothing but
// the chosen file. The user's Qt settings are sent where no file can be
// made: QSettings then keeps what it is given in memory, for the run. The
// program itself keeps no QSettings.
void KeepQtSettingsInMemory()
{
    static const bool done = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    (void)done;
}

// Qt's own dialog opens at its layout's size, which does not grow with the
// font as its lists and the folder box need: at a large desktop font the
// columns and the folder's path come out cut. It opens at a size counted in
// the font's characters and lines instead, within the screen, with each
// column as wide as its title.
void FitToFont(QFileDialog &dialog, QWidget *owner)
{
    const QFontMetrics fm(dialog.font());
    QSize size = dialog.sizeHint().expandedTo(QSize(fm.averageCharWidth() * 90, fm.lineSpacing() * 26));
    if (QScreen *screen = owner ? owner->screen() : dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
    if (auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = tree->header();
        const QFontMetrics headerFm(header->font());
        for (int i = 0; i < header->count(); ++i) {
            const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
            const int needed = headerFm.horizontalAdvance(title) + 4 * headerFm.averageCharWidth();
            header->resizeSection(i, std::max(header->sectionSize(i), i == 0 ? needed * 3 : needed));
        }
    }
}

} // namespace

OpenFileDialog::OpenFileDialog(QWidget *owner, QString initialName, QString filterName, QString filterPattern)
    : m_pOwner(owner)
    , m_strInitialName(std::move(initialName))
    , m_strFilterName(std::move(filterName))
    , m_strFilterPattern(std::move(filterPattern))
{
}

int OpenFileDialog::DoModal()
{
    if (s_nextAnswer) {
        const std::optional<QString> answer = *std::exchange(s_nextAnswer, std::nullopt);
        if (!answer)
            return IDCANCEL;
        m_strPathName = *answer;
        m_strFileName = QFileInfo(*answer).fileName();
        return IDOK;
    }

    KeepQtSettingsInMemory();
    FileDialog dialog(m_pOwner, m_strFilterName);
    // The desktop's own dialog where its platform theme or portal offers
    // one, with the user's bookmarks and recent files; Qt's own elsewhere.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Qt's own dialog titles itself; a desktop's takes the title from here.
    dialog.setWindowTitle(QCoreApplication::translate("QFileDialog", "Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.SetPattern(m_strFilterPattern);
    if (!m_strInitialDir.isEmpty() && QFileInfo(m_strInitialDir).isDir())
        dialog.setDirectory(m_strInitialDir);
    dialog.selectFile(m_strInitialName);
    FitToFont(dialog, m_pOwner);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_strPathName = dialog.selectedFiles().first();
    m_strFileName = QFileInfo(m_strPathName).fileName();
    return IDOK;
}

void OpenFileDialog::setNextFileName(const QString &path)
{
    s_nextAnswer = std::optional<QString>(path);
}

void OpenFileDialog::setNextCancel()
{
    s_nextAnswer = std::optional<QString>();
}

QString OpenFileDialog::QtPattern(const QString &pattern)
{
    // QFileDialog reads "*.*" as asking for a dot.
    const FileFilter filter = ParseFileFilter({}, pattern.toStdString());
    return QString::fromStdString(PatternList(filter, " ", "*"));
}

// --- CFileDialog on Qt ---------------------------------------------------

namespace {

QString FromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

int CFileDialog::DoModal()
{
    OpenFileDialog dialog(m_pOwner ? QtWindow(*m_pOwner) : nullptr, FromUtf8(m_strInitialName),
        FromUtf8(m_strFilterName), FromUtf8(m_strFilterPattern));
    if (!m_strInitialDir.empty())
        dialog.SetInitialDir(QFile::decodeName(QByteArray::fromStdString(m_strInitialDir)));
    const int result = dialog.DoModal();
    if (result == IDOK)
        m_strPathName = QFile::encodeName(dialog.GetPathName()).toStdString();
    return result;
}

void CFileDialog::SetNextFileName(const std::string &path)
{
    OpenFileDialog::setNextFileName(QFile::decodeName(QByteArray::fromStdString(path)));
}

void CFileDialog::SetNextCancel()
{
    OpenFileDialog::setNextCancel();
}
