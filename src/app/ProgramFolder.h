#pragma once

#include <QString>

namespace kvt {

// The station's folder: KVT420_HOME when set, else the folder of the executable.
QString programFolder();
// The folder of the executable, where the shipped files lie.
QString shippedFolder();
// Overrides both (tests and tools); an empty text restores the default rule.
void setProgramFolder(const QString& folder);

// True when any argument contains the letter "o": start without devices in manual mode.
bool startWithoutDevices(const QStringList& arguments);

// Case-insensitive, trimmed existence test of a file in a folder; never fails.
bool dateivorhanden(const QString& folder, const QString& fileName);

} // namespace kvt
