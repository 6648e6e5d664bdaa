#pragma once

class QWidget;

namespace kvt {

// The report windows, each opened modally over `parent`: the delivery journal ("&Liste" of the main
// window), the supplier evaluation ("&Auswertung" of the master-data window) and the barcode labels
// ("Barcode" of the main window).
void ausJournal(QWidget* parent);
void ausLieferanten(QWidget* parent);
void ausdruckBarcode(QWidget* parent);

} // namespace kvt
