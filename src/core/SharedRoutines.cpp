/*
 * Helpers for windows and input fields, covering selection, centring, the wait cursor and a button
 * that reacts to Enter.
 */
#include "core/SharedRoutines.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>

namespace kvt {

void allesmarkieren(QLineEdit* field) {
    if (field)
        field->setSelection(0, int(field->text().size()));
}

void zentrieren(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size the window will show with: its layout applied and, unless it was sized by hand, the
    // size it takes at its first showing.
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();
    // WA_Resized is set once a size was given explicitly; such a size is kept.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QRect area = screen->geometry();
    // The frame includes title bar and borders, so the window is centred as a whole. On a screen
    // 1920 wide starting at x = 1920, a frame 800 wide goes to 1920 + 560 = 2480.
    const QSize size =
        window->frameGeometry().size().isValid() ? window->frameGeometry().size() : window->size();
    window->move(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2);
}

WaitCursor::WaitCursor() {
    // Qt stacks override cursors, so scopes may nest as long as each one restores its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

EnterButton::EnterButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Qt makes push buttons in a dialog auto-default unless this is cleared.
    setAutoDefault(false);
}

void EnterButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the numeric pad carries the keypad modifier, which is masked out; Ctrl+Enter and
    // the like go to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Accepted even for auto-repeat, so holding the key neither clicks again nor passes Enter
        // on to the parent window.
        event->accept();
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace kvt
