#include "window/qt/DialogWindow.h"

#include "l10n/Translate.h"
#include "window/CMenu.h"
#include "window/VersionRecord.h"
#include "window/WinConstants.h"
#include "window/qt/Accessible.h"
#include "window/qt/KeyChord.h"
#include "window/qt/LimitedLineEdit.h"
#include "window/qt/NotifyArea.h"
#include "window/qt/NotifyAreaHost.h"
#include "window/qt/Resources.h"
#include "window/qt/SecretField.h"
#include "window/qt/StaticText.h"
#include "window/qt/SystemMenu.h"
#include "window/qt/TextDirection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <qdrawutil.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

namespace {

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// OnSize's kind of change for a window state.
unsigned SizeKind(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return SIZE_MINIMIZED;
    if (states & Qt::WindowMaximized)
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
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

DialogWindow::DialogWindow(CDialog &dlg, QWidget *owner)
    : QDialog(owner)
    , m_dlg(dlg)
    , m_template(dlg.Template())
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

    for (const auto &[id, control] : m_controls) {
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            connect(button, &QPushButton::clicked, this,
                [this, id = id] { m_dlg.Dispatch([this, id] { m_dlg.OnCommand(id); }); });
        }
    }
    // Queued: a minimize through QWidget::showMinimized() shows the window
    // again after its state change, so a handler that hides it must wait
    // until the change is over.
    connect(
        this, &DialogWindow::sized, this,
        [this] { m_dlg.Dispatch([this] { m_dlg.OnSize(SizeKind(windowState()), width(), height()); }); },
        Qt::QueuedConnection);
}

DialogWindow::~DialogWindow() = default;

void DialogWindow::CreateControls()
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
            label->setBuddy(Item(c.labelFor));
    }
}

QString DialogWindow::WindowName() const
{
    return m_template.caption.empty() ? QString::fromUtf8(ProgramVersion().internalName)
                                      : ToQString(TrText(m_template.caption));
}

QWidget *DialogWindow::Item(int id) const
{
    if (id == IDC_STATIC)
        return nullptr;
    for (const auto &[controlId, control] : m_controls) {
        if (controlId == id)
            return control;
    }
    return nullptr;
}

bool DialogWindow::InitDialog()
{
    m_bEnded = false;
    m_nResult = -1;
    bool focusFirst = true;
    m_dlg.Dispatch([&] { focusFirst = m_dlg.OnInitDialog(); });
    if (m_bEnded)
        return false;
    if (focusFirst) {
        for (const auto &[id, control] : m_controls) {
            if (control->focusPolicy() == Qt::StrongFocus && control->isEnabled()) {
                control->setFocus(Qt::OtherFocusReason);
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

int DialogWindow::DoModal()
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

void DialogWindow::Create()
{
    InitDialog();
}

void DialogWindow::EndDialog(int result)
{
    m_nResult = result;
    m_bEnded = true;
    if (m_pLoop)
        m_pLoop->exit();
    else
        hide();
}

void DialogWindow::PlaceWindow()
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

void DialogWindow::accept()
{
    m_dlg.Dispatch([this] { m_dlg.OnOK(); });
}

void DialogWindow::reject()
{
    // Escape, and the close box through closeEvent.
    m_dlg.Dispatch([this] { m_dlg.OnCancel(); });
}

void DialogWindow::done(int result)
{
    EndDialog(result);
}

void DialogWindow::closeEvent(QCloseEvent *event)
{
    // The window closes only through EndDialog; the close box asks for it.
    event->ignore();
    reject();
}

void DialogWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        emit sized(windowState());
}

void DialogWindow::keyPressEvent(QKeyEvent *event)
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

void DialogWindow::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (m_nFrame > 0) {
        // Without a title bar the window manager draws no frame: draw the
        // raised edge of a dialog frame ourselves.
        QPainter painter(this);
        qDrawWinPanel(&painter, rect(), palette(), false);
    }
}

void DialogWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_bAlert)
        AnnounceAlert(this);
}

void DialogWindow::SysCommand(unsigned command)
{
    emit sysCommand(command);
    m_dlg.Dispatch([this, command] { m_dlg.OnSysCommand(command); });
}

void DialogWindow::MarkAlert(const QString &name)
{
    // A notice without a title: a screen reader reads it out as an alert,
    // by its one line.
    SetAccessibleRole(this, QAccessible::AlertMessage);
    setAccessibleName(name);
    m_bAlert = true;
}

bool DialogWindow::AddTrayIcon(const QIcon &icon, const QString &tip)
{
    // An icon with no picture could not be clicked: the window would stay
    // hidden with no way back.
    if (m_pTrayIcon || icon.isNull())
        return false;
    // The clicks are queued, never handled while the area reports: the
    // handler may take the icon away. Those still queued when it goes find
    // it gone and do nothing, so nothing arrives from a removed icon (the
    // second half of a double click, say).
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> weak = alive;
    QPointer<DialogWindow> self(this);
    auto shown = CurrentNotifyArea().Add(icon, tip, [weak, self](TrayMouse mouse) {
        if (mouse != TrayMouse::LeftClick && mouse != TrayMouse::LeftDoubleClick)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [weak, self] {
                if (self && !weak.expired())
                    self->m_dlg.Dispatch([&] { self->m_dlg.OnTrayNotify(); });
            },
            Qt::QueuedConnection);
    });
    if (!shown)
        return false;
    m_pTrayIcon = std::move(shown);
    m_pTrayAlive = std::move(alive);
    return true;
}

