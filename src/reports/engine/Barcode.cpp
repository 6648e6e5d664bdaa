/*
 * Turns a text into the dark rectangles of a barcode by way of zint. encodeBarcode turns down
 * unsuitable input before it creates a symbol, then sets the options, encodes and copies zint's
 * vector list into the shape. Each failure returns early with the error filled and no bars.
 */
#include "reports/engine/Barcode.h"

#include <zint.h>

#include <QRegularExpression>
#include <memory>

namespace kvt::report {

namespace {
int zintSymbology(Symbology s) {
    switch (s) {
    case Symbology::Ean13:
        return BARCODE_EANX;
    case Symbology::Code39:
        return BARCODE_CODE39;
    case Symbology::Qr:
        return BARCODE_QRCODE;
    case Symbology::DataMatrix:
        return BARCODE_DATAMATRIX;
    case Symbology::Code128:
        break;
    }
    return BARCODE_CODE128;
}
} // namespace

BarcodeShape encodeBarcode(Symbology symbology, const QString& data) {
    BarcodeShape shape;
    if (data.isEmpty()) {
        shape.error = QStringLiteral("no data for the barcode");
        return shape;
    }
    if (symbology == Symbology::Ean13 &&
        !QRegularExpression(QStringLiteral("^\\d{12,13}$")).match(data).hasMatch()) {
        shape.error = QStringLiteral("EAN-13 needs 12 or 13 digits, not \"%1\"").arg(data);
        return shape;
    }
    // The deleter frees the symbol and its vector data on every return below, which is why the
    // rectangles are copied out rather than referenced.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) {
        shape.error = QStringLiteral("barcode library unavailable");
        return shape;
    }
    sym->symbology = zintSymbology(symbology);
    sym->output_options |= BARCODE_QUIET_ZONES;
    sym->show_hrt = 0; // the label draws its own text
    sym->scale = 0.5f; // vector units = modules
    // zint is given the length in bytes, not characters: "ä" counts as two.
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()), 0);
    // zint's warnings rank below ZINT_ERROR and still leave a symbol, so they pass.
    if (rc >= ZINT_ERROR || !sym->vector) {
        shape.error = QString::fromLatin1(sym->errtxt);
        return shape;
    }
    for (zint_vector_rect* r = sym->vector->rectangles; r; r = r->next)
        shape.bars.append(QRectF(r->x, r->y, r->width, r->height));
    shape.width = sym->vector->width;
    shape.height = sym->vector->height;
    shape.symbolModules = sym->width;
    return shape;
}

} // namespace kvt::report
