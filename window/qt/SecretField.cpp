#include "window/qt/SecretField.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <memory>

namespace {

QAccessible::UpdateHandler s_previous = nullptr;

const QLineEdit *MaskedLineEdit(const QObject *object)
{
    const auto *edit = qobject_cast<const QLineEdit *>(object);
    return edit && edit->echoMode() != QLineEdit::Normal ? edit : nullptr;
}

// What the field shows for text: its bullet for each character, nothing
// without echo.
QString Bullets(const QLineEdit *edit, const QString &text)
{
    if (edit->echoMode() == QLineEdit::NoEcho || text.isEmpty())
        return {};
    const QChar bullet(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    return QString(text.size(), bullet);
}

// A copy of a text event of a masked field with bullets in place of the
// text; null for any other event.
std::unique_ptr<QAccessibleEvent> Masked(QAccessibleEvent *event)
{
    const QLineEdit *edit = MaskedLineEdit(event->object());
    if (!edit)
        return nullptr;
    QObject *object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        auto masked = std::make_unique<QAccessibleTextInsertEvent>(
            object, e->changePosition(), Bullets(edit, e->textInserted()));
        masked->setCursorPosition(e->cursorPosition());
        return masked;
    }
    case QAccessible::TextRemoved: {
        const auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        auto masked = std::make_unique<QAccessibleTextRemoveEvent>(
            object, e->changePosition(), Bullets(edit, e->textRemoved()));
        masked->setCursorPosition(e->cursorPosition());
        return masked;
    }
    case QAccessible::TextUpdated: {
        const auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        auto masked = std::make_unique<QAccessibleTextUpdateEvent>(
            object, e->changePosition(), Bullets(edit, e->textRemoved()), Bullets(edit, e->textInserted()));
        masked->setCursorPosition(e->cursorPosition());
        return masked;
    }
    default:
        return nullptr;
    }
}

// Every event goes through here on its way to the screen readers: on to
// the handler installed before, or else to the platform's bridge, where
// QAccessible::updateAccessibility would have sent it.
void MaskingHandler(QAccessibleEvent *event)
{
    const std::unique_ptr<QAccessibleEvent> masked = Masked(event);
    QAccessibleEvent *out = masked ? masked.get() : event;
    if (s_previous) {
        s_previous(out);
        return;
    }
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility *bridge = integration ? integration->accessibility() : nullptr)
        bridge->notifyAccessibilityUpdate(out);
}

// Copy and cut are refused with a beep (Qt's cut of a masked field would
// delete the text without copying it), and the input method learns nothing
// of the text around the cursor.
class SecretFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!MaskedLineEdit(watched))
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
                if (event->type() == QEvent::KeyPress)
                    QApplication::beep();
                event->accept();
                return true;
            }
        }
        if (event->type() != QEvent::InputMethodQuery)
            return QObject::eventFilter(watched, event);
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        auto *edit = static_cast<QLineEdit *>(watched);
        for (int bit = 0; bit < 32; ++bit) {
            const auto q = static_cast<Qt::InputMethodQuery>(query->queries().toInt() & (1 << bit));
            if (!q)
                continue;
            switch (q) {
            case Qt::ImSurroundingText:
            case Qt::ImCurrentSelection:
            case Qt::ImTextBeforeCursor:
            case Qt::ImTextAfterCursor:
                query->setValue(q, QString());
                break;
            case Qt::ImCursorPosition:
            case Qt::ImAnchorPosition:
            case Qt::ImAbsolutePosition:
                query->setValue(q, 0);
                break;
            default:
                query->setValue(q, edit->inputMethodQuery(q));
                break;
            }
        }
        query->accept();
        return true;
    }
};

} // namespace

void KeepSecret(QLineEdit *field)
{
    static const bool installed = [] {
        s_previous = QAccessible::installUpdateHandler(MaskingHandler);
        return true;
    }();
    (void)installed;
    field->installEventFilter(new SecretFilter(field));
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setDragEnabled(false);
}
