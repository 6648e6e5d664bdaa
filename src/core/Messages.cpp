/*
 * Each question or message is first offered to the responder as a Message. Without a responder a
 * modal box is built, and its exec blocks the caller in a nested event loop until it is closed, so
 * timers and other events still run meanwhile.
 */
#include "core/Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace kvt {

namespace {
MessageResponder* g_responder = nullptr;

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        // Leaves the switch for the return below, which gives a box without an icon.
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void Messages::setResponder(MessageResponder* responder) {
    g_responder = responder;
}

bool Messages::ask(const QString& title, const QString& text, QWidget* parent) {
    if (g_responder)
        return g_responder->respond(Message{MessageIcon::Question, title, text, true});
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    parent ? parent : QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    // Escape counts as No too, since No is the only rejecting button.
    return box.exec() == QMessageBox::Yes;
}

void Messages::show(MessageIcon icon, const QString& title, const QString& text, QWidget* parent) {
    if (g_responder) {
        // The answer is dropped: a box with only OK has nothing to decide.
        g_responder->respond(Message{icon, title, text, false});
        return;
    }
    QMessageBox box(qtIcon(icon), title, text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.exec();
}

} // namespace kvt
