#pragma once

#include "database/Configuration.h"

namespace kvt {

// What the whole program knows about the station apart from the delivery under way: the run-time
// configuration, how it was started and which devices answered at the start. The delivery's own
// state (status, pump, stirrer, supplier) belongs to the delivery process.
struct StationContext {
    Konfiguration config;
    bool withoutDevices = false;

    // Connected flags of the five devices, set during the start.
    bool scaleConnected = false;
    bool relayConnected = false;
    bool keyReaderConnected = false;
    bool scannerConnected = false;
    bool dosingConnected = false;

    // While the master-data window is open it reads the key reader; the main window leaves it alone.
    bool masterDataOpen = false;
};

// The program's station context; windows and the start sequence read it, device code never does.
StationContext& station();

} // namespace kvt
