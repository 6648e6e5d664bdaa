#pragma once

#include "database/Currency.h"
#include "reception/StatusNames.h"

#include <QString>
#include <functional>

namespace kvt {

class Haupt;

// Start steps 12 and 18: attaches the delivery display and the operating modes to the main window,
// selects today in the filters and chooses the operating mode (manual when started without devices).
void startReception(Haupt& haupt, bool withoutDevices);

// The delivery editor's modes as the main window hands them over.
enum class EditMode { Change = 3, New = 4, Copy = 5 };
// Opens the delivery editor modally with its mode and caption; the main window has set the
// remembered delivery number. Until the editor exists, an empty window stands in for it.
using DeliveryEditorOpener = std::function<void(Haupt& haupt, EditMode mode, const QString& caption)>;
// nullptr restores the stand-in window.
void setDeliveryEditorOpener(DeliveryEditorOpener opener);

// Rebuilds the delivery list from the filters and the sort order (with funktionen).
void Anzeige(Haupt& haupt);
// The delivery list after a stored delivery: rebuilt and standing on its last row.
void showLastDelivery(Haupt& haupt);
// The number of suppliers of the current half day in pananzahl.
void lieferantenanzahlanzeigen(Haupt& haupt);
// Delivered and remaining quantity of the logged-on supplier while the delivery weight changes.
void restanzeige(Haupt& haupt, Currency quota, Currency deliveredBefore, Currency deliveryWeight);

} // namespace kvt
