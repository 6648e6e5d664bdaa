#include "reception/Reception.h"

#include "app/Haupt.h"
#include "reception/DeliveryDisplay.h"
#include "reception/ModeController.h"

namespace kvt {

void startReception(Haupt& haupt, bool withoutDevices) {
    auto* display = DeliveryDisplay::of(haupt);
    if (!display)
        display = new DeliveryDisplay(haupt);
    auto* modes = ModeController::of(haupt);
    if (!modes)
        modes = new ModeController(haupt);
    display->heute();
    modes->choose(withoutDevices ? Haupt::Mode::Manual : Haupt::Mode::Automatic);
}

void Anzeige(Haupt& haupt) {
    if (DeliveryDisplay* display = DeliveryDisplay::of(haupt))
        display->anzeige();
}

void showLastDelivery(Haupt& haupt) {
    if (DeliveryDisplay* display = DeliveryDisplay::of(haupt))
        display->showLastRow();
}

void lieferantenanzahlanzeigen(Haupt& haupt) {
    if (DeliveryDisplay* display = DeliveryDisplay::of(haupt))
        display->lieferantenanzahlanzeigen();
}

void restanzeige(Haupt& haupt, Currency quota, Currency deliveredBefore, Currency deliveryWeight) {
    if (DeliveryDisplay* display = DeliveryDisplay::of(haupt))
        display->restanzeige(quota, deliveredBefore, deliveryWeight);
}

} // namespace kvt
