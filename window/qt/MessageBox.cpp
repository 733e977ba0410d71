/*
 * Shows modal warning and stop boxes: ShowMessageBox picks an owner window and passes its UTF-8
 * text on to MessageBox::Show. A test can arm an answer beforehand; Show then uses it up, records
 * the box and returns without opening it. The armed answer and the record are shared by all
 * callers, and a later record overwrites one not yet taken.
 */
#include "window/qt/MessageBox.h"

#include "window/ShowMessageBox.h"
#include "window/qt/Accessible.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/TextDirection.h"

#include <QApplication>

namespace {

std::optional<QMessageBox::StandardButton> s_nextAnswer;
std::optional<MessageBox::Record> s_lastAnswered;

} // namespace

void MessageBox::Show(QWidget *owner, const QString &text, Kind kind)
{
    const QMessageBox::Icon icon = kind == Kind::Stop ? QMessageBox::Critical : QMessageBox::Warning;
    const QString caption = QCoreApplication::applicationName();
    if (s_nextAnswer) {
        s_nextAnswer.reset();
        s_lastAnswered = Record { owner, caption, text, icon };
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText); // a file name is not markup
    KeepLeftToRight(&box);
    // Read out as an alert, with its text, as soon as it shows (QMessageBox
    // announces itself).
    SetAccessibleRole(&box, QAccessible::AlertMessage);
    box.setAccessibleDescription(text);
    box.exec();
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    s_nextAnswer = answer;
}

std::optional<MessageBox::Record> MessageBox::takeLastAnswered()
{
    // Empties the record, so a second call gives nullopt until another box is answered.
    return std::exchange(s_lastAnswered, std::nullopt);
}

void ShowMessageBox(const CDialog *owner, std::string_view text, MessageKind kind)
{
    // Without an owner, a modal window comes before the merely active one; if neither exists, the
    // box has no parent.
    QWidget *window = owner ? QtWindow(*owner) : QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    MessageBox::Show(window, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
        kind == MessageKind::Stop ? MessageBox::Kind::Stop : MessageBox::Kind::Warning);
}
