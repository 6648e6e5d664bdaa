#pragma once

namespace kvt {

class Haupt;

// Start steps 13 to 17: open and check the configured devices (skipped without devices), then
// bring them to their rest state. Attaches the reception first, so that it sees every switching.
// Installs the device hooks of the program end.
void startDevices(Haupt& haupt, bool withoutDevices);

} // namespace kvt
