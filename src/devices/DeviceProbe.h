#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace kvt {

class SerialChannel;

// A device's check that never blocks: each step sends its command and judges the answer on later
// calls of advance(), so the station's process, polls and windows go on while a reopened line is
// tried. It touches only its own line; the line is held for it (see SerialChannel::hold) meanwhile.
class DeviceProbe {
public:
    struct Step {
        QByteArray command;
        int atLeast = 1;      // characters the answer needs
        double timeout = 1.0; // seconds for them to come
        std::function<bool(const QByteArray&)> accept;
        QString failure; // why the check failed when the answer is wrong or late
    };
    enum class State { Running, Passed, Failed };

    DeviceProbe(SerialChannel& channel, QList<Step> steps);
    // Adds steps behind those still to run (what the station sends once the check has passed).
    void append(const QList<Step>& steps);
    // Reads what came, judges a complete answer and sends the next command; returns at once.
    State advance();
    State state() const { return m_state; }
    // The failed step's text, or the line's error.
    QString failure() const { return m_failure; }
    // Steps passed so far.
    int passed() const { return m_index; }
    // Everything the device sent during the check, answers and what it sent on its own.
    QByteArray received() const { return m_received; }

    // The answer is complete once the line has been quiet this long: longer than a USB adapter's pause
    // between packets.
    static constexpr double QuietGap = 0.1;

private:
    void begin();
    void fail(const QString& why);

    SerialChannel& m_channel;
    QList<Step> m_steps;
    int m_index = 0;
    bool m_sent = false;
    State m_state = State::Running;
    QByteArray m_answer;
    QByteArray m_received;
    double m_deadline = 0;
    double m_lastAt = 0;
    QString m_failure;
};

} // namespace kvt
