/*
 * Plays a recorded trace along a millisecond position that passing time and relay switchings both
 * move. load() collects the events and the anchors among them, start() rewinds, and advance() and
 * switched() move the position and let due() turn the events passed into actions. m_next and
 * m_anchor walk their lists independently and only forwards.
 */
#include "Replay.h"

#include <QFile>

namespace stationsim {

using kvt::traces::Event;
using kvt::traces::EventKind;
using kvt::traces::Operation;

namespace {

// Switching the stirrer on is left out, so playback neither waits for it nor reacts to it.
bool isAnchor(const Event& e) {
    if (e.kind != EventKind::Confirmed)
        return false;
    const auto op = Operation(e.code);
    return op == Operation::PumpOn || op == Operation::PumpOff || op == Operation::StirrerOff;
}

} // namespace

bool Replay::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QString why;
    const auto trace = kvt::traces::fromText(QString::fromUtf8(file.readAll()), &why);
    if (!trace) {
        *error = path + QStringLiteral(": ") + why;
        return false;
    }
    // Reached only after parsing succeeded, so a failed load keeps the previous trace and its
    // playback.
    m_events = trace->events;
    m_anchors.clear();
    for (const Event& e : std::as_const(m_events))
        if (isAnchor(e))
            m_anchors << e;
    m_loaded = true;
    m_running = false;
    return true;
}

void Replay::start() {
    m_running = m_loaded;
    m_position = 0;
    m_next = 0;
    m_anchor = 0;
    // Takes the first reading early, so that weight() has a value before that reading's time
    // comes.
    for (const Event& e : std::as_const(m_events))
        if (e.kind == EventKind::Reading) {
            m_weight = e.weight.toDouble();
            m_stable = e.stable;
            break;
        }
}

QList<Replay::Action> Replay::advance(double ms) {
    if (!m_running)
        return {};
    // With the position at 900 and the next anchor at 1000, a step of 200 aims at 1100 but stops
    // at 1000.
    const double target = m_position + ms;
    // A recorded switching the program has not made yet holds the playback at its moment.
    m_position = m_anchor < m_anchors.size() ? std::min(target, double(m_anchors[m_anchor].ms)) : target;
    return due();
}

QList<Replay::Action> Replay::switched(Operation op) {
    if (!m_running || m_anchor >= m_anchors.size() || Operation(m_anchors[m_anchor].code) != op)
        return {};
    // An early switching jumps ahead to the anchor's time; max() keeps the position from ever
    // moving back.
    m_position = std::max(m_position, double(m_anchors[m_anchor].ms));
    ++m_anchor;
    return due();
}

QList<Replay::Action> Replay::due() {
    QList<Action> actions;
    while (m_next < m_events.size() && double(m_events[m_next].ms) <= m_position) {
        const Event& e = m_events[m_next++];
        switch (e.kind) {
        case EventKind::Reading:
            m_weight = e.weight.toDouble();
            m_stable = e.stable;
            break;
        case EventKind::KeyInserted:
            actions << Action{Action::Kind::InsertKey, e.text};
            break;
        case EventKind::KeyRemoved:
            actions << Action{Action::Kind::RemoveKey, {}};
            break;
        case EventKind::Scan:
            actions << Action{Action::Kind::Scan, e.text};
            break;
        default:
            break;
        }
    }
    return actions;
}

} // namespace stationsim
