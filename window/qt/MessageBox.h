// Message boxes: modal, owned by a window, one OK button, captioned with the
// application's name.
#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

class MessageBox {
public:
    enum class Kind {
        Warning, // the program's own messages: the exclamation icon
        Stop, // a failed file operation: the stop icon
    };

    // Shows text and returns when the user has closed the box.
    static void Show(QWidget *owner, const QString &text, Kind kind);

    // What a box showed, as a test hook records it.
    struct Record {
        QWidget *owner;
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    // Test hook: the next box is not shown but answered at once with answer
    // (the only button, OK) and recorded.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static std::optional<Record> takeLastAnswered();
};
