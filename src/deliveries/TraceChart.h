#pragma once

#include "traces/Trace.h"

#include <QString>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace kvt {

// The words of the chart in the station's language.
struct TraceChartTexts {
    QString time = QStringLiteral("Zeit seit der Anmeldung (s)");
    QString weight = QStringLiteral("Gewicht (kg)");
    QString status = QStringLiteral("Status");
    QString total = QStringLiteral("Gesamtgewicht");
    QString delivery = QStringLiteral("Liefergewicht");
    QString pump = QStringLiteral("Pumpe ein");
    QString stable = QStringLiteral("stabil");
    QString taken = QStringLiteral("Anfangs- und Endgewicht");
};

// A delivery's weight over time: the total and the delivery weight as lines, the pump's running time
// as bands, the stable stretches as a strip along the bottom, the statuses as steps on their own
// axis with their numbers, and the begin and end weight the record took as marked points.
// The caller owns the chart.
QChart* buildTraceChart(const traces::Trace& trace, const TraceChartTexts& texts);

} // namespace kvt
