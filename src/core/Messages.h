#pragma once

#include "core/MessageTitles.h"

#include <QList>
#include <QString>

class QWidget;

namespace kvt {

struct Message {
    MessageIcon icon = MessageIcon::None;
    QString title;
    QString text;
    bool question = false; // a Yes/No question with No preselected
};

// Answers message boxes instead of a person (tests). Returns true for "Yes".
class MessageResponder {
public:
    virtual ~MessageResponder() = default;
    virtual bool respond(const Message& message) = 0;
};

// The one way the program shows message boxes.
class Messages {
public:
    // Yes/No question, "No" preselected; true when the answer is "Yes".
    static bool ask(const QString& title, const QString& text, QWidget* parent = nullptr);
    static void show(MessageIcon icon, const QString& title, const QString& text, QWidget* parent = nullptr);
    static void inform(const QString& title, const QString& text, QWidget* parent = nullptr) {
        show(MessageIcon::Information, title, text, parent);
    }
    static void warn(const QString& title, const QString& text, QWidget* parent = nullptr) {
        show(MessageIcon::Warning, title, text, parent);
    }
    static void error(const QString& title, const QString& text, QWidget* parent = nullptr) {
        show(MessageIcon::Error, title, text, parent);
    }

    // Not owned; nullptr restores real message boxes.
    static void show(const Notice& notice, QWidget* parent = nullptr) {
        show(notice.icon, meldungstitel(notice.title), notice.text, parent);
    }

    static void setResponder(MessageResponder* responder);
};

} // namespace kvt
