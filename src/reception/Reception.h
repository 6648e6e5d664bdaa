#pragma once

namespace kvt {

class Haupt;

// Start step 9: the status names of the delivery process.
void statusbezeichnungen();
// Start steps 12 and 18: today's filter and the operating mode (manual when started without devices).
void startReception(Haupt& haupt, bool withoutDevices);

} // namespace kvt
