#pragma once

#include "traces/Trace.h"

#include <QList>
#include <QString>

namespace stationsim {

// A delivery's exported weight trace played back against the program: the key, the scan and the
// scale's readings come at their recorded times from the logon. The program's own relay switchings
// keep the two in step: where the recording shows the card confirming a switching (stirrer off at the
// logon, pump on, pump off), the playback waits for the program to switch the same, and catches up
// at once when the program switched earlier, so that the milk flows only once the pump runs.
class Replay {
public:
    struct Action {
        enum class Kind { InsertKey, RemoveKey, Scan } kind;
        QString text;
    };

    // Reads an exported trace; false with the reason.
    bool load(const QString& path, QString* error);
    bool loaded() const { return m_loaded; }
    // Starts from the logon.
    void start();
    bool running() const { return m_running; }
    // Every recorded event has come.
    bool finished() const { return m_running && m_next >= m_events.size(); }

    // Real time passed; the actions now due, in their order.
    QList<Action> advance(double ms);
    // The relay card switched; the actions a waiting playback now reaches.
    QList<Action> switched(kvt::traces::Operation op);

    // The scale's reading at the playback's position (the first one until it is reached).
    double weight() const { return m_weight; }
    bool stable() const { return m_stable; }

private:
    QList<Action> due();

    QList<kvt::traces::Event> m_events;
    QList<kvt::traces::Event> m_anchors; // the recorded relay confirmations, in order
    bool m_loaded = false, m_running = false;
    double m_position = 0;
    qsizetype m_next = 0, m_anchor = 0;
    double m_weight = 0;
    bool m_stable = false;
};

} // namespace stationsim
