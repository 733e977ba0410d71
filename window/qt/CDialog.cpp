#include "window/qt/CDialog.h"

#include "l10n/Translate.h"
#include "window/qt/KeyChord.h"
#include "window/qt/LimitedLineEdit.h"
#include "window/qt/MessageBox.h"
#include "window/qt/Resources.h"
#include "window/qt/SecretField.h"
#include "window/qt/StaticText.h"
#include "window/qt/TextDirection.h"
#include "window/VersionRecord.h"
#include "window/WinConstants.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <qdrawutil.h>

#include <algorithm>
#include <stdexcept>

CDialog::FailureText CDialog::s_failureText;

namespace {

const DialogTemplate &TemplateOf(int id)
{
    const DialogTemplate *t = FindDialogTemplate(id);
    if (!t)
        throw std::logic_error("no dialog template " + std::to_string(id));
    return *t;
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::WindowFlags FlagsFor(unsigned style)
{
    using namespace DialogStyle;
    // An application window has a taskbar button of its own; a dialog is
    // kept above its owner.
    Qt::WindowFlags flags = (style & AppWindow) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint; // only the decorations asked for
    if (style & Caption)
        flags |= Qt::WindowTitleHint;
    else
        flags |= Qt::FramelessWindowHint;
    if (style & SysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & MinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

} // namespace

CDialog::CDialog(int templateId, QWidget *owner)
    : QDialog(owner)
    , m_template(TemplateOf(templateId))
    , m_units(DialogUnits::DialogFont(m_template.fontName, m_template.pointSize))
    , m_nFrame((m_template.style & DialogStyle::Caption) ? 0 : 2)
{
    setFont(DialogUnits::DialogFont(m_template.fontName, m_template.pointSize));
    KeepLeftToRight(this);
    setWindowFlags(FlagsFor(m_template.style));
    setWindowTitle(ToQString(TrText(m_template.caption)));
    if (owner)
        setWindowModality(Qt::ApplicationModal);
    // A modal frame is a fixed frame: the window cannot be resized.
    setFixedSize(
        m_units.ToPixelsX(m_template.cx) + 2 * m_nFrame, m_units.ToPixelsY(m_template.cy) + 2 * m_nFrame);
    CreateControls();

    if (auto *ok = qobject_cast<QPushButton *>(GetDlgItem(IDOK)))
        connect(ok, &QPushButton::clicked, this, [this] { Dispatch([this] { OnOK(); }); });
    if (auto *cancel = qobject_cast<QPushButton *>(GetDlgItem(IDCANCEL)))
        connect(cancel, &QPushButton::clicked, this, [this] { Dispatch([this] { OnCancel(); }); });
}

CDialog::~CDialog() = default;

void CDialog::CreateControls()
{
    QWidget *previousStop = nullptr;
    for (const ControlTemplate &c : m_template.controls) {
        const QString text = ToQString(TrText(c.text));
        QRect rect = m_units.ToPixels(c.x, c.y, c.cx, c.cy).translated(m_nFrame, m_nFrame);
        QWidget *control = nullptr;
        switch (c.kind) {
        case ControlClass::PushButton:
        case ControlClass::DefPushButton: {
            auto *button = new QPushButton(text, this);
            button->setDefault(c.kind == ControlClass::DefPushButton);
            button->setFocusPolicy(Qt::ClickFocus);
            control = button;
            break;
        }
        case ControlClass::LeftText: {
            control = new StaticText(text, this);
            // A label with room for one line only shows its text whole: the
            // desktop's font may run wider than the one the template was
            // measured with, and a wrapped word would fall out of sight.
            const QFontMetrics fm(font());
            if (rect.height() < 2 * fm.height()) {
                const QSize one = StaticText::OneLineSize(text, font());
                rect.setWidth(std::max(rect.width(), one.width()));
                rect.setHeight(std::max(rect.height(), one.height()));
            }
            break;
        }
        case ControlClass::GroupBox: {
            // Only a frame: what it frames lies under it and takes the mouse.
            auto *group = new QGroupBox(text, this);
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            group->setFocusPolicy(Qt::NoFocus);
            // A screen reader names a frame without a title after its window.
            if (text.isEmpty())
                group->setAccessibleName(WindowName());
            control = group;
            break;
        }
        case ControlClass::Edit: {
            auto *edit = new LimitedLineEdit(this);
            edit->setFrame(c.style & ControlStyle::Border);
            if (c.style & ControlStyle::Password) {
                edit->setEchoMode(QLineEdit::Password);
                KeepSecret(edit);
            }
            edit->setText(text);
            edit->setFocusPolicy(Qt::ClickFocus);
            control = edit;
            break;
        }
        case ControlClass::Icon: {
            // An icon control takes the size of the icon, not of the template.
            auto *icon = new QLabel(this);
            const QSize size(32, 32);
            // Drawn for the screen's pixels: at 200 % from the drawing, not
            // the 32 pixel picture scaled up.
            icon->setPixmap(LoadIcon(c.icon).pixmap(size, devicePixelRatioF()));
            icon->setAccessibleName(QString::fromUtf8(ProgramVersion().internalName));
            rect.setSize(size);
            control = icon;
            break;
        }
        }
        control->setGeometry(rect);
        if (c.style & ControlStyle::TabStop) {
            control->setFocusPolicy(Qt::StrongFocus);
            if (previousStop)
                setTabOrder(previousStop, control);
            previousStop = control;
        }
        m_controls.emplace_back(c.id, control);
    }
    for (const auto &[id, control] : m_controls) {
        if (qobject_cast<QGroupBox *>(control))
            control->lower();
    }
    // A label names its control for screen readers; it has no access key,
    // so nothing shows.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const ControlTemplate &c = m_template.controls[i];
        auto *label = qobject_cast<QLabel *>(m_controls[i].second);
        if (label && c.labelFor != 0)
            label->setBuddy(GetDlgItem(c.labelFor));
    }
}

QString CDialog::WindowName() const
{
    return m_template.caption.empty() ? QString::fromUtf8(ProgramVersion().internalName)
                                      : ToQString(TrText(m_template.caption));
}

QWidget *CDialog::GetDlgItem(int id) const
{
    if (id == IDC_STATIC)
        return nullptr;
    for (const auto &[controlId, control] : m_controls) {
        if (controlId == id)
            return control;
    }
    return nullptr;
}

QString CDialog::GetDlgItemText(int id) const
{
    QWidget *control = GetDlgItem(id);
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *button = qobject_cast<QPushButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    return {};
}

void CDialog::SetDlgItemText(int id, const QString &text)
{
    QWidget *control = GetDlgItem(id);
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *button = qobject_cast<QPushButton *>(control))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        group->setTitle(text);
}

void CDialog::GotoDlgCtrl(QWidget *control)
{
    if (control)
        control->setFocus(Qt::OtherFocusReason);
}

bool CDialog::OnInitDialog()
{
    return true;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

bool CDialog::InitDialog()
{
    m_bEnded = false;
    m_nResult = -1;
    bool focusFirst = true;
    Dispatch([&] { focusFirst = OnInitDialog(); });
    if (m_bEnded)
        return false;
    if (focusFirst) {
        for (const auto &[id, control] : m_controls) {
            if (control->focusPolicy() == Qt::StrongFocus && control->isEnabled()) {
                GotoDlgCtrl(control);
                break;
            }
        }
    }
    PlaceWindow();
    show();
    raise();
    activateWindow();
    return true;
}

int CDialog::DoModal()
{
    if (!InitDialog())
        return m_nResult;
    QEventLoop loop;
    m_pLoop = &loop;
    // Only EndDialog ends the run: hiding the window does not, and neither
    // does a stray exit of the loop.
    while (!m_bEnded)
        loop.exec(QEventLoop::DialogExec);
    m_pLoop = nullptr;
    hide();
    return m_nResult;
}

void CDialog::Create()
{
    InitDialog();
}

void CDialog::EndDialog(int result)
{
    m_nResult = result;
    m_bEnded = true;
    if (m_pLoop)
        m_pLoop->exit();
    else
        hide();
}

void CDialog::DestroyWindow()
{
    EndDialog(-1);
}

void CDialog::PlaceWindow()
{
    // Centred on the owner, or else in the work area of the screen.
    QRect area;
    if (QWidget *owner = parentWidget(); owner && owner->window()->isVisible())
        area = owner->window()->frameGeometry();
    else if (QScreen *s = owner ? owner->screen() : screen())
        area = s->availableGeometry();
    if (!area.isValid())
        return;
    // With the window created, the frame is counted where the platform
    // knows it already.
    create();
    const QSize frame = frameGeometry().size();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void CDialog::Dispatch(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        std::optional<QString> text;
        if (s_failureText)
            text = s_failureText(e);
        if (!text)
            throw;
        // The action is over; the window stays open for the next one.
        MessageBox::Show(this, *text, MessageBox::Kind::Stop);
    }
}

void CDialog::SetFailureText(FailureText failureText)
{
    s_failureText = std::move(failureText);
}

void CDialog::accept()
{
    Dispatch([this] { OnOK(); });
}

void CDialog::reject()
{
    // Escape, and the close box through closeEvent.
    Dispatch([this] { OnCancel(); });
}

void CDialog::done(int result)
{
    EndDialog(result);
}

void CDialog::closeEvent(QCloseEvent *event)
{
    // The window closes only through EndDialog; the close box asks for it.
    event->ignore();
    reject();
}

void CDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        emit sized(windowState());
}

void CDialog::keyPressEvent(QKeyEvent *event)
{
    // Here only when no control took it: no access key has that letter.
    if (IsCharacterChord(event)) {
        QApplication::beep();
        event->accept();
        emit chordRefused();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (m_nFrame > 0) {
        // Without a title bar the window manager draws no frame: draw the
        // raised edge of a dialog frame ourselves.
        QPainter painter(this);
        qDrawWinPanel(&painter, rect(), palette(), false);
    }
}