void DialogWindow::DeleteTrayIcon()
{
    m_pTrayAlive.reset();
    m_pTrayIcon.reset();
}

void DialogWindow::AcceptDrops()
{
    setAcceptDrops(true);
    if (m_bDrops)
        return;
    m_bDrops = true;
    // On the application, to see drags that Qt hands to a control that takes
    // drops of its own, such as the password field.
    QCoreApplication::instance()->installEventFilter(this);
}

std::vector<std::string> DialogWindow::DroppedPaths(const QMimeData *data)
{
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // A file URL with a host names a file on that host. toLocalFile()
        // would decode the name as UTF-8 and change a name that is not; the
        // percent-encoding holds its bytes.
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            paths.emplace_back();
        else
            paths.push_back(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    }
    return paths;
}

bool DialogWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave
        && type != QEvent::Drop)
        return QDialog::eventFilter(watched, event);
    if (!m_bDrops || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return false;
    if (type == QEvent::DragLeave)
        return true;
    // The controls never see a drag, so no text is dropped into the
    // password field either.
    auto *drop = static_cast<QDropEvent *>(event);
    const std::vector<std::string> paths = DroppedPaths(drop->mimeData());
    // Copy is the one action that leaves the source's file where it is.
    if (!(drop->possibleActions() & Qt::CopyAction) || !m_dlg.CanDropFiles(paths)) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        m_dlg.Dispatch([&] { m_dlg.OnDropFiles(paths); });
    return true;
}

void StampClassName(QWidget *window, const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    window->setProperty("windowClass", QString::fromLatin1(status == 0 && name ? name : type.name()));
    std::free(name);
}

QString WindowClassName(const QObject *window)
{
    const QVariant stamped = window->property("windowClass");
    return stamped.isValid() ? stamped.toString() : QString::fromLatin1(window->metaObject()->className());
}

QWidget *QtWidget(CWnd wnd)
{
    return static_cast<QWidget *>(wnd.GetSafeHwnd());
}

DialogWindow *QtWindow(const CDialog &dlg)
{
    return &dlg.Window();
}

CWnd WndOf(QWidget *widget)
{
    return CWnd(widget);
}

// --- CDialog on Qt -------------------------------------------------------

CDialog::CDialog(int templateId, CDialog *owner)
    : m_template(TemplateOf(templateId))
    , m_pOwner(owner)
    , m_pWindow(std::make_unique<DialogWindow>(*this, owner ? &owner->Window() : nullptr))
{
}

CDialog::~CDialog() = default;

int CDialog::DoModal()
{
    StampClassName(m_pWindow.get(), typeid(*this));
    return m_pWindow->DoModal();
}

void CDialog::Create()
{
    StampClassName(m_pWindow.get(), typeid(*this));
    m_pWindow->Create();
}

void CDialog::EndDialog(int result)
{
    m_pWindow->EndDialog(result);
}

void CDialog::DestroyWindow()
{
    EndDialog(-1);
}

CWnd CDialog::GetDlgItem(int id) const
{
    return CWnd(m_pWindow->Item(id));
}

std::string CDialog::GetDlgItemText(int id) const
{
    return GetDlgItem(id).GetWindowText();
}

void CDialog::SetDlgItemText(int id, std::string_view text)
{
    GetDlgItem(id).SetWindowText(text);
}

void CDialog::GotoDlgCtrl(CWnd control)
{
    control.SetFocus();
}

CWnd CDialog::GetSafeWnd() const
{
    return CWnd(m_pWindow.get());
}

void CDialog::SetIcon(const Icon &icon)
{
    m_pWindow->setWindowIcon(QtIcon(icon));
}

CMenu CDialog::GetSystemMenu()
{
    SystemMenu *menu = ::GetSystemMenu(m_pWindow.get());
    if (menu) {
        QObject::connect(
            menu, &SystemMenu::commanded, m_pWindow.get(), &DialogWindow::SysCommand, Qt::UniqueConnection);
    }
    return CMenu(menu);
}

std::vector<CWnd> CDialog::BoxesOver() const
{
    // Each box is owned by the window below it.
    std::vector<CWnd> boxes;
    QWidget *window = m_pWindow.get();
    for (QWidget *box = QApplication::activeModalWidget(); box && box != window;
         box = box->parentWidget() ? box->parentWidget()->window() : nullptr)
        boxes.emplace_back(box);
    return boxes;
}

bool CDialog::AddTrayIcon(const Icon &icon, std::string_view tip)
{
    return m_pWindow->AddTrayIcon(QtIcon(icon), ToQString(tip));
}

void CDialog::DeleteTrayIcon()
{
    m_pWindow->DeleteTrayIcon();
}

void CDialog::DragAcceptFiles()
{
    m_pWindow->AcceptDrops();
}

void CDialog::SetAlert(std::string_view name)
{
    m_pWindow->MarkAlert(ToQString(name));
}

void CDialog::SendSysCommand(unsigned nID)
{
    m_pWindow->SysCommand(nID);
}

void CDialog::OnSysCommand(unsigned nID)
{
    DefaultSysCommand(m_pWindow.get(), nID);
}
