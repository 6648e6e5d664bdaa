#pragma once

#include <QPushButton>

class QLineEdit;
class QWidget;

namespace kvt {

// Selects the whole text of an input field, as the office windows do when a field gets the focus.
void allesmarkieren(QLineEdit* field);

// Centres a window on its screen.
void zentrieren(QWidget* window);

// The hourglass for the length of a scope.
struct WaitCursor {
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A button of the office windows: Enter presses it while it has the focus, as Space does, without
// making it a default button that Enter in a field, a list or a drop-down would press.
class EnterButton : public QPushButton {
public:
    explicit EnterButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kvt
