#pragma once

namespace kvt {

class Haupt;

// Connects the main window's buttons of the office windows (settings, …) to their windows.
void attachOfficeWindows(Haupt& haupt);

} // namespace kvt
