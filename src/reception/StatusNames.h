#pragma once

#include <QString>

namespace kvt {

// The names of the delivery process states, looked up once at start in the chosen language.
// Fills the table with the catalogue texts ("Allgemein", "Status", code); codes without a text
// (17, 18 and any code outside the list) keep an empty name. A catalogue that cannot be read
// leaves the names empty.
void statusbezeichnungen();
// The name of a status code (0..50); empty for codes without a name.
QString statusName(int code);
// The status line: a blank, the code, a blank and the trimmed name.
QString statusLine(int code);

} // namespace kvt
