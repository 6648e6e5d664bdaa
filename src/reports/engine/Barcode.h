#pragma once

#include "reports/engine/Project.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace kvt::report {

// A barcode as dark rectangles in module units (one module = the narrowest bar), quiet zones included.
struct BarcodeShape {
    QList<QRectF> bars;
    double width = 0;      // modules, quiet zones included
    double height = 0;     // modules
    int symbolModules = 0; // modules of the symbol itself, without quiet zones
    QString error;         // empty when encoded
};

// Encodes through zint's vector output. EAN-13 takes 12 or 13 digits only (zint would turn shorter
// input into an add-on); quiet zones are the symbology's own.
BarcodeShape encodeBarcode(Symbology symbology, const QString& data);

} // namespace kvt::report
