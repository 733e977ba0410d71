// A window that records the window messages it gets.
#pragma once

#include "window/qt/WindowMessage.h"

#include <QWidget>

#include <functional>
#include <vector>

class MessageLog : public QWidget {
public:
    struct Received {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    };

    std::vector<Received> received;
    std::function<void(const Received &)> onMessage; // run after recording

    std::vector<unsigned> Messages() const
    {
        std::vector<unsigned> messages;
        for (const Received &r : received)
            messages.push_back(r.message);
        return messages;
    }

protected:
    // Other events go on to QWidget. The type is compared before the cast, which checks nothing
    // itself.
    bool event(QEvent *event) override
    {
        if (event->type() != WindowMessage::EventType())
            return QWidget::event(event);
        const auto *message = static_cast<WindowMessage *>(event);
        received.push_back({ message->message, message->wParam, message->lParam });
        // The reference points into received. If the handler lets another message be recorded,
        // push_back may move the elements, so it must not use the reference after that.
        if (onMessage)
            onMessage(received.back());
        return true;
    }
};
