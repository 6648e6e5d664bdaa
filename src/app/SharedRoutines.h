#pragma once

class QLineEdit;

namespace kvt {

// Selects the whole text of an input field, as the office windows do when a field gets the focus.
void allesmarkieren(QLineEdit* field);

} // namespace kvt
