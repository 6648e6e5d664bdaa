#pragma once

#include <QLocale>

namespace kvt {

class Haupt;

// Start steps 13 to 17: open and check the configured devices (skipped without devices), then
// bring them to their rest state. Installs the device hooks of the program end.
void startDevices(Haupt& haupt, bool withoutDevices);

// Ties the devices' results to the main window's displays, buttons and timers (part of startDevices).
void attachDevices(Haupt& haupt);

// The locale of the chosen language, for the numbers the device displays show.
QLocale stationLocale();

} // namespace kvt
