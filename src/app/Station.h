#pragma once

#include "database/Configuration.h"

#include <QString>

namespace kvt {

// The process-wide state the main window owns and every window reads.
struct Station {
    Konfiguration config;
    bool withoutDevices = false;

    // Connected flags of the five devices, set during the start.
    bool scaleConnected = false;
    bool relayConnected = false;
    bool keyReaderConnected = false;
    bool scannerConnected = false;
    bool dosingConnected = false;

    int pumpState = 0;    // 0 off, 1 on
    int stirrerState = 0; // 0 off, 1 on
    int status = 0;       // delivery process status, 0 = at rest
    // While the master-data window is open it reads the key reader; the main window leaves it alone.
    bool masterDataOpen = false;

    QString sortField = QStringLiteral("Nummer");
    qint32 rememberedDelivery = 0;
};

Station& station();

} // namespace kvt
