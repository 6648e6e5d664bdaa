#include "devices/DeviceStart.h"

namespace kvt {

void startDevices(Haupt&, bool) {}

} // namespace kvt
