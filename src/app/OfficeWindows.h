#pragma once

namespace kvt {

class Haupt;

// Connects the main window's buttons of the office windows (settings, master data with its supplier
// evaluation, delivery editor, journal and barcode labels, backup and restore) to their windows, and the
// scheduled backups to the clock.
void attachOfficeWindows(Haupt& haupt);

} // namespace kvt
