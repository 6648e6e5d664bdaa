#pragma once

#include "core/Messages.h"

#include <QGuiApplication>
#include <QList>

namespace kvt {

// Records every message and answers questions from a script (default "No").
class ScriptedResponder : public MessageResponder {
public:
    ScriptedResponder() { Messages::setResponder(this); }
    ~ScriptedResponder() override { Messages::setResponder(nullptr); }
    bool respond(const Message& message) override {
        shown.append(message);
        hourglass.append(QGuiApplication::overrideCursor() != nullptr);
        if (message.question && !answers.isEmpty())
            return answers.takeFirst();
        return false;
    }
    QList<Message> shown;
    QList<bool> answers;
    // Whether the hourglass was up while each message was shown.
    QList<bool> hourglass;
};

} // namespace kvt
