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

// The path of a station file in a folder: the file that is there under any letter case (files copied
// from another machine may carry any), else the name as given, for a file yet to be created.
QString stationFile(const QString& folder, const QString& name);

// Case-insensitive, trimmed existence test of a file in a folder; never fails.
bool dateivorhanden(const QString& folder, const QString& fileName);

} // namespace kvt
