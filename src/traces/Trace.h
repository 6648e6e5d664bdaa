#pragma once

#include "database/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace kvt::traces {

// What happened at one moment of a delivery.
enum class EventKind : quint8 {
    Reading = 1,   // a valid scale answer: total, stable flag and the delivery weight beside it
    Status = 2,    // the process moved to status `code`
    Command = 3,   // the process told a device `code` (an Operation) with `number`; `ok` false with the text
    Confirmed = 4, // the relay card confirmed `code`, or the dosing card set level `number`
    KeyInserted = 5, // `text`: the key code
    KeyRemoved = 6,  // the key left the reader (or a second key came)
    Scan = 7,        // `text`: the scanned sample number
    Typed = 8,       // `text`: the sample field as typed by hand
    BeginWeight = 9, // the begin weight the record took (`weight`)
    EndWeight = 10,  // the end weight the record took (`weight`)
};

// Device operations as commands and confirmations name them.
enum class Operation : quint8 {
    PumpOn,
    PumpOff,
    StirrerOn,
    StirrerOff,
    Relay3On,
    Relay3Off,
    DosingLevel, // `number`: the level
    ZeroScale,   // type 3
    FinishScale, // type 3: `number` the weighing number, `weight` its net weight
};
inline constexpr int OperationCount = 9;
QString operationName(Operation op);

struct Event {
    EventKind kind = EventKind::Reading;
    qint64 ms = 0;       // monotonic milliseconds since the logon
    Currency weight;     // Reading: total; BeginWeight, EndWeight; FinishScale: net
    Currency delivery;   // Reading: the delivery weight the station showed
    bool stable = false; // Reading
    bool ok = true;      // Command: the device answered
    int code = 0;        // Status: number; Command and Confirmed: Operation
    qint64 number = 0;   // dosing level, weighing number
    QString text;        // key code, sample number, a failed command's answer
};

// One delivery's flight record, from the logon to the stored record (or the abandoned delivery),
// with the station settings it ran under.
struct Trace {
    QDateTime begin; // wall clock at the logon
    int scaleType = 0;
    int settleSeconds = 0; // Wartezeitstabil
    int runOnSeconds = 0;  // Laufzeitpumpe
    int stableSignal = 1;  // Stabilsignal
    QList<Event> events;

    bool operator==(const Trace&) const;
};
bool operator==(const Event& a, const Event& b);

// The compact form kept in the trace file: times and weights as differences in variable-length
// integers, weights in the trace's own step (a scale that shows whole kilograms stores steps of 1 kg),
// deflated when that is smaller.
QByteArray encode(const Trace& trace);
// Nothing when the bytes are not a trace of a known format.
std::optional<Trace> decode(const QByteArray& bytes);

// The exported form: one event a line, tab-separated, for people, spreadsheets and the simulator's
// replay.
QString toText(const Trace& trace);
// Nothing, with the line and reason in `error`, when the text is not an exported trace.
std::optional<Trace> fromText(const QString& text, QString* error = nullptr);

// A weight as the exported form and the station's files write it: a point, no trailing zeros.
QString plainKg(Currency weight);

} // namespace kvt::traces
