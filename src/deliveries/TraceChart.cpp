/*
 * Turns a recorded trace into a finished Qt chart. One pass over the events collects the weight
 * curves, the stable stretches, the status steps and the taken weights, together with the lowest
 * and highest reading; a second pass finds the pump's running time. The weight axis is scaled from
 * those extremes before any series is built, because the bands are drawn between its limits.
 * Weights use the left axis and statuses the right one, over a common time axis in seconds. The
 * events have to be in time order, since the last one sets the end of the chart.
 */
#include "deliveries/TraceChart.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <cmath>

namespace kvt {

using traces::Event;
using traces::EventKind;
using traces::Operation;

namespace {

double seconds(qint64 ms) {
    return double(ms) / 1000.0;
}

// The stretches from one moment to another, as [from, to) in seconds.
struct Stretch {
    double from, to;
};

// Pairs a confirmed PumpOn with the next confirmed PumpOff. A repeated PumpOn and a PumpOff
// without a start change nothing: on at 2 s, on at 4 s and off at 9 s give the one stretch 2 to 9.
// A pump still running after the last event is closed at `end`.
QList<Stretch> pumpStretches(const traces::Trace& trace, double end) {
    QList<Stretch> stretches;
    bool running = false;
    double on = 0;
    for (const Event& e : trace.events) {
        if (e.kind != EventKind::Confirmed)
            continue;
        if (Operation(e.code) == Operation::PumpOn && !running) {
            running = true;
            on = seconds(e.ms);
        } else if (Operation(e.code) == Operation::PumpOff && running) {
            stretches << Stretch{on, seconds(e.ms)};
            running = false;
        }
    }
    if (running)
        stretches << Stretch{on, end};
    return stretches;
}

// The stretches as one band between two weights, rising to `high` where a stretch runs, filled in
// `colour`: one series however many stretches there are.
QAreaSeries* bands(const QList<Stretch>& stretches, double end, double low, double high, const QColor& colour,
                   QObject* parent) {
    auto* upper = new QLineSeries(parent);
    auto* lower = new QLineSeries(parent);
    // The outline starts and ends at `low`, and each stretch adds four corners with vertical
    // flanks: 2 to 9 becomes (2, low), (2, high), (9, high), (9, low). Between stretches it
    // coincides with the lower line, so the filled area has no height there.
    QList<QPointF> points{{0, low}};
    for (const Stretch& s : stretches)
        points << QPointF(s.from, low) << QPointF(s.from, high) << QPointF(s.to, high) << QPointF(s.to, low);
    points << QPointF(end, low);
    upper->replace(points);
    lower->replace({QPointF(0, low), QPointF(end, low)});
    // The two lines belong to `parent`; the area itself has no owner until it is added to the
    // chart.
    auto* area = new QAreaSeries(upper, lower);
    area->setColor(colour);
    area->setBorderColor(colour);
    return area;
}

// 1, 2 or 5 times a power of ten, at least `rough`.
double niceStep(double rough) {
    // Anything below 1 counts as 1, so the step is never smaller than 1. For 37.5 the power is 10;
    // 10 and 20 are too small and 50 is returned. For 60 only the factor 10 is enough, giving 100.
    const double power = std::pow(10.0, std::floor(std::log10(std::max(rough, 1.0))));
    for (const double f : {1.0, 2.0, 5.0, 10.0})
        if (f * power >= rough)
            return f * power;
    return 10.0 * power;
}

} // namespace

QChart* buildTraceChart(const traces::Trace& trace, const TraceChartTexts& texts) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);

    QList<QPointF> total, delivery, statusSteps, marks;
    QList<Stretch> stableStretches;
    double low = 0, high = 0;
    // Until the first reading, `low` and `high` are mere starting zeros; that reading replaces
    // them, so the zeros do not widen the scale.
    bool any = false;
    bool stableNow = false;
    double stableSince = 0;
    int status = 0;
    // At least one second, so that the time axis has an extent even when the trace is empty or
    // ends at 0.
    const double end = trace.events.isEmpty() ? 1.0 : std::max(1.0, seconds(trace.events.last().ms));
    for (const Event& e : trace.events) {
        const double t = seconds(e.ms);
        switch (e.kind) {
        case EventKind::Reading: {
            const double kg = e.weight.toDouble(), d = e.delivery.toDouble();
            total << QPointF(t, kg);
            delivery << QPointF(t, d);
            low = any ? std::min({low, kg, d}) : std::min(kg, d);
            high = any ? std::max({high, kg, d}) : std::max(kg, d);
            any = true;
            // A stretch opens at the first stable reading and closes at the first unstable one
            // after it; further stable readings in between leave its start alone.
            if (e.stable && !stableNow)
                stableSince = t;
            else if (!e.stable && stableNow)
                stableStretches << Stretch{stableSince, t};
            stableNow = e.stable;
            break;
        }
        case EventKind::Status:
            // Two points at the same moment, the old status and then the new one, draw a vertical
            // step. The label loop further down relies on this pairing.
            statusSteps << QPointF(t, status) << QPointF(t, e.code);
            status = e.code;
            break;
        case EventKind::BeginWeight:
        case EventKind::EndWeight:
            marks << QPointF(t, e.weight.toDouble());
            break;
        default:
            break;
        }
    }
    if (stableNow)
        stableStretches << Stretch{stableSince, end};
    statusSteps << QPointF(end, status);
    // Room above and below the curve in round steps; an empty or flat trace still gets a readable scale.
    const double margin = std::max(10.0, (high - low) * 0.05);
    const double step = niceStep((high - low + 2 * margin) / 8.0);
    low = std::floor((low - margin) / step) * step;
    high = std::ceil((high + margin) / step) * step;

    auto* time = new QValueAxis(chart);
    time->setTitleText(texts.time);
    time->setRange(0, end);
    time->applyNiceNumbers();
    time->setLabelFormat(QStringLiteral("%.0f"));
    auto* weight = new QValueAxis(chart);
    weight->setTitleText(texts.weight);
    weight->setRange(low, high);
    // Both limits are multiples of `step`, so the ticks fall on round values: 1400 / 200 + 1 = 8
    // ticks. Rounding absorbs the floating-point error of the division.
    weight->setTickCount(int(std::lround((high - low) / step)) + 1);
    weight->setLabelFormat(QStringLiteral("%.0f"));
    auto* statusAxis = new QValueAxis(chart);
    statusAxis->setTitleText(texts.status);
    statusAxis->setRange(0, 55);
    // Twelve ticks make eleven intervals over 55, so a label stands at every 5.
    statusAxis->setTickCount(12);
    statusAxis->setLabelFormat(QStringLiteral("%.0f"));
    statusAxis->setGridLineVisible(false);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(weight, Qt::AlignLeft);
    chart->addAxis(statusAxis, Qt::AlignRight);

    auto attach = [&](QAbstractSeries* series, QValueAxis* y) {
        // A series must be in the chart before an axis can be attached to it, and the axes were
        // added above for the same reason.
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(y);
    };
    QAreaSeries* pump = bands(pumpStretches(trace, end), end, low, high, QColor(120, 170, 230, 70), chart);
    pump->setName(texts.pump);
    attach(pump, weight);
    // The stable strip: the lowest twentieth of the weight axis.
    QAreaSeries* stable =
        bands(stableStretches, end, low, low + (high - low) / 20.0, QColor(60, 160, 80, 150), chart);
    stable->setName(texts.stable);
    attach(stable, weight);
    auto* steps = new QLineSeries(chart);
    steps->setName(texts.status);
    steps->setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
    steps->replace(statusSteps);
    attach(steps, statusAxis);
    auto* statusMarks = new QScatterSeries(chart);
    statusMarks->setMarkerSize(5);
    statusMarks->setColor(QColor(120, 120, 120));
    statusMarks->setPointLabelsFormat(QStringLiteral("@yPoint"));
    statusMarks->setPointLabelsVisible(true);
    statusMarks->setPointLabelsClipping(false);
    QList<QPointF> changes;
    // Odd indexes hold the status after each change. The closing point at `end` only prolongs the
    // line and gets no label: two changes make five points, of which 1 and 3 are marked.
    for (qsizetype i = 1; i + 1 < statusSteps.size(); i += 2)
        changes << statusSteps[i];
    statusMarks->replace(changes);
    attach(statusMarks, statusAxis);
    // The status line already has a legend entry, so the one for its marks is hidden. The entry
    // exists only once the series is in the chart, hence after attach.
    chart->legend()->markers(statusMarks).first()->setVisible(false);

    auto* deliveryLine = new QLineSeries(chart);
    deliveryLine->setName(texts.delivery);
    deliveryLine->setPen(QPen(QColor(230, 140, 30), 1.5));
    deliveryLine->replace(delivery);
    attach(deliveryLine, weight);
    auto* totalLine = new QLineSeries(chart);
    totalLine->setName(texts.total);
    totalLine->setPen(QPen(QColor(30, 70, 150), 2));
    totalLine->replace(total);
    attach(totalLine, weight);
    auto* taken = new QScatterSeries(chart);
    taken->setName(texts.taken);
    taken->setMarkerSize(11);
    taken->setColor(QColor(200, 30, 30));
    taken->setPointLabelsFormat(QStringLiteral("@yPoint kg"));
    taken->setPointLabelsVisible(true);
    taken->setPointLabelsClipping(false);
    taken->replace(marks);
    attach(taken, weight);
    return chart;
}

} // namespace kvt
