/*
 * Judges a recorded weighing trace after the fact and collects what looks unusual. check first
 * picks the decisive moments out of the events, then runs four rules in a Checker, which gathers a
 * bit mask and German texts in the order of the calls. A rule whose data is missing reports
 * nothing. supplierHistory supplies earlier weights for comparison, and logLine joins the texts
 * into one line.
 */
#include "traces/Plausibility.h"

#include "database/Database.h"

#include <cmath>

namespace kvt::traces {

namespace {

using enum EventKind;

// The moments of a delivery that the rules look at, in milliseconds since the logon.
struct Moments {
    // The pointers refer into trace.events, so the trace must outlive this struct unchanged.
    const Event* beginMark = nullptr;
    const Event* beginReading = nullptr; // the last reading up to the begin mark
    const Event* endMark = nullptr;
    std::optional<qint64> pumpStart; // status 24: the pump runs
    std::optional<qint64> pumpStop;  // status 32: the card confirmed the pump off
};

// Takes the first of each mark and status in recorded order. Code 32 counts only once code 24 has
// been seen, so a pump-off from before the start is ignored, as is a second pump run.
Moments moments(const Trace& trace) {
    Moments m;
    const Event* lastReading = nullptr;
    for (const Event& e : trace.events) {
        if (e.kind == Reading)
            lastReading = &e;
        else if (e.kind == BeginWeight && !m.beginMark) {
            m.beginMark = &e;
            m.beginReading = lastReading;
        } else if (e.kind == EndWeight && !m.endMark)
            m.endMark = &e;
        else if (e.kind == Status && e.code == 24 && !m.pumpStart)
            m.pumpStart = e.ms;
        else if (e.kind == Status && e.code == 32 && m.pumpStart && !m.pumpStop)
            m.pumpStop = e.ms;
    }
    return m;
}

QString seconds(qint64 ms, const QLocale& locale) {
    return locale.toString(double(ms) / 1000.0, 'f', 1);
}

QString kg(Currency weight, const QLocale& locale) {
    return locale.toString(qlonglong(weight.runden().whole()));
}

struct Checker {
    const Trace& trace;
    const QLocale& locale;
    Findings found;

    // Sets the bit and adds the text together, so mask and texts cannot drift apart.
    void add(Finding f, const QString& text) {
        found.mask |= quint32(f);
        found.texts << text;
    }

    void begin(const Moments& m) {
        if (!m.beginMark)
            return;
        // A begin mark with no reading before it counts as unstable too.
        if (!m.beginReading || !m.beginReading->stable)
            add(Finding::BeginUnstable, QStringLiteral("Anfangsgewicht nicht stabil"));
        if (trace.scaleType == 3 && m.beginReading && m.beginReading->weight != Currency())
            add(Finding::BeginNotZero,
                QStringLiteral("Anfangsgewicht nicht null (%1 kg)").arg(kg(m.beginReading->weight, locale)));
    }

    void pumping(const Moments& m) {
        if (!m.pumpStart || !m.pumpStop)
            return;
        const qint64 start = *m.pumpStart, stop = *m.pumpStop;
        // The moments the shown weight moved while the pump ran.
        QList<qint64> changes;
        std::optional<Currency> last;
        for (const Event& e : trace.events) {
            // Readings before the pump start are not skipped: they set last, so the first reading
            // after the start can already count as a change.
            if (e.kind != Reading || e.ms > stop)
                continue;
            if (e.ms >= start && last && e.weight != *last)
                changes << e.ms;
            last = e.weight;
        }
        // Standing still: the part of each pause between two changes beyond a scale's normal pace.
        // The pause after the last change is the station's run-on, judged on its own below.
        qint64 still = 0, previous = start;
        // Were StillPaceMs 1000, changes 500, 1000 and 6000 ms after the start would give pauses
        // of 500, 500 and 5000 ms, of which 4000 count as still. Twice that exceeds the 6000 ms up
        // to the last change, so 66 % is reported.
        for (qint64 change : std::as_const(changes)) {
            still += std::max<qint64>(0, change - previous - StillPaceMs);
            previous = change;
        }
        const qint64 flowing = changes.isEmpty() ? stop - start : changes.last() - start;
        // Without any change the whole run counts as still, given as 100 %. The division cannot
        // meet zero: if the only change falls on the start itself, still is 0 as well and the
        // condition fails.
        if (stop > start && (changes.isEmpty() || 2 * still > flowing))
            add(Finding::NoWeightChange,
                QStringLiteral("Gewicht %1 % der Pumpzeit unverändert")
                    .arg(locale.toString(qlonglong(changes.isEmpty() ? 100 : 100 * still / flowing))));
        // Without a change the run-on is the whole pump time, so one run can raise this finding
        // and the one above.
        const qint64 runOn = stop - (changes.isEmpty() ? start : changes.last());
        if (runOn > qint64(trace.runOnSeconds) * 1000 + RunOnToleranceMs)
            add(Finding::PumpRanOn, QStringLiteral("Pumpe lief %1 s nach der letzten Gewichtsänderung")
                                        .arg(seconds(runOn, locale)));
        // With settleSeconds 5, an end mark 3200 ms after the stop is reported. One set before the
        // stop gives a negative difference and is reported too.
        if (m.endMark && m.endMark->ms - stop < qint64(trace.settleSeconds) * 1000)
            add(Finding::EndTooSoon, QStringLiteral("Endgewicht %1 s nach Pumpe aus genommen")
                                         .arg(seconds(m.endMark->ms - stop, locale)));
    }

