/*
 * Shows each report window as a local dialog whose exec() blocks until it is closed; the dialog's
 * result is not passed on.
 */
#include "reports/ReportWindows.h"

#include "reports/AusJournal.h"
#include "reports/AusLieferanten.h"
#include "reports/AusdruckBarcode.h"

namespace kvt {

void ausJournal(QWidget* parent) {
    reports::AusJournal window(parent);
    window.exec();
}

void ausLieferanten(QWidget* parent) {
    reports::AusLieferanten window(parent);
    window.exec();
}

void ausdruckBarcode(QWidget* parent) {
    reports::AusdruckBarcode window(parent);
    window.exec();
}

} // namespace kvt
