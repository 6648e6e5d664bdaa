#pragma once

#include "reports/engine/Page.h"

class QPainter;

namespace kvt::report {

// Draws one laid-out page: the one renderer of preview, printer and PDF. `dotsPerMm` is the
// device's resolution; text stays text on vector devices.
void renderPage(QPainter& painter, const Page& page, int pageCount, double dotsPerMm);

} // namespace kvt::report
