/*
 * Builds the event list of one delivery in memory, between begin and finish. Calls that arrive
 * while no trace is open are dropped, so callers need no check of their own. The event methods go
 * through add, which turns the clock value into milliseconds since begin, and then fill in the
 * fields their kind uses.
 */
#include "traces/Recorder.h"

#include <cmath>

namespace kvt::traces {

void Recorder::begin(const QDateTime& wall, double monotonic, const Settings& settings) {
    m_trace = Trace{};
    m_trace.begin = wall;
    m_trace.scaleType = settings.scaleType;
    m_trace.settleSeconds = settings.settleSeconds;
    m_trace.runOnSeconds = settings.runOnSeconds;
    m_trace.stableSignal = settings.stableSignal;
    // A delivery of a few minutes has some hundred events; the first growth steps are saved.
    m_trace.events.reserve(1024);
    m_start = monotonic;
    m_open = true;
}

// The reference points into the event list, whose storage may move on the next add, so fill it at
// once. Past the limit a reading lands in m_spare and stays out of the trace.
Event& Recorder::add(double monotonic, EventKind kind) {
    if (m_trace.events.size() >= MaxEvents && kind == EventKind::Reading)
        return m_spare;
    Event& e = m_trace.events.emplace_back();
    e.kind = kind;
    // Rounds to the nearest millisecond: a start at 10.0 s and an event at 12.3456 s give 2346.
    e.ms = qint64(std::llround((monotonic - m_start) * 1000.0));
    return e;
}

void Recorder::reading(double monotonic, Currency total, bool stable, Currency delivery) {
    if (!m_open)
        return;
    Event& e = add(monotonic, EventKind::Reading);
    e.weight = total;
    e.stable = stable;
    e.delivery = delivery;
}

void Recorder::status(double monotonic, int status) {
    if (m_open)
        add(monotonic, EventKind::Status).code = status;
}

void Recorder::command(double monotonic, Operation op, qint64 number, bool ok, const QString& failure,
                       Currency weight) {
    if (!m_open)
        return;
    Event& e = add(monotonic, EventKind::Command);
    e.code = int(op);
    e.number = number;
    e.ok = ok;
    e.text = ok ? QString() : failure;
    e.weight = weight;
}

void Recorder::confirmed(double monotonic, Operation op, qint64 number) {
    if (!m_open)
        return;
    Event& e = add(monotonic, EventKind::Confirmed);
    e.code = int(op);
    e.number = number;
}

void Recorder::text(double monotonic, EventKind kind, const QString& text) {
    if (m_open)
        add(monotonic, kind).text = text;
}

void Recorder::keyRemoved(double monotonic) {
    if (m_open)
        add(monotonic, EventKind::KeyRemoved);
}

void Recorder::mark(double monotonic, EventKind kind, Currency weight) {
    if (m_open)
        add(monotonic, kind).weight = weight;
}

Trace Recorder::finish() {
    m_open = false;
    // The move hands over the events without copying them; m_trace is then reset to defaults.
    Trace done = std::move(m_trace);
    m_trace = Trace{};
    return done;
}

} // namespace kvt::traces
