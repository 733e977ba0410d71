#include "ui/ProgressDlg.h"
#include "l10n/Translate.h"

#include "window/KeyChord.h"
#include "window/TextDirection.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 260; // pixels of the text column
constexpr int kBarRange = 1000; // bar steps; files may be longer than an int

QString DataSize(std::uint64_t bytes)
{
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeIecFormat);
}

} // namespace

CProgressDlg::CProgressDlg(QWidget *owner, const QString &fileName)
    : QDialog(owner)
    , m_pName(new QLabel(this))
    , m_pBar(new QProgressBar(this))
    , m_pBytes(new QLabel(this))
    , m_pCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    KeepLeftToRight(this);
    // A title and a close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    // A long name is shortened in the middle, so that its extension shows.
    m_pName->setObjectName(QStringLiteral("fileName"));
    m_pName->setText(m_pName->fontMetrics().elidedText(fileName, Qt::ElideMiddle, kWidth));
    m_pName->setToolTip(fileName);
    m_pName->setFixedWidth(kWidth);

    // Named for screen readers: the window by its title, the bar by the file.
    setAccessibleName(windowTitle());
    m_pBar->setAccessibleName(QString::fromUtf8(Tr("Progress of %1")).arg(fileName));
    m_pBar->setRange(0, kBarRange);
    m_pBar->setValue(0);

    m_pBytes->setObjectName(QStringLiteral("bytes"));

    // Enter must not stop the transform by accident: only a click, Space on
    // the focused button or Escape does.
    m_pCancel->setAutoDefault(false);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_pBytes, 1);
    buttonRow->addWidget(m_pCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pName);
    layout->addWidget(m_pBar);
    layout->addLayout(buttonRow);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetProgress(0, 0);
    CentreOn(owner);

    connect(m_pCancel, &QPushButton::clicked, this, &CProgressDlg::reject);
}

CProgressDlg::~CProgressDlg() = default;

// Placed before it shows, so that it opens in place: Qt's own guess is off
// where the window manager has not framed the owner yet. The progress
// window's frame is taken to be as wide as the owner's.
void CProgressDlg::CentreOn(const QWidget *owner)
{
    adjustSize();
    const QWidget *window = owner->window();
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(),
        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    QRect frame(QPoint(), size().grownBy(margins));
    frame.moveCenter(outer.center());
    if (const QScreen *screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(
            std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
        frame.moveTop(
            std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    }
    move(frame.topLeft());
}

void CProgressDlg::SetProgress(std::uint64_t done, std::uint64_t total)
{
    m_pBar->setValue(total ? static_cast<int>(done * kBarRange / total) : 0);
    m_pBytes->setText(QString::fromUtf8(Tr("%1 of %2")).arg(DataSize(done), DataSize(total)));
}

void CProgressDlg::keyPressEvent(QKeyEvent *event)
{
    if (IsCharacterChord(event)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressDlg::reject()
{
    m_bCancelled = true;
}
