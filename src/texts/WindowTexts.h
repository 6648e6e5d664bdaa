#pragma once

class QWidget;

namespace kvt {

// Applies the catalogue texts of the current language to a window and all its controls.
void fenstertexte(QWidget* window);
// Shows the language window (modal) and returns the chosen language number 1..5.
int spracheneu();

} // namespace kvt
