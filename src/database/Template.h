#pragma once

#include <QString>

namespace kvt {

// Writes a new, empty station database of the current schema: the settings row with the station
// defaults (all device types 0), the placeholder supplier, both passwords "no password".
// Throws DbError. The file must not exist.
void createStationTemplate(const QString& path);

} // namespace kvt
