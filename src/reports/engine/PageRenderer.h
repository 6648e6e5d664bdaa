#pragma once

#include "reports/engine/Page.h"

class QPainter;

namespace kvt::report {

// Draws one laid-out page: the one renderer of preview, printer and PDF. `dotsPerMm` is the
// device's resolution; text stays text on vector devices.
void renderPage(QPainter& painter, const Page& page, int pageCount, double dotsPerMm);

// Width of a text in a font, in millimetres, as the renderer lays it.
double textWidthMm(const QString& text, const FontSpec& font);

// Smallest share of its size a number is drawn at to fit its box; narrower boxes let it run over.
inline constexpr double SmallestNumberScale = 0.6;

} // namespace kvt::report
