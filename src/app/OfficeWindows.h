#pragma once

namespace kvt {

class Haupt;

// Connects the main window's buttons of the office windows (settings, master data, delivery editor,
// backup and restore) to their windows, and the scheduled backups to the clock.
void attachOfficeWindows(Haupt& haupt);

} // namespace kvt
