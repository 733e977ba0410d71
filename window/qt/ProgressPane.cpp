#include "window/qt/ProgressPane.h"

#include "l10n/Translate.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/KeyChord.h"
#include "window/qt/TextDirection.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 260; // pixels of the text column

} // namespace

ProgressPane::ProgressPane(
    ProgressWindow &window, QWidget *owner, const QString &fileName, const QString &text)
    : QDialog(owner)
    , m_window(window)
    , m_pName(new QLabel(this))
    , m_pBar(new QProgressBar(this))
    , m_pBytes(new QLabel(this))
    , m_pCancel(new QPushButton(QString::fromUtf8(Tr("&Cancel")), this))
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
    m_pBar->setRange(0, ProgressWindow::kBarRange);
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

    SetBar(0, text);
    CentreOn(owner);

    connect(m_pCancel, &QPushButton::clicked, this, &ProgressPane::reject);
}

ProgressPane::~ProgressPane() = default;

// Placed before it shows, so that it opens in place: Qt's own guess is off
// where the window manager has not framed the owner yet. The progress
// window's frame is taken to be as wide as the owner's.
void ProgressPane::CentreOn(const QWidget *owner)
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

void ProgressPane::SetBar(int permille, const QString &text)
{
    m_pBar->setValue(permille);
    m_pBytes->setText(text);
}

void ProgressPane::keyPressEvent(QKeyEvent *event)
{
    if (IsCharacterChord(event)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressPane::reject()
{
    m_window.m_bCancelled = true;
}

// --- ProgressWindow on Qt ------------------------------------------------

ProgressWindow::ProgressWindow(const CDialog &owner, std::string_view fileName, std::string_view text)
    : m_pPane(std::make_unique<ProgressPane>(*this, QtWindow(owner),
        QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())),
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))))
{
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::SetBar(int permille, std::string_view text)
{
    m_pPane->SetBar(permille, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ProgressWindow::ShowWindow(bool show)
{
    if (show) {
        StampClassName(m_pPane.get(), typeid(*this));
        m_pPane->show();
    } else {
        m_pPane->hide();
    }
}