    void weight(std::optional<Currency> deliveryWeight, const QList<Currency>& history) {
        if (!deliveryWeight || history.size() < MinimumHistory)
            return;
        double sum = 0;
        for (Currency w : history)
            sum += w.toDouble();
        const double mean = sum / double(history.size());
        double squares = 0;
        for (Currency w : history)
            squares += (w.toDouble() - mean) * (w.toDouble() - mean);
        // Sample deviation with n - 1, so MinimumHistory must not drop below 2. Weights of 990,
        // 1000 and 1010 give mean 1000, squares 200 and sigma 10, hence a range of 970 to 1030.
        // The 1e-9 absorbs rounding when all weights are equal and sigma is about 0.
        const double sigma = std::sqrt(squares / double(history.size() - 1));
        if (std::abs(deliveryWeight->toDouble() - mean) > 3.0 * sigma + 1e-9)
            add(Finding::UnusualWeight,
                QStringLiteral(
                    "Liefergewicht %1 kg außerhalb 3 σ der letzten %2 Lieferungen (Mittel %3 kg, σ %4 kg)")
                    .arg(kg(*deliveryWeight, locale))
                    .arg(history.size())
                    .arg(locale.toString(mean, 'f', 0), locale.toString(sigma, 'f', 0)));
    }

    void silence() {
        if (trace.events.isEmpty())
            return;
        // Starting lastMs at 0 counts the wait from logon to the first reading, and the step after
        // the loop adds the time from the last reading to the last event. Readings at 2000 and
        // 3000 ms with a last event at 9000 give 6000.
        qint64 longest = 0, lastMs = 0;
        for (const Event& e : trace.events)
            if (e.kind == Reading) {
                longest = std::max(longest, e.ms - lastMs);
                lastMs = e.ms;
            }
        longest = std::max(longest, trace.events.last().ms - lastMs);
        if (longest > LongestSilenceMs)
            add(Finding::ScaleSilent,
                QStringLiteral("Waage %1 s ohne Antwort").arg(seconds(longest, locale)));
    }
};

} // namespace

Findings check(const Trace& trace, std::optional<Currency> deliveryWeight, const QList<Currency>& history,
               const QLocale& locale) {
    Checker c{trace, locale, {}};
    const Moments m = moments(trace);
    c.begin(m);
    c.pumping(m);
    c.weight(deliveryWeight, history);
    c.silence();
    return c.found;
}

QList<Currency> supplierHistory(Database& db, qint64 adresse, qint64 except) {
    // except keeps the delivery being judged out of its own comparison. Rows whose Aktiv is null
    // drop out as well, since SQL does not treat null <> -1 as true. LNummer settles the order at
    // equal date and time, so the limit cuts off predictably.
    Statement st = db.prepare(
        QStringLiteral("SELECT \"Gewicht\" FROM \"Übernahmen\" WHERE \"Adresse\" = ? AND \"LNummer\" <> ? "
                       "AND \"Aktiv\" <> -1 "
                       "ORDER BY \"DatumBeginn\" DESC, \"ZeitBeginn\" DESC, \"LNummer\" DESC LIMIT %1")
            .arg(HistoryLength));
    st.bind(1, adresse).bind(2, except);
    QList<Currency> weights;
    while (st.step())
        weights << st.currency(0);
    return weights;
}

// Without findings the bare heading comes back, so callers check for findings first if they want
// no such line.
QString logLine(const Findings& findings) {
    return QStringLiteral("        Wiegespur auffällig: ") + findings.texts.join(QStringLiteral("; "));
}

} // namespace kvt::traces
