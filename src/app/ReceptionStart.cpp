/*
 * Keeps one Reception per main window by storing it as a direct child, so the window is both its
 * owner and the place to look it up.
 */
#include "app/ReceptionStart.h"

#include "app/Haupt.h"
#include "devices/Devices.h"
#include "reception/DeliveryDisplay.h"
#include "reception/Reception.h"
#include "reception/StationContext.h"

namespace kvt {

Reception& attachReception(Haupt& haupt) {
    if (auto* existing = haupt.findChild<Reception*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* reception = new Reception(haupt.view(), station(), devices(), &haupt);
    // Connected only on creation, so repeated calls add no further refreshes.
    QObject::connect(&haupt, &Haupt::activated, &reception->display(), &DeliveryDisplay::refresh);
    return *reception;
}

void startReception(Haupt& haupt, bool withoutDevices) {
    attachReception(haupt).start(withoutDevices);
}

} // namespace kvt
