#pragma once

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

} // namespace kvt
