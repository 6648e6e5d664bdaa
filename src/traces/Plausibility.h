#pragma once

#include "traces/Trace.h"

#include <QList>
#include <QLocale>
#include <QStringList>
#include <optional>

namespace kvt {
class Database;
}

namespace kvt::traces {

// What a trace can show wrong about a delivery; kept as a bit set with the trace.
enum class Finding : quint32 {
    BeginUnstable = 1,  // the begin weight was taken from an unstable reading (or none)
    BeginNotZero = 2,   // type 3: the zeroed scale did not show 0 kg when the begin weight was taken
    NoWeightChange = 4, // the weight stood still for most of the time the milk flowed (or all the time)
    PumpRanOn = 8,      // the pump ran on longer than Laufzeitpumpe + 2 s after the last change
    EndTooSoon = 16,    // the end weight came less than Wartezeitstabil after the pump stopped
    UnusualWeight = 32, // the delivery weight lies outside 3 standard deviations of the supplier's last ones
    ScaleSilent = 64,   // the scale did not answer for more than 2 s
};

struct Findings {
    quint32 mask = 0;
    QStringList texts; // one German text per finding, in the order above, numbers in the given locale
    bool has(Finding f) const { return mask & quint32(f); }
    bool any() const { return mask != 0; }
};

// The supplier's deliveries a weight is compared with: at most this many, the latest first, and at
// least MinimumHistory of them before any comparison is made.
inline constexpr int HistoryLength = 30;
inline constexpr int MinimumHistory = 5;
// Gaps in the scale's answers up to this long are its normal pace.
inline constexpr qint64 LongestSilenceMs = 2000;
// While milk flows, a weight that stands still up to this long between two changes is the scale's pace.
inline constexpr qint64 StillPaceMs = 2000;
// The pump may run this much longer than Laufzeitpumpe after the last change (ticks, the relay card).
inline constexpr qint64 RunOnToleranceMs = 2000;

// Checks a trace. `deliveryWeight`: the weight of the stored record (none for an abandoned delivery);
// `history`: the supplier's earlier delivery weights.
Findings check(const Trace& trace, std::optional<Currency> deliveryWeight, const QList<Currency>& history,
               const QLocale& locale);

// The weights of the supplier's (LNummer `adresse`) latest HistoryLength deliveries other than
// `except`. Throws DbError.
QList<Currency> supplierHistory(Database& db, qint64 adresse, qint64 except);

// The one log line of a trace with findings.
QString logLine(const Findings& findings);

} // namespace kvt::traces
