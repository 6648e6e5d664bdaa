#pragma once

#include "traces/Trace.h"

namespace kvt::traces {

// Collects the events of the delivery under way in memory; the trace is encoded and stored only when
// the delivery's record is written or the delivery is abandoned. Times are the process clock's
// monotonic seconds, kept as milliseconds since the logon.
class Recorder {
public:
    // Past this many events (about 17 hours of scale readings) a delivery that hangs keeps its status
    // changes and commands but no further readings.
    static constexpr qsizetype MaxEvents = 250000;

    struct Settings {
        int scaleType = 0;
        int settleSeconds = 0;
        int runOnSeconds = 0;
        int stableSignal = 1;
    };

    // Opens a new trace at the logon; an open one is dropped.
    void begin(const QDateTime& wall, double monotonic, const Settings& settings);
    bool isOpen() const { return m_open; }
    // The trace so far.
    const Trace& trace() const { return m_trace; }

    void reading(double monotonic, Currency total, bool stable, Currency delivery);
    void status(double monotonic, int status);
    void command(double monotonic, Operation op, qint64 number, bool ok, const QString& failure = {},
                 Currency weight = {});
    void confirmed(double monotonic, Operation op, qint64 number = 0);
    void text(double monotonic, EventKind kind, const QString& text);
    void keyRemoved(double monotonic);
    void mark(double monotonic, EventKind kind, Currency weight);

    // Closes the trace and hands it over.
    Trace finish();

private:
    Event& add(double monotonic, EventKind kind);
    Trace m_trace;
    double m_start = 0;
    bool m_open = false;
    Event m_spare; // the target of events beyond MaxEvents
};

} // namespace kvt::traces
