#pragma once

#include "core/Messages.h"

#include <QList>

namespace kvt {

// Records every message and answers questions from a script (default "No").
class ScriptedResponder : public MessageResponder {
public:
    ScriptedResponder() { Messages::setResponder(this); }
    ~ScriptedResponder() override { Messages::setResponder(nullptr); }
    bool respond(const Message& message) override {
        shown.append(message);
        if (message.question && !answers.isEmpty())
            return answers.takeFirst();
        return false;
    }
    QList<Message> shown;
    QList<bool> answers;
};

} // namespace kvt
