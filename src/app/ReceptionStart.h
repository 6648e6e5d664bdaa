#pragma once

namespace kvt {

class Haupt;
class Reception;

// The reception of a main window, created at the first call with the program's devices and tied to
// the window's activation (the list is read anew when the window becomes active again).
Reception& attachReception(Haupt& haupt);
// Start steps 12 and 18: today in the filters and the operating mode (manual without devices).
void startReception(Haupt& haupt, bool withoutDevices);

} // namespace kvt
