// CWnd on Qt: the handle is the widget.
#include "window/CWnd.h"

#include "window/qt/DialogWindow.h"
#include "window/qt/LimitedLineEdit.h"
#include "window/qt/StaticText.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <string.h>

namespace {

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void CWnd::EnableWindow(bool enable)
{
    if (QWidget *w = QtWidget(*this))
        w->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const
{
    const QWidget *w = QtWidget(*this);
    return w && w->isEnabled();
}

void CWnd::SetWindowText(std::string_view text)
{
    QWidget *w = QtWidget(*this);
    const QString t = ToQString(text);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(t);
    else if (auto *button = qobject_cast<QPushButton *>(w))
        button->setText(t);
    else if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(t);
    else if (auto *group = qobject_cast<QGroupBox *>(w))
        group->setTitle(t);
    else if (w && w->isWindow())
        w->setWindowTitle(t);
}

std::string CWnd::GetWindowText() const
{
    QWidget *w = QtWidget(*this);
    QString t;
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        t = edit->text();
    else if (auto *button = qobject_cast<QPushButton *>(w))
        t = button->text();
    else if (auto *label = qobject_cast<QLabel *>(w))
        t = label->text();
    else if (auto *group = qobject_cast<QGroupBox *>(w))
        t = group->title();
    else if (w && w->isWindow())
        t = w->windowTitle();
    return t.toStdString();
}

void CWnd::SetFocus()
{
    if (QWidget *w = QtWidget(*this))
        w->setFocus(Qt::OtherFocusReason);
}

void CWnd::SetAccessibleName(std::string_view name)
{
    if (QWidget *w = QtWidget(*this))
        w->setAccessibleName(ToQString(name));
}

void CWnd::SetAccessibleDescription(std::string_view description)
{
    if (QWidget *w = QtWidget(*this))
        w->setAccessibleDescription(ToQString(description));
}

void CWnd::SetToolTip(std::string_view tip)
{
    if (QWidget *w = QtWidget(*this))
        w->setToolTip(ToQString(tip));
}

void CWnd::SetShowsPath(bool path)
{
    if (auto *text = qobject_cast<StaticText *>(QtWidget(*this)))
        text->SetShowsPath(path);
}

void CWnd::SetLimitText(std::size_t bytes)
{
    if (auto *edit = qobject_cast<LimitedLineEdit *>(QtWidget(*this)))
        edit->SetLimitText(static_cast<qsizetype>(bytes));
}

std::string CWnd::GetLocalText(std::size_t limit) const
{
    auto *edit = qobject_cast<QLineEdit *>(QtWidget(*this));
    if (!edit)
        return {};
    QString text = edit->text();
    QByteArray bytes = LimitedLineEdit::LocalBytes(text, static_cast<qsizetype>(limit));
    std::string result(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The field keeps its own copy until the caller clears it; these two are
    // ours.
    if (!text.isEmpty())
        explicit_bzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return result;
}

void CWnd::ShowWindow(int nCmdShow)
{
    QWidget *w = QtWidget(*this);
    if (!w)
        return;
    switch (nCmdShow) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMINIMIZED:
        w->showMinimized();
        break;
    case SW_RESTORE:
        // As it was before it was minimized: a maximized window stays so.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        break;
    default:
        w->show();
        break;
    }
}

bool CWnd::IsWindowVisible() const
{
    const QWidget *w = QtWidget(*this);
    return w && w->isVisible();
}

bool CWnd::IsIconic() const
{
    const QWidget *w = QtWidget(*this);
    return w && w->isMinimized();
}

void CWnd::SetForegroundWindow()
{
    if (QWidget *w = QtWidget(*this)) {
        w->raise();
        w->activateWindow();
    }
}

bool CWnd::IsDialogWindow() const
{
    return qobject_cast<DialogWindow *>(QtWidget(*this)) != nullptr;
}

bool CWnd::IsWindow() const
{
    return m_hWnd && QApplication::allWidgets().contains(static_cast<QWidget *>(m_hWnd));
}

std::string LocaleText(std::string_view text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::string FileNameText(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))).toStdString();
}
