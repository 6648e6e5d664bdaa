#pragma once

namespace kvt {

class Haupt;

// Connects the main window's "Einstellungen" button to the settings window.
void attachSettings(Haupt& haupt);

} // namespace kvt
